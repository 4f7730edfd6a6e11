// Shared pieces of the updater's download tests: file contents, and how many
// times the log says a thing.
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

// How many times the text holds the piece (entries of a log that carry it),
// counted without overlap.
inline std::size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
  std::size_t vezes = 0;
  for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + trecho.size()))
    ++vezes;
  return vezes;
}

}  // namespace tarvex::teste
