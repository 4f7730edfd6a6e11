// The program's message boxes on a display: whatever the length of the text
// (a server's message may reach 64 KiB), the box fits the screen and its
// buttons can be reached; a long text scrolls inside it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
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
    QTimer::singleShot(0, [&] {
      auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(caixa, nullptr);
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
    CaixaMensagem caixa;
    caixa.texto = caso.texto;
    caixa.titulo = "Erro";
    caixa.icone = IconeCaixa::Erro;
    caixa.botoes = caso.botoes;
    dialogos.Mostra(caixa);
    EXPECT_TRUE(viu);
  }
}

}  // namespace
}  // namespace tarvex
