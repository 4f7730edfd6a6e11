// The application server's interface as the updater uses it: the update
// service's structures, array and enumeration, its interface IsrvAtualizador
// and proxy TsrvAtualizador_Proxy, and the registration of the interface's
// classes and proxies with the remote-call layer.
//
// The other services' classes join the same registration table
// (TTabelaRegistroInterface) at their positions, so that start-up always
// registers the whole interface in its declaration order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/remoting/DataAbstractService.h"
#include "platform/remoting/ROClasses.h"
#include "platform/remoting/ROProxy.h"

namespace tarvex {

// The suite's programs, sent as their ordinal.
enum class TSistema : uint8_t {
  GERENCIADOR = 0,
  AQUISICOES = 1,
  PORTARIA = 2,
  AUTOATENDIMENTO = 3,
  MONITOR = 4,
  TARVEXADMIN = 5,
  SRVSIP = 6,
  SERVBIB = 7,
};
constexpr unsigned kQuantosTSistema = 8;

// A file version: major, minor, release, build.
class TVersaoArquivo : public TROComplexType {
 public:
  int32_t Major() const { return FMajor; }
  int32_t Minor() const { return FMinor; }
  int32_t Release() const { return FRelease; }
  int32_t Build() const { return FBuild; }
  void SetMajor(int32_t v) { FMajor = v; }
  void SetMinor(int32_t v) { FMinor = v; }
  void SetRelease(int32_t v) { FRelease = v; }
  void SetBuild(int32_t v) { FBuild = v; }

  const TROClassInfo& Classe() const override { return ClassInfo(); }
  static const TROClassInfo& ClassInfo();

 private:
  int32_t FMajor = 0, FMinor = 0, FRelease = 0, FBuild = 0;
};

// One file as the server has it.
class TInfoArquivo : public TROComplexType {
 public:
  TInfoArquivo();
  ~TInfoArquivo() override;

  const std::string& Nome() const { return FNome; }  // relative to the client folder
  void SetNome(std::string v) { FNome = std::move(v); }
  // Created empty (0.0.0.0) on first read; later reads give the same object.
  TVersaoArquivo* GetVersao() const;
  TVersaoArquivo* Versao() const { return GetVersao(); }
  // Takes ownership; the version held before is freed unless it is the same object.
  void SetVersao(std::unique_ptr<TVersaoArquivo> v);
  bool Existe() const { return FExiste; }
  void SetExiste(bool v) { FExiste = v; }
  double Data() const { return FData; }  // days since 30 December 1899
  void SetData(double v) { FData = v; }
  const std::string& MD5() const { return FMD5; }
  void SetMD5(std::string v) { FMD5 = std::move(v); }
  int64_t Tamanho() const { return FTamanho; }
  void SetTamanho(int64_t v) { FTamanho = v; }

  const TROClassInfo& Classe() const override { return ClassInfo(); }
  static const TROClassInfo& ClassInfo();

 private:
  std::string FNome;
  mutable std::unique_ptr<TVersaoArquivo> FVersao;
  bool FExiste = false;
  double FData = 0;
  std::string FMD5;
  int64_t FTamanho = 0;
};

// The file list of an answer; owns its elements.
class TInfoArquivos : public TROObjectArray<TInfoArquivo> {
 public:
  const TROClassInfo& Classe() const override { return ClassInfo(); }
  static const TROClassInfo& ClassInfo();
};

// The answer of AtualizaCliente and AutoAtualiza.
class TInfoAtualizador : public TROComplexType {
 public:
  TInfoAtualizador();
  ~TInfoAtualizador() override;

  // Created empty on first read; later reads give the same object.
  TInfoArquivos* GetArquivos() const;
  TInfoArquivos* Arquivos() const { return GetArquivos(); }
  // Takes ownership; the list held before is freed unless it is the same object.
  void SetArquivos(std::unique_ptr<TInfoArquivos> v);
  int32_t PortaHTTP() const { return FPortaHTTP; }
  void SetPortaHTTP(int32_t v) { FPortaHTTP = v; }
  const std::string& MensagemErro() const { return FMensagemErro; }
  void SetMensagemErro(std::string v) { FMensagemErro = std::move(v); }
  int32_t Modulo() const { return FModulo; }
  void SetModulo(int32_t v) { FModulo = v; }
  int32_t Protocolo() const { return FProtocolo; }  // 0 HTTP, anything else TFTP
  void SetProtocolo(int32_t v) { FProtocolo = v; }

