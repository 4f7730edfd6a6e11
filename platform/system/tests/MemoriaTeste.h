// The process's own figures, for tests that bound what an operation may take
// or wait for what it leaves behind to go.
#pragma once

#include <fstream>
#include <string>

namespace tarvex::teste {

// A field of /proc/self/status as a number (its first word), or -1 when it
// cannot be read.
inline long CampoStatusProcesso(const std::string& campo) {
  std::ifstream status("/proc/self/status");
  const std::string prefixo = campo + ":";
  for (std::string linha; std::getline(status, linha);) {
    if (linha.rfind(prefixo, 0) == 0) return std::stol(linha.substr(prefixo.size()));
  }
  return -1;
}

// A memory field of /proc/self/status in KiB ("VmHWM", the peak resident
// memory; "VmSize", the address space mapped), or -1 when it cannot be read.
inline long MemoriaProcessoKiB(const std::string& campo) {
  return CampoStatusProcesso(campo);
}

// The threads the process runs now, or -1 when that cannot be read.
inline long LinhasProcesso() {
  return CampoStatusProcesso("Threads");
}

}  // namespace tarvex::teste
