// The program body and the update run in process, branch by branch: the
// stand-in server answers through an in-process channel, a recording front end
// answers the access question and keeps the boxes, and a recording system
// bundle keeps the programs started, the pauses and the process count. The
// files are real: the client folder, the published files, the log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <deque>
#include <optional>
#include <thread>

#include "common/config/BibConfigFile.h"
#include "common/config/MD5.h"
#include "platform/remoting/ROErros.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Erros.h"
#include "platform/system/core/Texto.h"
#include "platform/system/tests/FilhoTeste.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"
#include "tools/appserver/ServidorAplicacao.h"
#include "updater/core/Acesso.h"
#include "updater/core/Atualizador.h"
#include "updater/tests/Apoio.h"

namespace tarvex {
namespace {

using namespace teste;
using namespace std::chrono_literals;

// What happened, in order: boxes, questions, programs started, server calls.
using Eventos = std::vector<std::string>;

// The stand-in server answering in process. A port other than its own counts
// as a server that cannot be reached.
class CanalEmProcesso final : public CanalServidor {
 public:
  CanalEmProcesso(ServidorAplicacao& servidor, Eventos& eventos) : servidor_(servidor), eventos_(eventos) {}
  void DefineServidor(const std::string& host, int porta) override {
    host_ = host;
    porta_ = porta;
  }
  void Dispatch(TROBinMessage& mensagem) override {
    if (porta_ != servidor_.Porta()) throw EROChannelError("Could not connect to " + host_ + ".");
    eventos_.push_back("chamada " + mensagem.InterfaceName() + "." + mensagem.MessageName());
    auto resposta = servidor_.Responde(mensagem.WireBytes());
    if (!resposta) throw EROChannelError("Read timed out.");
    mensagem.CarregaResposta(std::move(*resposta));
  }

 private:
  ServidorAplicacao& servidor_;
  Eventos& eventos_;
  std::string host_;
  int porta_ = 0;
};

// A download view whose user asks to cancel at the first progress and
// answers "Não" after reading the question for a while: the question holds
// the transfer, as the window's does. Each start of a TFTP transfer (which
// sets the bar's maximum once, at its work begin) is an event too.
class VistaQuePergunta final : public VistaMuda {
 public:
  VistaQuePergunta(Eventos& eventos, std::chrono::milliseconds leitura)
      : eventos_(eventos), leitura_(leitura) {}
  void MostraMaximo(std::int64_t) override { eventos_.push_back("início do download"); }
  void MostraProgresso(const std::string&, std::int64_t) override {
    if (perguntou_) return;
    perguntou_ = true;
    eventos_.push_back("pergunta do download: Não");
    std::this_thread::sleep_for(leitura_);
  }

 private:
  Eventos& eventos_;
  const std::chrono::milliseconds leitura_;
  bool perguntou_ = false;
};

class FrenteGravada final : public FrenteAtualizador, private Dialogos {
 public:
  explicit FrenteGravada(Eventos& eventos) : eventos_(eventos) {}
  Dialogos& Caixas() override { return *this; }
  std::optional<EnderecoDigitado> PerguntaAcesso(const Acesso&) override {
    eventos_.push_back("pergunta");
    if (respostas.empty()) return std::nullopt;
    auto resposta = respostas.front();
    respostas.pop_front();
    return resposta;
  }
  std::unique_ptr<VistaDownload> CriaVistaDownload() override {
    ++vistas;
    if (perguntaDoDownload) return std::make_unique<VistaQuePergunta>(eventos_, *perguntaDoDownload);
    return std::make_unique<VistaMuda>();
  }
  // What the user types at each question; nothing: cancelled.
  std::deque<std::optional<EnderecoDigitado>> respostas;
  int vistas = 0;
  // When set, the user asks to cancel at each file's first progress and
  // reads the question this long before answering "Não".
  std::optional<std::chrono::milliseconds> perguntaDoDownload;

