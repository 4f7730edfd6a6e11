// The updater's front end on a display: Qt message boxes, the skinned access
// window and one download window per file.
#pragma once

#include "updater/DialogosQt.h"
#include "updater/Frente.h"

namespace tarvex {

class FrenteQt final : public FrenteAtualizador {
 public:
  Dialogos& Caixas() override { return caixas_; }
  std::optional<EnderecoDigitado> PerguntaAcesso(const Acesso& acesso) override;
  std::unique_ptr<VistaDownload> CriaVistaDownload() override;

 private:
  DialogosQt caixas_;
};

}  // namespace tarvex
