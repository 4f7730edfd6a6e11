// The administration record of an installation, kept in "config.dll" beside
// the configuration file (a text file, the name notwithstanding) in the
// configuration file's enciphered one-line layout. Its plain text is the
// comma text of "CHAVE=...", "USUARIO=..." and "SENHA=..." items.
#pragma once

#include <string>

namespace tarvex {

struct TConfigAdmin {
  std::string Chave;    // installation key: the installation's registry key name
  std::string Usuario;  // database user
  std::string Senha;    // database password
};

// Reads and verifies the administration file into Admin (cleared first).
// False when the file is missing, its first line is shorter than 33
// characters or its digest does not match. A file that exists but cannot be
// opened or read raises EInOutError.
bool LeConfigAdmin(const std::string& NomeArquivo, TConfigAdmin& Admin);

}  // namespace tarvex
