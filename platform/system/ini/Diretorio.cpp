/*
 * Answers each user lookup from a freshly read INI file, so edits to it count from the next call.
 */
#include "platform/system/ini/Diretorio.h"

#include <cstdlib>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Erros.h"
#include "platform/system/ini/PerfilIni.h"

namespace tarvex {

UsuarioDiretorio ObtemUsuarioDiretorio(const std::string& caminho) {
  const char* arquivo = std::getenv("TARVEX_DIRECTORY");
  if (arquivo == nullptr || *arquivo == '\0' || !ArquivoExiste(arquivo)) {
    throw EOSError("The directory service cannot be reached: no directory file (TARVEX_DIRECTORY).");
  }
  const TIniFile diretorio(arquivo);
  // An unreadable file reads as empty and so fails here too, while a section lacking a key still
  // gives a user, with that field empty.
  if (!diretorio.SectionExists(caminho)) throw EOSError("There is no such object on the server.");
  return {diretorio.ReadString(caminho, "Description", ""), diretorio.ReadString(caminho, "FullName", "")};
}

}  // namespace tarvex
