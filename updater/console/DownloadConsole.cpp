#include "updater/console/DownloadConsole.h"

#include <algorithm>
#include <iostream>
#include <string_view>

#include "platform/system/core/Terminal.h"

namespace tarvex {

namespace {

void InterrompeTransferencia(void* transferencia) noexcept {
  static_cast<ui::TransferenciaDownload*>(transferencia)->Interrompe();
}

bool Continuacao(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters of a UTF-8 text, as a terminal counts columns.
std::size_t Colunas(std::string_view texto) {
  std::size_t colunas = 0;
  for (const char c : texto) colunas += !Continuacao(c);
  return colunas;
}

// The bytes of the first n characters of a UTF-8 text.
std::size_t BytesDe(std::string_view texto, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t contados = 0; i < texto.size(); ++i) {
    if (!Continuacao(texto[i]) && contados++ == n) break;
  }
  return i;
}

// The text in at most `colunas` columns: its start and its end with "..."
// between them.
std::string EncurtaNoMeio(const std::string& texto, std::size_t colunas) {
  const std::size_t total = Colunas(texto);
  if (total <= colunas) return texto;
  if (colunas <= 3) return std::string("...").substr(0, colunas);
  const std::size_t ficam = colunas - 3;
  const std::size_t inicio = (ficam + 1) / 2;
  return texto.substr(0, BytesDe(texto, inicio)) + "..." +
         texto.substr(BytesDe(texto, total - (ficam - inicio)));
}

}  // namespace

DownloadConsole::DownloadConsole() : DownloadConsole(std::cerr, SaidaErroETerminal(), {}, ColunasSaidaErro) {}

DownloadConsole::DownloadConsole(std::ostream& saida, bool terminal, ui::Relogio relogio, Largura largura)
    : saida_(saida),
      terminal_(terminal),
      relogio_(std::move(relogio)),
      largura_(std::move(largura)),
      ultimaLinha_(Agora()) {}

std::string DownloadConsole::LinhaTerminal(const std::string& destino, const std::string& tempo,
                                           std::size_t colunas) {
  const std::size_t largura = colunas > 1 ? colunas - 1 : 1;
  const std::size_t colunasTempo = Colunas(tempo) + 2;  // ": " and the sizes
  const auto cabe = [&](const std::string& texto) { return Colunas(texto) + colunasTempo <= largura; };
  std::string curto = ui::EncurtaCaminho(destino, cabe);
  // A name alone may still be too long.
  if (!cabe(curto)) curto = EncurtaNoMeio(curto, largura > colunasTempo ? largura - colunasTempo : 0);
  const std::string linha = curto + ": " + tempo;
  return linha.substr(0, BytesDe(linha, largura));
}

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
  captura_.reset();
  TerminaLinha();
  if (!transferencia) return;
  captura_ = std::make_unique<CapturaInterrupcao>(InterrompeTransferencia, transferencia);
  ultimaLinha_ = Agora();
}

void DownloadConsole::MostraProgresso(const std::string& tempo, std::int64_t /*posicao*/) {
  if (!visivel_) return;
  if (!terminal_) {
    pendente_ = destino_ + ": " + tempo;
    const auto agora = Agora();
    if (agora - ultimaLinha_ < kIntervaloSemTerminal) return;
    saida_ << pendente_ << '\n' << std::flush;
    pendente_.clear();
    ultimaLinha_ = agora;
    return;
  }
  const std::size_t colunas = largura_ ? largura_() : 0;
  const std::size_t limite = colunas > 0 ? colunas : kColunasPadrao;
  const std::string linha = LinhaTerminal(destino_, tempo, limite);
  const std::size_t largura = Colunas(linha);
  // A shorter line leaves the end of the one before: blanks cover it, as
  // far as the terminal is wide now (a narrower terminal has already wrapped
  // what was beyond).
  const std::size_t cobre = std::min(larguraLinha_, limite - 1);
  saida_ << '\r' << linha << std::string(cobre > largura ? cobre - largura : 0, ' ') << std::flush;
  larguraLinha_ = largura;
}

void DownloadConsole::TerminaLinha() {
  if (larguraLinha_ > 0) saida_ << '\n' << std::flush;
  larguraLinha_ = 0;
  if (!pendente_.empty()) saida_ << pendente_ << '\n' << std::flush;
  pendente_.clear();
}

}  // namespace tarvex
