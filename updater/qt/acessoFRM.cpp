#include "updater/qt/acessoFRM.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace tarvex {

namespace {

const char* const kEstiloBotao =
    "QPushButton { color: white; background-color: rgb(96, 60, 186); border: 1px solid white;"
    " font-family: 'Segoe UI'; padding: 4px; }"
    "QPushButton:hover, QPushButton:pressed, QPushButton:disabled, QPushButton:default"
    " { background-color: rgb(96, 60, 186); }";

QLabel* Rotulo(const QString& texto, QWidget* pai, int tamanho, bool negrito = false) {
  auto* rotulo = new QLabel(texto, pai);
  QFont fonte("Segoe UI", tamanho);
  fonte.setBold(negrito);
  rotulo->setFont(fonte);
  rotulo->setStyleSheet("color: white; background: transparent;");
  return rotulo;
}

QLineEdit* Campo(QWidget* pai) {
  auto* campo = new QLineEdit(pai);
  campo->setFrame(false);
  campo->setFont(QFont("Segoe UI", 10));
  return campo;
}

bool EhEnter(const QKeyEvent* tecla) {
  return tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
}

// The keys the confirm button lets through: backspace, tab, Enter, Escape and
// digits of what is typed, and Space, which presses the button: the filter
// is on the characters a key types, and a press of the button is no
// character.
bool TeclaDoBotao(const QKeyEvent* tecla) {
  const QString texto = tecla->text();
  if (texto.isEmpty()) return true;  // keys that type nothing
  if (tecla->key() == Qt::Key_Space) return true;
  const QChar c = texto.at(0);
  return c == QChar(8) || c == QChar(9) || c == QChar(13) || c == QChar(27) || (c >= '0' && c <= '9');
}

}  // namespace

TfrmAcesso::TfrmAcesso(const Acesso& acesso, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), acesso_(acesso), skin_(CarregaSkinAcesso()) {
  setWindowTitle("Acesso ao sistema");
  setFixedSize(skin_.tamanho);
  setMask(skin_.regiao);

  btnConfirmar = new QPushButton("Confirmar", this);
  btnCancelar = new QPushButton("Cancelar", this);
  for (QPushButton* botao : {btnConfirmar, btnCancelar}) {
    botao->setStyleSheet(kEstiloBotao);
    botao->setAutoDefault(false);
    botao->setDefault(false);
  }
  Label1 = Rotulo("IP", this, 10);
  Label2 = Rotulo("Porta", this, 10);
  edtPorta = Campo(this);
  edtIP = Campo(this);
  lblModulo = Rotulo(QString::fromStdString(acesso.NomePrograma()), this, 12, true);
  lblModulo->setAlignment(Qt::AlignCenter);

  const int largura = width();
  lblModulo->setGeometry(10, 52, largura - 20, 30);
  Label1->setGeometry(30, 118, 190, 20);
  edtIP->setGeometry(30, 140, largura - 60, 26);
  Label2->setGeometry(30, 178, 190, 20);
  edtPorta->setGeometry(30, 200, largura - 60, 26);
  btnConfirmar->setGeometry(30, 262, 90, 30);
  btnCancelar->setGeometry(largura - 120, 262, 90, 30);

  setTabOrder(edtIP, edtPorta);
  setTabOrder(edtPorta, btnConfirmar);
  setTabOrder(btnConfirmar, btnCancelar);

  // The window sees every key before the focused control.
  for (QWidget* w : std::initializer_list<QWidget*>{edtIP, edtPorta, btnConfirmar, btnCancelar}) {
    w->installEventFilter(this);
  }
  connect(btnConfirmar, &QPushButton::clicked, this, &TfrmAcesso::btnConfirmarClick);
  connect(btnCancelar, &QPushButton::clicked, this, &TfrmAcesso::btnCancelarClick);
  edtIP->setFocus();
}

std::optional<EnderecoDigitado> TfrmAcesso::Executa(const Acesso& acesso) {
  TfrmAcesso janela(acesso);
  if (janela.exec() != QDialog::Accepted) return std::nullopt;
  return janela.Endereco();
}

void TfrmAcesso::btnConfirmarClick() {
  const std::string ip = edtIP->text().toStdString();
  const std::string porta = edtPorta->text().toStdString();
  switch (acesso_.Verifica(ip, porta)) {
    case Acesso::Campo::IP:
      edtIP->setFocus();
      return;
    case Acesso::Campo::Porta:
      edtPorta->setFocus();
      return;
    case Acesso::Campo::Nenhum:
      break;
  }
  endereco_ = {ip, porta};
  done(QDialog::Accepted);
}

void TfrmAcesso::btnCancelarClick() {
  done(QDialog::Rejected);
}

bool TfrmAcesso::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress) {
    const auto* tecla = static_cast<QKeyEvent*>(evento);
    if (EhEnter(tecla)) {
      btnConfirmarClick();
      return true;
    }
    if (objeto == btnConfirmar && !TeclaDoBotao(tecla)) return true;
  }
  return QDialog::eventFilter(objeto, evento);
}

void TfrmAcesso::keyPressEvent(QKeyEvent* evento) {
  if (EhEnter(evento)) {
    btnConfirmarClick();
    return;
  }
  // Escape does nothing: only the buttons close the window.
  if (evento->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(evento);
}

void TfrmAcesso::paintEvent(QPaintEvent*) {
  QPainter pintor(this);
  if (skin_.imagem.isNull()) {
    pintor.fillRect(rect(), QColor(164, 66, 67));
  } else {
    pintor.drawImage(0, 0, skin_.imagem);
  }
}

}  // namespace tarvex
