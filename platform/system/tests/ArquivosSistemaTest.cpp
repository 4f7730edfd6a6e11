#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/system/ArquivosSistema.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/TravaTeste.h"

namespace tarvex {
namespace {

TEST(ArquivosSistema, KnowsTheRunningExecutable) {
  const std::string exe = CaminhoExecutavel();
  EXPECT_EQ(NomeDe(exe), "tarvex_system_utils_tests");
  EXPECT_EQ(exe.front(), '/');
  const auto argumentos = ArgumentosProcesso();
  ASSERT_FALSE(argumentos.empty());
  EXPECT_EQ(NomeDe(argumentos[0]), "tarvex_system_utils_tests");
}

TEST(ArquivosSistema, SplitsFolderAndName) {
  EXPECT_EQ(PastaDe("/a/b/c.exe"), "/a/b/");
  EXPECT_EQ(NomeDe("/a/b/c.exe"), "c.exe");
  EXPECT_EQ(PastaDe("c.exe"), "");
  EXPECT_EQ(NomeDe("c.exe"), "c.exe");
  EXPECT_EQ(PastaDe("/"), "/");
  EXPECT_EQ(NomeDe("/a/"), "");
}

TEST(ArquivosSistema, ReadsAndSetsTheLastWriteTime) {
  const PastaTemporaria pasta;
  const std::string arquivo = pasta / "a.txt";
  std::ofstream(arquivo) << "x";
  EXPECT_TRUE(ArquivoExiste(arquivo));
  EXPECT_FALSE(ArquivoExiste(pasta.path().string()));
  EXPECT_TRUE(PastaExiste(pasta.path().string()));
  ASSERT_TRUE(DefineDataModificacao(arquivo, timespec{1000000000, 500000000}));
  const auto data = DataModificacao(arquivo);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->tv_sec, 1000000000);
  EXPECT_EQ(data->tv_nsec, 500000000);
  EXPECT_FALSE(DataModificacao(pasta / "nada").has_value());
  EXPECT_FALSE(DefineDataModificacao(pasta / "nada", timespec{0, 0}));
}

TEST(ArquivosSistema, AFileLockedElsewhereCannotBeWritten) {
  const PastaTemporaria pasta;
  const std::string arquivo = pasta / "travado.txt";
  std::ofstream(arquivo) << "x";
  EXPECT_TRUE(PodeEscrever(arquivo));
  EXPECT_FALSE(PodeEscrever(pasta / "nada"));

  teste::TravaLeitura outro(arquivo);
  ASSERT_TRUE(outro.Ativa());
  EXPECT_FALSE(PodeEscrever(arquivo));
  outro.Solta();
  EXPECT_TRUE(PodeEscrever(arquivo));
}

}  // namespace
}  // namespace tarvex
