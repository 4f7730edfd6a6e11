// The generator's program body: one operation chosen by argument 3, results
// left in files, exit code 0 whatever the outcome.
//
//   tolvane <argument 1> <argument 2> <operation> [<argument 4> <argument 5>]
//
//   0  export of configuration file (arg 2) into exchange INI file (arg 1), then
//      the service command-line update
//   1  import of exchange INI file (arg 1) into configuration file (arg 2), then
//      the service command-line update; an exchange file with nothing to import
//      leaves an existing configuration file alone, and the update is skipped
//   2  import of the registry settings into configuration file (arg 2); a
//      registry export named but not readable writes nothing
//   3  validation of service identifier (arg 2) into result INI file (arg 1)
//   5  SQL Server version of machine (arg 1) and instance (arg 2), password of
//      "sa" (arg 4), into result INI file (arg 5)
// Any other number does nothing.
#pragma once

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// The operation number of argument 3: trimmed and read as a whole number,
// 0 when it is not one.
int NumeroOperacao(std::string_view Argumento3);

// What a run needs from outside besides its arguments.
struct TAmbienteTolvane {
  std::string PastaPrograma;  // folder of the program's file, ending in "/"
  // Where a run says that it wrote nothing, or that a save failed: one line
  // each. Installers read the result files, not this; the exit code stays 0.
  std::ostream* Avisos = &std::cerr;
};

// Runs the operation of the arguments (argument 1 first; missing ones are
// empty). Errors that an operation does not catch are passed on: the caller
// reports them and ends with exit code 1. Returns the exit code, always 0.
int ExecutaTolvane(const std::vector<std::string>& Argumentos, const TAmbienteTolvane& Ambiente);

}  // namespace tarvex
