// tolvane: the suite's configuration generator (see generator/Tolvane.h).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "generator/Tolvane.h"
#include "platform/system/core/ArquivosSistema.h"

int main(int argc, char** argv) {
  // Every file the generator creates (configuration, exchange and result INI
  // files) may carry database passwords: new files are for their owner only.
  // Files that exist keep their permissions.
  tarvex::ArquivosNovosSoDoDono();
  try {
    const std::vector<std::string> argumentos(argv + 1, argv + argc);
    tarvex::TAmbienteTolvane ambiente;
    // The folder of the program's own file, where the side export goes.
    ambiente.PastaPrograma = tarvex::PastaDe(tarvex::CaminhoExecutavel());
    if (ambiente.PastaPrograma.empty()) ambiente.PastaPrograma = "./";
    return tarvex::ExecutaTolvane(argumentos, ambiente);
  } catch (const std::exception& e) {
    // The generator has no window: an error no operation caught is reported
    // on standard error, and the run ends with exit code 1.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
