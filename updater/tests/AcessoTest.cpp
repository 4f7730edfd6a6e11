// The access window in process, offscreen: the confirmation's checks and what
// it stores, the keys, the modal Executa driven from inside its loop, the
// window's shape, the console's questions and the skin's picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/BibConfigFile.h"
#include "platform/system/ArquivosSistema.h"
#include "platform/system/Erros.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "updater/AtualizadorDefs.h"
#include "updater/Skin.h"
#include "updater/acessoFRM.h"

namespace tarvex {
namespace {

// The application object lives from the first test that needs it until the
// end of the test run, and goes before the program's exit: Qt's input devices,
// which the simulated keys and clicks create, cannot outlive the statics of
// the Qt libraries.
class AmbienteQt : public ::testing::Environment {
 public:
  void TearDown() override { aplicacao.reset(); }
  static inline std::unique_ptr<QApplication> aplicacao;
};
const auto* const kAmbienteQt = ::testing::AddGlobalTestEnvironment(new AmbienteQt);

QApplication& Aplicacao() {
  static int argc = 1;
  static char nome[] = "tarvex_updater_app_tests";
  static char* argv[] = {nome, nullptr};
  if (!AmbienteQt::aplicacao) AmbienteQt::aplicacao = std::make_unique<QApplication>(argc, argv);
  return *AmbienteQt::aplicacao;
}

// Keeps every box shown and answers Ok.
class DialogosGravados : public Dialogos {
 public:
  RespostaCaixa Mostra(const CaixaMensagem& caixa) override {
    caixas.push_back(caixa);
    return RespostaCaixa::Ok;
  }
  std::vector<CaixaMensagem> caixas;
};

// Records the keys that reach the object it watches.
class EspiaTeclas : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* evento) override {
    if (evento->type() == QEvent::KeyPress) teclas.push_back(static_cast<QKeyEvent*>(evento)->key());
    return false;
  }
  std::vector<int> teclas;
};

struct Chamada {
  std::string ip;
  int porta;
  bool operator==(const Chamada&) const = default;
};

std::ostream& operator<<(std::ostream& saida, const Chamada& c) {
  return saida << c.ip << ':' << c.porta;
}

class AcessoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Aplicacao();
    sistemaAnterior_ = SistemaAtual;
    SistemaAtual = 1;
  }
  void TearDown() override { SistemaAtual = sistemaAnterior_; }

  std::string Dir() const { return pasta_.path().string() + "/"; }
  std::string Cfg() const { return Dir() + "acesso.cfg"; }

  // The address stored in "acesso.cfg", as the start-up reads it.
  std::pair<std::string, std::string> Gravado() const {
    TBibConfigFile config(EsquemaAtualizador(), Cfg());
    return {config.LeValor("SrvTarvex", "IP"), config.LeValor("SrvTarvex", "Porta")};
  }

  static void Mostra(TfrmAcesso& janela) {
    janela.show();
    janela.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
  }

  // Runs acao on the access window once its modal loop is running.
  static void QuandoAberta(std::function<void(TfrmAcesso&)> acao) {
    QTimer::singleShot(0, [acao] {
      auto* janela = qobject_cast<TfrmAcesso*>(QApplication::activeModalWidget());
      ASSERT_NE(janela, nullptr);
      acao(*janela);
    });
  }

  uint8_t sistemaAnterior_ = 0;
  PastaTemporaria pasta_;
  DialogosGravados dialogos_;
  std::vector<Chamada> chamadas_;
  std::function<void()> duranteConecta_;  // what happens inside the update run
  Acesso acesso_{dialogos_, Dir(),
                 [this](const std::string& ip, int porta) {
                   chamadas_.push_back({ip, porta});
                   if (duranteConecta_) duranteConecta_();
                 },
                 "Atualizador Tarvex"};
};

