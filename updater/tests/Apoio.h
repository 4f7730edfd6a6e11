// Shared pieces of the updater's download tests: a temporary folder and file
// contents.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tarvex::teste {

namespace fs = std::filesystem;

class PastaTemporaria {
 public:
  PastaTemporaria() {
    std::string modelo = (fs::temp_directory_path() / "tarvex-download-XXXXXX").string();
    if (::mkdtemp(modelo.data())) caminho_ = modelo;
  }
  ~PastaTemporaria() {
    std::error_code erro;
    fs::remove_all(caminho_, erro);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const fs::path& Caminho() const { return caminho_; }

 private:
  fs::path caminho_;
};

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

inline void Grava(const fs::path& caminho, const std::string& dados) {
  fs::create_directories(caminho.parent_path());
  std::ofstream(caminho, std::ios::binary) << dados;
}

inline std::string Le(const fs::path& caminho) {
  std::ifstream arquivo(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(arquivo), {});
}

}  // namespace tarvex::teste