  const TROClassInfo& Classe() const override { return ClassInfo(); }
  static const TROClassInfo& ClassInfo();

 private:
  mutable std::unique_ptr<TInfoArquivos> FArquivos;
  int32_t FPortaHTTP = 0;
  std::string FMensagemErro;
  int32_t FModulo = 0;
  int32_t FProtocolo = 0;
};

// The update service.
class IsrvAtualizador : public virtual IDataAbstractService {
 public:
  static constexpr const char* IID = "{9CBBC2AA-A1E4-47B9-BB40-91A030405FBB}";

  virtual std::unique_ptr<TInfoAtualizador> AtualizaCliente(TSistema Sistema) = 0;
  virtual void IniciaSrvHTTP(int32_t Porta) = 0;
  virtual void FinalizaSrvHTTP() = 0;
  virtual void IniciaSrvFTP(int32_t Porta) = 0;
  virtual void FinalizaSrvFTP() = 0;
  virtual std::unique_ptr<TInfoAtualizador> AutoAtualiza(TSistema Sistema) = 0;
};

class TsrvAtualizador_Proxy : public TDataAbstractService_Proxy, public IsrvAtualizador {
 public:
  using TDataAbstractService_Proxy::TDataAbstractService_Proxy;
  std::string GetInterfaceName() const override { return "srvAtualizador"; }

  std::unique_ptr<TInfoAtualizador> AtualizaCliente(TSistema Sistema) override;
  void IniciaSrvHTTP(int32_t Porta) override;
  void FinalizaSrvHTTP() override;
  void IniciaSrvFTP(int32_t Porta) override;
  void FinalizaSrvFTP() override;
  std::unique_ptr<TInfoAtualizador> AutoAtualiza(TSistema Sistema) override;

  static const TROProxyClassInfo& ClassInfo();
};

// The library name every service proxy of the interface hands to the message.
constexpr const char* kBibliotecaSrvTarvexBib = "SrvTarvexBib_Lib";

// ---- Registration -----------------------------------------------------------

// The interface's classes and proxies with their places in the declaration
// order of the interface (1 to 42 for classes, 1 to 55 for proxies). Start-up
// registers them in that order, shutdown unregisters them in the same order.
class TTabelaRegistroInterface {
 public:
  void AdicionaClasse(int posicao, const TROClassInfo& classe);
  void AdicionaProxy(int posicao, std::string iid, const TROProxyClassInfo& classe);

  // Entries in registration order.
  std::vector<const TROClassInfo*> Classes() const;
  std::vector<std::pair<std::string, const TROProxyClassInfo*>> Proxies() const;

  // Only the first start-up registers; shutdown unregisters when the count
  // of start-ups returns to zero.
  void Inicializa(TROClassRegistry& classes, TROProxyRegistry& proxies);
  void Finaliza(TROClassRegistry& classes, TROProxyRegistry& proxies);
  int Inicializacoes() const { return FInicializacoes; }

 private:
  struct Classe {
    int Posicao;
    const TROClassInfo* Info;
  };
  struct Proxy {
    int Posicao;
    std::string IID;
    const TROProxyClassInfo* Info;
  };
  std::vector<Classe> FClasses;
  std::vector<Proxy> FProxies;
  int FInicializacoes = 0;
};

// Places of the update service's entries in the interface's order.
constexpr int kPosicaoTInfoArquivo = 16;
constexpr int kPosicaoTInfoAtualizador = 17;
constexpr int kPosicaoTVersaoArquivo = 33;
constexpr int kPosicaoTInfoArquivos = 37;
constexpr int kPosicaoTsrvAtualizador_Proxy = 30;

// The process's table, holding the update service's entries from the start;
// the other services add theirs before start-up.
TTabelaRegistroInterface& TabelaSrvTarvexBib_Lib();
// Start-up and shutdown of the interface unit against the process's registries.
void InicializaSrvTarvexBib_Lib_Intf();
void FinalizaSrvTarvexBib_Lib_Intf();

}  // namespace tarvex
