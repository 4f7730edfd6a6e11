#include "platform/system/ini/PerfilIni.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/system/core/Descritor.h"
#include "platform/system/core/Texto.h"

namespace tarvex {

// One line of the file as stored, without its line end, and the line end.
struct LinhaPerfil {
  std::string texto;  // the file's bytes (code page 1252, or UTF-8 behind the mark)
  std::string fim;    // "\r\n", "\n" or "" for a last line without one
};

// A section: its header line and the lines up to the next header. The lines
// before the first header form a block of their own, without a header, that
// no lookup reads.
struct BlocoPerfil {
  std::vector<LinhaPerfil> linhas;
  size_t ultimaNaoVazia = 0;  // the last line that is not blank (the header when none is)
  // Upper-cased key name -> its first line; built at the first lookup.
  std::unordered_map<std::string, size_t> chaves;
  bool indexado = false;
};

// The text of one INI file, read once and kept in memory. Lookups go through
// indexes of the upper-cased names, so each costs the same whatever the size
// of the file; the rules are those of the profile functions, in which only
// the first section of a name and the first key of a name in it count.
class DocumentoPerfil {
 public:
  // dados: the file's text without its byte-order mark; legivel: false for a
  // file that exists but could not be read; erro: the system's error number of
  // the read (0 when it was read); utf8: the text is UTF-8 behind a mark.
  DocumentoPerfil(const std::string& dados, bool legivel, int erro, bool utf8)
      : legivel_(legivel), erroLeitura_(erro), utf8_(utf8) {
    Analisa(dados);
  }

  bool Legivel() const { return legivel_; }
  int ErroLeitura() const { return erroLeitura_; }
  bool Alterado() const { return alterado_; }
  void Gravado() { alterado_ = false; }

  bool ExisteSecao(std::string_view secao) const { return secoes_.contains(Maiusculas(secao)); }

  // The value as stored (the file's bytes), or nullopt.
  std::optional<std::string_view> Valor(std::string_view secao, std::string_view chave);
  // A stored value as the profile functions hand it out, in UTF-8.
  std::string Entregue(std::string_view armazenado) const;

  void Define(std::string_view secao, std::string_view chave, std::string_view valor);

  // The file's bytes, the byte-order mark included.
  std::string Conteudo() const;

 private:
  // UTF-8 text from the file's bytes, and back.
  std::string DoArquivo(std::string_view bytes) const { return utf8_ ? std::string(bytes) : DeCp1252(bytes); }
  std::string ParaArquivo(std::string_view texto) const {
    return utf8_ ? std::string(texto) : ParaCp1252(texto);
  }
  // The name as the lookups compare it.
  std::string ChaveDeNome(std::string_view armazenado) const { return Maiusculas(DoArquivo(armazenado)); }
  // The lines as stored, without the byte-order mark.
  std::string Texto() const;
  void Analisa(const std::string& dados);
  void IndexaSecao(size_t bloco);
  // The first line of the key in the block; nullopt when none.
  std::optional<size_t> AchaChave(size_t bloco, std::string_view chave);

  std::vector<BlocoPerfil> blocos_;
  // Upper-cased section name -> its first block.
  std::unordered_map<std::string, size_t> secoes_;
  bool legivel_;
  int erroLeitura_;
  bool utf8_;
  bool alterado_ = false;
};

namespace {

constexpr std::string_view kMarcaUtf8 = "\xEF\xBB\xBF";

std::string_view AparaBrancos(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The length in bytes of the first n characters of a UTF-8 text: a
// character starts at every byte that does not continue one.
size_t BytesDeCaracteres(std::string_view utf8, size_t n) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && n-- == 0) return i;
  }
  return utf8.size();
}

// The section name of a header line "[name]", or nullopt for any other line.
std::optional<std::string_view> NomeSecao(std::string_view linha) {
  linha = AparaBrancos(linha);
  if (linha.empty() || linha.front() != '[') return std::nullopt;
  linha.remove_prefix(1);
  const size_t fecha = linha.find(']');
  if (fecha != std::string_view::npos) linha = linha.substr(0, fecha);
  return AparaBrancos(linha);
}

// Splits "name=value"; false for a line without "=".
bool ParChave(std::string_view linha, std::string_view& nome, std::string_view& valor) {
  const size_t igual = linha.find('=');
  if (igual == std::string_view::npos) return false;
  nome = AparaBrancos(linha.substr(0, igual));
  valor = AparaBrancos(linha.substr(igual + 1));
  return true;
}

bool EscreveArquivo(const std::string& caminho, const std::string& dados) {
  // O_CREAT's mode applies only to a new file: an existing one keeps its own.
  const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool escreveu = EscreveTudo(fd, dados);
  return ::close(fd) == 0 && escreveu;
}

}  // namespace

