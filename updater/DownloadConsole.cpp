/*
 * Writes a transfer's progress as text, in one of two modes fixed at construction: a line redrawn
 * in place, or whole lines spaced by a clock. Acompanha opens and closes each transfer, and
 * MostraProgresso leaves behind either a drawn width or an unwritten line, which TerminaLinha
 * finishes.
 */
#include "updater/DownloadConsole.h"

#include <iostream>

#include "platform/system/Terminal.h"

namespace tarvex {

namespace {

void InterrompeTransferencia(void* transferencia) noexcept {
  static_cast<ui::TransferenciaDownload*>(transferencia)->Interrompe();
}

// Characters of a UTF-8 text, as a terminal counts columns.
std::size_t Colunas(const std::string& texto) {
  // Bytes of the form 10xxxxxx continue a character and are skipped: "ã" is two bytes but adds one
  // column.
  std::size_t colunas = 0;
  for (const char c : texto) colunas += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return colunas;
}

}  // namespace

DownloadConsole::DownloadConsole() : DownloadConsole(std::cerr, SaidaErroETerminal()) {}

DownloadConsole::DownloadConsole(std::ostream& saida, bool terminal, ui::Relogio relogio)
    : saida_(saida), terminal_(terminal), relogio_(std::move(relogio)), ultimaLinha_(Agora()) {}

std::chrono::steady_clock::time_point DownloadConsole::Agora() const {
  return relogio_ ? relogio_() : std::chrono::steady_clock::now();
}

DownloadConsole::~DownloadConsole() {
  TerminaLinha();
}

void DownloadConsole::DefineTitulo(const std::string& titulo) {
  titulo_ = titulo;
}

void DownloadConsole::Mostra() {
  if (visivel_) return;
  visivel_ = true;
  if (!titulo_.empty()) saida_ << titulo_ << '\n' << std::flush;
}

void DownloadConsole::Acompanha(ui::TransferenciaDownload* transferencia) {
  // The old capture is released before a new one is made; a plain assignment would build the new
  // one first and then undo them in the wrong order.
  captura_.reset();
  TerminaLinha();
  if (!transferencia) return;
  captura_ = std::make_unique<CapturaInterrupcao>(InterrompeTransferencia, transferencia);
  ultimaLinha_ = Agora();
}

void DownloadConsole::MostraProgresso(const std::string& tempo, std::int64_t /*posicao*/) {
  if (!visivel_) return;
  if (!terminal_) {
    // Stored before the time check, so that a line held back is still there for TerminaLinha to
    // write.
    pendente_ = destino_ + ": " + tempo;
    const auto agora = Agora();
    if (agora - ultimaLinha_ < kIntervaloSemTerminal) return;
    saida_ << pendente_ << '\n' << std::flush;
    pendente_.clear();
    ultimaLinha_ = agora;
    return;
  }
  // The 2 stands for the ": " between path and text.
  const std::size_t colunasTempo = Colunas(tempo) + 2;
  const std::string destino = ui::EncurtaCaminho(
      destino_, [&](const std::string& texto) { return Colunas(texto) + colunasTempo <= kColunas; });
  const std::string linha = destino + ": " + tempo;
  const std::size_t largura = Colunas(linha);
  // A shorter line leaves the end of the one before: blanks cover it.
  saida_ << '\r' << linha << std::string(larguraLinha_ > largura ? larguraLinha_ - largura : 0, ' ')
         << std::flush;
  larguraLinha_ = largura;
}

void DownloadConsole::TerminaLinha() {
  if (larguraLinha_ > 0) saida_ << '\n' << std::flush;
  larguraLinha_ = 0;
  if (!pendente_.empty()) saida_ << pendente_ << '\n' << std::flush;
  pendente_.clear();
}

}  // namespace tarvex
