/*
 * Checks how a parameter text is cut into arguments, and starts a real shell script to see that
 * ExecutaShell hands those arguments and the folder to the new program. The script leaves its
 * answer in a file inside a temporary folder, and the test polls for that file before reading it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/system/core/Shell.h"
#include "platform/system/tests/EsperaTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

TEST(Shell, SplitsParametersLikeAWindowsCommandLine) {
  struct Caso {
    std::string texto;
    std::vector<std::string> args;
  };
  // A doubled quote inside quotes stands for one quote, and a quote may open mid-word: x"y z" is
  // the single argument xy z.
  const Caso casos[] = {
      {"", {}},
      {"2 D", {"2", "D"}},
      {" 2  D ", {"2", "D"}},
      {"\"SrvTarvexBib_2\"", {"SrvTarvexBib_2"}},
      {"\"a b\" c", {"a b", "c"}},
      {"\"\"", {""}},
      {"\"diz \"\"oi\"\"\"", {"diz \"oi\""}},
      {"x\"y z\"", {"xy z"}},
  };
  for (const auto& c : casos) EXPECT_EQ(DivideParametros(c.texto), c.args) << c.texto;
}

// The program runs detached from this process: its file is what can be waited for.
bool EsperaArquivo(const std::filesystem::path& p) {
  // The shell creates the redirected file empty before echo writes, so existence alone could let
  // the test read too early.
  return teste::EsperaAte([&] { return std::filesystem::exists(p) && std::filesystem::file_size(p) > 0; });
}

TEST(Shell, StartsAProgramDetachedInTheGivenFolderWithItsArguments) {
  PastaTemporaria pasta;
  const auto programa = pasta / "Bibliote.exe";
  std::ofstream(programa) << "#!/bin/sh\necho \"$PWD|$1|$2\" > saida.txt\n";
  // Arrives without the execute bit, as a downloaded file does.
  chmod(programa.c_str(), 0644);
  ASSERT_TRUE(
      ExecutaShell(programa.string(), "2 \"com branco\"", JanelaShell::Normal, pasta.path().string()));
  ASSERT_TRUE(EsperaArquivo(pasta / "saida.txt"));
  std::ifstream f(pasta / "saida.txt");
  std::string linha;
  std::getline(f, linha);
  EXPECT_EQ(linha, pasta.path().string() + "|2|com branco");
}

TEST(Shell, ReportsWhatCannotBeStarted) {
  PastaTemporaria pasta;
  EXPECT_FALSE(ExecutaShell((pasta / "ausente.exe").string(), ""));
  // A folder exists but is no program, so it must fail too.
  EXPECT_FALSE(ExecutaShell(pasta.path().string(), ""));
  const auto lote = pasta / "Icon.bat";
  std::ofstream(lote) << "DEL IconCache.db /a\r\n";  // no interpreter here for a batch
  EXPECT_FALSE(ExecutaShell(lote.string(), "", JanelaShell::Oculta));
}

}  // namespace
}  // namespace tarvex
