// Shared set-up of the download benchmarks: a temporary folder whose
// "publica" sub-folder holds a file for HTTP and one for TFTP, both served on
// loopback for the whole run, and everything removed at exit.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/net/server/ServidorArquivos.h"

namespace tarvex::bench {

constexpr std::int64_t kTamanhoHttp = 256ll << 20;
constexpr std::int64_t kTamanhoTftp = 16ll << 20;

// Pseudo-random bytes, the same on every run, so that nothing on the way
// gains from repeated or compressible content.
inline void CriaArquivoAleatorio(const std::filesystem::path& caminho, std::int64_t tamanho) {
  std::mt19937_64 gerador(42);
  std::vector<std::uint64_t> bloco(1 << 17);
  std::ofstream f(caminho, std::ios::binary);
  for (std::int64_t feito = 0; feito < tamanho; feito += static_cast<std::int64_t>(bloco.size() * 8)) {
    for (auto& v : bloco) v = gerador();
    f.write(reinterpret_cast<const char*>(bloco.data()),
            std::min<std::int64_t>(tamanho - feito, static_cast<std::int64_t>(bloco.size() * 8)));
  }
}

class ServidoresArquivos {
 public:
  // nome: the start of the temporary folder's name.
  explicit ServidoresArquivos(const std::string& nome) {
    std::string modelo = (std::filesystem::temp_directory_path() / (nome + "-XXXXXX")).string();
    if (!::mkdtemp(modelo.data())) throw std::runtime_error("mkdtemp failed");
    pasta = modelo;
    raiz = pasta / "publica";
    std::filesystem::create_directories(raiz);
    CriaArquivoAleatorio(raiz / "http.bin", kTamanhoHttp);
    CriaArquivoAleatorio(raiz / "tftp.bin", kTamanhoTftp);
    http = std::make_unique<ServidorHttpArquivos>(raiz);
    tftp = std::make_unique<ServidorTftpArquivos>(raiz);
  }
  ~ServidoresArquivos() {
    http.reset();
    tftp.reset();
    std::error_code erro;
    std::filesystem::remove_all(pasta, erro);
  }
  ServidoresArquivos(const ServidoresArquivos&) = delete;
  ServidoresArquivos& operator=(const ServidoresArquivos&) = delete;

  std::string UrlHttp() const { return "http://127.0.0.1:" + std::to_string(http->Porta()) + "/http.bin"; }

  std::filesystem::path pasta;
  std::filesystem::path raiz;
  std::unique_ptr<ServidorHttpArquivos> http;
  std::unique_ptr<ServidorTftpArquivos> tftp;
};

}  // namespace tarvex::bench
