// The access window: asks for the application server's address (IP and port)
// when none is stored in the client folder, or when the self-update could not
// reach the server. On confirmation it stores the address in "acesso.cfg" and
// runs the update with it.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "common/Dialogos.h"
#include "updater/Skin.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvex {

// What the window does, whatever shows it (the Qt window or the console).
class Acesso {
 public:
  // Runs the update against ip:porta (dmPrincipal->Conecta).
  using Conecta = std::function<void(const std::string& ip, int porta)>;

  Acesso(Dialogos& dialogos, std::string dir, Conecta conecta, std::string tituloAplicacao)
      : dialogos_(dialogos),
        dir_(std::move(dir)),
        conecta_(std::move(conecta)),
        titulo_(std::move(tituloAplicacao)) {}

  enum class Campo { Nenhum, IP, Porta };
  // The confirmation's checks, in order: an empty IP, an empty port (neither
  // trimmed), and a port that is not a whole number. Shows the box and names
  // the field that needs the user; Nenhum when the address may be used.
  Campo Verifica(const std::string& ip, const std::string& porta) const;

  // Stores the address (both texts trimmed) in the client folder's
  // "acesso.cfg", under the program's server section.
  void GravaAcesso(const std::string& ip, const std::string& porta) const;

  // After a confirmation that passed Verifica: stores the address, hides the
  // window (esconde), and runs the update with the texts as typed. An error
  // that escapes the run is shown with the application's title as caption.
  void Confirma(const std::string& ip, const std::string& porta, const std::function<void()>& esconde) const;

  const std::string& Dir() const { return dir_; }
  Dialogos& dialogos() const { return dialogos_; }

 private:
  Dialogos& dialogos_;
  std::string dir_;
  Conecta conecta_;
  std::string titulo_;
};

// Whether the window may be shown: never while "acesso.ini" is in the client folder.
bool AcessoPermitido(const std::string& dir);

// The console's access window: reads the IP and the port from standard input
// when it is a terminal; otherwise it counts as cancelled. True when confirmed.
bool ExecutaAcessoConsole(const Acesso& acesso);

class TfrmAcesso : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAcesso(const Acesso& acesso, QWidget* parent = nullptr);

  // Shows the window modally unless "acesso.ini" is in the client folder;
  // true when it closed confirmed.
  static bool Executa(const Acesso& acesso);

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
};

}  // namespace tarvex