 private:
  RespostaCaixa Mostra(const CaixaMensagem& caixa) override {
    eventos_.push_back("caixa " + caixa.titulo + ": " + caixa.texto);
    return RespostaCaixa::Ok;
  }
  Eventos& eventos_;
};

const DateTime kData = CodificaDataHora(2024, 5, 17, 10, 30, 42);

class ExecucaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InicializaSrvTarvexBib_Lib_Intf();
    fs::create_directories(pub_);
    fs::create_directories(cliente_);
    Publica("atualizador", "atualizador v1");
    Grava(cliente_ / "atualizador", "atualizador v1");  // current
    Publica("Bibliote.exe", "programa");
    Publica("Relatorios/rbIDE.ptb", "relatorio");
    config_.Publicacao = pub_;
    config_.Atualizador = "atualizador";
    config_.Programas[0] = {"Bibliote.exe", "Relatorios/rbIDE.ptb"};
    sistema_.executa = [this](const std::string& arquivo, const std::string& parametros, JanelaShell) {
      eventos_.push_back("executa " + fs::path(arquivo).filename().string() + " " + parametros);
      return true;
    };
    sistema_.reservaInstancia = [this](const std::string&) { return !outraInstancia_; };
    sistema_.assumeInstancia = [this](const std::string& nome) { eventos_.push_back("assume " + nome); };
    sistema_.aguardaSucessor = [this](const std::string& nome) { eventos_.push_back("aguarda " + nome); };
    sistema_.pausa = [this](std::chrono::milliseconds tempo) { pausas_.push_back(tempo); };
  }

  void Publica(const std::string& nome, const std::string& dados) { Grava(pub_ / nome, dados); }

  void IniciaServidor() {
    servidor_ = std::make_unique<ServidorAplicacao>(config_);
    servidor_->Inicia();
  }
  int Porta() const { return servidor_->Porta(); }

  void GravaEndereco(const std::string& ip, const std::string& porta) {
    TBibConfigFile cfg(EsquemaAtualizador());
    cfg.DefineValor("SrvTarvex", "IP", ip);
    cfg.DefineValor("SrvTarvex", "Porta", porta);
    ASSERT_TRUE(cfg.SalvaArquivo((cliente_ / "acesso.cfg").string()));
  }
  std::pair<std::string, std::string> EnderecoGravado() const {
    const TBibConfigFile cfg(EsquemaAtualizador(), (cliente_ / "acesso.cfg").string());
    return {cfg.LeValor("SrvTarvex", "IP"), cfg.LeValor("SrvTarvex", "Porta")};
  }

  int Executa(std::vector<std::string> argumentos = {"0"}) {
    if (!servidor_) IniciaServidor();
    CanalEmProcesso canal(*servidor_, eventos_);
    AmbienteLog processo;
    processo.executavel = (cliente_ / "atualizador").string();
    processo.argumentos = std::move(argumentos);
    const AmbienteAtualizador ambiente{processo, frente_, canal, sistema_, transferencia_};
    return ExecutaAtualizador(ambiente);
  }

  std::string Log() const {
    const fs::path log = cliente_ / "temp" / "LogError.txt";
    return fs::exists(log) ? DeCp1252(Le(log)) : std::string();
  }

  static inline const std::string kNaoEncontrado = "caixa Erro: O Servidor Tarvex não foi encontrado!";
  static inline const std::string kErroDownload =
      "caixa Erro: Não foi possível fazer download dos arquivos necessários!";

  PastaTemporaria pasta_;
  const fs::path pub_ = pasta_.path() / "pub";
  const fs::path cliente_ = pasta_.path() / "cliente";
  ConfigServidor config_;
  std::unique_ptr<ServidorAplicacao> servidor_;
  Eventos eventos_;
  FrenteGravada frente_{eventos_};
  // The real disk, but for what a test refuses.
  SistemaAtualizador sistema_ = SistemaAtualizadorReal();
  // Whether another run holds the single-instance lock.
  bool outraInstancia_ = false;
  std::vector<std::chrono::milliseconds> pausas_;
  ui::OpcoesTransferencia transferencia_;
};

