// Which platforms named by QT_QPA_PLATFORM Qt can open: those that need no
// display server always, xcb and wayland only when their server answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/qt/FrenteQt.h"

namespace tarvex {
namespace {

TEST(PlataformaQtAbre, APlatformOpensWithoutADisplayServerOrWhenItsServerAnswers) {
  const struct {
    const char* plataformas;
    bool x;        // an X server answers
    bool wayland;  // a Wayland compositor answers
    bool abre;
  } casos[] = {
      // No display server needed, whatever answers.
      {"offscreen", false, false, true},
      {"minimal", false, false, true},
      {"vnc:size=800x600", false, false, true},
      {"linuxfb:fb=/dev/fb1", false, false, true},
      {"eglfs", false, false, true},
      {"OFFSCREEN", false, false, true},
      // X.
      {"xcb", false, false, false},
      {"xcb", false, true, false},
      {"xcb", true, false, true},
      {"XCB", false, false, false},
      {"xcb:display=:4242", false, false, false},
      {"xcb:display=:0", true, false, true},
      // Wayland and its kin.
      {"wayland", false, false, false},
      {"wayland", true, false, false},
      {"wayland", false, true, true},
      {"wayland-egl", false, false, false},
      {"wayland-egl", false, true, true},
      // A list, tried in order: one that opens is enough.
      {"wayland;xcb", false, false, false},
      {"wayland;xcb", true, false, true},
      {"wayland;xcb", false, true, true},
      {"xcb;offscreen", false, false, true},
      {"xcb;", false, false, false},
      {";", false, false, false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.plataformas) + (caso.x ? " X" : "") + (caso.wayland ? " Wayland" : ""));
    EXPECT_EQ(PlataformaQtAbre(
                  caso.plataformas, [&] { return caso.x; }, [&] { return caso.wayland; }),
              caso.abre);
  }
}

// A server is asked only for a platform named before one that opens.
TEST(PlataformaQtAbre, ServersAreAskedOnlyForThePlatformsNamed) {
  std::vector<std::string> perguntas;
  const auto x = [&] {
    perguntas.push_back("x");
    return false;
  };
  const auto wayland = [&] {
    perguntas.push_back("wayland");
    return true;
  };
  EXPECT_TRUE(PlataformaQtAbre("offscreen", x, wayland));
  EXPECT_TRUE(perguntas.empty());
  EXPECT_TRUE(PlataformaQtAbre("xcb;wayland-egl;offscreen", x, wayland));
  EXPECT_EQ(perguntas, (std::vector<std::string>{"x", "wayland"}));
}

}  // namespace
}  // namespace tarvex
