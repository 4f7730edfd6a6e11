// Small helpers the tests of the remote-call layer and of the interface share.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/remoting/ROClasses.h"
#include "platform/system/core/Erros.h"

namespace tarvex::teste {

// A class's member names in the order they travel.
inline std::vector<std::string> NomesEmOrdemWire(const TROClassInfo& c) {
  std::vector<std::string> r;
  for (size_t i : c.Ordem) r.push_back(c.Membros[i].Nome);
  return r;
}

// The message of the error the call raises; empty when it raises none.
inline std::string Erro(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace tarvex::teste
