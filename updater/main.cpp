// The updater's entry point: the interface's registration around the program
// body, and the front end — Qt windows when a display is there, the console
// otherwise (or when TARVEX_UI=console asks for it). Windows asked for where
// no display can show them (TARVEX_UI=qt without one, a DISPLAY nobody
// serves, a platform whose device is missing) are said to be impossible, in
// Portuguese on standard error, and the run goes on on the console: Qt itself
// would end the program with its own message and an abort.
#include <glob.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "common/apl/QZ_AplicatCaixas.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Descritor.h"
#include "platform/system/core/Terminal.h"
#include "service-client/services/SrvTarvexBib_Lib_Completa.h"
#include "updater/console/FrenteConsole.h"
#include "updater/core/Atualizador.h"
#include "updater/core/AtualizadorFuncs.h"
#include "updater/qt/FrenteQt.h"

namespace {

constexpr const char* kTitulo = "Atualizador Tarvex";

const char* Variavel(const char* nome) {
  const char* valor = std::getenv(nome);
  return valor && *valor ? valor : nullptr;
}

// Whether a local socket of this path (or, for X, of the abstract name of
// the same text) accepts a connection.
bool SocketAceita(const std::string& caminho, bool abstrato) {
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  const std::size_t inicio = abstrato ? 1 : 0;  // an abstract name starts with a zero byte
  if (caminho.size() + inicio >= sizeof endereco.sun_path) return false;
  std::memcpy(endereco.sun_path + inicio, caminho.data(), caminho.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const auto tamanho = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + inicio + caminho.size());
  const bool aceita = ::connect(fd, reinterpret_cast<const sockaddr*>(&endereco), tamanho) == 0;
  ::close(fd);
  return aceita;
}

// Whether the X display named (":0", "unix:0.0", "host:10") can be reached: a
// local display must answer on its socket; a display on another host is
// taken as given.
bool DisplayXAtende(const std::string& display) {
  const std::size_t doisPontos = display.rfind(':');
  if (doisPontos == std::string::npos) return false;
  const std::string host = display.substr(0, doisPontos);
  if (!host.empty() && host != "unix") return true;
  const std::string numero = display.substr(doisPontos + 1, display.find('.', doisPontos) - doisPontos - 1);
  const std::string caminho = "/tmp/.X11-unix/X" + numero;
  return SocketAceita(caminho, false) || SocketAceita(caminho, true);
}

// Whether the Wayland compositor named by WAYLAND_DISPLAY answers on its socket.
bool WaylandAtende() {
  const char* wayland = Variavel("WAYLAND_DISPLAY");
  if (!wayland) return false;
  const char* runtime = Variavel("XDG_RUNTIME_DIR");
  const std::string caminho = wayland[0] == '/' ? std::string(wayland)
                              : runtime         ? std::string(runtime) + "/" + wayland
                                                : std::string();
  return !caminho.empty() && SocketAceita(caminho, false);
}

// Whether the X display named by DISPLAY answers.
bool XAtende() {
  const char* x = Variavel("DISPLAY");
  return x && DisplayXAtende(x);
}

// Whether a device file of the machine can be opened as Qt's platforms open
// it: a DRM card for reading and writing, a framebuffer at least for reading.
// A missing one, or one closed to this user, makes the platform abort.
bool DispositivoAbre(const std::string& caminho, int modo) {
  return !caminho.empty() && ::access(caminho.c_str(), modo) == 0;
}

// Whether one of the machine's DRM cards (/dev/dri/card*, where the KMS
// integration looks for them) opens for reading and writing.
bool CartaoDrmAbre() {
  glob_t cartoes{};
  bool abre = false;
  if (::glob("/dev/dri/card*", 0, nullptr, &cartoes) == 0) {
    for (std::size_t i = 0; i < cartoes.gl_pathc && !abre; ++i)
      abre = DispositivoAbre(cartoes.gl_pathv[i], R_OK | W_OK);
  }
  ::globfree(&cartoes);
  return abre;
}

// Whether the machine meets what a platform needs: a server that answers, or
// a device that opens (the DRM card named, else any of them).
bool Atendido(const tarvex::RequisitoTela& requisito) {
  using Tipo = tarvex::RequisitoTela::Tipo;
  switch (requisito.tipo) {
    case Tipo::Nada:
      return true;
    case Tipo::ServidorX:
      return XAtende();
    case Tipo::ServidorWayland:
      return WaylandAtende();
    case Tipo::Framebuffer:
      return DispositivoAbre(requisito.dispositivo, R_OK);
    case Tipo::CartaoDrm:
      return requisito.dispositivo.empty() ? CartaoDrmAbre()
                                           : DispositivoAbre(requisito.dispositivo, R_OK | W_OK);
  }
  return false;
}

// Whether Qt has a display to open: the platform QT_QPA_PLATFORM names, when
// its server answers or its device is there; without one named, a Wayland
// compositor's socket or an X display that answers.
bool TelaDisponivel() {
  if (const char* plataforma = Variavel("QT_QPA_PLATFORM")) {
    const tarvex::AmbienteTela ambiente{[](const char* nome) {
                                          const char* valor = std::getenv(nome);
                                          return std::string(valor ? valor : "");
                                        },
                                        [](const std::string& caminho) {
                                          int erro = 0;
                                          return tarvex::LeArquivoInteiro(caminho, erro).value_or("");
                                        }};
    return tarvex::PlataformaQtAbre(plataforma, ambiente, Atendido);
  }
  return WaylandAtende() || XAtende();
}

// The Qt windows when asked for (TARVEX_UI=qt) or when the session names a
// display, and that display is there; the console otherwise.
bool UsaQt() {
  const char* escolha = std::getenv("TARVEX_UI");
  if (escolha && std::strcmp(escolha, "console") == 0) return false;
  const bool pedida = (escolha && std::strcmp(escolha, "qt") == 0) || Variavel("DISPLAY") ||
                      Variavel("WAYLAND_DISPLAY") || Variavel("QT_QPA_PLATFORM");
  if (!pedida) return false;
  if (TelaDisponivel()) return true;
  std::cerr << kTitulo << ": nenhuma tela disponível para as janelas; o atualizador continua no console."
            << std::endl;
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
  // Whatever becomes of the console, the run completes: before anything opens
  // a file or writes to a stream.
  IndependeDoConsole();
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
  processo.argumentos.assign(argv + 1, argv + argc);
  CanalTcp canal;
  const AmbienteAtualizador ambiente{processo, *frente, canal, SistemaAtualizadorReal(), {}};

  try {
    return ExecutaAtualizador(ambiente);
  } catch (const std::exception& e) {
    // What no routine handled ends the program, with the error named in a
    // box as every other. Its text may quote the server: its lines kept, its
    // other control bytes made visible.
    MostraErro(frente->Caixas(), TextoServidor(e.what(), Leiaute::Mantido), kTitulo);
    return 1;
  }
}
