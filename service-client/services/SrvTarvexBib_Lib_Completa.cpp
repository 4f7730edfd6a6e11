/*
 * Adds the generated entries before the interface unit's start-up, since that start-up registers
 * only what the table already holds.
 */
#include "service-client/services/SrvTarvexBib_Lib_Completa.h"

#include <mutex>

namespace tarvex {

void InicializaSrvTarvexBib_Lib_Completa() {
  static std::once_flag uma;
  std::call_once(uma, [] { Adiciona_SrvTarvexBib_Lib_Servicos(TabelaSrvTarvexBib_Lib()); });
  InicializaSrvTarvexBib_Lib_Intf();
}

void FinalizaSrvTarvexBib_Lib_Completa() {
  FinalizaSrvTarvexBib_Lib_Intf();
}

}  // namespace tarvex
