// The data module of the update run: the connection to the application
// server (message, channel, remote service) and one run against one address.
// It asks the update service whether the updater must be replaced, then which
// files the program needs, fetches what is missing or differs and starts the
// program. It shows boxes through the front end and reaches the system through
// the bundle it is given; it never asks for an address itself: the outcome of
// the run says whether one is needed (see ExecutaAtualizador).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/apl/QZ_AplicatLog.h"
#include "platform/remoting/ROBinMessage.h"
#include "platform/remoting/ROProxy.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"
#include "updater/core/AtualizadorFuncs.h"
#include "updater/core/CanalServidor.h"
#include "updater/core/Frente.h"
#include "updater/core/SistemaAtualizador.h"

namespace tarvex {

// What the program body found out, for the run.
struct ContextoAtualizacao {
  // The updater's full path and its arguments, as its log entries name them.
  AmbienteLog processo;
  // The program number, cut to a byte: the row of ListaSistemas and the
  // ordinal of TSistema sent to the server.
  std::uint8_t sistema = 0;
  std::string dir;  // the client folder, ending in "/"
  // Settings of the file transfers (tests shorten the TFTP wait).
  ui::OpcoesTransferencia transferencia;

  const std::string& Executavel() const { return processo.executavel; }
  // The first argument as given: the program number as text.
  std::string Parametro1() const {
    return processo.argumentos.empty() ? std::string() : processo.argumentos[0];
  }
};

// How a run ended.
enum class ResultadoExecucao {
  Concluida,             // the program's files are in place; the program was started if present
  Substituida,           // a new updater was started with "D": this one ends
  ServidorInalcancavel,  // the server could not be reached or failed: ask for an address
  ErroServidor,          // the server answered with an error message: ask for an address
  Falhou,                // the run failed and said so (or ended silently): nothing more to do
};

class TdmPrincipal {
 public:
  TdmPrincipal(ContextoAtualizacao contexto, FrenteAtualizador& frente, CanalServidor& canal,
               SistemaAtualizador sistema);
  TdmPrincipal(const TdmPrincipal&) = delete;
  TdmPrincipal& operator=(const TdmPrincipal&) = delete;

  // The whole update run against the server at ip:porta.
  [[nodiscard]] ResultadoExecucao Conecta(const std::string& ip, int porta);

 private:
  // Self-update; nothing when the updater is current and the run may go on,
  // else how the run ended.
  [[nodiscard]] std::optional<ResultadoExecucao> AutoAtualiza();
  // Brings the program's files up to date; true when every file is in place.
  // Errors of the remote call pass to the caller.
  [[nodiscard]] bool AtualizaCliente();
  // Writes "Icon.bat" beside the updater and starts it hidden; true when the
  // batch that clears the shell's icon cache was started.
  [[nodiscard]] bool RenovaCacheIcones();

  std::shared_ptr<IsrvAtualizador> Servico();
  void IniciaServicoArquivos(IsrvAtualizador& servico);
  void FinalizaServicoArquivos(IsrvAtualizador& servico);
  void Log(std::string_view rotina, std::string_view mensagem);
  // Fetches the file into the local path already found for its name (nothing
  // when the name was refused), from the host the run was given.
  [[nodiscard]] bool Busca(const TInfoArquivo& arquivo, const std::optional<std::string>& local);
  [[nodiscard]] bool GuardaOld(const std::string& local, const std::string& old);
  [[nodiscard]] ResultadoExecucao SubstituiAtualizador(const TInfoArquivo& arquivo,
                                                       const std::optional<std::string>& local);

  // Components.
  TROBinMessage ROMessage;
  CanalServidor& IndyChannel;
  TRORemoteService RORemoteService;

  std::string Dir;    // client folder, with its trailing separator
  int Porta = 0;      // the file service's port, from the self-update's answer
  int Protocolo = 0;  // 0 HTTP, anything else TFTP

  // The host of the run: the remote calls go there, and the file transfers
  // come from the same host.
  std::string host_;
  ContextoAtualizacao contexto_;
  FrenteAtualizador& frente_;
  SistemaAtualizador sistema_;
  // The fetches of one run share what they found beside their files.
  AmbienteBusca busca_;
};

// The first line of "Icon.bat", which changes to the folder of the shell's
// icon cache: by the Windows major version and, before version 6, by the
// system default language (its low byte). Bytes of the OEM code page 850.
std::string PrimeiraLinhaIconBat(int versaoWindows, int idiomaSistema);

}  // namespace tarvex
