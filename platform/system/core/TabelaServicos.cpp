#include "platform/system/core/TabelaServicos.h"

#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

constexpr std::array<std::pair<EstadoServico, std::string_view>, 7> kEstados = {{
    {EstadoServico::Parado, "Parado"},
    {EstadoServico::Iniciando, "Iniciando"},
    {EstadoServico::Parando, "Parando"},
    {EstadoServico::Executando, "Executando"},
    {EstadoServico::Continuando, "Continuando"},
    {EstadoServico::Pausando, "Pausando"},
    {EstadoServico::Pausado, "Pausado"},
}};

// A service file larger than this is not one of ours.
constexpr std::streamsize kMaxArquivo = 64 * 1024;

struct FechaPasta {
  void operator()(DIR* d) const { closedir(d); }
};

using Linhas = std::vector<std::pair<std::string, std::string>>;

// The file's bytes; nullopt when it cannot be read or is too large to be one
// of ours.
std::optional<std::string> LeTexto(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  if (!in) return std::nullopt;
  std::string texto(static_cast<size_t>(kMaxArquivo) + 1, '\0');
  in.read(texto.data(), kMaxArquivo + 1);
  const std::streamsize lidos = in.gcount();
  if (lidos > kMaxArquivo) return std::nullopt;
  texto.resize(static_cast<size_t>(lidos));
  return texto;
}

// Calls f(inicio, igual, fim) for each line holding "=": the line's first
// byte, its first "=" and the end of its text (a carriage return before the
// line end is not part of it).
template <typename F>
void PercorreLinhas(std::string_view texto, F&& f) {
  for (size_t inicio = 0; inicio < texto.size();) {
    size_t fimLinha = texto.find('\n', inicio);
    if (fimLinha == std::string_view::npos) fimLinha = texto.size();
    size_t fim = fimLinha;
    if (fim > inicio && texto[fim - 1] == '\r') --fim;
    const size_t igual = texto.substr(inicio, fim - inicio).find('=');
    if (igual != std::string_view::npos) f(inicio, inicio + igual, fim);
    inicio = fimLinha + 1;
  }
}

// The fields of a file: each line's name (trimmed) and value (as written).
Linhas Campos(std::string_view texto) {
  Linhas linhas;
  PercorreLinhas(texto, [&](size_t inicio, size_t igual, size_t fim) {
    linhas.emplace_back(std::string(Apara(texto.substr(inicio, igual - inicio))),
                        std::string(texto.substr(igual + 1, fim - igual - 1)));
  });
  return linhas;
}

std::optional<Linhas> LeArquivo(const std::string& caminho) {
  const auto texto = LeTexto(caminho);
  if (!texto) return std::nullopt;
  return Campos(*texto);
}

const std::string* Valor(const Linhas& linhas, std::string_view chave) {
  for (const auto& [k, v] : linhas) {
    if (IguaisSemCaixa(k, chave)) return &v;
  }
  return nullptr;
}

std::string NomeNoArquivo(const Linhas& linhas, const std::string& arquivo) {
  if (const std::string* nome = Valor(linhas, "Nome")) return std::string(Apara(*nome));
  const std::string base = NomeDe(arquivo);
  return base.substr(0, base.size() - kExtensaoServico.size());
}

// Sets a field in a file's text and leaves every other byte as it is: the
// value of the field's first line is replaced up to its line end, or, when no
// line holds the field, a line is added at the end with the line end the file
// uses.
void DefineNoTexto(std::string& texto, std::string_view chave, std::string_view valor) {
  std::optional<std::pair<size_t, size_t>> trecho;
  PercorreLinhas(texto, [&](size_t inicio, size_t igual, size_t fim) {
    if (!trecho && IguaisSemCaixa(Apara(std::string_view(texto).substr(inicio, igual - inicio)), chave)) {
      trecho.emplace(igual + 1, fim);
    }
  });
  if (trecho) {
    texto.replace(trecho->first, trecho->second - trecho->first, valor);
    return;
  }
  const size_t primeiraQuebra = texto.find('\n');
  const std::string fimLinha =
      primeiraQuebra != std::string::npos && primeiraQuebra > 0 && texto[primeiraQuebra - 1] == '\r' ? "\r\n"
                                                                                                     : "\n";
  if (!texto.empty() && texto.back() != '\n') texto += fimLinha;
  texto.append(chave).append("=").append(valor).append(fimLinha);
}

// A file name for a new service: its name with the characters a file name
// cannot hold replaced.
std::string NomeArquivoPara(std::string_view nome) {
  std::string base;
  for (char c : nome) base += (c == '/' || c == '\0' || c == '\\') ? '_' : c;
  if (base.empty() || base == "." || base == "..") base = "_" + base;
  return base + std::string(kExtensaoServico);
}

}  // namespace

