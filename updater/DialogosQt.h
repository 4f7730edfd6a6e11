// Message boxes as Qt message boxes, owned by the active window.
#pragma once

#include "common/Dialogos.h"

namespace tarvex {

class DialogosQt : public Dialogos {
 public:
  RespostaCaixa Mostra(const CaixaMensagem& caixa) override;
};

}  // namespace tarvex
