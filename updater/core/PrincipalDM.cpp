#include "updater/core/PrincipalDM.h"

#include "common/apl/QZ_AplicatCaixas.h"
#include "common/util/QZ_Aplicat.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Erros.h"
#include "platform/system/core/Texto.h"
#include "updater/core/Atualizador.h"
#include "updater/core/AtualizadorDefs.h"

namespace tarvex {

namespace {

constexpr std::string_view kMarcaErroServidor = "TVX00403-";
constexpr std::string_view kErroDownload = "Não foi possível fazer download dos arquivos necessários!";
constexpr int kPortaPadraoArquivos = 8080;

// What the log says of an element of the server's file list sent as absent.
std::string ElementoAusente(int indice) {
  return "o item " + std::to_string(indice) + " da lista de arquivos do servidor veio ausente";
}

}  // namespace

TdmPrincipal::TdmPrincipal(ContextoAtualizacao contexto, FrenteAtualizador& frente, CanalServidor& canal,
                           SistemaAtualizador sistema)
    : IndyChannel(canal),
      RORemoteService(ROMessage, canal),
      Dir(contexto.dir),
      contexto_(std::move(contexto)),
      frente_(frente),
      sistema_(std::move(sistema)) {
  busca_.criaVista = [this] { return frente_.CriaVistaDownload(); };
  busca_.pausa = sistema_.pausa;
  busca_.sistema = sistema_;
  busca_.log = contexto_.processo;
  busca_.transferencia = contexto_.transferencia;
}

std::shared_ptr<IsrvAtualizador> TdmPrincipal::Servico() {
  return RORemoteService.Como<IsrvAtualizador>();
}

void TdmPrincipal::IniciaServicoArquivos(IsrvAtualizador& servico) {
  if (Protocolo == 0) {
    servico.IniciaSrvHTTP(Porta);
  } else {
    servico.IniciaSrvFTP(Porta);
  }
}

void TdmPrincipal::FinalizaServicoArquivos(IsrvAtualizador& servico) {
  if (Protocolo == 0) {
    servico.FinalizaSrvHTTP();
  } else {
    servico.FinalizaSrvFTP();
  }
}

void TdmPrincipal::Log(std::string_view rotina, std::string_view mensagem) {
  GravaLogErro(contexto_.processo, rotina, mensagem);
}

bool TdmPrincipal::Busca(const TInfoArquivo& arquivo, const std::optional<std::string>& local) {
  return buscaArquivos(arquivo, Protocolo, Porta, true, local, host_, busca_);
}

ResultadoExecucao TdmPrincipal::Conecta(const std::string& ip, int porta) {
  host_ = ip;
  IndyChannel.DefineServidor(host_, porta);
  if (const std::optional<ResultadoExecucao> fim = AutoAtualiza()) return *fim;
  if (!AtualizaCliente()) return ResultadoExecucao::Falhou;
  const std::string& executavel = ListaSistemas.at(contexto_.sistema).Executavel;
  if (!executavel.empty() && sistema_.existe(Dir + executavel)) {
    static_cast<void>(sistema_.executa(Dir + executavel, "", JanelaShell::Normal));  // not checked
  }
  return ResultadoExecucao::Concluida;
}

std::optional<ResultadoExecucao> TdmPrincipal::AutoAtualiza() {
  Dialogos& caixas = frente_.Caixas();
  try {
    const auto servico = Servico();
    const std::unique_ptr<TInfoAtualizador> resposta =
        servico->AutoAtualiza(static_cast<TSistema>(contexto_.sistema));
    if (!resposta) throw Exception("O servidor não enviou resposta.");
    if (ParaInteiro(contexto_.Parametro1()) != resposta->Modulo()) return ResultadoExecucao::Falhou;

    if (!resposta->MensagemErro().empty()) {
      MostraErro(caixas, TextoServidor(resposta->MensagemErro(), Leiaute::Mantido));
      Log("AutoAtualiza", "Erro no servidor: " + TextoServidor(resposta->MensagemErro()));
      return ResultadoExecucao::ErroServidor;
    }

    Porta = resposta->PortaHTTP() < 1 ? kPortaPadraoArquivos : resposta->PortaHTTP();
    Protocolo = resposta->Protocolo();
    IniciaServicoArquivos(*servico);
    std::optional<ResultadoExecucao> resultado;
    std::optional<std::string> local;
    try {
      // The updater's own file comes first in the answer. An element sent
      // as absent fails the call as an empty list does.
      const TInfoArquivo* primeiro = resposta->Arquivos()->GetItem(0);
      if (!primeiro) throw Exception(ElementoAusente(0));
      const TInfoArquivo& proprio = *primeiro;
      // A name that would lead outside the client folder is never touched
      // here: the fetch refuses it, which fails the self-update.
      local = CaminhoLocal(Dir, proprio.Nome());
      // Nothing to say when the updater is current: the run goes on.
      if (!local || PrecisaAtualizar(*local, proprio)) resultado = SubstituiAtualizador(proprio, local);
    } catch (...) {
      FinalizaServicoArquivos(*servico);
      throw;
    }
    FinalizaServicoArquivos(*servico);
    // The new updater starts only once the server was told to stop this run's
    // file service: a stop sent after the start could reach the server while
    // the new updater uses the service it started itself, however long this
    // process takes to end. This run, which holds the single-instance lock
    // until it ends, then ends only once the new updater is there to take the
    // lock over.
    if (resultado == ResultadoExecucao::Substituida && local &&
        sistema_.executa(*local, contexto_.Parametro1() + " D", JanelaShell::Normal)) {
      sistema_.aguardaSucessor(NomeDe(*local));
    }
    return resultado;
  } catch (const std::exception& e) {
    // The text may carry the server's message: the box keeps its line
    // breaks, the log shows them escaped so that its entry stays whole.
    const std::string texto = TextoServidor(e.what(), Leiaute::Mantido);
    const bool doServidor = texto.find(kMarcaErroServidor) != std::string::npos;
    MostraErro(caixas, doServidor ? TextoApos(kMarcaErroServidor, texto)
                                  : ListaSistemas.at(contexto_.sistema).MensagemServidor);
    Log("Atualizador: AutoAtualiza", "Erro: " + TextoServidor(e.what()));
    return doServidor ? ResultadoExecucao::Falhou : ResultadoExecucao::ServidorInalcancavel;
  }
}

// Replaces the updater's file with the published one. The path of the updater
// holds a complete, runnable updater at every moment: the running file gets
// its second name ".old" first (a link, so it never leaves its own path; where
// the system refuses the link, a copy of it on disk), and the new file replaces
// it only once it has arrived whole, dated and checked. A failure on the way
// leaves the running updater where it was. Substituida: the new updater is in
// place, for the caller to start.
ResultadoExecucao TdmPrincipal::SubstituiAtualizador(const TInfoArquivo& arquivo,
                                                     const std::optional<std::string>& local) {
  const std::string old = local ? CaminhoOld(*local) : std::string();
  const bool existia = local && sistema_.existe(*local);
  if (existia) {
    sistema_.remove(old);  // a copy left by an earlier run
    if (!GuardaOld(*local, old)) {
      MostraErro(frente_.Caixas(), "Não foi possível atualizar o atualizador!");
      Log("AtualizaCliente", "Erro ao renomear o arquivo");
      return ResultadoExecucao::Falhou;
    }
  }
  if (!Busca(arquivo, local) || !local) {
    if (existia) sistema_.remove(old);
    MostraErro(frente_.Caixas(), kErroDownload);
    Log("AtualizaCliente", "Erro ao fazer download do arquivo: " + TextoServidor(arquivo.Nome()));
    return ResultadoExecucao::Falhou;
  }
  return ResultadoExecucao::Substituida;
}

// The ".old" name of the running updater. A hard link costs nothing, but
// protected hard links (a user who may write the client folder but does not
// own the updater installed there), file systems without links and full link
// counts refuse it; a copy then stands in. A rename never does: it would leave
// the updater's path empty until the new file arrives.
bool TdmPrincipal::GuardaOld(const std::string& local, const std::string& old) {
  const std::error_code erro = sistema_.vincula(local, old);
  if (!erro) return true;
  return VinculoImpossivel(erro) && !sistema_.copia(local, old);
}

bool TdmPrincipal::AtualizaCliente() {
  const auto servico = Servico();
  const std::unique_ptr<TInfoAtualizador> resposta =
      servico->AtualizaCliente(static_cast<TSistema>(contexto_.sistema));
  if (!resposta) throw Exception("O servidor não enviou resposta.");
  bool resultado = true;
  IniciaServicoArquivos(*servico);
  const TInfoArquivos& arquivos = *resposta->Arquivos();
  const PastaClienteResolvida pasta(Dir);  // resolved once for every name of the answer
  for (int i = 0; i < arquivos.GetCount(); ++i) {
    // An element sent as absent describes no file: the program cannot be
    // known complete, so the run ends as for a file that was not offered.
    const TInfoArquivo* arquivo = arquivos.GetItem(i);
    std::optional<std::string> local;
    if (arquivo) {
      // A name that would lead outside the client folder is never read here;
      // the fetch refuses it and logs why.
      local = pasta.CaminhoLocal(arquivo->Nome());
      if (local && !PrecisaAtualizar(*local, *arquivo)) continue;
    }
    if (!arquivo || !arquivo->Existe() || !Busca(*arquivo, local)) {
      MostraErro(frente_.Caixas(), kErroDownload);
      Log("AtualizaCliente", "Erro ao fazer download do arquivo: " +
                                 (arquivo ? TextoServidor(arquivo->Nome()) : ElementoAusente(i)));
      resultado = false;
      break;
    }
    if (arquivo->Nome() == "TARVEX_IMG.dll" && RenovaCacheIcones()) {
      MostraInformacao(frente_.Caixas(),
                       "Ao reiniciar o computador os ícones dos atalhos Tarvex serão alterados.");
    }
  }
  FinalizaServicoArquivos(*servico);
  return resultado;
}

std::string PrimeiraLinhaIconBat(int versaoWindows, int idiomaSistema) {
  if (versaoWindows >= 6) return "cd %userprofile%\\AppData\\Local";
  switch (idiomaSistema & 0xFF) {
    case 0x16:
      return "cd %UserProfile%\\Configura\x87\xE5"
             "es locais\\Dados de aplicativos";
    case 0x0A:
      return "cd %UserProfile%\\Configuraci\xA2"
             "n local\\Datos de programa";
    case 0x09:
      return "cd %UserProfile%\\Local Settings\\Application Data";
    default:
      return "";
  }
}

bool TdmPrincipal::RenovaCacheIcones() {
  // The systems this runs on all keep the cache where Windows 6 and later do.
  constexpr int kVersaoWindows = 10;
  const std::string lote = PastaDe(contexto_.Executavel()) + "Icon.bat";
  sistema_.remove(lote);
  if (const std::error_code erro =
          sistema_.grava(lote, PrimeiraLinhaIconBat(kVersaoWindows, 0) + "\r\nDEL IconCache.db /a\r\n")) {
    throw EInOutError("Não foi possível gravar o arquivo " + lote + ": " + erro.message());
  }
  return sistema_.executa(lote, "", JanelaShell::Oculta);
}

}  // namespace tarvex
