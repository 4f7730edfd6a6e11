// The updater's front end on a display: Qt message boxes, the skinned access
// window and one download window per file.
#pragma once

#include <functional>
#include <string_view>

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

// Whether Qt can open one of the platforms that QT_QPA_PLATFORM names: a list
// tried in order (";" between names), each name with its options after ":"
// ("xcb:...", "vnc:size=800x600"), letter case aside. A platform that draws
// without a display server (offscreen, minimal, vnc, linuxfb, eglfs and the
// like) always opens; xcb only when an X server answers (xAtende), wayland
// and its kin (wayland-egl...) only when a Wayland compositor answers
// (waylandAtende). Without one that opens Qt would end the program with an
// abort. A probe is asked only for a platform named, in the list's order,
// until one opens.
bool PlataformaQtAbre(std::string_view plataformas, const std::function<bool()>& xAtende,
                      const std::function<bool()>& waylandAtende);

}  // namespace tarvex