void DocumentoPerfil::Analisa(const std::string& dados) {
  blocos_.assign(1, BlocoPerfil());
  secoes_.clear();
  size_t i = 0;
  while (i < dados.size()) {
    LinhaPerfil linha;
    const size_t nl = dados.find('\n', i);
    if (nl == std::string::npos) {
      linha.texto = dados.substr(i);
      i = dados.size();
    } else {
      size_t fimTexto = nl;
      if (fimTexto > i && dados[fimTexto - 1] == '\r') --fimTexto;
      linha.texto = dados.substr(i, fimTexto - i);
      linha.fim = dados.substr(fimTexto, nl + 1 - fimTexto);
      i = nl + 1;
    }
    if (const auto nome = NomeSecao(linha.texto)) {
      secoes_.try_emplace(ChaveDeNome(*nome), blocos_.size());
      blocos_.emplace_back();
    }
    BlocoPerfil& bloco = blocos_.back();
    if (!AparaBrancos(linha.texto).empty()) bloco.ultimaNaoVazia = bloco.linhas.size();
    bloco.linhas.push_back(std::move(linha));
  }
}

void DocumentoPerfil::IndexaSecao(size_t b) {
  BlocoPerfil& bloco = blocos_[b];
  if (bloco.indexado) return;
  for (size_t i = 1; i < bloco.linhas.size(); ++i) {
    std::string_view nome, valor;
    if (ParChave(bloco.linhas[i].texto, nome, valor)) bloco.chaves.try_emplace(ChaveDeNome(nome), i);
  }
  bloco.indexado = true;
}

std::optional<size_t> DocumentoPerfil::AchaChave(size_t b, std::string_view chave) {
  IndexaSecao(b);
  const auto achada = blocos_[b].chaves.find(Maiusculas(chave));
  if (achada == blocos_[b].chaves.end()) return std::nullopt;
  return achada->second;
}

std::string DocumentoPerfil::Entregue(std::string_view valor) const {
  if (valor.size() >= 2 && (valor.front() == '"' || valor.front() == '\'') && valor.back() == valor.front()) {
    valor = valor.substr(1, valor.size() - 2);
  }
  // Code page 1252 has one byte per character.
  const size_t corte = utf8_ ? BytesDeCaracteres(valor, kTamanhoMaximoValorPerfil)
                             : std::min(valor.size(), kTamanhoMaximoValorPerfil);
  valor = valor.substr(0, corte);
  // The profile functions hand values out as C strings.
  return DoArquivo(valor.substr(0, valor.find('\0')));
}

std::optional<std::string_view> DocumentoPerfil::Valor(std::string_view secao, std::string_view chave) {
  const auto s = secoes_.find(Maiusculas(secao));
  if (s == secoes_.end()) return std::nullopt;
  const auto linha = AchaChave(s->second, chave);
  if (!linha) return std::nullopt;
  std::string_view nome, valor;
  ParChave(blocos_[s->second].linhas[*linha].texto, nome, valor);
  return valor;
}

void DocumentoPerfil::Define(std::string_view secao, std::string_view chave, std::string_view valor) {
  alterado_ = true;
  const std::string valorArmazenado = ParaArquivo(valor);
  const std::string par = ParaArquivo(chave) + "=" + valorArmazenado;
  const auto s = secoes_.find(Maiusculas(secao));
  if (s == secoes_.end()) {
    // A new section at the end of the file, holding the key.
    LinhaPerfil* ultima = nullptr;
    for (auto& b : blocos_) {
      if (!b.linhas.empty()) ultima = &b.linhas.back();
    }
    if (ultima && ultima->fim.empty()) ultima->fim = "\r\n";
    std::string cabecalho = "[" + ParaArquivo(secao) + "]";
    secoes_.try_emplace(ChaveDeNome(NomeSecao(cabecalho).value_or("")), blocos_.size());
    BlocoPerfil& bloco = blocos_.emplace_back();
    bloco.linhas.push_back({std::move(cabecalho), "\r\n"});
    bloco.linhas.push_back({par, "\r\n"});
    bloco.ultimaNaoVazia = 1;
  } else if (const auto linha = AchaChave(s->second, chave)) {
    // The stored spelling of the name stays; only the value changes.
    std::string& texto = blocos_[s->second].linhas[*linha].texto;
    std::string_view nome, antigo;
    ParChave(texto, nome, antigo);
    texto = std::string(nome) + "=" + valorArmazenado;
  } else {
    // After the section's last line that is not blank. Only blank lines,
    // which hold no key, follow it, so the index stays right.
    BlocoPerfil& bloco = blocos_[s->second];
    const size_t depois = bloco.ultimaNaoVazia + 1;
    if (bloco.linhas[depois - 1].fim.empty()) bloco.linhas[depois - 1].fim = "\r\n";
    bloco.linhas.insert(bloco.linhas.begin() + static_cast<std::ptrdiff_t>(depois), {par, "\r\n"});
    bloco.ultimaNaoVazia = depois;
    std::string_view nome, resto;
    ParChave(par, nome, resto);
    bloco.chaves.try_emplace(ChaveDeNome(nome), depois);
  }
  // A line break in what was written, or a key line that reads as a section
  // header, changes the lines themselves: read the text again, as the next use
  // of the file would.
  if (par.find('\n') != std::string::npos || secao.find('\n') != std::string_view::npos || NomeSecao(par)) {
    Analisa(Texto());
  }
}

