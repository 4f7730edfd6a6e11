// The download window: one file from the application server's host to the
// client folder, over HTTP or TFTP, with its sizes, rate, source and
// destination, a progress bar, a file-copy animation and a tray icon. The user
// can hide it to the tray, bring it back, or cancel the transfer.
//
// A transfer blocks the main thread until it ends; the window stays alive
// because the progress events process pending messages (at most every 50 ms),
// which is also how a click on "Cancelar" reaches it mid-transfer.
#pragma once

#include <QIcon>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Dialogos.h"
#include "updater/ui/DownloadWindow.h"
#include "updater/ui/TransferenciaDownload.h"

class QAction;
class QLabel;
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

class TfrmDownload final : public QWidget, public ui::DownloadWindow, private ui::PainelDownload {
 public:
  // dialogos asks the cancel question. opcoes: tests shorten the TFTP wait
  // and fix the clock.
  explicit TfrmDownload(Dialogos& dialogos, ui::OpcoesTransferencia opcoes = {});
  ~TfrmDownload() override;

  void DefineTitulo(const std::string& titulo) override;
  void DefineTamanhoEsperado(std::int64_t tamanho) override;
  void Mostra() override;
  void ProcessaMensagens() override;

  bool BaixaHTTP(const std::string& url, const std::string& destino, const std::string& gravarEm) override;
  bool BaixaHTTP(const std::string& url, const std::string& destino) {
    return BaixaHTTP(url, destino, destino);
  }
  bool BaixaTFTP(const std::string& host, int porta, const std::string& nomeRemoto,
                 const std::string& destino, const std::string& gravarEm) override;
  bool BaixaTFTP(const std::string& host, int porta, const std::string& nomeRemoto,
                 const std::string& destino) {
    return BaixaTFTP(host, porta, nomeRemoto, destino, destino);
  }

  // Asks "O download ainda não foi concluído." / "Deseja sair?" unless forced,
  // and stops the transfer when forced or answered Yes.
  void Cancela(bool forca);
  // Marks the transfer cancelled and tells its client to stop.
  void Interrompe();

  // The size text of the system's separators ("1,50 Kb" in Portuguese).
  static std::string FormataTamanho(double valor);

  const ui::TransferenciaDownload& Transferencia() const { return transferencia_; }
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
  QLabel* const lblCopiaDe;
  QLabel* const Label2;
  QLabel* const Label3;
  QPushButton* const btnCancelar;
  QLabel* const lblTempo;
  QMenu* const mnuPopup;
  QAction* const Cancelar1;
  QAction* const N1;
  QAction* const Maximizar1;
  QLabel* const lblOrigem;
  QSystemTrayIcon* const RxTrayIcon1;
  QPushButton* const btnMinimizar;
  QTimer* const timVerificaConexao;

 protected:
  // The close box (FormCloseQuery): asks as "Cancelar" does, then hides the
  // window whatever the answer; after a No the transfer goes on hidden.
  void closeEvent(QCloseEvent* evento) override;

 private:
  void FormCreate();
  void MostraOrigem(const std::string& texto) override;
  void MostraDestino(const std::string& destino) override;
  void MostraMaximo(std::int64_t maximo) override;
  void MostraProgresso(const std::string& tempo, std::int64_t posicao) override;
  void AvancaIconeBandeja();

  Dialogos& dialogos_;
  ui::TransferenciaDownload transferencia_;
  // The close box asks only while no question is open.
  bool consultaFechamento_ = true;
  // A progress bar counts in int; sizes past 2 GiB are shown in coarser steps.
  std::int64_t maximoBarra_ = 0;
  int escalaBarra_ = 0;
  QTimer* const timIconeBandeja_;
  std::vector<QIcon> quadrosIcone_;
  size_t quadroIcone_ = 0;
};

// The factory the update run hands to buscaArquivos: the Qt window when the
// program runs a QApplication (a display is there), else the console
// stand-in.
ui::CriaDownloadWindow CriaJanelaDownload(Dialogos& dialogos);

}  // namespace tarvex