TEST_F(ExecucaoTest, ACurrentUpdaterFetchesTheProgramsFilesAndStartsIt) {
  IniciaServidor();
  GravaEndereco("127.0.0.1", std::to_string(Porta()));
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(eventos_,
            (Eventos{"chamada srvAtualizador.AutoAtualiza", "chamada srvAtualizador.IniciaSrvHTTP",
                     "chamada srvAtualizador.FinalizaSrvHTTP", "chamada srvAtualizador.AtualizaCliente",
                     "chamada srvAtualizador.IniciaSrvHTTP", "chamada srvAtualizador.FinalizaSrvHTTP",
                     "executa Bibliote.exe "}));
  EXPECT_EQ(Le(cliente_ / "Bibliote.exe"), "programa");
  EXPECT_EQ(Le(cliente_ / "Relatorios" / "rbIDE.ptb"), "relatorio");
  EXPECT_EQ(frente_.vistas, 2);
  EXPECT_EQ(pausas_, (std::vector<std::chrono::milliseconds>(4, 1000ms)));
  EXPECT_TRUE(Log().empty());
}

TEST_F(ExecucaoTest, ANewerUpdaterReplacesThisOneAndHandsOver) {
  Publica("atualizador", "atualizador v2");
  IniciaServidor();
  GravaEndereco("127.0.0.1", std::to_string(Porta()));
  EXPECT_EQ(Executa({"0"}), 0);
  // The file service is told to stop before the new updater starts, which
  // starts a file service of its own; the run ends once the new updater is
  // there to take its lock over.
  EXPECT_EQ(eventos_, (Eventos{"chamada srvAtualizador.AutoAtualiza", "chamada srvAtualizador.IniciaSrvHTTP",
                               "chamada srvAtualizador.FinalizaSrvHTTP", "executa atualizador 0 D",
                               "aguarda atualizador"}));
  EXPECT_EQ(Le(cliente_ / "atualizador"), "atualizador v2");
  // The old updater stays reachable under ".old" until the new one deletes it.
  EXPECT_EQ(Le(cliente_ / "atualizador.old"), "atualizador v1");
  EXPECT_FALSE(fs::exists(cliente_ / "Bibliote.exe"));
}

// A server that fails the stop of the file service: the new updater is in
// place but not started, and the run ends as for any failed call.
TEST_F(ExecucaoTest, AFailedStopOfTheFileServiceStartsNoNewUpdater) {
  Publica("atualizador", "atualizador v2");
  config_.FalhasPorOperacao["FinalizaSrvHTTP"].Excecao = "falhou";
  IniciaServidor();
  GravaEndereco("127.0.0.1", std::to_string(Porta()));
  EXPECT_EQ(Executa({"0"}), 0);
  EXPECT_EQ(eventos_, (Eventos{"chamada srvAtualizador.AutoAtualiza", "chamada srvAtualizador.IniciaSrvHTTP",
                               "chamada srvAtualizador.FinalizaSrvHTTP",
                               "caixa Erro: O Servidor Tarvex não foi encontrado!", "pergunta"}));
  EXPECT_EQ(Le(cliente_ / "atualizador"), "atualizador v2");
  EXPECT_NE(Log().find("Erro: Erro: An exception was raised on the server: falhou"), std::string::npos)
      << Log();
}

TEST_F(ExecucaoTest, TheNewUpdaterDeletesTheOldCopyAndWaitsBeforeAnythingElse) {
  Grava(cliente_ / "atualizador.old", "atualizador v1");
  outraInstancia_ = true;  // the old one may still be on its way out
  IniciaServidor();
  GravaEndereco("127.0.0.1", std::to_string(Porta()));
  EXPECT_EQ(Executa({"0", "D"}), 0);
  // It takes the lock over first thing, whatever another run holds.
  ASSERT_FALSE(eventos_.empty());
  EXPECT_EQ(eventos_.front(), "assume atualizador");
  EXPECT_FALSE(fs::exists(cliente_ / "atualizador.old"));
  ASSERT_FALSE(pausas_.empty());
  EXPECT_EQ(pausas_.front(), 1000ms);
  EXPECT_EQ(eventos_.back(), "executa Bibliote.exe ");
}

