// tarvex-appserver: the application-server stand-in as a program.
//
//   tarvex-appserver <configuration file>
//
// Prints "tarvex-appserver listening on <host>:<port>" once it accepts calls,
// then one line per call received, and runs until SIGTERM or SIGINT.
#include <csignal>
#include <iostream>

#include "service-client/services/SrvTarvexBib_Lib_Completa.h"
#include "service-client/services/SrvTarvexBib_Lib_Servicos_Respostas.h"
#include "tools/appserver/ServidorAplicacao.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::cerr << "usage: tarvex-appserver <configuration file>\n";
    return 2;
  }
  // Block the stop signals before any thread starts, so that only sigwait
  // below receives them.
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGINT);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  try {
    tarvex::ConfigServidor config = tarvex::LeConfigServidor(argv[1]);
    config.Eco = true;
    const std::string host = config.Host;
    tarvex::ServidorAplicacao servidor(std::move(config));
    // Every other service answers with empty values; their structures must be
    // known to read the requests that carry them.
    tarvex::InicializaSrvTarvexBib_Lib_Completa();
    tarvex::RegistraRespostas_SrvTarvexBib_Lib_Servicos(servidor);
    servidor.Inicia();
    std::cout << "tarvex-appserver listening on " << host << ":" << servidor.Porta() << std::endl;
    int sinal = 0;
    sigwait(&sinais, &sinal);
    servidor.Para();
    std::cout << "tarvex-appserver stopped" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "tarvex-appserver: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
