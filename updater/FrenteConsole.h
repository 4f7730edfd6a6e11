// The updater's front end without a display: boxes printed to standard error,
// the access question asked on the terminal, and the download's progress line
// on standard error with Ctrl+C to cancel.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>

#include "common/Dialogos.h"
#include "updater/Frente.h"

namespace tarvex {

class FrenteConsole final : public FrenteAtualizador {
 public:
  FrenteConsole();
  // Tests: the question's input and the boxes' and views' output; whether
  // the input counts as a terminal.
  FrenteConsole(std::istream& entrada, std::ostream& saida, bool terminal);

  Dialogos& Caixas() override { return caixas_; }
  // Asks on the terminal; without one (a script), the question counts as
  // cancelled.
  std::optional<EnderecoDigitado> PerguntaAcesso(const Acesso& acesso) override;
  std::unique_ptr<VistaDownload> CriaVistaDownload() override;

 private:
  std::istream& entrada_;
  std::ostream& saida_;
  bool terminal_;
  DialogosConsole caixas_;
};

}  // namespace tarvex
