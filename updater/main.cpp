// The updater's entry point: the interface's registration around the program
// body, and the front end — Qt windows when a display is there, the console
// otherwise (or when TARVEX_UI=console asks for it).
#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

#include "platform/system/ArquivosSistema.h"
#include "service-client/services/SrvTarvexBib_Lib_Completa.h"
#include "updater/Atualizador.h"
#include "updater/AtualizadorFuncs.h"
#include "updater/FrenteConsole.h"
#include "updater/FrenteQt.h"

namespace {

constexpr const char* kTitulo = "Atualizador Tarvex";

bool UsaQt() {
  const char* escolha = std::getenv("TARVEX_UI");
  if (escolha && std::strcmp(escolha, "console") == 0) return false;
  if (escolha && std::strcmp(escolha, "qt") == 0) return true;
  for (const char* variavel : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* valor = std::getenv(variavel);
    if (valor && *valor) return true;
  }
  return false;
}

// Registration of the whole interface's classes and proxies for the program's life.
struct RegistroInterface {
  RegistroInterface() { tarvex::InicializaSrvTarvexBib_Lib_Completa(); }
  ~RegistroInterface() { tarvex::FinalizaSrvTarvexBib_Lib_Completa(); }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvex;
  RegistroInterface registro;
  const bool qt = UsaQt();
  std::unique_ptr<QApplication> app;
  std::unique_ptr<FrenteAtualizador> frente;
  if (qt) {
    PreparaAmbienteQt();
    app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(kTitulo);
    QApplication::setQuitOnLastWindowClosed(false);
    frente = std::make_unique<FrenteQt>();
  } else {
    frente = std::make_unique<FrenteConsole>();
  }

  AmbienteLog processo;
  processo.executavel = CaminhoExecutavel();
  if (processo.executavel.empty()) processo.executavel = argv[0];
  processo.argumentos.assign(argv + 1, argv + argc);
  CanalTcp canal;
  const AmbienteAtualizador ambiente{processo, *frente, canal, SistemaAtualizadorReal(), {}};

  try {
    return ExecutaAtualizador(ambiente);
  } catch (const std::exception& e) {
    // What no routine handled ends the program, with the error named. Its
    // text may quote the server: shown with its control bytes made visible.
    const std::string texto = TextoServidor(e.what());
    if (qt) {
      QMessageBox::critical(nullptr, kTitulo, QString::fromStdString(texto));
    } else {
      std::cerr << kTitulo << ": " << texto << std::endl;
    }
    return 1;
  }
}
