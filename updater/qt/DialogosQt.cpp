#include "updater/qt/DialogosQt.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>

namespace tarvex {

namespace {

// The window a box belongs to. A window shown before the window system has
// made it active (the first access window, right after it opens) is still
// the modal one, or the one visible.
QWidget* JanelaDaCaixa() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* ativa = QApplication::activeWindow()) return ativa;
  for (QWidget* janela : QApplication::topLevelWidgets()) {
    const Qt::WindowType tipo = janela->windowType();
    if (janela->isVisible() && (tipo == Qt::Window || tipo == Qt::Dialog)) return janela;
  }
  return nullptr;
}

// A box centred over its window once it has its final size (a message box
// sizes itself only as it is shown, after Qt has placed it), and kept within
// the screen: a text too long for it (a server's message may reach 64 KiB)
// scrolls inside the box, so that its buttons stay where they can be
// pressed.
class CaixaCentrada final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* evento) override {
    QMessageBox::showEvent(evento);
    const QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect disponivel = tela ? tela->availableGeometry() : QRect();
    if (disponivel.isValid()) CabeNaTela(disponivel);
    QRect area = disponivel;
    if (const QWidget* pai = parentWidget()) area = pai->window()->frameGeometry();
    if (!area.isValid()) return;
    // move() places the frame, which is wider than the box where the window
    // system already knows its frame.
    QRect moldura(QPoint(), frameGeometry().size());
    moldura.moveCenter(area.center());
    if (disponivel.isValid()) {
      // Over a window near the screen's edge, the box still shows whole.
      moldura.moveLeft(std::clamp(moldura.left(), disponivel.left(),
                                  std::max(disponivel.left(), disponivel.right() - moldura.width() + 1)));
      moldura.moveTop(std::clamp(moldura.top(), disponivel.top(),
                                 std::max(disponivel.top(), disponivel.bottom() - moldura.height() + 1)));
    }
    move(moldura.topLeft());
  }

 private:
  // Puts the text in a scrolling area when the box, as the message box sized
  // it, is larger than the screen, and makes the box as large as the screen
  // lets it be. The room around the text (icon, margins, buttons) stays as
  // the message box laid it out; the text's area gets the rest.
  void CabeNaTela(const QRect& disponivel) {
    QSize bordas = frameGeometry().size() - size();
    // A window manager frames the box only once it is on the screen: until
    // then room is kept for a title bar and borders of a common size.
    if (bordas.isEmpty()) bordas = QSize(16, 2 * fontMetrics().height() + 16);
    const QSize maximo = disponivel.size() - bordas;
    if (width() <= maximo.width() && height() <= maximo.height()) return;
    auto* rotulo = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grade = qobject_cast<QGridLayout*>(layout());
    if (!rotulo || !grade || findChild<QScrollArea*>()) return;
    // The places within the box as the message box sized it.
    grade->activate();
    const QSize volta = size() - rotulo->size();
    const int barra = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QSize texto(std::min(rotulo->width() + barra, maximo.width() - volta.width()),
                      std::min(rotulo->height(), maximo.height() - volta.height()));
    auto* rolagem = new QScrollArea(this);
    rolagem->setFrameShape(QFrame::NoFrame);
    rolagem->setWidgetResizable(true);
    rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    delete grade->replaceWidget(rotulo, rolagem);
    rotulo->setWordWrap(true);
    rolagem->setWidget(rotulo);
    rolagem->setMinimumSize(texto);
    // A widget added to a box already shown stays hidden until told.
    rolagem->show();
    setFixedSize(volta + texto);
  }
};

}  // namespace

RespostaCaixa DialogosQt::Mostra(const CaixaMensagem& caixa) {
  QMessageBox::Icon icone = QMessageBox::NoIcon;
  switch (caixa.icone) {
    case IconeCaixa::Erro:
      icone = QMessageBox::Critical;
      break;
    case IconeCaixa::Pergunta:
      icone = QMessageBox::Question;
      break;
    case IconeCaixa::Aviso:
      icone = QMessageBox::Warning;
      break;
    case IconeCaixa::Informacao:
      icone = QMessageBox::Information;
      break;
    case IconeCaixa::Nenhum:
      break;
  }
  QString texto = QString::fromStdString(caixa.texto);
  texto.replace("\r\n", "\n").replace('\r', '\n');
  CaixaCentrada box(icone, QString::fromStdString(caixa.titulo), texto, QMessageBox::NoButton,
                    JanelaDaCaixa());
  // The text as written, line breaks and tabs included: a server's message
  // that looks like markup is shown, not rendered (rich text would also
  // join its lines).
  box.setTextFormat(Qt::PlainText);
  if (caixa.botoes == BotoesCaixa::SimNao) {
    QPushButton* sim = box.addButton("&Sim", QMessageBox::YesRole);
    QPushButton* nao = box.addButton("&Não", QMessageBox::NoRole);
    box.setDefaultButton(caixa.botaoPadrao == 1 ? nao : sim);
    box.exec();
    return box.clickedButton() == sim ? RespostaCaixa::Sim : RespostaCaixa::Nao;
  }
  box.addButton(QMessageBox::Ok);
  box.exec();
  return RespostaCaixa::Ok;
}

}  // namespace tarvex
