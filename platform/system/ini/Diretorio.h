// The directory service's user objects ("WinNT://" domain "/" user), read from
// a directory file: an INI file, named by TARVEX_DIRECTORY, holding one
// section per object path with the keys "Description" and "FullName".
//
//   [WinNT://ESTACAO01/maria]
//   Description=cliente042
//   FullName=Maria da Silva
#pragma once

#include <string>

namespace tarvex {

struct UsuarioDiretorio {
  std::string Description;
  std::string FullName;
};

// Binds to the user object at the path. Raises EOSError when no directory file
// is configured or found, or when it holds no object at that path.
UsuarioDiretorio ObtemUsuarioDiretorio(const std::string& caminho);

}  // namespace tarvex
