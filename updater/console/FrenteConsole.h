// The updater's front end without a display: boxes printed to standard error,
// the access question asked on the terminal, and the download's progress line
// on standard error with Ctrl+C to cancel.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>

#include "updater/console/DialogosConsole.h"
#include "updater/core/Frente.h"

namespace tarvex {

class FrenteConsole final : public FrenteAtualizador {
 public:
  FrenteConsole();
  // Tests: the question's input and the boxes' and views' output; whether
  // the input and the output count as a terminal, and the output terminal's
  // width (empty: the download view's default).
  FrenteConsole(std::istream& entrada, std::ostream& saida, bool entradaTerminal, bool saidaTerminal = false,
                std::function<std::size_t()> larguraSaida = {});

  Dialogos& Caixas() override { return caixas_; }
  // Asks on the terminal as the access window checks: the IP until it is
  // filled, then the port (the IP kept) until it passes; end of input
  // (Ctrl+D) cancels. Without a terminal (a script), the question counts as
  // cancelled.
  std::optional<EnderecoDigitado> PerguntaAcesso(const Acesso& acesso) override;
  std::unique_ptr<VistaDownload> CriaVistaDownload() override;

 private:
  // Prompts and reads one line; false at end of input, with the prompt's
  // line ended.
  bool Le(const char* rotulo, std::string& valor);

  std::istream& entrada_;
  std::ostream& saida_;
  bool entradaTerminal_;
  bool saidaTerminal_;
  std::function<std::size_t()> larguraSaida_;
  DialogosConsole caixas_;
};

}  // namespace tarvex
