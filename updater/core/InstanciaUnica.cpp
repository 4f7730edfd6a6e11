#include "updater/core/InstanciaUnica.h"

#include <optional>
#include <thread>

#include "common/util/QZ_Aplicat.h"
#include "platform/system/core/NomesTemporarios.h"
#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

// How often a wait asks again.
constexpr std::chrono::milliseconds kIntervalo{5};

std::string NomeTrava(std::string_view tipo, std::string_view nomeExe) {
  std::string nome = "tarvex/";
  nome.append(tipo).append("/");
  if (const auto marca = MarcaMaquinaDoSistema()) nome.append(*marca).append("/");
  return nome + MaiusculasAscii(nomeExe);
}

// Asks pronto() until it gives true or the time is up; true when it did.
template <typename F>
bool AteQue(std::chrono::milliseconds espera, F&& pronto) {
  const auto limite = std::chrono::steady_clock::now() + espera;
  for (;;) {
    if (pronto()) return true;
    if (std::chrono::steady_clock::now() >= limite) return false;
    std::this_thread::sleep_for(kIntervalo);
  }
}

}  // namespace

std::string NomeTravaInstancia(std::string_view nomeExe) {
  return NomeTrava("atualizador", nomeExe);
}

std::string NomeTravaEntrega(std::string_view nomeExe) {
  return NomeTrava("entrega", nomeExe);
}

bool InstanciaUnica::Reserva(std::string_view nomeExe) {
  trava_ = TravaNomeada::Toma(NomeTravaInstancia(nomeExe));
  switch (trava_.estado()) {
    case EstadoTrava::Ocupada:
      return false;
    case EstadoTrava::Indisponivel:
      return ContaProcessos(nomeExe) <= 1;
    case EstadoTrava::Obtida:
      break;
  }
  // Free because a hand-over is under way: the new updater takes it next.
  if (TravaTomada(NomeTravaEntrega(nomeExe)).value_or(false)) {
    trava_.Solta();
    return false;
  }
  return true;
}

void InstanciaUnica::Assume(std::string_view nomeExe, std::chrono::milliseconds espera) {
  const TravaNomeada entrega = TravaNomeada::Toma(NomeTravaEntrega(nomeExe));
  const std::string nome = NomeTravaInstancia(nomeExe);
  AteQue(espera, [&] {
    trava_ = TravaNomeada::Toma(nome);
    return trava_.estado() != EstadoTrava::Ocupada;
  });
}

bool AguardaSucessor(std::string_view nomeExe, std::chrono::milliseconds espera) {
  const std::string nome = NomeTravaEntrega(nomeExe);
  std::optional<bool> tomada;
  // A system that cannot tell ends the wait as an answer does.
  AteQue(espera, [&] { return (tomada = TravaTomada(nome)) != false; });
  return tomada == true;
}

}  // namespace tarvex
