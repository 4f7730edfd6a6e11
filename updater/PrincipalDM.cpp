#include "updater/PrincipalDM.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "common/QZ_Aplicat.h"
#include "platform/system/ArquivosSistema.h"
#include "platform/system/Erros.h"
#include "platform/system/Shell.h"
#include "platform/system/Texto.h"
#include "updater/Atualizador.h"
#include "updater/AtualizadorDefs.h"

namespace tarvex {

TdmPrincipal* dmPrincipal = nullptr;

namespace {

constexpr std::string_view kMarcaErroServidor = "TVX00403-";
constexpr std::string_view kErroDownload = "Não foi possível fazer download dos arquivos necessários!";
constexpr int kPortaPadraoArquivos = 8080;

// What the log says of an element of the server's file list sent as absent.
std::string ElementoAusente(int indice) {
  return "o item " + std::to_string(indice) + " da lista de arquivos do servidor veio ausente";
}

}  // namespace

TdmPrincipal::TdmPrincipal(TAplicacao& aplicacao, std::string dir)
    : RORemoteService(ROMessage, IndyChannel), Dir(std::move(dir)), aplicacao_(aplicacao) {
  IndyChannel.Host = "127.0.0.1";
  IndyChannel.Port = 8099;
  IndyChannel.ReadTimeout = 10000;
}

TdmPrincipal::~TdmPrincipal() {
  if (dmPrincipal == this) dmPrincipal = nullptr;
}

std::unique_ptr<TdmPrincipal> TdmPrincipal::Cria(TAplicacao& aplicacao, const std::string& dir) {
  auto dm = std::make_unique<TdmPrincipal>(aplicacao, dir);
  dmPrincipal = dm.get();
  return dm;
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
  GravaLog(rotina, mensagem, "LogError.txt", "Rotina/Tabela: ", "Erro: ");
}

void TdmPrincipal::Conecta(const std::string& ip, int porta) {
  IndyChannel.Host = ip;
  IndyChannel.Port = porta;
  if (!AutoAtualiza()) return;
  if (AtualizaCliente()) {
    const std::string& executavel = ListaSistemas.at(SistemaAtual).Executavel;
    if (!executavel.empty() && ArquivoExiste(Dir + executavel)) {
      ExecutaShell(Dir + executavel, "", JanelaShell::Normal);
    }
  }
  aplicacao_.Terminate();
}

bool TdmPrincipal::AutoAtualiza() {
  try {
    const auto servico = Servico();
    const std::unique_ptr<TInfoAtualizador> resposta =
        servico->AutoAtualiza(static_cast<TSistema>(SistemaAtual));
    if (!resposta) throw Exception("O servidor não enviou resposta.");
    if (ParaInteiro(aplicacao_.ParamStr(1)) != resposta->Modulo()) return false;

    if (!resposta->MensagemErro().empty()) {
      const std::string mensagem = TextoServidor(resposta->MensagemErro());
      MostraErro(aplicacao_.dialogos(), mensagem);
      Log("AutoAtualiza", "Erro no servidor: " + mensagem);
      executaAcesso(Dir);
      return false;
    }

    Porta = resposta->PortaHTTP() < 1 ? kPortaPadraoArquivos : resposta->PortaHTTP();
    Protocolo = resposta->Protocolo();
    IniciaServicoArquivos(*servico);
    bool atual;
    try {
      // The updater's own file comes first in the answer. An element sent
      // as absent fails the call as an empty list does.
      const TInfoArquivo* primeiro = resposta->Arquivos()->GetItem(0);
      if (!primeiro) throw Exception(ElementoAusente(0));
      const TInfoArquivo& proprio = *primeiro;
      // A name that would lead outside the client folder is never touched
      // here: the fetch refuses it, which fails the self-update.
      const std::optional<std::string> local = CaminhoLocal(Dir, proprio.Nome());
      atual = local && !PrecisaAtualizar(*local, proprio);
      if (!atual) SubstituiAtualizador(proprio, local);
    } catch (...) {
      FinalizaServicoArquivos(*servico);
      throw;
    }
    FinalizaServicoArquivos(*servico);
    return atual;
  } catch (const std::exception& e) {
    // The text may carry the server's message.
    const std::string texto = TextoServidor(e.what());
    if (texto.find(kMarcaErroServidor) != std::string::npos) {
      MostraErro(aplicacao_.dialogos(), TextoApos(kMarcaErroServidor, texto));
      Log("Atualizador: AutoAtualiza", "Erro: " + texto);
    } else {
      MostraErro(aplicacao_.dialogos(), ListaSistemas.at(SistemaAtual).MensagemServidor);
      Log("Atualizador: AutoAtualiza", "Erro: " + texto);
      executaAcesso(Dir);
    }
    return false;
  }
}

// Replaces the updater's file with the published one. The path of the updater
// holds a complete, runnable updater at every moment: the running file gets
// its second name ".old" first (a link, so it never leaves its own path), and
// the new file replaces it only once it has arrived whole, dated and checked.
// A failure on the way leaves the running updater where it was.
bool TdmPrincipal::SubstituiAtualizador(const TInfoArquivo& arquivo,
                                        const std::optional<std::string>& local) {
  const std::string old = local ? CaminhoOld(*local) : std::string();
  const bool existia = local && ArquivoExiste(*local);
  if (existia) {
    std::remove(old.c_str());  // a copy left by an earlier run
    if (link(local->c_str(), old.c_str()) != 0) {
      MostraErro(aplicacao_.dialogos(), "Não foi possível atualizar o atualizador!");
      Log("AtualizaCliente", "Erro ao renomear o arquivo");
      return false;
    }
  }
  if (!buscaArquivos(arquivo, Protocolo, Porta, true, Dir, IndyChannel.Host, aplicacao_.busca) || !local) {
    if (existia) std::remove(old.c_str());
    MostraErro(aplicacao_.dialogos(), kErroDownload);
    Log("AtualizaCliente", "Erro ao fazer download do arquivo: " + TextoServidor(arquivo.Nome()));
    return false;
  }
  ExecutaShell(*local, aplicacao_.ParamStr(1) + " D", JanelaShell::Normal);
  aplicacao_.Terminate();
  aplicacao_.ProcessMessages();
  return false;
}

bool TdmPrincipal::AtualizaCliente() {
  const auto servico = Servico();
  const std::unique_ptr<TInfoAtualizador> resposta =
      servico->AtualizaCliente(static_cast<TSistema>(SistemaAtual));
  if (!resposta) throw Exception("O servidor não enviou resposta.");
  bool resultado = true;
  IniciaServicoArquivos(*servico);
  const TInfoArquivos& arquivos = *resposta->Arquivos();
  const PastaClienteResolvida pasta(Dir);  // resolved once for every name of the answer
  for (int i = 0; i < arquivos.GetCount(); ++i) {
    // An element sent as absent describes no file: the program cannot be
    // known complete, so the run ends as for a file that was not offered.
    const TInfoArquivo* elemento = arquivos.GetItem(i);
    if (!elemento) {
      MostraErro(aplicacao_.dialogos(), kErroDownload);
      Log("AtualizaCliente", "Erro ao fazer download do arquivo: " + ElementoAusente(i));
      resultado = false;
      break;
    }
    const TInfoArquivo& arquivo = *elemento;
    // A name that would lead outside the client folder is never read here;
    // the fetch refuses it and logs why.
    const auto local = pasta.CaminhoLocal(arquivo.Nome());
    if (local && !PrecisaAtualizar(*local, arquivo)) continue;
    if (!arquivo.Existe() ||
        !buscaArquivos(arquivo, Protocolo, Porta, true, Dir, IndyChannel.Host, aplicacao_.busca)) {
      MostraErro(aplicacao_.dialogos(), kErroDownload);
      Log("AtualizaCliente", "Erro ao fazer download do arquivo: " + TextoServidor(arquivo.Nome()));
      resultado = false;
      break;
    }
    if (arquivo.Nome() == "TARVEX_IMG.dll" && RenovaCacheIcones()) {
      MostraInformacao(aplicacao_.dialogos(),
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
  const std::string lote = PastaDe(aplicacao_.Executavel()) + "Icon.bat";
  std::remove(lote.c_str());
  {
    std::ofstream arquivo(lote, std::ios::binary | std::ios::trunc);
    arquivo << PrimeiraLinhaIconBat(kVersaoWindows, 0) << "\r\n"
            << "DEL IconCache.db /a"
            << "\r\n";
    arquivo.close();
    if (!arquivo) throw EInOutError("Não foi possível gravar o arquivo " + lote);
  }
  return ExecutaShell(lote, "", JanelaShell::Oculta);
}

}  // namespace tarvex