// The branches of the self-update check that end the run, each with its box,
// its log entry and whether the access question follows. A server's text
// written on several lines keeps its lines and tabs in the box, while an
// escape sequence stays visible; in the log every entry stays five lines.
TEST_F(ExecucaoTest, FailuresOfTheSelfUpdateEachShowTheirBoxAndLog) {
  const struct Caso {
    const char* nome;
    std::function<void(ConfigServidor&)> prepara;
    std::string caixa;
    std::string log;
    bool pergunta;
  } casos[] = {
      {"error message",
       [](ConfigServidor& c) { c.FalhasPorOperacao["AutoAtualiza"].MensagemErro = "Base fora do ar"; },
       "caixa Erro: Base fora do ar", "Rotina/Tabela: AutoAtualiza\r\n", true},
      {"server exception with the marker",
       [](ConfigServidor& c) {
         c.FalhasPorOperacao["AutoAtualiza"].Excecao = "Falha TVX00403- Licença vencida ";
       },
       "caixa Erro: Licença vencida", "Rotina/Tabela: Atualizador: AutoAtualiza\r\n", false},
      {"error message in lines",
       [](ConfigServidor& c) {
         c.FalhasPorOperacao["AutoAtualiza"].MensagemErro =
             "Sistema em manutenção.\r\nTente mais tarde.\tRamal 21\x1B[2J";
       },
       "caixa Erro: Sistema em manutenção.\r\nTente mais tarde.\tRamal 21\\x1B[2J",
       "Erro: Erro no servidor: Sistema em manutenção.\\x0D\\x0ATente mais tarde.\\x09Ramal "
       "21\\x1B[2J\r\n\r\n",
       true},
      {"server exception in lines with the marker",
       [](ConfigServidor& c) {
         c.FalhasPorOperacao["AutoAtualiza"].Excecao =
             "Falha TVX00403- Licença vencida.\nLigue para o suporte.\r\n\tRamal 21\x07\r\n";
       },
       "caixa Erro: Licença vencida.\nLigue para o suporte.\r\n\tRamal 21\\x07",
       "Falha TVX00403- Licença vencida.\\x0ALigue para o suporte.\\x0D\\x0A\\x09Ramal "
       "21\\x07\\x0D\\x0A\r\n\r\n",
       false},
      {"other server exception",
       [](ConfigServidor& c) { c.FalhasPorOperacao["AutoAtualiza"].Excecao = "Access violation"; },
       kNaoEncontrado, "Access violation\r\n", true},
      {"no answer", [](ConfigServidor& c) { c.FalhasPorOperacao["AutoAtualiza"].SemResposta = true; },
       kNaoEncontrado, "Erro: Erro: Read timed out.\r\n", true},
      {"empty file list", [](ConfigServidor& c) { c.FalhasPorOperacao["AutoAtualiza"].ListaVazia = true; },
       kNaoEncontrado, "Rotina/Tabela: Atualizador: AutoAtualiza\r\n", true},
      {"updater not fetched", [](ConfigServidor& c) { c.Atualizador = "nao-publicado"; }, kErroDownload,
       "Erro: Erro ao fazer download do arquivo: nao-publicado\r\n", false},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    eventos_.clear();
    config_ = ConfigServidor{};
    config_.Publicacao = pub_;
    config_.Atualizador = "atualizador";
    config_.Programas[0] = {"Bibliote.exe"};
    caso.prepara(config_);
    fs::remove_all(cliente_ / "temp");
    IniciaServidor();
    GravaEndereco("127.0.0.1", std::to_string(Porta()));

    EXPECT_EQ(Executa(), 0);

    const Eventos& e = eventos_;
    const auto caixa = std::find(e.begin(), e.end(), caso.caixa);
    ASSERT_NE(caixa, e.end()) << ::testing::PrintToString(e);
    EXPECT_EQ(
        std::count_if(e.begin(), e.end(), [](const std::string& x) { return x.rfind("caixa", 0) == 0; }), 1);
    // The question comes after the box, and nothing runs after it was cancelled.
    const auto pergunta = std::find(e.begin(), e.end(), "pergunta");
    EXPECT_EQ(pergunta != e.end(), caso.pergunta) << ::testing::PrintToString(e);
    if (pergunta != e.end()) {
      EXPECT_TRUE(pergunta > caixa && pergunta + 1 == e.end());
    }
    EXPECT_NE(Log().find(caso.log), std::string::npos) << Log();
    // Whole entries only: four lines and an empty one each, the second the date's.
    const std::string log = Log();
    for (size_t inicio = 0; inicio < log.size();) {
      const size_t fim = log.find("\r\n\r\n", inicio);
      ASSERT_NE(fim, std::string::npos) << TextoVisivel(log.substr(inicio));
      const std::string entrada = log.substr(inicio, fim - inicio);
      EXPECT_EQ(std::count(entrada.begin(), entrada.end(), '\n'), 3) << TextoVisivel(entrada);
      EXPECT_EQ(std::count(entrada.begin(), entrada.end(), '\r'), 3) << TextoVisivel(entrada);
      EXPECT_EQ(entrada.find("\r\nData: "), entrada.find("\r\n")) << TextoVisivel(entrada);
      inicio = fim + 4;
    }
    EXPECT_EQ(
        std::count_if(e.begin(), e.end(), [](const std::string& x) { return x.rfind("executa", 0) == 0; }),
        0);
    EXPECT_EQ(Le(cliente_ / "atualizador"), "atualizador v1");
    EXPECT_FALSE(fs::exists(cliente_ / "atualizador.old"));
  }
}

