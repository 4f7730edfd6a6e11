// The updater's front end on a display: Qt message boxes, the skinned access
// window and one download window per file.
#pragma once

#include "updater/core/Frente.h"
#include "updater/qt/DialogosQt.h"

namespace tarvex {

class FrenteQt final : public FrenteAtualizador {
 public:
  Dialogos& Caixas() override { return caixas_; }
  std::optional<EnderecoDigitado> PerguntaAcesso(const Acesso& acesso) override;
  std::unique_ptr<VistaDownload> CriaVistaDownload() override;

 private:
  DialogosQt caixas_;
};

// What Qt expects of the session, set up before the application object
// exists: a runtime folder (XDG_RUNTIME_DIR) of the user's own, closed to
// everybody else, when the session gives none — a session started without a
// login (a service, a virtual display) has none, and Qt says so on every
// start otherwise.
void PreparaAmbienteQt();

}  // namespace tarvex
