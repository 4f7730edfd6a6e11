// The download window when there is no display: the progress line of the
// window's size label, written to standard error, and an interrupt (Ctrl+C,
// SIGINT) in place of the "Cancelar" button.
//
// On a terminal the line is redrawn in place and ended when the transfer
// ends. Into a file or a pipe a line goes out at most every five seconds, and
// the transfer's last one when it ends: a transfer shorter than five seconds
// leaves one line.
#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>

#include "updater/Frente.h"

namespace tarvex {

class CapturaInterrupcao;

class DownloadConsole final : public VistaDownload {
 public:
  // Standard error, drawn in place when it is a terminal.
  DownloadConsole();
  // Tests: where the lines go, whether that counts as a terminal, and the
  // clock that spaces the lines (empty: the steady clock).
  DownloadConsole(std::ostream& saida, bool terminal, ui::Relogio relogio = {});
  ~DownloadConsole() override;

  // A line in place is worth redrawing about once a second; a log gains
  // nothing from more than a line every five seconds.
  static constexpr std::chrono::milliseconds kIntervaloTerminal{1000};
  static constexpr std::chrono::milliseconds kIntervaloSemTerminal{5000};
  // The width a terminal line is kept within, so that "\r" reaches its start.
  static constexpr std::size_t kColunas = 79;

  void DefineTitulo(const std::string& titulo) override;
  void Mostra() override;
  // While a transfer is followed, an interrupt cancels it instead of ending
  // the program; the handler that was in place before comes back afterwards,
  // and the transfer's line is ended.
  void Acompanha(ui::TransferenciaDownload* transferencia) override;
  std::chrono::milliseconds IntervaloDesenho() const override {
    return terminal_ ? kIntervaloTerminal : kIntervaloSemTerminal;
  }

  void MostraOrigem(const std::string& texto) override { origem_ = texto; }
  void MostraDestino(const std::string& destino) override { destino_ = destino; }
  void MostraMaximo(std::int64_t) override {}
  void MostraProgresso(const std::string& tempo, std::int64_t posicao) override;

 private:
  void TerminaLinha();
  std::chrono::steady_clock::time_point Agora() const;

  std::ostream& saida_;
  const bool terminal_;
  const ui::Relogio relogio_;
  std::unique_ptr<CapturaInterrupcao> captura_;
  std::string titulo_;
  std::string origem_;
  std::string destino_;
  bool visivel_ = false;
  // Terminal: the width of the line in place (0: none drawn).
  std::size_t larguraLinha_ = 0;
  // Otherwise: the latest line not yet written, and when the last line was
  // written (or the transfer began).
  std::string pendente_;
  std::chrono::steady_clock::time_point ultimaLinha_;
};

}  // namespace tarvex
