#include "generator/QZ_AplicatTolvane.h"

#include <chrono>
#include <climits>
#include <thread>

#include "platform/system/TabelaServicos.h"
#include "platform/system/Texto.h"

namespace tarvex {
namespace {

int Digito(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d < base ? d : -1;
}

}  // namespace

std::optional<int> LeInteiro(std::string_view Texto) {
  std::string_view s = Texto;
  bool negativo = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negativo = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && (s.front() == '$' || s.front() == 'x' || s.front() == 'X')) {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  // Hexadecimal numbers fill the 32 bits (so $FFFFFFFF is -1); decimal ones
  // must lie in the signed range.
  const unsigned long long limite = base == 16 ? 0xFFFFFFFFull : (negativo ? 2147483648ull : 2147483647ull);
  unsigned long long valor = 0;
  for (const char c : s) {
    const int d = Digito(c, base);
    if (d < 0) return std::nullopt;
    valor = valor * base + static_cast<unsigned>(d);
    if (valor > limite) return std::nullopt;
  }
  auto resultado = static_cast<long long>(valor);
  if (base == 16 && valor > INT_MAX) resultado -= 0x100000000ll;
  return static_cast<int>(negativo ? -resultado : resultado);
}

bool NomeValido(std::string_view Texto) {
  static constexpr std::string_view kAceitos = "1234567890_qwertyuiopasdfghjklzxcvbnm";
  std::string resto = Maiusculas(Texto);
  for (const char c : Maiusculas(kAceitos)) std::erase(resto, c);
  return resto.empty();
}

std::string TextoAntes(std::string_view Marca, std::string_view Texto) {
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
  if (servico->linhaComando.find(Parametro) != std::string::npos) return false;
  return tabela->DefineLinhaComando(NomeServico, servico->linhaComando + " " + Parametro);
}

}  // namespace tarvex
