// The access window in process, offscreen: the confirmation's checks and the
// address it gives back, the keys, the modal Executa driven from inside its
// loop, the window's shape and the skin's picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "updater/qt/DialogosQt.h"
#include "updater/qt/Skin.h"
#include "updater/qt/acessoFRM.h"
#include "updater/tests/AplicacaoQt.h"

namespace tarvex {
namespace {

QApplication& Aplicacao() {
  return teste::AplicacaoQt();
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

class AcessoTest : public ::testing::Test {
 protected:
  void SetUp() override { Aplicacao(); }

  std::string Dir() const { return pasta_.path().string() + "/"; }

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

  PastaTemporaria pasta_;
  DialogosGravados dialogos_;
  Acesso acesso_{dialogos_, Dir(), 1};
};

TEST_F(AcessoTest, ConfirmarFechaConfirmadaComOEnderecoComoDigitado) {
  TfrmAcesso janela(acesso_);
  Mostra(janela);
  janela.edtIP->setText("  10.1.2.3 ");
  janela.edtPorta->setText(" 8099");

  QTest::mouseClick(janela.btnConfirmar, Qt::LeftButton);

  EXPECT_TRUE(dialogos_.caixas.empty());
  EXPECT_EQ(janela.Endereco(), (EnderecoDigitado{"  10.1.2.3 ", " 8099"}));
  EXPECT_EQ(janela.result(), QDialog::Accepted);
  EXPECT_FALSE(janela.isVisible());
  // The window stores nothing: the run stores what it confirmed.
  EXPECT_FALSE(ArquivoExiste(Dir() + "acesso.cfg"));
}

TEST_F(AcessoTest, EnterEmQualquerCampoConfirma) {
  for (const char* campo : {"IP", "Porta"}) {
    for (Qt::Key tecla : {Qt::Key_Return, Qt::Key_Enter}) {
      SCOPED_TRACE(std::string(campo) + (tecla == Qt::Key_Return ? " Return" : " Enter"));
      TfrmAcesso janela(acesso_);
      Mostra(janela);
      janela.edtIP->setText("servidor");
      janela.edtPorta->setText("8088");
      QLineEdit* alvo = std::string(campo) == "IP" ? janela.edtIP : janela.edtPorta;
      alvo->setFocus();

      QTest::keyClick(alvo, tecla);

      EXPECT_EQ(janela.Endereco(), (EnderecoDigitado{"servidor", "8088"}));
      EXPECT_EQ(janela.result(), QDialog::Accepted);
      EXPECT_FALSE(janela.isVisible());
    }
  }
  EXPECT_TRUE(dialogos_.caixas.empty());
}

TEST_F(AcessoTest, IpVazioMostraACaixaEVoltaAoCampo) {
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
}

// A port that is not a whole number is refused before the window closes, so
// that it is never stored and the next start does not end with a conversion
// error.
TEST_F(AcessoTest, PortaQueNaoEInteiroERecusada) {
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
}

// Key presses that reach "Confirmar" are cut to digits and the control keys:
// what the button does not take goes on to the window, so the window sees
// exactly what the filter lets through.
TEST_F(AcessoTest, FiltroDeTeclasDoBotaoConfirmar) {
  TfrmAcesso janela(acesso_);
  Mostra(janela);
  EspiaTeclas espia;
  janela.installEventFilter(&espia);

  for (char letra : std::string("aZ-x.")) QTest::keyClick(janela.btnConfirmar, letra);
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

// The filter drops typed characters only: Space still presses the focused
// "Confirmar", as Enter does.
TEST_F(AcessoTest, EspacoNoConfirmarPressionaOBotao) {
  TfrmAcesso janela(acesso_);
  Mostra(janela);
  janela.btnConfirmar->setFocus();
  QTest::keyClick(janela.btnConfirmar, Qt::Key_Space);
  ASSERT_EQ(dialogos_.caixas.size(), 1u);
  EXPECT_EQ(dialogos_.caixas[0].texto, "Preencha o IP!");

  janela.edtIP->setText("10.0.0.2");
  janela.edtPorta->setText("8099");
  janela.btnConfirmar->setFocus();
  QTest::keyClick(janela.btnConfirmar, Qt::Key_Space);
  EXPECT_EQ(janela.result(), QDialog::Accepted);
  EXPECT_EQ(janela.Endereco(), (EnderecoDigitado{"10.0.0.2", "8099"}));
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

TEST_F(AcessoTest, CancelarFechaSemEndereco) {
  TfrmAcesso janela(acesso_);
  Mostra(janela);
  janela.edtIP->setText("servidor");
  janela.edtPorta->setText("8088");

  QTest::mouseClick(janela.btnCancelar, Qt::LeftButton);

  EXPECT_EQ(janela.result(), QDialog::Rejected);
  EXPECT_FALSE(janela.isVisible());
  EXPECT_TRUE(dialogos_.caixas.empty());
}

TEST_F(AcessoTest, ExecutaConfirmadaDentroDoLacoModal) {
  QuandoAberta([](TfrmAcesso& janela) {
    janela.edtIP->setText("127.0.0.1");
    janela.edtPorta->setText("9000");
    QTest::keyClick(janela.edtPorta, Qt::Key_Return);
  });
  const auto endereco = TfrmAcesso::Executa(acesso_);
  ASSERT_TRUE(endereco.has_value());
  EXPECT_EQ(*endereco, (EnderecoDigitado{"127.0.0.1", "9000"}));
}

TEST_F(AcessoTest, ExecutaCancelada) {
  QuandoAberta([](TfrmAcesso& janela) { janela.btnCancelar->click(); });
  EXPECT_FALSE(TfrmAcesso::Executa(acesso_).has_value());
}

// The checks' boxes, through the program's own boxes, open centred over the
// access window wherever it stands, also before the window system has made
// it the active window (as with the first window, right after it opens).
TEST_F(AcessoTest, AsCaixasDasVerificacoesAbremCentradasSobreAJanela) {
  const struct {
    const char* nome;
    bool ativa;
    const char* ip;
    const char* porta;
    const char* texto;
  } casos[] = {
      {"IP vazio, janela ativa", true, "", "8088", "Preencha o IP!"},
      {"IP vazio, janela ainda não ativa", false, "", "8088", "Preencha o IP!"},
      {"porta vazia", false, "servidor", "", "Preencha a Porta!"},
      {"porta inválida", false, "servidor", "80a", "'80a' is not a valid integer value"},
  };
  DialogosQt caixas;
  const Acesso acesso(caixas, Dir(), 1);
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::vector<QString> vistas;
    QuandoAberta([&](TfrmAcesso& janela) {
      janela.move(30, 20);
      QApplication::setActiveWindow(caso.ativa ? &janela : nullptr);
      janela.edtIP->setText(caso.ip);
      janela.edtPorta->setText(caso.porta);
      QTimer::singleShot(0, [&] {
        auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(caixa, nullptr);
        vistas.push_back(caixa->text());
        const QPoint centro = caixa->frameGeometry().center();
        const QPoint centroJanela = janela.frameGeometry().center();
        EXPECT_LE((centro - centroJanela).manhattanLength(), 2)
            << centro.x() << "," << centro.y() << " vs " << centroJanela.x() << "," << centroJanela.y();
        caixa->accept();
      });
      janela.btnConfirmar->click();
      EXPECT_TRUE(janela.isVisible());
      janela.btnCancelar->click();
    });
    EXPECT_FALSE(TfrmAcesso::Executa(acesso).has_value());
    EXPECT_EQ(vistas, std::vector<QString>{caso.texto});
  }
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
    const Acesso acesso(dialogos_, Dir(), sistema);
    TfrmAcesso janela(acesso);
    EXPECT_EQ(janela.lblModulo->text(), nome) << int(sistema);
  }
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
