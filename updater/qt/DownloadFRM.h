// The download window: shows the transfer of one file from the application
// server's host to the client folder, over HTTP or TFTP, with its sizes, rate,
// source and destination, a progress bar, a file-copy animation and a tray
// icon. The user can hide it to the tray, bring it back, or cancel the
// transfer. On a desktop without a tray nothing could bring a hidden window
// back, so there it is minimised to the task bar instead, and the close box
// answered "Não" keeps it.
//
// A transfer blocks the main thread until it ends; the window stays alive
// because it processes pending events each time it shows progress (at most
// every 50 ms), which is also how a click on "Cancelar" reaches the transfer
// mid-way.
//
// The window is laid out by the widths of its texts in the font the system
// gives it, never smaller than 331 x 243: the labels always show whole, and
// a value longer than its place (a deep destination path, a long host name)
// is shortened in the middle.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "common/apl/Dialogos.h"
#include "updater/core/Frente.h"
#include "updater/core/TransferenciaDownload.h"

class QAction;
class QEventLoop;
class QMenu;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

namespace tarvex {

// Our own file-copy clip: a sheet flying from one folder to another, 26
// frames, looping while the window exists.
class AnimacaoCopia final : public QWidget {
 public:
  static constexpr int kQuadros = 26;
  explicit AnimacaoCopia(QWidget* pai);
  void Inicia();
  void Para();
  bool Ativa() const;
  int Quadro() const { return quadro_; }

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  QTimer* const relogio_;
  int quadro_ = 0;
};

// A value label of a fixed place (209 pixels wide, one line): it keeps the
// whole text and shows it shortened to its width, again whenever the width
// changes. A path loses its middle folders first ("/home/.../bin/a.dll"),
// any other text its middle characters.
class RotuloEncurtado final : public QLabel {
 public:
  enum class Forma { Caminho, Texto };
  RotuloEncurtado(Forma forma, QWidget* pai);
  void DefineTexto(const QString& texto);
  const QString& TextoCompleto() const { return completo_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* evento) override;

 private:
  void Encurta();
  const Forma forma_;
  QString completo_;
};

// The size label: wide enough for the longest text a transfer can show in
// its font, "1.024,00 Mb de 1.024,00 Mb (1.024,00 Mb/s)" or the like.
class RotuloTamanho final : public QLabel {
 public:
  explicit RotuloTamanho(QWidget* pai) : QLabel(pai) {}
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  // The size for the font it was measured in: every new text asks again.
  mutable QFont fonteMedida_;
  mutable QSize tamanho_;
};

class TfrmDownload final : public QWidget, public VistaDownload {
 public:
  // dialogos asks the cancel question; bandeja says whether the desktop has
  // a system tray for the window's icon.
  explicit TfrmDownload(Dialogos& dialogos, bool bandeja = BandejaDisponivel());

  // Whether the desktop offers a system tray now.
  static bool BandejaDisponivel();
  ~TfrmDownload() override;

  // Sets the caption and processes pending events.
  void DefineTitulo(const std::string& titulo) override;
  // Shows the window and returns once it has been painted (or after a
  // second, when the window system does not let it be seen), so that it is
  // never an empty rectangle while the transfer holds the thread.
  void Mostra() override;
  void Acompanha(ui::TransferenciaDownload* transferencia) override;

  // The transfer's texts; MostraProgresso processes pending events, so the
  // buttons, the menu and the close box work during the transfer.
  void MostraOrigem(const std::string& texto) override;
  void MostraDestino(const std::string& destino) override;
  void MostraMaximo(std::int64_t maximo) override;
  void MostraProgresso(const std::string& tempo, std::int64_t posicao) override;

  // Asks "O download ainda não foi concluído." / "Deseja sair?" unless forced,
  // and stops the transfer when forced or answered Yes.
  void Cancela(bool forca);
  // Stops the transfer the window follows.
  void Interrompe();

  // The size text of the system's separators ("1,50 Kb" in Portuguese).
  static std::string FormataTamanho(double valor);

  // Whether the tray icon shows (a desktop without a tray has none).
  bool IconeBandejaVisivel() const;

  // Event handlers.
  void btnCancelarClick();
  void btnMinimizarClick();
  void Maximizar1Click();
  void timVerificaConexaoTimer();

  // The components, in the window's order.
  QProgressBar* const pgbProgresso;
  AnimacaoCopia* const Animate1;
  QLabel* const Label1;
  RotuloEncurtado* const lblCopiaDe;
  QLabel* const Label2;
  QLabel* const Label3;
  QPushButton* const btnCancelar;
  RotuloTamanho* const lblTempo;
  QMenu* const mnuPopup;
  QAction* const Cancelar1;
  QAction* const N1;
  QAction* const Maximizar1;
  RotuloEncurtado* const lblOrigem;
  QSystemTrayIcon* const RxTrayIcon1;
  QPushButton* const btnMinimizar;
  QTimer* const timVerificaConexao;

 protected:
  // The close box (FormCloseQuery): asks as "Cancelar" does, then hides the
  // window whatever the answer; after a No the transfer goes on hidden, the
  // tray icon bringing it back. Without a tray the window stays after a No
  // and while the question is open.
  void closeEvent(QCloseEvent* evento) override;
  void paintEvent(QPaintEvent* evento) override;
  void hideEvent(QHideEvent* evento) override;
  // Another font: the window takes the size its texts now need.
  void changeEvent(QEvent* evento) override;

 private:
  void FormCreate();
  void MontaLayout();
  void AjustaTamanho();
  void ProcessaMensagens();
  // Cancela's work: true when the transfer was stopped.
  bool PerguntaEInterrompe(bool forca);
  void AvancaIconeBandeja();

  Dialogos& dialogos_;
  const bool bandeja_;
  ui::TransferenciaDownload* transferencia_ = nullptr;
  // The close box asks only while no question is open.
  bool consultaFechamento_ = true;
  // Painted since it was last shown; Mostra waits in esperaPintura_.
  bool pintada_ = false;
  QEventLoop* esperaPintura_ = nullptr;
  // A progress bar counts in int; sizes past 2 GiB are shown in coarser steps.
  std::int64_t maximoBarra_ = 0;
  int escalaBarra_ = 0;
  QTimer* const timIconeBandeja_;
  std::vector<QIcon> quadrosIcone_;
  size_t quadroIcone_ = 0;
};

}  // namespace tarvex
