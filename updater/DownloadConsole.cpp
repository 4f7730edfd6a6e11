#include "updater/DownloadConsole.h"

#include <iostream>

#include "platform/system/Terminal.h"

namespace tarvex {

namespace {

void InterrompeTransferencia(void* transferencia) noexcept {
  static_cast<ui::TransferenciaDownload*>(transferencia)->Interrompe();
}

}  // namespace

DownloadConsole::DownloadConsole(std::ostream* saida) : saida_(saida ? *saida : std::cerr) {}

DownloadConsole::~DownloadConsole() = default;

void DownloadConsole::DefineTitulo(const std::string& titulo) {
  titulo_ = titulo;
}

void DownloadConsole::Mostra() {
  if (visivel_) return;
  visivel_ = true;
  if (!titulo_.empty()) saida_ << titulo_ << '\n' << std::flush;
}

void DownloadConsole::Acompanha(ui::TransferenciaDownload* transferencia) {
  captura_.reset();
  if (transferencia) captura_ = std::make_unique<CapturaInterrupcao>(InterrompeTransferencia, transferencia);
}

void DownloadConsole::MostraProgresso(const std::string& tempo, std::int64_t /*posicao*/) {
  if (!visivel_) return;
  saida_ << destino_ << ": " << tempo << '\n' << std::flush;
}

}  // namespace tarvex
