/*
 * Reads and writes single values of INI files. Each call loads the whole file with LeArquivo,
 * splits it with Divide into lines that keep their own line ends, and looks for the section and
 * then the key among them; nothing is kept between calls. The file holds code page 1252 bytes, so
 * stored names are converted before they are compared, and values when they are handed out or
 * stored. A write changes or adds one key line, joins all the lines again and rewrites the file.
 */
#include "platform/system/PerfilIni.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/system/Texto.h"

namespace tarvex {
namespace {

// One line of the file as stored, without its line end, and the line end.
struct Linha {
  std::string texto;  // code page 1252 bytes
  std::string fim;    // "\r\n", "\n" or "" for a last line without one
};

// The result is a view into the caller's text. A '\r' goes only from the end, where Divide may
// leave one: on a last line that has no '\n'.
std::string_view AparaBrancos(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The file's bytes; nullopt when it cannot be read (a missing file is empty).
std::optional<std::string> LeArquivo(const std::string& caminho, bool& existe) {
  existe = false;
  if (caminho.empty()) return std::nullopt;
  const int fd = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file passes for an empty one, so a read falls back to its default and GravaPerfil
    // can create the file.
    if (errno == ENOENT) return std::string();
    return std::nullopt;
  }
  existe = true;
  std::string dados;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal came before any byte was read: the read is simply tried again.
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    dados.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return dados;
}

// Joining texto and fim of every line gives back the input byte for byte, which GravaPerfil relies
// on. "a\r\nb" gives {"a", "\r\n"} and {"b", ""}; empty input gives no lines.
std::vector<Linha> Divide(const std::string& dados) {
  std::vector<Linha> linhas;
  size_t i = 0;
  while (i < dados.size()) {
    const size_t nl = dados.find('\n', i);
    if (nl == std::string::npos) {
      linhas.push_back({dados.substr(i), ""});
      break;
    }
    size_t fimTexto = nl;
    // The test against i keeps an empty line from looking at the byte before its own start.
    if (fimTexto > i && dados[fimTexto - 1] == '\r') --fimTexto;
    linhas.push_back({dados.substr(i, fimTexto - i), dados.substr(fimTexto, nl + 1 - fimTexto)});
    i = nl + 1;
  }
  return linhas;
}

// The section name of a header line "[name]", or nullopt for any other line.
std::optional<std::string_view> NomeSecao(std::string_view linha) {
  linha = AparaBrancos(linha);
  if (linha.empty() || linha.front() != '[') return std::nullopt;
  linha.remove_prefix(1);
  const size_t fecha = linha.find(']');
  // What follows the bracket is ignored, and without a closing bracket the rest of the line is the
  // name: "[ Geral ] x" and "[Geral" both give "Geral".
  if (fecha != std::string_view::npos) linha = linha.substr(0, fecha);
  return AparaBrancos(linha);
}

// Splits "name=value"; false for a line without "=".
bool ParChave(std::string_view linha, std::string_view& nome, std::string_view& valor) {
  // The first "=" divides, so a value may hold others: "a=b=c" gives "a" and "b=c".
  const size_t igual = linha.find('=');
  if (igual == std::string_view::npos) return false;
  nome = AparaBrancos(linha.substr(0, igual));
  valor = AparaBrancos(linha.substr(igual + 1));
  return true;
}

// Only the stored name is converted; procurado must already be in the encoding DeCp1252 returns.
bool MesmoNome(std::string_view armazenado, std::string_view procurado) {
  return IguaisSemCaixa(DeCp1252(armazenado), procurado);
}

// Index of the first header of the section, or nullopt.
std::optional<size_t> AchaSecao(const std::vector<Linha>& linhas, std::string_view secao) {
  // When a section is repeated, the first one counts and keys under a later header are not seen.
  for (size_t i = 0; i < linhas.size(); ++i) {
    const auto nome = NomeSecao(linhas[i].texto);
    if (nome && MesmoNome(*nome, secao)) return i;
  }
  return std::nullopt;
}

// One past the last line of the section whose header is at cabecalho.
size_t FimSecao(const std::vector<Linha>& linhas, size_t cabecalho) {
  size_t i = cabecalho + 1;
  while (i < linhas.size() && !NomeSecao(linhas[i].texto)) ++i;
  return i;
}

// The open already empties an existing file, so dados must be complete, with nothing left to read
// from the file, before the call.
bool EscreveArquivo(const std::string& caminho, const std::string& dados) {
  // O_CREAT's mode applies only to a new file: an existing one keeps its own.
  const int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t feito = 0;
  // A write may take only part of the bytes; feito marks where the next one goes on.
  while (feito < dados.size()) {
    const ssize_t n = ::write(fd, dados.data() + feito, dados.size() - feito);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    feito += static_cast<size_t>(n);
  }
  // Some write errors are reported only at the close, so its result counts too.
  return ::close(fd) == 0;
}

}  // namespace

// A bare name goes to the folder in TARVEX_WINDIR when that is set: with "/dados", "app.ini"
// becomes "/dados/app.ini". A name with a "/" stays as it is, and so does an empty one, which
// LeArquivo then refuses.
std::string CaminhoPerfil(const std::string& NomeArquivo) {
  if (NomeArquivo.empty() || NomeArquivo.find('/') != std::string::npos) return NomeArquivo;
  const char* windir = std::getenv("TARVEX_WINDIR");
  if (windir == nullptr || *windir == '\0') return NomeArquivo;
  std::string pasta = windir;
  if (pasta.back() != '/') pasta += '/';
  return pasta + NomeArquivo;
}

// Padrao comes back unchanged when the file cannot be read or when the section or the key is
// missing. A key that is there with nothing after its "=" gives an empty string instead.
std::string LePerfil(const std::string& NomeArquivo, std::string_view Secao, std::string_view Chave,
                     std::string_view Padrao) {
  bool existe;
  const auto dados = LeArquivo(CaminhoPerfil(NomeArquivo), existe);
  if (!dados) return std::string(Padrao);
  const auto linhas = Divide(*dados);
  const auto cabecalho = AchaSecao(linhas, Secao);
  if (!cabecalho) return std::string(Padrao);
  const size_t fim = FimSecao(linhas, *cabecalho);
  for (size_t i = *cabecalho + 1; i < fim; ++i) {
    std::string_view nome, valor;
    if (!ParChave(linhas[i].texto, nome, valor) || !MesmoNome(nome, Chave)) continue;
    // One pair of equal quotes comes off, which lets a value keep blanks at its ends. The length
    // test leaves a lone quote alone, where size() - 2 would wrap around.
    if (valor.size() >= 2 && (valor.front() == '"' || valor.front() == '\'') &&
        valor.back() == valor.front()) {
      valor = valor.substr(1, valor.size() - 2);
    }
    // The limit counts stored bytes, because the cut comes before the conversion.
    if (valor.size() > kTamanhoMaximoValorPerfil) valor = valor.substr(0, kTamanhoMaximoValorPerfil);
    // The profile functions hand values out as C strings.
    return DeCp1252(valor.substr(0, valor.find('\0')));
  }
  return std::string(Padrao);
}

bool SecaoExistePerfil(const std::string& NomeArquivo, std::string_view Secao) {
  bool existe;
  const auto dados = LeArquivo(CaminhoPerfil(NomeArquivo), existe);
  // A file that cannot be read counts as one without the section.
  return dados && AchaSecao(Divide(*dados), Secao).has_value();
}

int TIniFile::ReadInteger(std::string_view Secao, std::string_view Chave, int Padrao) const {
  // The length test asks for something after the prefix: "0x1F" becomes "$1F", while a bare "0x"
  // goes on unchanged.
  std::string texto = ReadString(Secao, Chave, "");
  // A hexadecimal value may be written the C way, "0x1F".
  if (texto.size() > 2 && texto[0] == '0' && (texto[1] == 'x' || texto[1] == 'X'))
    texto = "$" + texto.substr(2);
  return LeInteiro(AparaInicio(texto)).value_or(Padrao);
}

bool GravaPerfil(const std::string& NomeArquivo, std::string_view Secao, std::string_view Chave,
                 std::string_view Valor) {
  const std::string caminho = CaminhoPerfil(NomeArquivo);
  bool existe;
  const auto dados = LeArquivo(caminho, existe);
  // Going on without the old content would replace the whole file with the new key alone.
  if (!dados) return false;
  auto linhas = Divide(*dados);
  const std::string par = ParaCp1252(Chave) + "=" + ParaCp1252(Valor);

  const auto cabecalho = AchaSecao(linhas, Secao);
  if (!cabecalho) {
    // A last line without an end must get one first, or the new header would be joined to it.
    if (!linhas.empty() && linhas.back().fim.empty()) linhas.back().fim = "\r\n";
    linhas.push_back({"[" + ParaCp1252(Secao) + "]", "\r\n"});
    linhas.push_back({par, "\r\n"});
  } else {
    const size_t fim = FimSecao(linhas, *cabecalho);
    bool trocada = false;
    // Stops at the first key that matches, the same one LePerfil reads; later duplicates stay as
    // they are.
    for (size_t i = *cabecalho + 1; i < fim && !trocada; ++i) {
      std::string_view nome, valor;
      if (!ParChave(linhas[i].texto, nome, valor) || !MesmoNome(nome, Chave)) continue;
      // The stored spelling of the name stays; only the value changes.
      linhas[i].texto = std::string(nome) + "=" + ParaCp1252(Valor);
      // nome and valor were views of the text just replaced and must not be used from here on.
      trocada = true;
    }
    if (!trocada) {
      // The new key goes after the last line that is not blank, so blank lines before the next
      // section stay below it. With the header at 0, "a=1" at 1, a blank at 2 and a header at 3,
      // depois is 2. A section with nothing but blanks takes the key right under its header.
      size_t depois = *cabecalho + 1;
      for (size_t i = *cabecalho + 1; i < fim; ++i) {
        if (!AparaBrancos(linhas[i].texto).empty()) depois = i + 1;
      }
      // depois is at least 1, as it starts past the header, so the index is valid even for an
      // empty section.
      if (linhas[depois - 1].fim.empty()) linhas[depois - 1].fim = "\r\n";
      linhas.insert(linhas.begin() + static_cast<std::ptrdiff_t>(depois), Linha{par, "\r\n"});
    }
  }

  std::string saida;
  // Lines that were not touched go back with their own line ends, even where the file mixes them.
  for (const auto& l : linhas) saida += l.texto + l.fim;
  return EscreveArquivo(caminho, saida);
}

void TIniFile::WriteString(std::string_view Secao, std::string_view Chave, std::string_view Valor) {
  if (!GravaPerfil(nome_, Secao, Chave, Valor)) throw EIniFileException("Unable to write to " + nome_);
}

}  // namespace tarvex
