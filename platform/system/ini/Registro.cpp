#include "platform/system/ini/Registro.h"

#include <cstdlib>

#include "platform/system/core/Descritor.h"
#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

constexpr std::string_view kRaiz = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kSoftware = "SOFTWARE";
constexpr std::string_view kWow = "SOFTWARE\\WOW6432NODE";

// UTF-16LE bytes to UTF-8, stopping at the first zero character.
std::string DeUtf16Le(const uint8_t* p, size_t n) {
  std::u16string texto;
  for (size_t i = 0; i + 1 < n; i += 2) {
    const auto c = static_cast<char16_t>(p[i] | (p[i + 1] << 8));
    if (c == 0) break;
    texto += c;
  }
  return DeUtf16(texto);
}

std::string MaiusculasChave(std::string_view s) {
  return Maiusculas(s);
}

// Whether the key path is chave itself or one of its sub-keys.
bool DentroDe(std::string_view caminho, std::string_view chave) {
  return caminho.substr(0, chave.size()) == chave &&
         (caminho.size() == chave.size() || caminho[chave.size()] == '\\');
}

// Parses "a1,b2,..." into bytes; false on anything that is not a byte.
bool LeHex(std::string_view s, std::vector<uint8_t>& out) {
  std::string limpo;
  for (char c : s) {
    if (c != ' ' && c != '\t') limpo += c;
  }
  if (limpo.empty()) return true;
  size_t i = 0;
  while (i <= limpo.size()) {
    const size_t virgula = std::min(limpo.find(',', i), limpo.size());
    const std::string byte = limpo.substr(i, virgula - i);
    if (byte.empty() || byte.size() > 2) return false;
    char* fim = nullptr;
    const long v = std::strtol(byte.c_str(), &fim, 16);
    if (*fim != '\0') return false;
    out.push_back(static_cast<uint8_t>(v));
    i = virgula + 1;
  }
  return true;
}

// Reads a quoted string at s[i] (on the opening quote); \\ and \" are escapes.
bool LeAspas(std::string_view s, size_t& i, std::string& out) {
  if (i >= s.size() || s[i] != '"') return false;
  ++i;
  while (i < s.size()) {
    const char c = s[i++];
    if (c == '"') return true;
    if (c == '\\' && i < s.size()) {
      out += s[i++];
    } else {
      out += c;
    }
  }
  return false;
}

// The export's text as UTF-8 lines, continuation lines of hex data joined.
std::vector<std::string> Linhas(const std::string& bruto) {
  std::string texto;
  if (bruto.size() >= 2 && static_cast<uint8_t>(bruto[0]) == 0xFF && static_cast<uint8_t>(bruto[1]) == 0xFE) {
    texto = DeUtf16Le(reinterpret_cast<const uint8_t*>(bruto.data()) + 2, bruto.size() - 2);
  } else if (bruto.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    texto = bruto.substr(3);
  } else {
    texto = bruto;
  }
  // One pass over the text: a continued value grows in place, and only its
  // first line is searched for "=hex".
  std::vector<std::string> linhas;
  std::string acumulada;
  bool continua = false;
  for (size_t i = 0; i < texto.size();) {
    size_t fim = texto.find('\n', i);
    if (fim == std::string::npos) fim = texto.size();
    std::string_view linha(texto.data() + i, fim - i);
    i = fim + 1;
    if (!linha.empty() && linha.back() == '\r') linha.remove_suffix(1);
    if (continua) {
      acumulada += Apara(linha);
    } else {
      acumulada.assign(linha);
    }
    // A hex value goes on in the next line after a trailing "\".
    if (!acumulada.empty() && acumulada.back() == '\\' &&
        (continua || acumulada.find("=hex") != std::string::npos)) {
      acumulada.pop_back();
      continua = true;
      continue;
    }
    continua = false;
    linhas.push_back(std::move(acumulada));
    acumulada.clear();
  }
  if (continua) linhas.push_back(std::move(acumulada));
  return linhas;
}

// Puts i past the export header, which only blank lines may precede; false
// when the text is not an export.
bool PassaCabecalho(const std::vector<std::string>& linhas, size_t& i) {
  while (i < linhas.size() && Apara(linhas[i]).empty()) ++i;
  if (i >= linhas.size() || Apara(linhas[i]) != kCabecalhoRegistro) return false;
  ++i;
  return true;
}

// A key line: "[HKEY_LOCAL_MACHINE\path]", or "[-...]" to delete the key.
struct LinhaChave {
  std::string caminho;  // upper-cased, relative to HKEY_LOCAL_MACHINE
  bool apaga = false;
};

