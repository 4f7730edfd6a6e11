// Message boxes as Qt message boxes, centred over the window they belong to:
// the modal window (the access window), else the active one, else the
// program's visible window; with none, over the screen. A box never leaves
// the screen: a text too long for it scrolls inside the box, its buttons
// always in sight.
#pragma once

#include "common/apl/Dialogos.h"

namespace tarvex {

class DialogosQt : public Dialogos {
 public:
  RespostaCaixa Mostra(const CaixaMensagem& caixa) override;
};

}  // namespace tarvex