TEST_F(AcessoTest, ConfirmarGravaOEnderecoAparadoEAtualizaComOTextoDigitado) {
  TfrmAcesso janela(acesso_);
  Mostra(janela);
  janela.edtIP->setText("  10.1.2.3 ");
  janela.edtPorta->setText(" 8099");
  bool visivelDuranteAAtualizacao = true;
  bool gravadoAntesDaAtualizacao = false;
  duranteConecta_ = [&] {
    visivelDuranteAAtualizacao = janela.isVisible();
    gravadoAntesDaAtualizacao = ArquivoExiste(Cfg());
  };

  QTest::mouseClick(janela.btnConfirmar, Qt::LeftButton);

  EXPECT_TRUE(dialogos_.caixas.empty());
  EXPECT_EQ(chamadas_, (std::vector<Chamada>{{"  10.1.2.3 ", 8099}}));
  EXPECT_EQ(Gravado(), std::make_pair(std::string("10.1.2.3"), std::string("8099")));
  EXPECT_FALSE(visivelDuranteAAtualizacao);
  EXPECT_TRUE(gravadoAntesDaAtualizacao);
  EXPECT_EQ(janela.result(), QDialog::Accepted);
  EXPECT_FALSE(janela.isVisible());
}

TEST_F(AcessoTest, EnterEmQualquerCampoConfirmaUmaVezSo) {
  for (const char* campo : {"IP", "Porta"}) {
    for (Qt::Key tecla : {Qt::Key_Return, Qt::Key_Enter}) {
      SCOPED_TRACE(std::string(campo) + (tecla == Qt::Key_Return ? " Return" : " Enter"));
      chamadas_.clear();
      std::remove(Cfg().c_str());
      TfrmAcesso janela(acesso_);
      Mostra(janela);
      janela.edtIP->setText("servidor");
      janela.edtPorta->setText("8088");
      QLineEdit* alvo = std::string(campo) == "IP" ? janela.edtIP : janela.edtPorta;
      alvo->setFocus();

      QTest::keyClick(alvo, tecla);

      EXPECT_EQ(chamadas_, (std::vector<Chamada>{{"servidor", 8088}}));
      EXPECT_EQ(Gravado(), std::make_pair(std::string("servidor"), std::string("8088")));
      EXPECT_EQ(janela.result(), QDialog::Accepted);
      EXPECT_FALSE(janela.isVisible());
    }
  }
  EXPECT_TRUE(dialogos_.caixas.empty());
}

TEST_F(AcessoTest, IpVazioMostraACaixaEVoltaAoCampoSemGravar) {
  TfrmAcesso janela(acesso_);
  Mostra(janela);
  janela.edtPorta->setText("8088");
  janela.edtPorta->setFocus();

  QTest::keyClick(janela.edtPorta, Qt::Key_Return);

  ASSERT_EQ(dialogos_.caixas.size(), 1u);
  EXPECT_EQ(dialogos_.caixas[0].texto, "Preencha o IP!");
  EXPECT_EQ(dialogos_.caixas[0].titulo, "Erro");
  EXPECT_EQ(dialogos_.caixas[0].icone, IconeCaixa::Erro);
  EXPECT_TRUE(janela.isVisible());
  EXPECT_NE(janela.result(), QDialog::Accepted);
  EXPECT_EQ(janela.focusWidget(), janela.edtIP);
  EXPECT_FALSE(ArquivoExiste(Cfg()));
  EXPECT_TRUE(chamadas_.empty());
}

TEST_F(AcessoTest, PortaVaziaMostraACaixaEVaiAoCampoDaPorta) {
  TfrmAcesso janela(acesso_);
  Mostra(janela);
  janela.edtIP->setText("servidor");
  janela.edtIP->setFocus();

  QTest::mouseClick(janela.btnConfirmar, Qt::LeftButton);

  ASSERT_EQ(dialogos_.caixas.size(), 1u);
  EXPECT_EQ(dialogos_.caixas[0].texto, "Preencha a Porta!");
  EXPECT_EQ(dialogos_.caixas[0].icone, IconeCaixa::Erro);
  EXPECT_TRUE(janela.isVisible());
  EXPECT_EQ(janela.focusWidget(), janela.edtPorta);
  EXPECT_FALSE(ArquivoExiste(Cfg()));
  EXPECT_TRUE(chamadas_.empty());
}

