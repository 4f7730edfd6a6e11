// The program's message boxes on a display: whatever the length of the text
// (a server's message may reach 64 KiB), the box fits the screen and its
// buttons can be reached; a long text scrolls inside it. A text written on
// lines shows on its lines.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <string>

#include "updater/qt/DialogosQt.h"
#include "updater/tests/AplicacaoQt.h"

namespace tarvex {
namespace {

using namespace teste;

// A server's text of about `tamanho` bytes: numbered lines, or one word with
// no blank to wrap at.
std::string TextoLongo(std::size_t tamanho, bool linhas) {
  std::string texto;
  for (int i = 1; texto.size() < tamanho; ++i) {
    texto += linhas ? "Linha " + std::to_string(i) + " da mensagem do servidor de aplicação.\r\n"
                    : "PalavraSemEspacos" + std::to_string(i);
  }
  texto.resize(tamanho);
  return texto;
}

// Runs `verifica` on the box that the next Mostra opens, once it is shown,
// and closes the box if the check left it open: a failed ASSERT returns from
// the check at once, and a box left open would hold the test until ctest's
// time-out instead of failing it.
template <typename Verifica>
void VerificaACaixa(Verifica verifica) {
  QTimer::singleShot(0, [verifica] {
    auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!caixa) {
      ADD_FAILURE() << "no box is open";
      return;
    }
    verifica(*caixa);
    // A box of Sim and Não has no escape button: closing it is refused.
    if (caixa->isVisible()) caixa->done(QDialog::Rejected);
  });
}

CaixaMensagem Caixa(std::string texto, BotoesCaixa botoes) {
  CaixaMensagem caixa;
  caixa.texto = std::move(texto);
  caixa.titulo = "Erro";
  caixa.icone = IconeCaixa::Erro;
  caixa.botoes = botoes;
  return caixa;
}

TEST(DialogosQtTest, ACheckThatFailsClosesTheBoxAndFailsAtOnce) {
  AplicacaoQt();
  DialogosQt dialogos;
  ::testing::TestPartResultArray falhas;
  {
    const ::testing::ScopedFakeTestPartResultReporter intercepta(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &falhas);
    VerificaACaixa([](QMessageBox&) { ASSERT_TRUE(false) << "a check that fails"; });
    EXPECT_EQ(dialogos.Mostra(Caixa("O sistema já foi inicializado!", BotoesCaixa::SimNao)),
              RespostaCaixa::Nao);
  }
  ASSERT_EQ(falhas.size(), 1);
  EXPECT_TRUE(falhas.GetTestPartResult(0).fatally_failed());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(DialogosQtTest, ABoxFitsTheScreenWithItsButtonsWhateverTheText) {
  AplicacaoQt();
  const struct {
    const char* nome;
    std::string texto;
    BotoesCaixa botoes;
    bool rola;
  } casos[] = {
      {"short", "Preencha o IP!", BotoesCaixa::Ok, false},
      {"64 KiB of lines", TextoLongo(64 * 1024, true), BotoesCaixa::Ok, true},
      {"7.7 KB of lines", TextoLongo(7700, true), BotoesCaixa::SimNao, true},
      {"64 KiB without a blank", TextoLongo(64 * 1024, false), BotoesCaixa::Ok, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    DialogosQt dialogos;
    bool viu = false;
    VerificaACaixa([&](QMessageBox& aberta) {
      QMessageBox* caixa = &aberta;
      viu = true;
      QCoreApplication::processEvents();  // the places within the box, as they are shown
      const QRect tela = caixa->screen()->availableGeometry();
      EXPECT_TRUE(tela.contains(caixa->frameGeometry()))
          << caixa->frameGeometry().width() << "x" << caixa->frameGeometry().height() << " on "
          << tela.width() << "x" << tela.height();
      const auto* rolagem = caixa->findChild<QScrollArea*>();
      EXPECT_EQ(rolagem != nullptr, caso.rola);
      // A text that scrolls gets the room the screen has: most of its height.
      if (rolagem) {
        EXPECT_GE(rolagem->viewport()->height(), tela.height() / 2);
        EXPECT_GE(rolagem->viewport()->width(), 250);
      }
      const QList<QAbstractButton*> botoes = caixa->buttons();
      ASSERT_FALSE(botoes.empty());
      for (QAbstractButton* botao : botoes) {
        EXPECT_TRUE(botao->isVisible());
        const QRect onde(botao->mapToGlobal(QPoint(0, 0)), botao->size());
        EXPECT_TRUE(tela.contains(onde)) << botao->text().toStdString();
        EXPECT_TRUE(caixa->rect().contains(QRect(botao->mapTo(caixa, QPoint(0, 0)), botao->size())));
      }
      botoes.back()->click();
    });
    dialogos.Mostra(Caixa(caso.texto, caso.botoes));
    EXPECT_TRUE(viu);
  }
}

// A text written on lines (CR LF, LF or CR between them, as a server's
// maintenance notice) shows on as many lines, its tabs kept; one that looks
// like markup shows as written, on its lines too.
TEST(DialogosQtTest, ABoxShowsTheLinesOfItsText) {
  AplicacaoQt();
  const struct {
    const char* nome;
    std::string texto;
    QString mostrado;
    int linhas;
  } casos[] = {
      {"one line", "Tente mais tarde.\\x1B[2J", "Tente mais tarde.\\x1B[2J", 1},
      {"CR LF and a tab", "Sistema em manutenção.\r\nTente mais tarde.\tRamal 21",
       "Sistema em manutenção.\nTente mais tarde.\tRamal 21", 2},
      {"LF", "Sistema em manutenção.\nTente mais tarde.", "Sistema em manutenção.\nTente mais tarde.", 2},
      {"CR", "Sistema em manutenção.\rTente mais tarde.", "Sistema em manutenção.\nTente mais tarde.", 2},
      {"markup", "<b>Sistema</b> em manutenção.\r\n<br>Tente mais tarde.",
       "<b>Sistema</b> em manutenção.\n<br>Tente mais tarde.", 2},
      {"three lines", "a\r\nb\r\nc", "a\nb\nc", 3},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    DialogosQt dialogos;
    bool viu = false;
    VerificaACaixa([&](QMessageBox& caixa) {
      viu = true;
      const auto* rotulo = caixa.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      ASSERT_NE(rotulo, nullptr);
      EXPECT_EQ(rotulo->text(), caso.mostrado);
      EXPECT_EQ(rotulo->textFormat(), Qt::PlainText);
      // The text's height on the screen: a line of the font for each line.
      const int linha = rotulo->fontMetrics().lineSpacing();
      const int altura = rotulo->heightForWidth(rotulo->width());
      EXPECT_GE(altura, caso.linhas * linha);
      EXPECT_LT(altura, (caso.linhas + 1) * linha);
    });
    dialogos.Mostra(Caixa(caso.texto, BotoesCaixa::Ok));
    EXPECT_TRUE(viu);
  }
}

}  // namespace
}  // namespace tarvex
