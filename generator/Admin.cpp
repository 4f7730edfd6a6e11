/*
 * Reads the first line of the administration file, deciphers it and accepts the contents only if
 * their digest matches. The line's first 32 characters serve twice: as the key given to Decrypt
 * and as the expected MD5 in upper-case hex. Admin is filled only after that check, so a rejected
 * file leaves it blank.
 */
#include "generator/Admin.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/config/BlowFish.h"
#include "common/config/MD5.h"
#include "generator/TolvaneINI.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Erros.h"
#include "platform/system/core/StringList.h"
#include "platform/system/core/Texto.h"

namespace tarvex {

bool LeConfigAdmin(const std::string& NomeArquivo, TConfigAdmin& Admin) {
  Admin = TConfigAdmin();
  if (!ArquivoExiste(NomeArquivo)) return false;
  std::ifstream arquivo(NomeArquivo, std::ios::binary);
  if (!arquivo) throw EInOutError("Cannot open file \"" + NomeArquivo + "\". " + std::strerror(errno));
  std::string linha;
  std::getline(arquivo, linha, '\n');
  if (arquivo.bad()) throw EInOutError("Cannot read file \"" + NomeArquivo + "\".");
  std::erase(linha, '\r');
  // The shortest usable line is the 32-character header plus one character of enciphered text.
  if (linha.size() < 33) return false;

  // The same steps as the configuration file's load, on a list of its own.
  const std::string cabecalho = linha.substr(0, 32);
  TStringList lista;
  lista.SetCommaText(DeCp1252(linha.substr(32)));
  // Passing through the list puts the text into the list's own comma-text form before it is
  // deciphered.
  const std::string cifrado = ParaCp1252(lista.CommaText());
  lista.SetCommaText(DeCp1252(TBlowFishNordu().Decrypt(cifrado, cabecalho)));
  const std::string digesto = Maiusculas(MD5ToHex(MD5DigestOfString(ParaCp1252(lista.CommaText()))));
  if (digesto != cabecalho) return false;

  Admin.Chave = lista.Value("CHAVE");
  Admin.Usuario = lista.Value("USUARIO");
  Admin.Senha = lista.Value("SENHA");
  return true;
}

}  // namespace tarvex