TEST_F(ExecucaoTest, AnUnreachableServerAsksForAnAddressAndRunsAgainWithIt) {
  IniciaServidor();
  GravaEndereco("127.0.0.1", "1");  // nobody there
  frente_.respostas = {EnderecoDigitado{"127.0.0.1", " " + std::to_string(Porta())}};
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(eventos_.front(), kNaoEncontrado);
  EXPECT_EQ(eventos_.at(1), "pergunta");
  EXPECT_EQ(eventos_.back(), "executa Bibliote.exe ");
  // The address typed is stored trimmed.
  EXPECT_EQ(EnderecoGravado(), std::make_pair(std::string("127.0.0.1"), std::to_string(Porta())));
  EXPECT_NE(Log().find("Rotina/Tabela: Atualizador: AutoAtualiza\r\n"), std::string::npos);
}

TEST_F(ExecucaoTest, EachFailedAddressAsksAgainUntilTheUserCancels) {
  IniciaServidor();
  GravaEndereco("127.0.0.1", "1");
  frente_.respostas = {EnderecoDigitado{"127.0.0.1", "2"}, EnderecoDigitado{"127.0.0.1", "3"}, std::nullopt};
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(eventos_,
            (Eventos{kNaoEncontrado, "pergunta", kNaoEncontrado, "pergunta", kNaoEncontrado, "pergunta"}));
  EXPECT_EQ(EnderecoGravado(), std::make_pair(std::string("127.0.0.1"), std::string("3")));
}

TEST_F(ExecucaoTest, WithAcessoIniTheQuestionIsNeverAsked) {
  IniciaServidor();
  Grava(cliente_ / "acesso.ini", "[SrvTarvex]\r\nIP=127.0.0.1\r\nPORTA=1\r\n");
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(eventos_, (Eventos{kNaoEncontrado}));
  // The legacy file was moved into "acesso.cfg" and stays.
  EXPECT_EQ(EnderecoGravado(), std::make_pair(std::string("127.0.0.1"), std::string("1")));
  EXPECT_TRUE(fs::exists(cliente_ / "acesso.ini"));
}

TEST_F(ExecucaoTest, WithoutAStoredAddressTheQuestionComesFirst) {
  IniciaServidor();
  frente_.respostas = {std::nullopt};
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(eventos_, (Eventos{"pergunta"}));
  EXPECT_FALSE(fs::exists(cliente_ / "acesso.cfg"));

  eventos_.clear();
  frente_.respostas = {EnderecoDigitado{"127.0.0.1", std::to_string(Porta())}};
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(eventos_.front(), "pergunta");
  EXPECT_EQ(eventos_.back(), "executa Bibliote.exe ");
}

TEST_F(ExecucaoTest, AStoredPortThatIsNotANumberShowsTheErrorAndAsks) {
  IniciaServidor();
  GravaEndereco("127.0.0.1", "80a");
  frente_.respostas = {std::nullopt};
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(eventos_, (Eventos{"caixa Erro: '80a' is not a valid integer value", "pergunta"}));
}

