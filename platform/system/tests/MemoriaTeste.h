// The process's own memory figures, for tests that bound what an operation
// may take.
#pragma once

#include <fstream>
#include <string>

namespace tarvex::teste {

// A field of /proc/self/status in KiB ("VmHWM", the peak resident memory;
// "VmSize", the address space mapped), or -1 when it cannot be read.
inline long MemoriaProcessoKiB(const std::string& campo) {
  std::ifstream status("/proc/self/status");
  const std::string prefixo = campo + ":";
  for (std::string linha; std::getline(status, linha);) {
    if (linha.rfind(prefixo, 0) == 0) return std::stol(linha.substr(prefixo.size()));
  }
  return -1;
}

}  // namespace tarvex::teste
