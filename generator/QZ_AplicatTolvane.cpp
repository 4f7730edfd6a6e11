/*
 * Helpers that check and cut text, enter a lock with retries and extend a service's command line.
 * The lock is recursive, so a thread must call SaiSecaoCritica once for each EntraSecaoCritica
 * before another thread can enter.
 */
#include "generator/QZ_AplicatTolvane.h"

#include <chrono>
#include <thread>

#include "platform/system/core/TabelaServicos.h"
#include "platform/system/core/Texto.h"

namespace tarvex {
bool NomeValido(std::string_view Texto) {
  static constexpr std::string_view kAceitos = "1234567890_qwertyuiopasdfghjklzxcvbnm";
  std::string resto = Maiusculas(Texto);
  // Whatever survives the erasing is not accepted: "ab-1" leaves "-", so the name is invalid.
  for (const char c : Maiusculas(kAceitos)) std::erase(resto, c);
  return resto.empty();
}

std::string TextoAntes(std::string_view Marca, std::string_view Texto) {
  // Searching for an empty marker would match at position 0 and cut the whole text away, hence the
  // separate case.
  const size_t p = Marca.empty() ? std::string_view::npos : Texto.find(Marca);
  if (p == std::string_view::npos) return std::string(Texto);
  return std::string(Apara(Texto.substr(0, p)));
}

void EntraSecaoCritica(TSecaoCritica& Secao, int Ms) {
  for (;;) {
    try {
      Secao.lock();
      return;
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
    }
  }
}

void SaiSecaoCritica(TSecaoCritica& Secao) {
  Secao.unlock();
}

bool AdicionaParametroServico(const std::string& NomeServico, const std::string& Parametro) {
  // Changing a service needs the manager with full access, not only queries.
  auto tabela = TabelaServicos::Abre(AcessoServicos::Total);
  if (!tabela) return false;
  const auto servico = tabela->Consulta(NomeServico);
  if (!servico) return false;
  // Without this test each run of the generator would append the switch again.
  if (servico->linhaComando.find(Parametro) != std::string::npos) return false;
  return tabela->DefineLinhaComando(NomeServico, servico->linhaComando + " " + Parametro);
}

}  // namespace tarvex
