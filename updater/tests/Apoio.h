// Shared pieces of the updater's download tests: file contents.
#pragma once

#include <filesystem>
#include <string>

#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex::teste {

namespace fs = std::filesystem;

// Every byte value in a repeating pattern, line ends included, so that any
// translation or truncation shows in the digest.
inline std::string Conteudo(std::size_t tamanho, unsigned semente = 7) {
  std::string dados(tamanho, '\0');
  unsigned x = semente;
  for (auto& c : dados) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return dados;
}

}  // namespace tarvex::teste