std::string_view TextoEstado(EstadoServico estado) {
  for (const auto& [e, texto] : kEstados) {
    if (e == estado) return texto;
  }
  return "Desconhecido";
}

EstadoServico EstadoDeTexto(std::string_view texto) {
  const std::string_view aparado = Apara(texto);
  if (aparado.empty()) return EstadoServico::Parado;
  for (const auto& [e, t] : kEstados) {
    if (IguaisSemCaixa(t, aparado)) return e;
  }
  return EstadoServico::Desconhecido;
}

std::optional<TabelaServicos> TabelaServicos::Abre(AcessoServicos acesso) {
  const char* pasta = std::getenv(kVariavelServicos);
  if (pasta == nullptr || *pasta == '\0') return std::nullopt;
  return AbrePasta(pasta, acesso);
}

std::optional<TabelaServicos> TabelaServicos::AbrePasta(const std::string& pasta, AcessoServicos acesso) {
  if (!PastaExiste(pasta) || access(pasta.c_str(), R_OK | X_OK) != 0) return std::nullopt;
  if (acesso == AcessoServicos::Total && access(pasta.c_str(), W_OK) != 0) return std::nullopt;
  std::string comBarra = pasta;
  if (comBarra.back() != '/') comBarra += '/';
  return TabelaServicos(std::move(comBarra), acesso);
}

std::string TabelaServicos::ArquivoDe(std::string_view nome) const {
  const std::string_view procurado = Apara(nome);
  if (procurado.empty()) return {};
  const std::unique_ptr<DIR, FechaPasta> dir(opendir(pasta_.c_str()));
  if (!dir) return {};
  while (const dirent* entrada = readdir(dir.get())) {
    const std::string arquivo = entrada->d_name;
    if (arquivo.size() <= kExtensaoServico.size() || !arquivo.ends_with(kExtensaoServico)) continue;
    const std::string caminho = pasta_ + arquivo;
    if (!ArquivoExiste(caminho)) continue;
    const auto linhas = LeArquivo(caminho);
    if (linhas && IguaisSemCaixa(NomeNoArquivo(*linhas, caminho), procurado)) return caminho;
  }
  return {};
}

std::optional<Servico> TabelaServicos::Consulta(std::string_view nome) const {
  const std::string caminho = ArquivoDe(nome);
  if (caminho.empty()) return std::nullopt;
  const auto linhas = LeArquivo(caminho);
  if (!linhas) return std::nullopt;
  Servico servico;
  servico.nome = NomeNoArquivo(*linhas, caminho);
  if (const std::string* linha = Valor(*linhas, "LinhaComando")) servico.linhaComando = *linha;
  const std::string* estado = Valor(*linhas, "Estado");
  servico.estado = estado ? EstadoDeTexto(*estado) : EstadoServico::Parado;
  return servico;
}

bool TabelaServicos::DefineLinhaComando(std::string_view nome, std::string_view linhaComando) {
  if (acesso_ != AcessoServicos::Total) return false;
  // A command line is one line of the file.
  if (linhaComando.find_first_of("\r\n") != std::string_view::npos) return false;
  const std::string caminho = ArquivoDe(nome);
  if (caminho.empty() || access(caminho.c_str(), W_OK) != 0) return false;
  auto texto = LeTexto(caminho);
  if (!texto) return false;
  DefineNoTexto(*texto, "LinhaComando", linhaComando);
  return SubstituiArquivo(caminho, *texto);
}

bool TabelaServicos::Grava(const Servico& servico) {
  if (acesso_ != AcessoServicos::Total) return false;
  if ((servico.nome + servico.linhaComando).find_first_of("\r\n") != std::string::npos) return false;
  if (Apara(servico.nome).empty()) return false;
  std::string caminho = ArquivoDe(servico.nome);
  std::string texto;
  if (caminho.empty()) {
    // Never take over the file of another service.
    const std::string base = NomeArquivoPara(Apara(servico.nome));
    caminho = pasta_ + base;
    for (int n = 2; ArquivoExiste(caminho); ++n) caminho = pasta_ + std::to_string(n) + "_" + base;
  } else if (auto existente = LeTexto(caminho)) {
    texto = std::move(*existente);
  }
  // Only the fields that read differently are rewritten.
  const Linhas campos = Campos(texto);
  const std::string* nome = Valor(campos, "Nome");
  if (!nome || Apara(*nome) != servico.nome) DefineNoTexto(texto, "Nome", servico.nome);
  const std::string* linha = Valor(campos, "LinhaComando");
  if (!linha || *linha != servico.linhaComando) DefineNoTexto(texto, "LinhaComando", servico.linhaComando);
  const std::string* estado = Valor(campos, "Estado");
  if (!estado || EstadoDeTexto(*estado) != servico.estado) {
    DefineNoTexto(texto, "Estado", TextoEstado(servico.estado));
  }
  return SubstituiArquivo(caminho, texto);
}

}  // namespace tarvex
