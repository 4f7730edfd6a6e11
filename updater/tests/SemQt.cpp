// The updater's run with the console front end and nothing else: linked into
// a program that is built only to show what the core and the console load.
#include "updater/console/FrenteConsole.h"
#include "updater/core/Atualizador.h"

int main(int argc, char** argv) {
  using namespace tarvex;
  FrenteConsole frente;
  AmbienteLog processo;
  processo.executavel = argv[0];
  CanalTcp canal;
  const AmbienteAtualizador ambiente{processo, frente, canal, SistemaAtualizadorReal(), {}};
  // Never run: the call is there so that the link takes the whole run.
  return argc > 1000 ? ExecutaAtualizador(ambiente) : 0;
}
