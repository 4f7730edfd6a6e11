// The data module of the update run: the connection to the application
// server (message, TCP channel, remote service) and the run itself. It asks
// the update service whether the updater must be replaced, then which files
// the program needs, fetches what is missing or differs, starts the program
// and asks the application to end.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/remoting/ROBinMessage.h"
#include "platform/remoting/ROIndyTCPChannel.h"
#include "platform/remoting/ROProxy.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"
#include "updater/Aplicacao.h"

namespace tarvex {

class TdmPrincipal {
 public:
  // The access window, opened after the self-update could not reach the
  // server or the server reported an error. Its confirmation runs Conecta
  // again, inside this run.
  using ExecutaAcesso = std::function<bool(const std::string& dir)>;

  TdmPrincipal(TAplicacao& aplicacao, std::string dir);
  TdmPrincipal(const TdmPrincipal&) = delete;
  TdmPrincipal& operator=(const TdmPrincipal&) = delete;

  // Creates the program's data module and makes dmPrincipal refer to it; the
  // caller owns it.
  static std::unique_ptr<TdmPrincipal> Cria(TAplicacao& aplicacao, const std::string& dir);
  ~TdmPrincipal();

  // The whole update run against the server at ip:porta.
  void Conecta(const std::string& ip, int porta);
  // Self-update; true when the updater is current and the run may go on.
  bool AutoAtualiza();
  // Brings the program's files up to date; true when every file is in place.
  // Errors of the remote call pass to the caller.
  bool AtualizaCliente();
  // Writes "Icon.bat" beside the updater and starts it hidden; true when the
  // batch that clears the shell's icon cache was started.
  bool RenovaCacheIcones();

  ExecutaAcesso executaAcesso = [](const std::string&) { return false; };

  // Components.
  TROBinMessage ROMessage;
  TROIndyTCPChannel IndyChannel;
  TRORemoteService RORemoteService;

  std::string Dir;    // client folder, with its trailing separator
  int Porta = 0;      // the file service's port, from the self-update's answer
  int Protocolo = 0;  // 0 HTTP, anything else TFTP

 private:
  std::shared_ptr<IsrvAtualizador> Servico();
  void IniciaServicoArquivos(IsrvAtualizador& servico);
  void FinalizaServicoArquivos(IsrvAtualizador& servico);
  void Log(std::string_view rotina, std::string_view mensagem);
  bool SubstituiAtualizador(const TInfoArquivo& arquivo, const std::optional<std::string>& local);

  TAplicacao& aplicacao_;
};

// The data module of the running program (owned by its main).
extern TdmPrincipal* dmPrincipal;

// The first line of "Icon.bat", which changes to the folder of the shell's
// icon cache: by the Windows major version and, before version 6, by the
// system default language (its low byte). Bytes of the OEM code page 850.
std::string PrimeiraLinhaIconBat(int versaoWindows, int idiomaSistema);

}  // namespace tarvex
