// The console's message boxes.
#pragma once

#include <iosfwd>

#include "common/apl/Dialogos.h"

namespace tarvex {

// Boxes as text on a stream (standard error by default): the caption in
// brackets, then the text. Nobody can answer, so a question is answered No.
class DialogosConsole : public Dialogos {
 public:
  DialogosConsole();
  explicit DialogosConsole(std::ostream& saida) : saida_(saida) {}
  RespostaCaixa Mostra(const CaixaMensagem& caixa) override;

 private:
  std::ostream& saida_;
};

}  // namespace tarvex
