// The download window when there is no display: the progress line of the
// window's size label, written to standard error, and an interrupt (Ctrl+C,
// SIGINT) in place of the "Cancelar" button.
//
// On a terminal the line is redrawn in place and ended when the transfer
// ends; it is kept within the terminal's width as it is at each drawing (the
// window may be resized during a transfer), so that it never wraps and "\r"
// always reaches its start. Into a file or a pipe a line goes out at most every five seconds, and
// the transfer's last one when it ends: a transfer shorter than five seconds
// leaves one line.
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "updater/core/Frente.h"

namespace tarvex {

class CapturaInterrupcao;

class DownloadConsole final : public VistaDownload {
 public:
  // The terminal's width in columns now; 0 when unknown.
  using Largura = std::function<std::size_t()>;

  // Standard error, drawn in place when it is a terminal.
  DownloadConsole();
  // Where the lines go, whether that counts as a terminal, the clock that
  // spaces the lines (empty: the steady clock) and the terminal's width
  // (empty, or 0: kColunasPadrao).
  DownloadConsole(std::ostream& saida, bool terminal, ui::Relogio relogio = {}, Largura largura = {});
  ~DownloadConsole() override;

  // A line in place is worth redrawing about once a second; a log gains
  // nothing from more than a line every five seconds.
  static constexpr std::chrono::milliseconds kIntervaloTerminal{1000};
  static constexpr std::chrono::milliseconds kIntervaloSemTerminal{5000};
  // The width assumed for a terminal that does not give its own.
  static constexpr std::size_t kColunasPadrao = 80;

  // The progress line for a terminal of the given width: at most width - 1
  // columns (a character in the last column leaves some terminals waiting to
  // wrap), the destination's middle folders replaced by "...", then the
  // middle of its name, then, on a terminal too narrow even for the sizes,
  // the line's end cut.
  static std::string LinhaTerminal(const std::string& destino, const std::string& tempo, std::size_t colunas);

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
  const Largura largura_;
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