// nullopt for a line without its closing bracket or a key of another root
// branch.
std::optional<LinhaChave> LeLinhaChave(std::string_view linha) {
  const size_t fecha = linha.rfind(']');
  if (fecha == std::string_view::npos) return std::nullopt;
  std::string_view caminho = linha.substr(1, fecha - 1);
  LinhaChave chave;
  chave.apaga = !caminho.empty() && caminho.front() == '-';
  if (chave.apaga) caminho.remove_prefix(1);
  const std::string maius = MaiusculasChave(caminho);
  if (maius.compare(0, kRaiz.size(), kRaiz) != 0) return std::nullopt;
  chave.caminho = maius.substr(kRaiz.size());
  if (!chave.caminho.empty() && chave.caminho.front() != '\\') return std::nullopt;
  if (!chave.caminho.empty()) chave.caminho.erase(0, 1);
  return chave;
}

using Chaves = std::map<std::string, std::map<std::string, TValorRegistro>>;

// The key and its sub-keys, which sort together after "key\".
void ApagaChave(Chaves& chaves, const std::string& caminho) {
  chaves.erase(caminho);
  const std::string prefixo = caminho + "\\";
  auto it = chaves.lower_bound(prefixo);
  while (it != chaves.end() && it->first.compare(0, prefixo.size(), prefixo) == 0) {
    it = chaves.erase(it);
  }
}

// The key's values, the key created when new with every key above it.
std::map<std::string, TValorRegistro>& CriaChave(Chaves& chaves, const std::string& caminho) {
  for (size_t p = caminho.find('\\'); p != std::string::npos; p = caminho.find('\\', p + 1)) {
    chaves[caminho.substr(0, p)];
  }
  return chaves[caminho];
}

// A value line: "name"=data or @=data (the key's default value).
struct LinhaValor {
  std::string nome;  // upper-cased
  std::string_view dado;
};

std::optional<LinhaValor> LeLinhaValor(std::string_view linha) {
  std::string nome;
  size_t pos = 0;
  if (linha.front() == '@') {
    pos = 1;
  } else if (!LeAspas(linha, pos, nome)) {
    return std::nullopt;
  }
  const std::string_view resto = Apara(linha.substr(pos));
  if (resto.empty() || resto.front() != '=') return std::nullopt;
  return LinhaValor{MaiusculasChave(nome), Apara(resto.substr(1))};
}

// The bytes of a "hex(n):" value as the value of type n.
std::optional<TValorRegistro> DeHexTipado(std::string_view tipo, std::vector<uint8_t> dados) {
  TValorRegistro v;
  v.Dados = std::move(dados);
  if (tipo == "2" || tipo == "1") {
    v.Tipo = tipo == "2" ? TTipoValorRegistro::TextoExpansivel : TTipoValorRegistro::Texto;
    v.Texto = DeUtf16Le(v.Dados.data(), v.Dados.size());
    v.Dados.clear();
  } else if (tipo == "3") {
    v.Tipo = TTipoValorRegistro::Binario;
  } else if (tipo == "4") {
    if (v.Dados.size() != 4) return std::nullopt;
    v.Tipo = TTipoValorRegistro::DWord;
    v.DWord = v.Dados[0] | (v.Dados[1] << 8) | (v.Dados[2] << 16) | (static_cast<uint32_t>(v.Dados[3]) << 24);
    v.Dados.clear();
  } else {
    v.Tipo = TTipoValorRegistro::Outro;
  }
  return v;
}

// A value's data: "text", dword:, hex: or hex(n):; nullopt for anything
// else or data its type does not read.
std::optional<TValorRegistro> LeDado(std::string_view dado) {
  TValorRegistro v;
  if (!dado.empty() && dado.front() == '"') {
    size_t p = 0;
    if (!LeAspas(dado, p, v.Texto)) return std::nullopt;
    v.Tipo = TTipoValorRegistro::Texto;
    return v;
  }
  if (dado.compare(0, 6, "dword:") == 0) {
    const std::string hex(dado.substr(6));
    char* fim = nullptr;
    const unsigned long n = std::strtoul(hex.c_str(), &fim, 16);
    if (hex.empty() || hex.size() > 8 || *fim != '\0') return std::nullopt;
    v.Tipo = TTipoValorRegistro::DWord;
    v.DWord = static_cast<uint32_t>(n);
    return v;
  }
  if (dado.compare(0, 4, "hex:") == 0) {
    if (!LeHex(dado.substr(4), v.Dados)) return std::nullopt;
    v.Tipo = TTipoValorRegistro::Binario;
    return v;
  }
  if (dado.compare(0, 4, "hex(") == 0) {
    const size_t fecha = dado.find("):");
    if (fecha == std::string_view::npos) return std::nullopt;
    std::vector<uint8_t> dados;
    if (!LeHex(dado.substr(fecha + 2), dados)) return std::nullopt;
    return DeHexTipado(dado.substr(4, fecha - 4), std::move(dados));
  }
  return std::nullopt;
}

}  // namespace

