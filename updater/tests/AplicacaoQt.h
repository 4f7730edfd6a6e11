// The one QApplication of a Qt test program. It lives from the first test
// that needs it until the end of the test run, and goes before the program's
// exit: Qt's input devices, which simulated keys and clicks create, cannot
// outlive the statics of the Qt libraries.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "updater/qt/FrenteQt.h"

namespace tarvex::teste {

class AmbienteQt : public ::testing::Environment {
 public:
  void TearDown() override { aplicacao.reset(); }
  static inline std::unique_ptr<QApplication> aplicacao;
};

inline QApplication& AplicacaoQt() {
  static const auto* const registrado = ::testing::AddGlobalTestEnvironment(new AmbienteQt);
  (void)registrado;
  static int argc = 1;
  static char nome[] = "tarvex_updater_qt_tests";
  static char* argv[] = {nome, nullptr};
  if (!AmbienteQt::aplicacao) {
    PreparaAmbienteQt();  // as the program does
    AmbienteQt::aplicacao = std::make_unique<QApplication>(argc, argv);
  }
  return *AmbienteQt::aplicacao;
}

}  // namespace tarvex::teste
