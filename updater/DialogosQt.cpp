#include "updater/DialogosQt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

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
// sizes itself only as it is shown, after Qt has placed it).
class CaixaCentrada final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* evento) override {
    QMessageBox::showEvent(evento);
    QRect area;
    if (const QWidget* pai = parentWidget()) {
      area = pai->window()->frameGeometry();
    } else if (const QScreen* tela = QGuiApplication::primaryScreen()) {
      area = tela->availableGeometry();
    }
    // move() places the frame, which is wider than the box where the window
    // system already knows its frame.
    if (area.isValid()) move(area.center() - QRect(QPoint(), frameGeometry().size()).center());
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