ERegistroIlegivel::ERegistroIlegivel(std::string Caminho, int Erro)
    : EInOutError(Erro != 0 ? "Cannot read file \"" + Caminho + "\"."
                            : "File \"" + Caminho + "\" is not a registry export."),
      caminho_(std::move(Caminho)),
      erro_(Erro) {}

TRegistro TRegistro::MaquinaLocal() {
  const char* caminho = std::getenv("TARVEX_REGISTRY");
  if (caminho == nullptr || *caminho == '\0') return TRegistro();
  int erro = 0;
  const auto conteudo = LeArquivoInteiro(caminho, erro);
  if (!conteudo) throw ERegistroIlegivel(caminho, erro);
  auto registro = DeExportacao(*conteudo);
  if (!registro) throw ERegistroIlegivel(caminho, 0);
  return std::move(*registro);
}

TRegistro TRegistro::DeArquivo(const std::string& Caminho) {
  int erro = 0;
  return DeTexto(LeArquivoInteiro(Caminho, erro).value_or(std::string()));
}

TRegistro TRegistro::DeTexto(const std::string& Conteudo) {
  return DeExportacao(Conteudo).value_or(TRegistro());
}

std::optional<TRegistro> TRegistro::DeExportacao(const std::string& Conteudo) {
  TRegistro r;
  const auto linhas = Linhas(Conteudo);
  size_t i = 0;
  if (!PassaCabecalho(linhas, i)) return std::nullopt;

  std::map<std::string, TValorRegistro>* atual = nullptr;
  for (; i < linhas.size(); ++i) {
    const std::string_view linha = Apara(linhas[i]);
    if (linha.empty() || linha.front() == ';') continue;
    if (linha.front() == '[') {
      // Values that follow a key of another branch, or a deleted one, go nowhere.
      atual = nullptr;
      const auto chave = LeLinhaChave(linha);
      if (!chave) continue;
      if (chave->apaga) {
        ApagaChave(r.chaves_, chave->caminho);
        continue;
      }
      if (DentroDe(chave->caminho, kWow)) r.visao64_ = true;
      atual = &CriaChave(r.chaves_, chave->caminho);
      continue;
    }
    if (atual == nullptr) continue;
    const auto valor = LeLinhaValor(linha);
    if (!valor) continue;
    if (valor->dado == "-") {
      atual->erase(valor->nome);
      continue;
    }
    if (auto v = LeDado(valor->dado)) (*atual)[valor->nome] = std::move(*v);
  }
  return r;
}

std::string TRegistro::Normaliza(const std::string& Chave) const {
  std::string c = MaiusculasChave(Chave);
  if (!c.empty() && c.front() == '\\') c.erase(0, 1);
  if (!c.empty() && c.back() == '\\') c.pop_back();
  if (visao64_ && DentroDe(c, kSoftware) && !DentroDe(c, kWow)) {
    c = std::string(kWow) + c.substr(kSoftware.size());
  }
  return c;
}

bool TRegistro::ExisteChave(const std::string& Chave) const {
  return chaves_.count(Normaliza(Chave)) != 0;
}

std::optional<TValorRegistro> TRegistro::LeValor(const std::string& Chave, const std::string& Nome) const {
  const auto chave = chaves_.find(Normaliza(Chave));
  if (chave == chaves_.end()) return std::nullopt;
  const auto valor = chave->second.find(MaiusculasChave(Nome));
  if (valor == chave->second.end()) return std::nullopt;
  return valor->second;
}

std::optional<std::string> TRegistro::LeTexto(const std::string& Chave, const std::string& Nome) const {
  const auto v = LeValor(Chave, Nome);
  if (!v) return std::nullopt;
  switch (v->Tipo) {
    case TTipoValorRegistro::Texto:
    case TTipoValorRegistro::TextoExpansivel:
      return v->Texto;
    case TTipoValorRegistro::DWord:
      break;
    case TTipoValorRegistro::Binario:
    case TTipoValorRegistro::Outro:
      if (v->Dados.empty()) return std::string();
      break;
  }
  throw ERegistryException("Invalid data type for '" + Nome + "'");
}

}  // namespace tarvex
