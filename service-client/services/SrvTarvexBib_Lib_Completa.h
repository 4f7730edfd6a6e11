// Start-up and shutdown of the whole interface: the interface unit's classes
// and proxy (the update service's) together with every other unit's
// structures, arrays and proxies, registered in the interface's order
// (registro.tsi).
#pragma once

#include "service-client/services/SrvTarvexBib_Lib_Servicos.h"

namespace tarvex {

// Adds the generated entries to TabelaSrvTarvexBib_Lib() (once per process),
// then runs the interface unit's start-up.
void InicializaSrvTarvexBib_Lib_Completa();
void FinalizaSrvTarvexBib_Lib_Completa();

}  // namespace tarvex
