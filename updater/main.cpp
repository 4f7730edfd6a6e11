// The updater's entry point: the interface's registration around the program
// body, and the front end — Qt windows when a display is there, the console
// otherwise (or when TARVEX_UI=console asks for it).
#include <QApplication>
#include <QMessageBox>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <thread>

#include "common/Dialogos.h"
#include "platform/system/ArquivosSistema.h"
#include "service-client/services/SrvTarvexBib_Lib_Completa.h"
#include "updater/Atualizador.h"
#include "updater/DialogosQt.h"
#include "updater/DownloadFRM.h"
#include "updater/acessoFRM.h"

namespace {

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
  std::unique_ptr<Dialogos> dialogos;
  if (qt) {
    app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName("Atualizador Tarvex");
    QApplication::setQuitOnLastWindowClosed(false);
    dialogos = std::make_unique<DialogosQt>();
  } else {
    dialogos = std::make_unique<DialogosConsole>();
  }

  std::string executavel = CaminhoExecutavel();
  if (executavel.empty()) executavel = argv[0];
  TAplicacao aplicacao(executavel, std::vector<std::string>(argv + 1, argv + argc), *dialogos);
  if (qt) {
    aplicacao.ProcessaMensagens = [] { QCoreApplication::processEvents(); };
    aplicacao.busca.criaJanela = CriaJanelaDownload(*dialogos);
  }

  FrenteAtualizador frente;
  frente.executaAcesso = [qt](const Acesso& acesso) {
    return qt ? TfrmAcesso::Executa(acesso) : ExecutaAcessoConsole(acesso);
  };
  frente.pausa = [](std::chrono::milliseconds tempo) { std::this_thread::sleep_for(tempo); };

  try {
    return ExecutaAtualizador(aplicacao, frente);
  } catch (const std::exception& e) {
    // What no routine handled ends the program, with the error named.
    if (qt) {
      QMessageBox::critical(nullptr, QString::fromStdString(aplicacao.Title),
                            QString::fromStdString(e.what()));
    } else {
      std::cerr << aplicacao.Title << ": " << e.what() << std::endl;
    }
    return 1;
  }
}
