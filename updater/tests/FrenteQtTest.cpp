// Which platforms named by QT_QPA_PLATFORM Qt can open: those that need no
// display server always, xcb and wayland only when their server answers,
// eglfs and linuxfb only when the device they will open is there.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "updater/qt/FrenteQt.h"

namespace tarvex {
namespace {

using Tipo = RequisitoTela::Tipo;

// An environment of the variables and files given, nothing else.
AmbienteTela Ambiente(const std::map<std::string, std::string>& variaveis,
                      const std::map<std::string, std::string>& arquivos = {}) {
  return {[variaveis](const char* nome) {
            const auto v = variaveis.find(nome);
            return v == variaveis.end() ? std::string() : v->second;
          },
          [arquivos](const std::string& caminho) {
            const auto a = arquivos.find(caminho);
            return a == arquivos.end() ? std::string() : a->second;
          }};
}

TEST(RequisitoPlataforma, EachPlatformNeedsWhatItWillOpen) {
  const std::string kms = "/etc/tarvex/kms.json";
  const struct {
    const char* entrada;
    std::map<std::string, std::string> variaveis;
    std::map<std::string, std::string> arquivos;
    RequisitoTela requisito;
  } casos[] = {
      {"offscreen", {}, {}, {Tipo::Nada, ""}},
      {"vnc:size=800x600", {}, {}, {Tipo::Nada, ""}},
      {"xcb:display=:4", {}, {}, {Tipo::ServidorX, ""}},
      {"wayland-egl", {}, {}, {Tipo::ServidorWayland, ""}},
      // eglfs: its KMS integration by default, on any DRM card...
      {"eglfs", {}, {}, {Tipo::CartaoDrm, ""}},
      {"EGLFS", {{"DISPLAY", ":0"}}, {}, {Tipo::CartaoDrm, ""}},
      {"eglfs", {{"QT_QPA_EGLFS_INTEGRATION", "eglfs_kms_egldevice"}}, {}, {Tipo::CartaoDrm, ""}},
      // ... or on the card its configuration file names, the eglfs one first.
      {"eglfs",
       {{"QT_QPA_EGLFS_KMS_CONFIG", kms}},
       {{kms, R"({ "device": "/dev/dri/card1", "outputs": [] })"}},
       {Tipo::CartaoDrm, "/dev/dri/card1"}},
      {"eglfs",
       {{"QT_QPA_KMS_CONFIG", kms}},
       {{kms, R"({ "device": "/dev/dri/card2" })"}},
       {Tipo::CartaoDrm, "/dev/dri/card2"}},
      {"eglfs",
       {{"QT_QPA_EGLFS_KMS_CONFIG", kms}, {"QT_QPA_KMS_CONFIG", "/outro.json"}},
       {{kms, R"({ "device": "/dev/dri/card1" })"}, {"/outro.json", R"({ "device": "/dev/dri/card2" })"}},
       {Tipo::CartaoDrm, "/dev/dri/card1"}},
      // A configuration without a device, unreadable or no JSON object: any card.
      {"eglfs",
       {{"QT_QPA_EGLFS_KMS_CONFIG", kms}},
       {{kms, R"({ "hwcursor": false })"}},
       {Tipo::CartaoDrm, ""}},
      {"eglfs", {{"QT_QPA_EGLFS_KMS_CONFIG", kms}}, {}, {Tipo::CartaoDrm, ""}},
      {"eglfs", {{"QT_QPA_EGLFS_KMS_CONFIG", kms}}, {{kms, "device=/dev/dri/card1"}}, {Tipo::CartaoDrm, ""}},
      // eglfs through X, or on a framebuffer without an integration.
      {"eglfs", {{"QT_QPA_EGLFS_INTEGRATION", "eglfs_x11"}}, {}, {Tipo::ServidorX, ""}},
      {"eglfs", {{"QT_QPA_EGLFS_INTEGRATION", "none"}}, {}, {Tipo::Framebuffer, "/dev/fb0"}},
      {"eglfs",
       {{"QT_QPA_EGLFS_INTEGRATION", "none"}, {"QT_QPA_EGLFS_FB", "/dev/fb1"}},
       {},
       {Tipo::Framebuffer, "/dev/fb1"}},
      // linuxfb: the framebuffer its option names, else /dev/fb0...
      {"linuxfb", {}, {}, {Tipo::Framebuffer, "/dev/fb0"}},
      {"LinuxFB:fb=/dev/fb1", {}, {}, {Tipo::Framebuffer, "/dev/fb1"}},
      {"linuxfb:size=800x600:fb=/dev/fb2:nographicsmodeswitch", {}, {}, {Tipo::Framebuffer, "/dev/fb2"}},
      {"linuxfb:fb=/dev/fb1:fb=/dev/fb2", {}, {}, {Tipo::Framebuffer, "/dev/fb2"}},
      {"linuxfb:fb=", {}, {}, {Tipo::Framebuffer, "/dev/fb0"}},
      {"linuxfb:fb=/dev/fb1", {{"QT_QPA_FB_DRM", "0"}}, {}, {Tipo::Framebuffer, "/dev/fb1"}},
      {"linuxfb", {{"QT_QPA_FB_DRM", "sim"}}, {}, {Tipo::Framebuffer, "/dev/fb0"}},
      // ... or DRM dumb buffers on the first card, whatever else is said.
      {"linuxfb:fb=/dev/fb1", {{"QT_QPA_FB_DRM", "1"}}, {}, {Tipo::CartaoDrm, "/dev/dri/card0"}},
      {"linuxfb", {{"QT_QPA_FB_DRM", "0x1"}}, {}, {Tipo::CartaoDrm, "/dev/dri/card0"}},
      {"linuxfb",
       {{"QT_QPA_FB_DRM", "1"}, {"QT_QPA_EGLFS_KMS_CONFIG", kms}},
       {{kms, R"({ "device": "/dev/dri/card1" })"}},
       {Tipo::CartaoDrm, "/dev/dri/card0"}},
  };
  for (const auto& caso : casos) {
    std::string contexto = caso.entrada;
    for (const auto& [nome, valor] : caso.variaveis) contexto += " " + nome + "=" + valor;
    SCOPED_TRACE(contexto);
    const RequisitoTela r = RequisitoPlataforma(caso.entrada, Ambiente(caso.variaveis, caso.arquivos));
    EXPECT_EQ(static_cast<int>(r.tipo), static_cast<int>(caso.requisito.tipo));
    EXPECT_EQ(r.dispositivo, caso.requisito.dispositivo);
  }
}

TEST(PlataformaQtAbre, APlatformOpensWhenWhatItNeedsIsThere) {
  const struct {
    const char* plataformas;
    bool x;            // an X server answers
    bool wayland;      // a Wayland compositor answers
    bool drm;          // a DRM card opens
    bool framebuffer;  // the framebuffer opens
    bool abre;
  } casos[] = {
      // No display server or device needed, whatever answers.
      {"offscreen", false, false, false, false, true},
      {"minimal", false, false, false, false, true},
      {"vnc:size=800x600", false, false, false, false, true},
      {"OFFSCREEN", false, false, false, false, true},
      // X.
      {"xcb", false, false, true, true, false},
      {"xcb", false, true, false, false, false},
      {"xcb", true, false, false, false, true},
      {"XCB", false, false, false, false, false},
      {"xcb:display=:4242", false, false, false, false, false},
      {"xcb:display=:0", true, false, false, false, true},
      // Wayland and its kin.
      {"wayland", false, false, false, false, false},
      {"wayland", true, false, false, false, false},
      {"wayland", false, true, false, false, true},
      {"wayland-egl", false, false, false, false, false},
      {"wayland-egl", false, true, false, false, true},
      // A device of the machine's own.
      {"eglfs", false, false, false, false, false},
      {"eglfs", true, true, false, true, false},
      {"eglfs", false, false, true, false, true},
      {"linuxfb", false, false, false, false, false},
      {"linuxfb:fb=/dev/fb1", true, true, true, false, false},
      {"linuxfb:fb=/dev/fb1", false, false, false, true, true},
      // A list, tried in order: Qt passes over a server that does not answer...
      {"wayland;xcb", false, false, false, false, false},
      {"wayland;xcb", true, false, false, false, true},
      {"wayland;xcb", false, true, false, false, true},
      {"xcb;offscreen", false, false, false, false, true},
      {"xcb;eglfs", false, false, true, false, true},
      {"xcb;eglfs", false, false, false, false, false},
      {"xcb;", false, false, false, false, false},
      {";", false, false, false, false, false},
      // ... but not over a device that is missing: the platform loads, then aborts.
      {"eglfs;offscreen", false, false, false, false, false},
      {"linuxfb;offscreen", false, false, false, false, false},
      {"eglfs;offscreen", false, false, true, false, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.plataformas) + (caso.x ? " X" : "") + (caso.wayland ? " Wayland" : "") +
                 (caso.drm ? " DRM" : "") + (caso.framebuffer ? " framebuffer" : ""));
    const auto atendido = [&](const RequisitoTela& r) {
      switch (r.tipo) {
        case Tipo::ServidorX:
          return caso.x;
        case Tipo::ServidorWayland:
          return caso.wayland;
        case Tipo::CartaoDrm:
          return caso.drm;
        case Tipo::Framebuffer:
          return caso.framebuffer;
        case Tipo::Nada:
          break;
      }
      ADD_FAILURE() << "asked about a platform that needs nothing";
      return true;
    };
    EXPECT_EQ(PlataformaQtAbre(caso.plataformas, Ambiente({}), atendido), caso.abre);
  }
}

// The machine is asked only about the platforms named before one that decides.
TEST(PlataformaQtAbre, TheMachineIsAskedOnlyAboutThePlatformsTried) {
  std::vector<RequisitoTela> perguntas;
  const auto atendido = [&](const RequisitoTela& r) {
    perguntas.push_back(r);
    return r.tipo == Tipo::ServidorWayland;
  };
  EXPECT_TRUE(PlataformaQtAbre("offscreen", Ambiente({}), atendido));
  EXPECT_TRUE(perguntas.empty());
  EXPECT_TRUE(PlataformaQtAbre("xcb;wayland-egl;offscreen", Ambiente({}), atendido));
  EXPECT_EQ(perguntas, (std::vector<RequisitoTela>{{Tipo::ServidorX, ""}, {Tipo::ServidorWayland, ""}}));
  perguntas.clear();
  EXPECT_FALSE(PlataformaQtAbre("xcb;linuxfb:fb=/dev/fb3;wayland;offscreen", Ambiente({}), atendido));
  EXPECT_EQ(perguntas, (std::vector<RequisitoTela>{{Tipo::ServidorX, ""}, {Tipo::Framebuffer, "/dev/fb3"}}));
}

}  // namespace
}  // namespace tarvex
