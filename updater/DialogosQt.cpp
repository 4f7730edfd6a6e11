#include "updater/DialogosQt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tarvex {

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
  QMessageBox box(icone, QString::fromStdString(caixa.titulo), texto, QMessageBox::NoButton,
                  QApplication::activeWindow());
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
