// Shared pieces of the networking tests: a temporary folder, file contents
// and an observer that records the events of a transfer.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net/Transferencia.h"

namespace tarvex::teste {

namespace fs = std::filesystem;

class PastaTemporaria {
 public:
  PastaTemporaria() {
    std::string modelo = (fs::temp_directory_path() / "tarvex-net-XXXXXX").string();
    caminho_ = ::mkdtemp(modelo.data());
  }
  ~PastaTemporaria() {
    std::error_code ec;
    fs::remove_all(caminho_, ec);
  }
  PastaTemporaria(const PastaTemporaria&) = delete;
  PastaTemporaria& operator=(const PastaTemporaria&) = delete;
  const fs::path& Caminho() const { return caminho_; }

 private:
  fs::path caminho_;
};

// Bytes of every value, carriage returns and line feeds included, so that any
// line-end translation shows.
inline std::string Conteudo(std::size_t tamanho, unsigned semente = 1) {
  std::mt19937 gerador(semente);
  std::string s(tamanho, '\0');
  for (auto& c : s) c = static_cast<char>(gerador() & 0xFF);
  if (tamanho >= 4) s.replace(0, 4, "\r\n\n\r");
  return s;
}

inline void Grava(const fs::path& caminho, const std::string& conteudo) {
  fs::create_directories(caminho.parent_path());
  std::ofstream(caminho, std::ios::binary) << conteudo;
}

inline std::string Le(const fs::path& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Evento {
  bool inicio;
  std::int64_t recebidos, total;
  std::string host;
};

// Records the events; aoTrabalho runs inside each Trabalho (to cancel).
class Gravador : public ObservadorTransferencia {
 public:
  std::vector<Evento> eventos;
  std::function<void(const ProgressoTransferencia&)> aoTrabalho;

  void InicioTrabalho(const ProgressoTransferencia& p) override {
    eventos.push_back({true, p.recebidos, p.total, std::string(p.host)});
  }
  void Trabalho(const ProgressoTransferencia& p) override {
    eventos.push_back({false, p.recebidos, p.total, std::string(p.host)});
    if (aoTrabalho) aoTrabalho(p);
  }
  int Inicios() const {
    int n = 0;
    for (const auto& e : eventos) n += e.inicio;
    return n;
  }
};

}  // namespace tarvex::teste
