// Shared pieces of the networking tests: file contents, an observer that
// records the events of a transfer, and the check of a transfer refused for
// lack of room.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/net/client/Transferencia.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex::teste {

namespace fs = std::filesystem;

// Bytes of every value, carriage returns and line feeds included, so that any
// line-end translation shows.
inline std::string Conteudo(std::size_t tamanho, unsigned semente = 1) {
  std::mt19937 gerador(semente);
  std::string s(tamanho, '\0');
  for (auto& c : s) c = static_cast<char>(gerador() & 0xFF);
  if (tamanho >= 4) s.replace(0, 4, "\r\n\n\r");
  return s;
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

// Whether the transfer `baixa` starts fails with EEspacoInsuficiente for a
// file of `necessarios` bytes on a disk with `livres` bytes free, the error
// naming both.
template <typename F>
::testing::AssertionResult FaltaEspaco(F&& baixa, std::int64_t necessarios, std::int64_t livres) {
  try {
    static_cast<void>(baixa());
  } catch (const EEspacoInsuficiente& e) {
    const std::string esperado = "são necessários " + std::to_string(necessarios) + " bytes e o disco tem " +
                                 std::to_string(livres) + " bytes livres";
    if (std::string(e.what()).find(esperado) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the error says: " << e.what();
  }
  return ::testing::AssertionFailure() << "no error";
}

}  // namespace tarvex::teste
