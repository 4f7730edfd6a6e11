/*
 * Describes the update service's structures, sends its calls and registers both in the remoting
 * registries. A structure lists its members in a static ClassInfo, and the proxy turns each
 * operation into a message, sends it and reads back a result where there is one.
 * TTabelaRegistroInterface keeps classes and proxies sorted by position, registers them on the
 * first start-up and removes them on the last shutdown. Entries have to be added before the first
 * start-up, because later ones would join the table without being registered.
 */
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"

#include <algorithm>

namespace tarvex {

// ---- Structures -------------------------------------------------------------

const TROClassInfo& TVersaoArquivo::ClassInfo() {
  // Built on the first call and kept until the process ends, so its address can serve as the
  // identity of the class. The members stand in declaration order.
  static const TROClassInfo info("TVersaoArquivo", &TROComplexType::ClassInfo(),
                                 [] { return std::unique_ptr<TROComplexType>(new TVersaoArquivo); },
                                 {
                                     MembroValor("Major", TROTipo::Integer, &TVersaoArquivo::FMajor),
                                     MembroValor("Minor", TROTipo::Integer, &TVersaoArquivo::FMinor),
                                     MembroValor("Release", TROTipo::Integer, &TVersaoArquivo::FRelease),
                                     MembroValor("Build", TROTipo::Integer, &TVersaoArquivo::FBuild),
                                 });
  return info;
}

TInfoArquivo::TInfoArquivo() = default;
TInfoArquivo::~TInfoArquivo() = default;

// Creates the object on first reading, even through a const TInfoArquivo, so the caller gets no
// null. The object stays the property of this one, and callers must not delete it.
TVersaoArquivo* TInfoArquivo::GetVersao() const {
  if (!FVersao) FVersao = std::make_unique<TVersaoArquivo>();
  return FVersao.get();
}

// Takes over v. A pointer obtained earlier from GetVersao must not be used afterwards.
void TInfoArquivo::SetVersao(std::unique_ptr<TVersaoArquivo> v) {
  TrocaObjeto(FVersao, std::move(v));
}

const TROClassInfo& TInfoArquivo::ClassInfo() {
  // Versao is described by its pointer field and not by GetVersao, so going through the
  // description does not create one by itself.
  static const TROClassInfo info("TInfoArquivo", &TROComplexType::ClassInfo(),
                                 [] { return std::unique_ptr<TROComplexType>(new TInfoArquivo); },
                                 {
                                     MembroValor("Nome", TROTipo::String, &TInfoArquivo::FNome),
                                     MembroObjeto("Versao", &TInfoArquivo::FVersao),
                                     MembroValor("Existe", TROTipo::Boolean, &TInfoArquivo::FExiste),
                                     MembroValor("Data", TROTipo::DateTime, &TInfoArquivo::FData),
                                     MembroValor("MD5", TROTipo::String, &TInfoArquivo::FMD5),
                                     MembroValor("Tamanho", TROTipo::Int64, &TInfoArquivo::FTamanho),
                                 });
  return info;
}

const TROClassInfo& TInfoArquivos::ClassInfo() {
  // An array names the kind and class of its elements instead of members. Asking for
  // TInfoArquivo's description here makes sure it is built first.
  static const TROClassInfo info(
      "TInfoArquivos", &TROArray::ClassInfo(),
      [] { return std::unique_ptr<TROComplexType>(new TInfoArquivos); }, TROTipo::Structure,
      &TInfoArquivo::ClassInfo());
  return info;
}

TInfoAtualizador::TInfoAtualizador() = default;
TInfoAtualizador::~TInfoAtualizador() = default;

// Same rule as GetVersao: an empty array is made on the first reading and belongs to this object.
TInfoArquivos* TInfoAtualizador::GetArquivos() const {
  if (!FArquivos) FArquivos = std::make_unique<TInfoArquivos>();
  return FArquivos.get();
}

void TInfoAtualizador::SetArquivos(std::unique_ptr<TInfoArquivos> v) {
  TrocaObjeto(FArquivos, std::move(v));
}

const TROClassInfo& TInfoAtualizador::ClassInfo() {
  static const TROClassInfo info(
      "TInfoAtualizador", &TROComplexType::ClassInfo(),
      [] { return std::unique_ptr<TROComplexType>(new TInfoAtualizador); },
      {
          MembroObjeto("Arquivos", &TInfoAtualizador::FArquivos),
          MembroValor("PortaHTTP", TROTipo::Integer, &TInfoAtualizador::FPortaHTTP),
          MembroValor("MensagemErro", TROTipo::String, &TInfoAtualizador::FMensagemErro),
          MembroValor("Modulo", TROTipo::Integer, &TInfoAtualizador::FModulo),
          MembroValor("Protocolo", TROTipo::Integer, &TInfoAtualizador::FProtocolo),
      });
  return info;
}

// ---- Proxy ----------------------------------------------------------------------
//
// Each operation: result absent; initialise with the library, interface and
// operation names; write the in parameters; finalise; dispatch; read the
// result; the stream is freed on the way out, whether the call completed or
// raised. Nothing is caught.

std::unique_ptr<TInfoAtualizador> TsrvAtualizador_Proxy::AtualizaCliente(TSistema Sistema) {
  std::unique_ptr<TInfoAtualizador> resultado;
  // Declared before the call begins, so its destructor also runs when writing, sending or reading
  // raises.
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBibliotecaSrvTarvexBib, "AtualizaCliente");
  // The enumeration travels as one byte, so its values have to fit in 0 to 255.
  m.WriteEnumerated("Sistema", static_cast<uint8_t>(Sistema));
  Despacha();
  // Possible only after Despacha, as the message then holds the answer. The caller owns what is
  // returned.
  resultado = m.ReadStruct<TInfoAtualizador>("Result");
  return resultado;
}

