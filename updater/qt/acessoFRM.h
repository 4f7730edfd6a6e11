// The access window: asks for the application server's address (IP and port)
// when none is stored in the client folder, or when the self-update could not
// reach the server. It closes confirmed with an address that passed the
// checks of Acesso; the update run stores it and tries it.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "updater/core/Acesso.h"
#include "updater/core/Frente.h"
#include "updater/qt/Skin.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvex {

class TfrmAcesso : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAcesso(const Acesso& acesso, QWidget* parent = nullptr);

  // Shows the window modally; the address when it closed confirmed, nothing
  // when cancelled.
  static std::optional<EnderecoDigitado> Executa(const Acesso& acesso);

  // The address of the last confirmation.
  const EnderecoDigitado& Endereco() const { return endereco_; }

  QPushButton* btnConfirmar;
  QPushButton* btnCancelar;
  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* edtPorta;
  QLineEdit* edtIP;
  QLabel* lblModulo;

 public slots:
  void btnConfirmarClick();
  void btnCancelarClick();

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;
  void keyPressEvent(QKeyEvent* evento) override;
  void paintEvent(QPaintEvent* evento) override;

 private:
  const Acesso& acesso_;
  Skin skin_;
  EnderecoDigitado endereco_;
};

}  // namespace tarvex