std::string DocumentoPerfil::Texto() const {
  size_t tamanho = 0;
  for (const auto& b : blocos_) {
    for (const auto& l : b.linhas) tamanho += l.texto.size() + l.fim.size();
  }
  std::string saida;
  saida.reserve(tamanho);
  for (const auto& b : blocos_) {
    for (const auto& l : b.linhas) saida.append(l.texto).append(l.fim);
  }
  return saida;
}

std::string DocumentoPerfil::Conteudo() const {
  return utf8_ ? std::string(kMarcaUtf8) + Texto() : Texto();
}

std::string CaminhoPerfil(const std::string& NomeArquivo) {
  if (NomeArquivo.empty() || NomeArquivo.find('/') != std::string::npos) return NomeArquivo;
  const char* windir = std::getenv("TARVEX_WINDIR");
  if (windir == nullptr || *windir == '\0') return NomeArquivo;
  std::string pasta = windir;
  if (pasta.back() != '/') pasta += '/';
  return pasta + NomeArquivo;
}

TIniFile::TIniFile(std::string NomeArquivo, TCodificacaoPerfil Codificacao)
    : nome_(std::move(NomeArquivo)), codificacao_(Codificacao) {}
TIniFile::~TIniFile() = default;
TIniFile::TIniFile(TIniFile&&) noexcept = default;
TIniFile& TIniFile::operator=(TIniFile&&) noexcept = default;

DocumentoPerfil& TIniFile::Documento() const {
  if (!documento_) {
    const std::string caminho = CaminhoPerfil(nome_);
    int erro = 0;
    auto dados = LeArquivoInteiro(caminho, erro);
    // A missing file reads as empty and may be created; a nameless one may not.
    if (!dados && erro == ENOENT && !caminho.empty()) dados.emplace();
    std::string texto = dados.value_or(std::string());
    const bool utf8 =
        codificacao_ == TCodificacaoPerfil::Cp1252OuUtf8ComMarca && texto.starts_with(kMarcaUtf8);
    if (utf8) texto.erase(0, kMarcaUtf8.size());
    documento_ = std::make_unique<DocumentoPerfil>(texto, dados.has_value(), erro, utf8);
  }
  return *documento_;
}

std::string TIniFile::ReadString(std::string_view Secao, std::string_view Chave,
                                 std::string_view Padrao) const {
  const auto valor = Documento().Valor(Secao, Chave);
  if (!valor) return std::string(Padrao);
  return Documento().Entregue(*valor);
}

int TIniFile::ReadInteger(std::string_view Secao, std::string_view Chave, int Padrao) const {
  std::string texto = ReadString(Secao, Chave, "");
  // A hexadecimal value may be written the C way, "0x1F".
  if (texto.size() > 2 && texto[0] == '0' && (texto[1] == 'x' || texto[1] == 'X'))
    texto = "$" + texto.substr(2);
  return LeInteiro(AparaInicio(texto)).value_or(Padrao);
}

int TIniFile::ErroLeitura() const {
  return Documento().ErroLeitura();
}

bool TIniFile::SectionExists(std::string_view Secao) const {
  return Documento().ExisteSecao(Secao);
}

void TIniFile::WriteString(std::string_view Secao, std::string_view Chave, std::string_view Valor) {
  if (!Documento().Legivel()) throw EIniFileException("Unable to write to " + nome_);
  Documento().Define(Secao, Chave, Valor);
}

void TIniFile::UpdateFile() {
  if (!documento_ || !documento_->Alterado()) return;
  if (!EscreveArquivo(CaminhoPerfil(nome_), documento_->Conteudo())) {
    throw EIniFileException("Unable to write to " + nome_);
  }
  documento_->Gravado();
}

std::string LePerfil(const std::string& NomeArquivo, std::string_view Secao, std::string_view Chave,
                     std::string_view Padrao) {
  return TIniFile(NomeArquivo).ReadString(Secao, Chave, Padrao);
}

bool SecaoExistePerfil(const std::string& NomeArquivo, std::string_view Secao) {
  return TIniFile(NomeArquivo).SectionExists(Secao);
}

bool GravaPerfil(const std::string& NomeArquivo, std::string_view Secao, std::string_view Chave,
                 std::string_view Valor) {
  try {
    TIniFile ini(NomeArquivo);
    ini.WriteString(Secao, Chave, Valor);
    ini.UpdateFile();
    return true;
  } catch (const EIniFileException&) {
    return false;
  }
}

}  // namespace tarvex