void TsrvAtualizador_Proxy::IniciaSrvHTTP(int32_t Porta) {
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBibliotecaSrvTarvexBib, "IniciaSrvHTTP");
  // The port is sent as given, with no range check on this side.
  m.WriteInteger("Porta", Porta);
  Despacha();
}

void TsrvAtualizador_Proxy::FinalizaSrvHTTP() {
  TROLiberaStream libera(Message());
  // The message returned is not needed, since there are no parameters to write.
  IniciaChamada(kBibliotecaSrvTarvexBib, "FinalizaSrvHTTP");
  Despacha();
}

void TsrvAtualizador_Proxy::IniciaSrvFTP(int32_t Porta) {
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBibliotecaSrvTarvexBib, "IniciaSrvFTP");
  m.WriteInteger("Porta", Porta);
  Despacha();
}

void TsrvAtualizador_Proxy::FinalizaSrvFTP() {
  TROLiberaStream libera(Message());
  IniciaChamada(kBibliotecaSrvTarvexBib, "FinalizaSrvFTP");
  Despacha();
}

std::unique_ptr<TInfoAtualizador> TsrvAtualizador_Proxy::AutoAtualiza(TSistema Sistema) {
  std::unique_ptr<TInfoAtualizador> resultado;
  TROLiberaStream libera(Message());
  // Apart from the operation name this call is the same as AtualizaCliente, so the name alone
  // tells the two apart.
  auto& m = IniciaChamada(kBibliotecaSrvTarvexBib, "AutoAtualiza");
  m.WriteEnumerated("Sistema", static_cast<uint8_t>(Sistema));
  Despacha();
  resultado = m.ReadStruct<TInfoAtualizador>("Result");
  return resultado;
}

const TROProxyClassInfo& TsrvAtualizador_Proxy::ClassInfo() {
  // The function stored here lets a caller that knows just the description create the proxy, as it
  // does with the result of FindProxyClass.
  static const TROProxyClassInfo info{
      "TsrvAtualizador_Proxy", [](TROBinMessage& m, TROTransportChannel& c) -> std::shared_ptr<TROProxy> {
        return std::make_shared<TsrvAtualizador_Proxy>(m, c);
      }};
  return info;
}

