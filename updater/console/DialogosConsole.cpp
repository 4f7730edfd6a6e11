/*
 * Prints a message box as text and returns its answer at once, without reading any input.
 */
#include "updater/console/DialogosConsole.h"

#include <iostream>

namespace tarvex {

DialogosConsole::DialogosConsole() : saida_(std::cerr) {}

RespostaCaixa DialogosConsole::Mostra(const CaixaMensagem& caixa) {
  std::string texto;
  for (size_t i = 0; i < caixa.texto.size(); ++i) {
    const char c = caixa.texto[i];
    if (c == '\r') {
      texto += '\n';
      // Skips the LF of a CR LF pair, so "a\r\nb" prints one line break, not two; a lone CR still
      // breaks the line.
      if (i + 1 < caixa.texto.size() && caixa.texto[i + 1] == '\n') ++i;
    } else {
      texto += c;
    }
  }
  saida_ << "[" << caixa.titulo << "] " << texto;
  if (caixa.botoes == BotoesCaixa::SimNao) {
    saida_ << " [Sim/Não] Não\n";
    saida_.flush();
    return RespostaCaixa::Nao;
  }
  saida_ << "\n";
  saida_.flush();
  return RespostaCaixa::Ok;
}

}  // namespace tarvex
