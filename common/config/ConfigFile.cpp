#include "common/config/ConfigFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/config/BlowFish.h"
#include "common/config/MD5.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Erros.h"
#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

constexpr std::string_view kNulo = "NULL";
constexpr size_t kTamanhoCabecalho = 32;

std::string CabecalhoDe(std::string_view corpo) {
  return Maiusculas(MD5ToHex(MD5DigestOfString(corpo)));
}

// A caller's text as the file can carry it: the body is code page 1252 and its
// reader stops at a zero byte, so the text ends at its first zero character
// and characters the code page lacks become "?". Storing only such texts
// makes every saved body read back to what was stored.
std::string ComoNoArquivo(std::string_view texto) {
  return DeCp1252(ParaCp1252(texto.substr(0, texto.find('\0'))));
}

// The first line of a file: up to its first line feed, without carriage returns.
std::string PrimeiraLinha(const std::string& nome) {
  std::ifstream arquivo(nome, std::ios::binary);
  if (!arquivo) {
    throw EInOutError("Cannot open file \"" + nome + "\". " + std::strerror(errno));
  }
  std::string linha;
  std::getline(arquivo, linha, '\n');
  if (arquivo.bad()) throw EInOutError("Cannot read file \"" + nome + "\".");
  std::erase(linha, '\r');
  return linha;
}

}  // namespace

TConfigFile::TConfigFile(std::unique_ptr<ExtensaoConfig> extensao) : extensao_(std::move(extensao)) {}

TConfigFile::~TConfigFile() = default;

std::string TConfigFile::LeValor(std::string_view Secao, std::string_view Chave) const {
  TStringList chaves;
  chaves.SetCommaText(secoes_.Value(Secao));
  std::string valor = chaves.Value(Chave);
  if (valor == kNulo) valor.clear();
  return valor;
}

void TConfigFile::DefineValor(std::string_view Secao, std::string_view Chave, std::string_view Valor) {
  const std::string secao = ComoNoArquivo(Secao), chave = ComoNoArquivo(Chave);
  if (Apara(secao).empty() || Apara(chave).empty()) return;
  TStringList chaves;
  chaves.SetCommaText(secoes_.Value(secao));
  const std::string valor = ComoNoArquivo(Valor);
  const std::string_view aparado = Apara(valor);
  const std::string_view novo = aparado.empty() ? kNulo : aparado;
  if (chaves.Value(chave) != novo) {
    chaves.SetValue(chave, novo);
    alterado_ = true;
  }
  secoes_.SetValue(secao, chaves.CommaText());
}

bool TConfigFile::ExisteSecao(std::string_view Secao) const {
  return secoes_.IndexOfName(Secao) >= 0;
}

bool TConfigFile::ExisteChave(std::string_view Secao, std::string_view Chave) const {
  if (!ExisteSecao(Secao)) return false;
  TStringList chaves;
  chaves.SetCommaText(secoes_.Value(Secao));
  return chaves.IndexOfName(Chave) >= 0;
}

std::string TConfigFile::Corpo() const {
  return ParaCp1252(secoes_.CommaText());
}

bool TConfigFile::CarregaArquivo(const std::string& NomeArquivo) {
  bool resultado = false;
  // A folder in the file's place is no file: the store stays as for a
  // missing one.
  if (ArquivoExiste(NomeArquivo)) {
    const std::string linha = PrimeiraLinha(NomeArquivo);
    if (linha.size() > kTamanhoCabecalho) {
      const std::string cabecalho = linha.substr(0, kTamanhoCabecalho);
      // Reading the cipher text as comma text drops blanks and control
      // characters around the hex, as the suite's programs do.
      secoes_.SetCommaText(DeCp1252(linha.substr(kTamanhoCabecalho)));
      const std::string cifrado = ParaCp1252(secoes_.CommaText());
      secoes_.SetCommaText(DeCp1252(TBlowFishNordu().Decrypt(cifrado, cabecalho)));
      resultado = CabecalhoDe(Corpo()) == cabecalho;
    }
  }
  if (extensao_) extensao_->AposCarregar(*this);
  if (resultado) alterado_ = false;
  return resultado;
}

bool TConfigFile::SalvaArquivo(const std::string& NomeArquivo) {
  bool resultado = false;
  errno = 0;
  try {
    const std::string corpo = Corpo();
    const std::string cabecalho = CabecalhoDe(corpo);
    const std::string linha = cabecalho + TBlowFishNordu().Encrypt(corpo, cabecalho) + "\r\n";
    resultado = SubstituiArquivo(NomeArquivo, linha);
  } catch (const std::exception&) {
    resultado = false;
  }
  // Taken before the edition's own work after a save can change it.
  erroSalvar_ = resultado ? 0 : errno;
  if (extensao_) extensao_->AposSalvar(*this);
  if (resultado) alterado_ = false;
  return resultado;
}

}  // namespace tarvex