// A port that is not a whole number is refused before anything is stored, so
// that the next start does not end with a conversion error.
TEST_F(AcessoTest, PortaQueNaoEInteiroERecusadaENaoSubstituiAGravada) {
  acesso_.GravaAcesso("10.0.0.1", "8088");
  for (const std::string porta : {"80a", "8088 ", "   ", "8O88", "99999999999"}) {
    SCOPED_TRACE("'" + porta + "'");
    dialogos_.caixas.clear();
    TfrmAcesso janela(acesso_);
    Mostra(janela);
    janela.edtIP->setText("servidor");
    janela.edtPorta->setText(QString::fromStdString(porta));
    janela.edtIP->setFocus();

    QTest::keyClick(janela.edtIP, Qt::Key_Return);

    ASSERT_EQ(dialogos_.caixas.size(), 1u);
    EXPECT_EQ(dialogos_.caixas[0].texto, "'" + porta + "' is not a valid integer value");
    EXPECT_EQ(dialogos_.caixas[0].titulo, "Erro");
    EXPECT_EQ(dialogos_.caixas[0].icone, IconeCaixa::Erro);
    EXPECT_TRUE(janela.isVisible());
    EXPECT_NE(janela.result(), QDialog::Accepted);
    EXPECT_EQ(janela.focusWidget(), janela.edtPorta);
  }
  EXPECT_EQ(Gravado(), std::make_pair(std::string("10.0.0.1"), std::string("8088")));
  EXPECT_TRUE(chamadas_.empty());
}

TEST_F(AcessoTest, ErroDaAtualizacaoApareceComOTituloDoProgramaEAJanelaFechaConfirmada) {
  duranteConecta_ = [] { throw EConvertError("falha na atualização"); };
  TfrmAcesso janela(acesso_);
  Mostra(janela);
  janela.edtIP->setText("servidor");
  janela.edtPorta->setText("8088");

  QTest::mouseClick(janela.btnConfirmar, Qt::LeftButton);

  ASSERT_EQ(dialogos_.caixas.size(), 1u);
  EXPECT_EQ(dialogos_.caixas[0].texto, "falha na atualização");
  EXPECT_EQ(dialogos_.caixas[0].titulo, "Atualizador Tarvex");
  EXPECT_EQ(dialogos_.caixas[0].icone, IconeCaixa::Erro);
  EXPECT_EQ(janela.result(), QDialog::Accepted);
  EXPECT_FALSE(janela.isVisible());
  EXPECT_EQ(Gravado(), std::make_pair(std::string("servidor"), std::string("8088")));
}

// Key presses that reach "Confirmar" are cut to digits and the control keys:
// what the button does not take goes on to the window, so the window sees
// exactly what the filter lets through.
TEST_F(AcessoTest, FiltroDeTeclasDoBotaoConfirmar) {
  TfrmAcesso janela(acesso_);
  Mostra(janela);
  EspiaTeclas espia;
  janela.installEventFilter(&espia);

  for (char letra : std::string("aZ -x.")) QTest::keyClick(janela.btnConfirmar, letra);
  EXPECT_TRUE(espia.teclas.empty());

  for (char digito : std::string("0597")) QTest::keyClick(janela.btnConfirmar, digito);
  QTest::keyClick(janela.btnConfirmar, Qt::Key_Backspace);
  QTest::keyClick(janela.btnConfirmar, Qt::Key_Escape);
  EXPECT_EQ(espia.teclas, (std::vector<int>{Qt::Key_0, Qt::Key_5, Qt::Key_9, Qt::Key_7, Qt::Key_Backspace,
                                            Qt::Key_Escape}));
  EXPECT_TRUE(janela.isVisible());

  janela.btnConfirmar->setFocus();
  QTest::keyClick(janela.btnConfirmar, Qt::Key_Tab);
  EXPECT_EQ(janela.focusWidget(), janela.btnCancelar);

  // Enter on the button confirms: with empty fields that is the IP's box.
  QTest::keyClick(janela.btnConfirmar, Qt::Key_Return);
  ASSERT_EQ(dialogos_.caixas.size(), 1u);
  EXPECT_EQ(dialogos_.caixas[0].texto, "Preencha o IP!");

  // The port field itself takes any text.
  janela.edtPorta->setFocus();
  QTest::keyClicks(janela.edtPorta, "8a0");
  EXPECT_EQ(janela.edtPorta->text(), "8a0");
}

