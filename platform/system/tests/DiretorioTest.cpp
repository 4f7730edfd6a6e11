/*
 * Points TARVEX_DIRECTORY at a small INI file of two users and checks what ObtemUsuarioDiretorio
 * reads by path, and that a missing user or file raises EOSError.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/system/core/Erros.h"
#include "platform/system/ini/Diretorio.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

TEST(Diretorio, BindsToTheUserObjectOfThePath) {
  PastaTemporaria pasta;
  const auto arquivo = pasta / "diretorio.ini";
  std::ofstream(arquivo)
      << "[WinNT://ESTACAO/maria]\r\nDescription= cliente042 \r\nFullName=Maria da Silva\r\n"
         "[WinNT://ESTACAO/jose]\r\nFullName=Jos\xE9\r\n";  // code page 1252
  setenv("TARVEX_DIRECTORY", arquivo.c_str(), 1);
  // Host and user are in another case than the section name, which must still match.
  const auto maria = ObtemUsuarioDiretorio("WinNT://estacao/MARIA");
  EXPECT_EQ(maria.Description, "cliente042");
  EXPECT_EQ(maria.FullName, "Maria da Silva");
  const auto jose = ObtemUsuarioDiretorio("WinNT://ESTACAO/jose");
  // A key the section lacks reads as empty; a section the file lacks, as for ana below, raises.
  EXPECT_EQ(jose.Description, "");
  EXPECT_EQ(jose.FullName, "José");
  EXPECT_THROW(ObtemUsuarioDiretorio("WinNT://ESTACAO/ana"), EOSError);

  setenv("TARVEX_DIRECTORY", (pasta / "falta.ini").c_str(), 1);
  EXPECT_THROW(ObtemUsuarioDiretorio("WinNT://ESTACAO/maria"), EOSError);
  unsetenv("TARVEX_DIRECTORY");
  EXPECT_THROW(ObtemUsuarioDiretorio("WinNT://ESTACAO/maria"), EOSError);
}

}  // namespace
}  // namespace tarvex