TEST_F(ExecucaoTest, AnErrorEscapingARunEndsTheProgramUnlessTheAddressWasTyped) {
  config_.FalhasPorOperacao["AtualizaCliente"].Excecao = "Tabela trancada";
  IniciaServidor();
  // From the stored address the error escapes (the program ends with code 1).
  GravaEndereco("127.0.0.1", std::to_string(Porta()));
  EXPECT_THROW(Executa(), EROServerException);

  // From an address the user typed it is shown with the application's title.
  GravaEndereco("127.0.0.1", "1");
  eventos_.clear();
  frente_.respostas = {EnderecoDigitado{"127.0.0.1", std::to_string(Porta())}};
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(eventos_.back(),
            "caixa Atualizador Tarvex: An exception was raised on the server: Tabela trancada");
}

TEST_F(ExecucaoTest, AFileNotOfferedStopsTheRunBeforeTheProgram) {
  config_.FalhasPorOperacao["AtualizaCliente"].NaoExiste = {"Relatorios/rbIDE.ptb"};
  IniciaServidor();
  GravaEndereco("127.0.0.1", std::to_string(Porta()));
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(eventos_.back(), "chamada srvAtualizador.FinalizaSrvHTTP");
  EXPECT_NE(std::find(eventos_.begin(), eventos_.end(), kErroDownload), eventos_.end());
  EXPECT_NE(Log().find("Erro: Erro ao fazer download do arquivo: Relatorios/rbIDE.ptb\r\n"),
            std::string::npos);
  EXPECT_EQ(Le(cliente_ / "Bibliote.exe"), "programa");  // the files before it are in place
}

TEST_F(ExecucaoTest, AnotherModuloEndsSilently) {
  config_.Falhas.Modulo = 9;
  IniciaServidor();
  GravaEndereco("127.0.0.1", std::to_string(Porta()));
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(eventos_, (Eventos{"chamada srvAtualizador.AutoAtualiza"}));
  EXPECT_TRUE(Log().empty());
}

TEST_F(ExecucaoTest, StartUpChecksEndTheProgramWithTheirBox) {
  const struct Caso {
    std::vector<std::string> argumentos;
    bool outraInstancia;
    std::string caixa;
  } casos[] = {
      {{}, false, "caixa Erro: Este executável só poderá ser executado através de seu atalho"},
      {{"7"}, false, "caixa Erro: O número do sistema (7) não é válido."},
      {{"3"}, false, "caixa Erro: O sistema número 3 não está configurado."},  // the empty row
      {{"0"}, true, "caixa Erro: O sistema já foi inicializado!"},
      {{"0", "d"}, true, "caixa Erro: O sistema já foi inicializado!"},
  };
  IniciaServidor();
  GravaEndereco("127.0.0.1", std::to_string(Porta()));
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.caixa);
    eventos_.clear();
    outraInstancia_ = caso.outraInstancia;
    EXPECT_EQ(Executa(caso.argumentos), 0);
    EXPECT_EQ(eventos_, Eventos{caso.caixa});
  }
  EXPECT_THROW(Executa({"x"}), EConvertError);
}