// ---- Registration -----------------------------------------------------------

void TTabelaRegistroInterface::AdicionaClasse(int posicao, const TROClassInfo& classe) {
  FClasses.push_back({posicao, &classe});
  std::stable_sort(FClasses.begin(), FClasses.end(),
                   [](const Classe& a, const Classe& b) { return a.Posicao < b.Posicao; });
}

// Same ordering as for classes. The iid is kept with the entry because Finaliza removes proxies by
// it.
void TTabelaRegistroInterface::AdicionaProxy(int posicao, std::string iid, const TROProxyClassInfo& classe) {
  FProxies.push_back({posicao, std::move(iid), &classe});
  std::stable_sort(FProxies.begin(), FProxies.end(),
                   [](const Proxy& a, const Proxy& b) { return a.Posicao < b.Posicao; });
}

std::vector<const TROClassInfo*> TTabelaRegistroInterface::Classes() const {
  std::vector<const TROClassInfo*> r;
  for (const auto& c : FClasses) r.push_back(c.Info);
  return r;
}

std::vector<std::pair<std::string, const TROProxyClassInfo*>> TTabelaRegistroInterface::Proxies() const {
  std::vector<std::pair<std::string, const TROProxyClassInfo*>> r;
  for (const auto& p : FProxies) r.emplace_back(p.IID, p.Info);
  return r;
}

void TTabelaRegistroInterface::Inicializa(TROClassRegistry& classes, TROProxyRegistry& proxies) {
  // The old count decides: the first call sees 0 and registers, a second sees 1 and just leaves
  // the count at 2.
  if (FInicializacoes++ > 0) return;
  for (const auto& c : FClasses) classes.Registra(*c.Info);
  for (const auto& p : FProxies) proxies.Registra(p.IID, *p.Info);
}

void TTabelaRegistroInterface::Finaliza(TROClassRegistry& classes, TROProxyRegistry& proxies) {
  // The test for zero comes first, so a shutdown without a start-up does not take the count below
  // zero. From 2 it goes to 1 and returns, and from 1 to 0 it removes the entries.
  if (FInicializacoes == 0 || --FInicializacoes > 0) return;
  // Must be given the same registries as Inicializa, as the table does not remember them.
  for (const auto& c : FClasses) classes.Remove(*c.Info);
  for (const auto& p : FProxies) proxies.Remove(p.IID);
}

TTabelaRegistroInterface& TabelaSrvTarvexBib_Lib() {
  // Filled inside the initialiser, so nobody can see the table without these five entries. The
  // positions leave room for the entries that other units add around them.
  static TTabelaRegistroInterface tabela = [] {
    TTabelaRegistroInterface t;
    t.AdicionaClasse(kPosicaoTInfoArquivo, TInfoArquivo::ClassInfo());
    t.AdicionaClasse(kPosicaoTInfoAtualizador, TInfoAtualizador::ClassInfo());
    t.AdicionaClasse(kPosicaoTVersaoArquivo, TVersaoArquivo::ClassInfo());
    t.AdicionaClasse(kPosicaoTInfoArquivos, TInfoArquivos::ClassInfo());
    t.AdicionaProxy(kPosicaoTsrvAtualizador_Proxy, IsrvAtualizador::IID, TsrvAtualizador_Proxy::ClassInfo());
    return t;
  }();
  return tabela;
}

// Pair each call with one to FinalizaSrvTarvexBib_Lib_Intf, or the entries stay registered.
void InicializaSrvTarvexBib_Lib_Intf() {
  TabelaSrvTarvexBib_Lib().Inicializa(RegistroClassesRO(), RegistroProxiesRO());
}
void FinalizaSrvTarvexBib_Lib_Intf() {
  TabelaSrvTarvexBib_Lib().Finaliza(RegistroClassesRO(), RegistroProxiesRO());
}

}  // namespace tarvex
