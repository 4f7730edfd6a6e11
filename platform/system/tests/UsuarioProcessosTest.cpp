#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Processos.h"
#include "platform/system/core/Usuario.h"
#include "platform/system/tests/EsperaTeste.h"
#include "platform/system/tests/FilhoTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"

namespace tarvex {
namespace {

TEST(Processos, TheWalkFindsEachRunningExecutable) {
  // Other tests of this program may run beside this one.
  const auto antes = ExecutaveisEmExecucao();
  EXPECT_GE(std::count(antes.begin(), antes.end(), CaminhoExecutavel()), 1);

  const PastaTemporaria pasta;
  const std::string copia = pasta / ("dorme_" + std::to_string(getpid()));
  std::filesystem::copy_file("/bin/sleep", copia);
  teste::ProcessoFundo filho({copia, "30"});  // returns once the copy runs
  const auto todos = ExecutaveisEmExecucao();
  EXPECT_EQ(std::count(todos.begin(), todos.end(), copia), 1);
  filho.Sinal(SIGKILL);
  filho.Espera();
  const auto depois = ExecutaveisEmExecucao();
  EXPECT_EQ(std::count(depois.begin(), depois.end(), copia), 0);
}

// Where /proc holds no process table there is none to read: not an empty
// one, which would say that nothing runs.
TEST(Processos, NoProcessTableWithoutProc) {
  if (!teste::NoFilho(teste::SemTabelaDeProcessos))
    GTEST_SKIP() << "no mount namespace of its own permitted here";
  EXPECT_TRUE(teste::NoFilho([] { return teste::SemTabelaDeProcessos() && !TabelaProcessos().has_value(); }));
  EXPECT_TRUE(TabelaProcessos().has_value());
}

TEST(Usuario, NamesTheEffectiveUserAndTheShortHostName) {
  const passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(NomeUsuarioEfetivo(), pw->pw_name);
  const std::string maquina = NomeMaquinaCurto();
  EXPECT_FALSE(maquina.empty());
  EXPECT_EQ(maquina.find('.'), std::string::npos);
  char completo[256] = {};
  gethostname(completo, sizeof completo - 1);
  EXPECT_EQ(std::string(completo).rfind(maquina, 0), 0u);
}

}  // namespace
}  // namespace tarvex
