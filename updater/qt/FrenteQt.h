// The updater's front end on a display: Qt message boxes, the skinned access
// window and one download window per file.
#pragma once

#include <functional>
#include <string>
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

// What a platform named in QT_QPA_PLATFORM needs of the machine before Qt can
// open it. Qt ends the program with an abort where it is missing.
struct RequisitoTela {
  enum class Tipo {
    Nada,             // offscreen, minimal, vnc and the like
    ServidorX,        // xcb, and eglfs through its X11 integration
    ServidorWayland,  // wayland and its kin (wayland-egl...)
    CartaoDrm,        // eglfs (its KMS integration), linuxfb with QT_QPA_FB_DRM
    Framebuffer,      // linuxfb, and eglfs without an integration
  };
  Tipo tipo = Tipo::Nada;
  // The device file Qt opens: a framebuffer's, or the DRM card named; empty
  // for a DRM card found among /dev/dri/card*.
  std::string dispositivo;

  bool operator==(const RequisitoTela&) const = default;
};

// What a platform's choice of device reads: environment variables ("" when
// unset) and the KMS configuration file a variable names ("" when it cannot
// be read).
struct AmbienteTela {
  std::function<std::string(const char* nome)> variavel;
  std::function<std::string(const std::string& caminho)> leArquivo;
};

// The requirement of one entry of QT_QPA_PLATFORM (a name and its options
// after ":", letter case aside), found as the platform finds its device:
// - eglfs: the integration QT_QPA_EGLFS_INTEGRATION names. "eglfs_x11" needs
//   an X server; "none" the framebuffer QT_QPA_EGLFS_FB names (/dev/fb0
//   without it); any other, the default KMS one among them, a DRM card: the
//   "device" of the JSON file QT_QPA_EGLFS_KMS_CONFIG (or else
//   QT_QPA_KMS_CONFIG) names, else one of /dev/dri/card*.
// - linuxfb: with QT_QPA_FB_DRM a whole number other than 0 (as C writes it:
//   "1", "0x1"), DRM dumb buffers on /dev/dri/card0, whatever the
//   configuration says; otherwise the framebuffer its option "fb=" names, or
//   /dev/fb0.
RequisitoTela RequisitoPlataforma(std::string_view entrada, const AmbienteTela& ambiente);

// Whether Qt can open the platform that QT_QPA_PLATFORM names: a list tried in
// order (";" between entries), each a name with its options after ":"
// ("xcb:...", "vnc:size=800x600", "linuxfb:fb=/dev/fb1"), letter case aside.
// Qt passes over a platform whose server does not answer (xcb, wayland) to
// the next one, but takes the first other platform that loads whether or not
// its device is there: such an entry settles the answer. atendido says
// whether the machine meets a requirement; it is asked only for the entries
// tried, in the list's order, until one decides.
bool PlataformaQtAbre(std::string_view plataformas, const AmbienteTela& ambiente,
                      const std::function<bool(const RequisitoTela&)>& atendido);

}  // namespace tarvex