TEST_F(AcessoTest, EscapeNaoFechaAJanela) {
  TfrmAcesso janela(acesso_);
  Mostra(janela);
  janela.edtIP->setFocus();
  QTest::keyClick(janela.edtIP, Qt::Key_Escape);
  QTest::keyClick(janela.edtPorta, Qt::Key_Escape);
  QTest::keyClick(&janela, Qt::Key_Escape);
  EXPECT_TRUE(janela.isVisible());
  EXPECT_TRUE(dialogos_.caixas.empty());
  EXPECT_TRUE(chamadas_.empty());
}

TEST_F(AcessoTest, OrdemDeTabulacao) {
  TfrmAcesso janela(acesso_);
  Mostra(janela);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
  EXPECT_EQ(janela.focusWidget(), janela.edtIP);
  const std::vector<QWidget*> ordem{janela.edtPorta, janela.btnConfirmar, janela.btnCancelar, janela.edtIP};
  for (QWidget* proximo : ordem) {
    QTest::keyClick(janela.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(janela.focusWidget(), proximo) << proximo->metaObject()->className();
  }
}

TEST_F(AcessoTest, CancelarFechaSemGravarNemAtualizar) {
  TfrmAcesso janela(acesso_);
  Mostra(janela);
  janela.edtIP->setText("servidor");
  janela.edtPorta->setText("8088");

  QTest::mouseClick(janela.btnCancelar, Qt::LeftButton);

  EXPECT_EQ(janela.result(), QDialog::Rejected);
  EXPECT_FALSE(janela.isVisible());
  EXPECT_FALSE(ArquivoExiste(Cfg()));
  EXPECT_TRUE(chamadas_.empty());
  EXPECT_TRUE(dialogos_.caixas.empty());
}

TEST_F(AcessoTest, ExecutaConfirmadaDentroDoLacoModal) {
  QuandoAberta([](TfrmAcesso& janela) {
    janela.edtIP->setText("127.0.0.1");
    janela.edtPorta->setText("9000");
    QTest::keyClick(janela.edtPorta, Qt::Key_Return);
  });
  EXPECT_TRUE(TfrmAcesso::Executa(acesso_));
  EXPECT_EQ(chamadas_, (std::vector<Chamada>{{"127.0.0.1", 9000}}));
  EXPECT_EQ(Gravado(), std::make_pair(std::string("127.0.0.1"), std::string("9000")));
}

TEST_F(AcessoTest, ExecutaCancelada) {
  QuandoAberta([](TfrmAcesso& janela) { janela.btnCancelar->click(); });
  EXPECT_FALSE(TfrmAcesso::Executa(acesso_));
  EXPECT_TRUE(chamadas_.empty());
  EXPECT_FALSE(ArquivoExiste(Cfg()));
}

TEST_F(AcessoTest, ExecutaComErroNaAtualizacaoContaComoConfirmada) {
  duranteConecta_ = [] { throw Exception("TVX sem resposta"); };
  QuandoAberta([](TfrmAcesso& janela) {
    janela.edtIP->setText("servidor");
    janela.edtPorta->setText("8088");
    janela.btnConfirmar->click();
  });
  EXPECT_TRUE(TfrmAcesso::Executa(acesso_));
  ASSERT_EQ(dialogos_.caixas.size(), 1u);
  EXPECT_EQ(dialogos_.caixas[0].titulo, "Atualizador Tarvex");
  EXPECT_EQ(dialogos_.caixas[0].texto, "TVX sem resposta");
}

TEST_F(AcessoTest, ExecutaNaoMostraNadaComAcessoIni) {
  std::ofstream(Dir() + "acesso.ini") << "[SrvTarvex]\r\nIP=servidor\r\n";
  bool mostrou = false;
  QTimer::singleShot(0, [&] {
    if (QWidget* janela = QApplication::activeModalWidget()) {
      mostrou = true;
      janela->close();
    }
  });
  EXPECT_FALSE(AcessoPermitido(Dir()));
  EXPECT_FALSE(TfrmAcesso::Executa(acesso_));
  QCoreApplication::processEvents();
  EXPECT_FALSE(mostrou);
  EXPECT_TRUE(dialogos_.caixas.empty());
  EXPECT_TRUE(chamadas_.empty());
}

TEST_F(AcessoTest, JanelaSemBordaDoTamanhoDaMascara) {
  TfrmAcesso janela(acesso_);
  EXPECT_EQ(janela.size(), QSize(250, 350));
  EXPECT_TRUE(janela.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(janela.windowTitle(), "Acesso ao sistema");
  const QRegion mascara = janela.mask();
  for (QPoint canto : {QPoint(0, 0), QPoint(249, 0), QPoint(0, 349), QPoint(249, 349)}) {
    EXPECT_FALSE(mascara.contains(canto)) << canto.x() << "," << canto.y();
  }
  EXPECT_TRUE(mascara.contains(QPoint(125, 175)));
  // Every control lies inside the outline.
  for (QWidget* controle : std::initializer_list<QWidget*>{janela.edtIP, janela.edtPorta, janela.btnConfirmar,
                                                           janela.btnCancelar, janela.lblModulo}) {
    EXPECT_TRUE(mascara.contains(controle->geometry())) << controle->metaObject()->className();
  }
}

TEST_F(AcessoTest, ModuloMostraONomeDoPrograma) {
  const std::vector<std::pair<uint8_t, QString>> casos{
      {0, "Gerenciador"}, {1, "Módulo de Aquisições"}, {5, "Monitor"}, {6, "Servidor SIP"}};
  for (const auto& [sistema, nome] : casos) {
    SistemaAtual = sistema;
    TfrmAcesso janela(acesso_);
    EXPECT_EQ(janela.lblModulo->text(), nome) << int(sistema);
  }
}

// ---- the console's access window ----

// Standard input taken from another file for one test, then given back.
class EntradaTrocada {
 public:
  explicit EntradaTrocada(int fd) : salvo_(::dup(STDIN_FILENO)) {
    ::dup2(fd, STDIN_FILENO);
    std::cin.clear();
  }
  ~EntradaTrocada() {
    ::dup2(salvo_, STDIN_FILENO);
    ::close(salvo_);
    std::cin.clear();
  }
  EntradaTrocada(const EntradaTrocada&) = delete;
  EntradaTrocada& operator=(const EntradaTrocada&) = delete;

 private:
  int salvo_;
};

TEST_F(AcessoTest, ConsoleSemTerminalContaComoCancelada) {
  const int nulo = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(nulo, 0);
  {
    EntradaTrocada entrada(nulo);
    EXPECT_FALSE(ExecutaAcessoConsole(acesso_));
  }
  ::close(nulo);
  EXPECT_TRUE(chamadas_.empty());
  EXPECT_FALSE(ArquivoExiste(Cfg()));
}

TEST_F(AcessoTest, ConsoleNoTerminalPerguntaAteOEnderecoServir) {
  int mestre = -1, escravo = -1;
  ASSERT_EQ(::openpty(&mestre, &escravo, nullptr, nullptr, nullptr), 0);
  // An empty IP, then a port that is not a whole number, then a good address.
  const std::string digitado = "\n8088\nservidor\n80a\n 10.0.0.2 \n8099\n";
  ASSERT_EQ(::write(mestre, digitado.data(), digitado.size()), static_cast<ssize_t>(digitado.size()));
  bool confirmada = false;
  {
    EntradaTrocada entrada(escravo);
    confirmada = ExecutaAcessoConsole(acesso_);
  }
  ::close(escravo);
  ::close(mestre);

  EXPECT_TRUE(confirmada);
  ASSERT_EQ(dialogos_.caixas.size(), 2u);
  EXPECT_EQ(dialogos_.caixas[0].texto, "Preencha o IP!");
  EXPECT_EQ(dialogos_.caixas[1].texto, "'80a' is not a valid integer value");
  EXPECT_EQ(chamadas_, (std::vector<Chamada>{{" 10.0.0.2 ", 8099}}));
  EXPECT_EQ(Gravado(), std::make_pair(std::string("10.0.0.2"), std::string("8099")));
}

TEST_F(AcessoTest, ConsoleComAcessoIniNaoPergunta) {
  std::ofstream(Dir() + "acesso.ini") << "[SrvTarvex]\r\nIP=servidor\r\n";
  int mestre = -1, escravo = -1;
  ASSERT_EQ(::openpty(&mestre, &escravo, nullptr, nullptr, nullptr), 0);
  const std::string digitado = "servidor\n8088\n";
  ASSERT_EQ(::write(mestre, digitado.data(), digitado.size()), static_cast<ssize_t>(digitado.size()));
  {
    EntradaTrocada entrada(escravo);
    EXPECT_FALSE(ExecutaAcessoConsole(acesso_));
  }
  ::close(escravo);
  ::close(mestre);
  EXPECT_TRUE(chamadas_.empty());
  EXPECT_FALSE(ArquivoExiste(Cfg()));
}

// ---- the skin ----

QByteArray JpegEmbutido() {
  CarregaSkinAcesso();  // registers the program's resources
  QFile arquivo(":/MAINATUALIZADOR");
  if (!arquivo.open(QIODevice::ReadOnly)) return {};
  return arquivo.readAll();
}

TEST(SkinTest, FiguraEmbutidaDecodificaEm250Por350) {
  const QByteArray jpeg = JpegEmbutido();
  ASSERT_FALSE(jpeg.isEmpty());
  const QImage imagem = DecodificaJpeg(jpeg);
  ASSERT_FALSE(imagem.isNull());
  EXPECT_EQ(imagem.size(), QSize(250, 350));

  const Skin skin = CarregaSkinAcesso();
  EXPECT_EQ(skin.tamanho, QSize(250, 350));
  EXPECT_EQ(skin.imagem.size(), QSize(250, 350));
  EXPECT_FALSE(skin.regiao.contains(QPoint(0, 0)));
  EXPECT_TRUE(skin.regiao.contains(QPoint(125, 175)));
}

TEST(SkinTest, MascaraBrancaFicaForaDoContorno) {
  QImage mascara(4, 2, QImage::Format_Mono);
  mascara.setColor(0, qRgb(255, 255, 255));
  mascara.setColor(1, qRgb(0, 0, 0));
  mascara.fill(0);
  mascara.setPixel(1, 0, 1);
  mascara.setPixel(2, 0, 1);
  mascara.setPixel(3, 1, 1);
  const QRegion regiao = RegiaoDaMascara(mascara);
  EXPECT_EQ(regiao, QRegion(1, 0, 2, 1) + QRegion(3, 1, 1, 1));
}

TEST(SkinTest, JpegDanificadoDaImagemNula) {
  const QByteArray jpeg = JpegEmbutido();
  ASSERT_GT(jpeg.size(), 1000);
  QByteArray semSof = jpeg;
  const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
  ASSERT_GT(sof, 0);
  semSof[sof + 1] = char(0x01);  // the frame marker becomes a marker no decoder knows
  const std::vector<std::pair<const char*, QByteArray>> casos{
      {"vazio", QByteArray()},
      {"texto", QByteArray("isto não é uma imagem")},
      {"só o início", QByteArray("\xFF\xD8", 2)},
      {"cabeçalho cortado", jpeg.left(100)},
      {"dados cortados", jpeg.left(jpeg.size() / 2)},
      {"sem quadro", semSof},
  };
  for (const auto& [nome, dados] : casos) {
    EXPECT_TRUE(DecodificaJpeg(dados).isNull()) << nome;
  }
}

}  // namespace
}  // namespace tarvex