// Where the system refuses the running updater a second name (protected hard
// links for a user who does not own it, a file system without links or with
// no room for another), ".old" becomes a copy on disk and the self-update goes
// on; the updater's path never stands empty. Any other refusal, or a copy that
// fails too, ends the self-update with its box and leaves the updater alone.
TEST_F(ExecucaoTest, ALinkRefusedForTheOldCopyFallsBackToACopy) {
  const struct Caso {
    const char* nome;
    int erroVinculo;
    int erroCopia;  // 0: the copy succeeds
    bool substitui;
  } casos[] = {
      {"protected hard links", EPERM, 0, true},     {"another file system", EXDEV, 0, true},
      {"no hard links", EOPNOTSUPP, 0, true},       {"too many links", EMLINK, 0, true},
      {"no right to the folder", EACCES, 0, false}, {"the copy fails too", EPERM, ENOSPC, false},
  };
  Publica("atualizador", "atualizador v2");
  IniciaServidor();
  GravaEndereco("127.0.0.1", std::to_string(Porta()));
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Grava(cliente_ / "atualizador", "atualizador v1");
    fs::remove(cliente_ / "atualizador.old");
    fs::remove_all(cliente_ / "temp");
    eventos_.clear();
    std::vector<std::string> passos;
    sistema_.vincula = [&](const std::string&, const std::string&) {
      passos.push_back("vincula");
      return std::error_code(caso.erroVinculo, std::generic_category());
    };
    sistema_.copia = [&](const std::string& origem, const std::string& destino) {
      // The running updater is whole at its path while its copy is made.
      EXPECT_EQ(Le(origem), "atualizador v1");
      passos.push_back("copia");
      if (caso.erroCopia) return std::error_code(caso.erroCopia, std::generic_category());
      return CopiaArquivo(origem, destino);
    };

    EXPECT_EQ(Executa(), 0);

    const bool copia = caso.erroVinculo != EACCES;
    EXPECT_EQ(passos,
              copia ? (std::vector<std::string>{"vincula", "copia"}) : std::vector<std::string>{"vincula"});
    if (caso.substitui) {
      EXPECT_EQ(Le(cliente_ / "atualizador"), "atualizador v2");
      EXPECT_EQ(Le(cliente_ / "atualizador.old"), "atualizador v1");
      EXPECT_NE(std::find(eventos_.begin(), eventos_.end(), "executa atualizador 0 D"), eventos_.end())
          << ::testing::PrintToString(eventos_);
      EXPECT_TRUE(Log().empty()) << Log();
    } else {
      EXPECT_EQ(Le(cliente_ / "atualizador"), "atualizador v1");
      EXPECT_FALSE(fs::exists(cliente_ / "atualizador.old"));
      EXPECT_NE(std::find(eventos_.begin(), eventos_.end(),
                          "caixa Erro: Não foi possível atualizar o atualizador!"),
                eventos_.end())
          << ::testing::PrintToString(eventos_);
      EXPECT_NE(Log().find("Erro: Erro ao renomear o arquivo\r\n"), std::string::npos) << Log();
    }
  }
}

// The fetched updater that cannot take the updater's name fails the fetch:
// the running updater stays, and so does nothing of the attempt.
TEST_F(ExecucaoTest, AFinalRenameRefusedLeavesTheRunningUpdater) {
  Publica("atualizador", "atualizador v2");
  IniciaServidor();
  GravaEndereco("127.0.0.1", std::to_string(Porta()));
  sistema_.renomeia = [](const std::string&, const std::string&) {
    return std::make_error_code(std::errc::read_only_file_system);
  };
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(Le(cliente_ / "atualizador"), "atualizador v1");
  EXPECT_NE(std::find(eventos_.begin(), eventos_.end(), kErroDownload), eventos_.end());
  EXPECT_NE(Log().find("Não foi possível gravar o arquivo \"" + (cliente_ / "atualizador").string()),
            std::string::npos)
      << Log();
  for (const auto& e : fs::directory_iterator(cliente_)) {
    const std::string nome = e.path().filename().string();
    EXPECT_TRUE(nome == "atualizador" || nome == "acesso.cfg" || nome == "temp") << nome;
  }
}

// "Icon.bat" that cannot be written is an error no routine handles: it ends
// the program (exit code 1) after the file it followed arrived.
TEST_F(ExecucaoTest, AnIconBatchThatCannotBeWrittenEndsTheProgram) {
  Publica("TARVEX_IMG.dll", "icones");
  config_.Programas[0] = {"TARVEX_IMG.dll", "Bibliote.exe"};
  IniciaServidor();
  GravaEndereco("127.0.0.1", std::to_string(Porta()));
  sistema_.grava = [](const std::string&, std::string_view) {
    return std::make_error_code(std::errc::no_space_on_device);
  };
  EXPECT_THROW(Executa(), EInOutError);
  EXPECT_EQ(Le(cliente_ / "TARVEX_IMG.dll"), "icones");
  EXPECT_FALSE(fs::exists(cliente_ / "Bibliote.exe"));
}

// A folder where "acesso.cfg" should be is no stored address: the access
// question comes, as without the file.
TEST_F(ExecucaoTest, AFolderInPlaceOfTheStoredAddressAsksForOne) {
  IniciaServidor();
  fs::create_directory(cliente_ / "acesso.cfg");
  frente_.respostas = {EnderecoDigitado{"127.0.0.1", std::to_string(Porta())}};
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(eventos_.front(), "pergunta");
  EXPECT_EQ(eventos_.back(), "executa Bibliote.exe ");
  EXPECT_TRUE(fs::is_directory(cliente_ / "acesso.cfg"));
}

// A named pipe where the log should be holds nothing up: the entry of the
// failed run cannot be written, which ends the program as a log that cannot
// be written does (an error no routine handles), at once.
TEST_F(ExecucaoTest, APipeInPlaceOfTheLogDoesNotHoldTheRun) {
  GravaEndereco("127.0.0.1", "1");  // nobody there: the failure is logged
  fs::create_directories(cliente_ / "temp");
  ASSERT_EQ(::mkfifo((cliente_ / "temp" / "LogError.txt").c_str(), 0666), 0);
  // The run goes to a child forked while no thread of the stand-in runs
  // here: the child starts the stand-in itself.
  EXPECT_TRUE(NoFilho([&] {
    try {
      static_cast<void>(Executa());
    } catch (const EInOutError&) {
      return true;
    }
    return false;
  }));
}

// A log linked to /dev/null is a log that keeps nothing: the run whose server
// cannot be reached shows its box, asks for an address and ends with exit
// code 0, as with a log file.
TEST_F(ExecucaoTest, ALogAtDevNullTakesTheEntryAndTheRunEndsWithItsBox) {
  IniciaServidor();
  GravaEndereco("127.0.0.1", "1");  // nobody there: the failure is logged
  fs::create_directories(cliente_ / "temp");
  fs::create_symlink("/dev/null", cliente_ / "temp" / "LogError.txt");
  EXPECT_EQ(Executa(), 0);
  EXPECT_EQ(eventos_, (Eventos{kNaoEncontrado, "pergunta"}));
  EXPECT_EQ(fs::read_symlink(cliente_ / "temp" / "LogError.txt"), "/dev/null");
}

// Over TFTP the question holds the transfer: the server sends its block
// again for a while and gives up (the stand-in here after half a second,
// sending every tenth; the client waits 300 ms for a block). "Não", just past
// the server's patience or long after it, lets the file arrive, starting
// again from its first block because the server gave up, and the program
// starts.
TEST_F(ExecucaoTest, ALateNoToTheCancelQuestionOverTftpStillStartsTheProgram) {
  const std::string programa = Conteudo(1500 * 8 + 5);
  Publica("Bibliote.exe", programa);
  config_.Falhas.Protocolo = 1;
  config_.Programas[0] = {"Bibliote.exe"};
  config_.TftpRetransmissao = 100ms;
  config_.TftpDesistencia = 500ms;
  transferencia_.tempoEsperaTftp = 300ms;
  IniciaServidor();
  GravaEndereco("127.0.0.1", std::to_string(Porta()));
  for (const auto leitura : {1200ms, 2000ms}) {
    SCOPED_TRACE(leitura.count());
    fs::remove(cliente_ / "Bibliote.exe");
    eventos_.clear();
    frente_.perguntaDoDownload = leitura;
    EXPECT_EQ(Executa(), 0);
    EXPECT_EQ(
        eventos_,
        (Eventos{"chamada srvAtualizador.AutoAtualiza", "chamada srvAtualizador.IniciaSrvFTP",
                 "chamada srvAtualizador.FinalizaSrvFTP", "chamada srvAtualizador.AtualizaCliente",
                 "chamada srvAtualizador.IniciaSrvFTP", "início do download", "pergunta do download: Não",
                 "início do download", "chamada srvAtualizador.FinalizaSrvFTP", "executa Bibliote.exe "}));
    EXPECT_TRUE(Le(cliente_ / "Bibliote.exe") == programa);
    EXPECT_TRUE(Log().empty()) << Log();
  }
}

}  // namespace
}  // namespace tarvex
