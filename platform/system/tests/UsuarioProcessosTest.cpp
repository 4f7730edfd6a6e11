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

TEST(Processos, TheStatLineGivesParentCreationAndWhetherAProgramRuns) {
  // Fields after the command: state, parent, group, session, terminal, its
  // group, flags, four fault counters, four times, priority, nice, threads,
  // the interval timer, the creation time, and more.
  const std::string resto = " 0 0 10 5 0 0 20 0 1 0 123456 8192 100 18446744073709551615\n";
  const struct {
    const char* nome;
    std::string linha;
    std::optional<EstadoProcesso> estado;
  } casos[] = {
      {"running a program", "1234 (bash) S 1000 1234 1234 34816 1234 4194304 1000 2000" + resto,
       EstadoProcesso{1000, 123456, false}},
      {"forked, no program yet", "1235 (bash) R 1234 1234 1234 34816 1234 4194368 7 0" + resto,
       EstadoProcesso{1234, 123456, true}},
      {"a command with blanks and parentheses", "77 (a) S 1 (b) Z 3 4 5 6 7 64 0 0" + resto,
       EstadoProcesso{3, 123456, true}},
      {"cut before the creation time", "1234 (bash) S 1000 1234 1234 34816 1234 4194304 1 2 0 0 10", {}},
      {"a parent that is no number", "1234 (bash) S x 1234 1234 34816 1234 4194304 1000 2000" + resto, {}},
      {"no command", "1234 bash S 1000 1234 1234 34816 1234 4194304 1000 2000" + resto, {}},
      {"empty", "", {}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const auto estado = LeEstadoProcesso(caso.linha);
    ASSERT_EQ(estado.has_value(), caso.estado.has_value());
    if (!estado) continue;
    EXPECT_EQ(estado->pai, caso.estado->pai);
    EXPECT_EQ(estado->criacao, caso.estado->criacao);
    EXPECT_EQ(estado->semPrograma, caso.estado->semPrograma);
  }
}

// A child of this test between its fork and its exec shows this program and
// no program of its own; once it runs one, its own.
TEST(Processos, TheTableTellsAForkFromTheProgramItStarts) {
  const PastaTemporaria pasta;
  const std::string copia = pasta / ("dorme_" + std::to_string(getpid()));
  std::filesystem::copy_file("/bin/sleep", copia);
  int canal[2];
  ASSERT_EQ(pipe2(canal, O_CLOEXEC), 0);
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    char c;
    if (read(canal[0], &c, 1) == 1) execl(copia.c_str(), copia.c_str(), "30", nullptr);
    _exit(127);
  }
  close(canal[0]);
  const auto procura = [](long id) -> std::optional<ProcessoTabela> {
    const auto tabela = TabelaProcessos();
    if (!tabela) return std::nullopt;
    for (const auto& p : *tabela) {
      if (p.id == id) return p;
    }
    return std::nullopt;
  };
  const auto eu = procura(getpid());
  ASSERT_TRUE(eu.has_value());
  EXPECT_FALSE(eu->semPrograma);
  EXPECT_EQ(eu->executavel, CaminhoExecutavel());

  const auto antes = procura(filho);
  ASSERT_TRUE(antes.has_value());
  EXPECT_TRUE(antes->semPrograma);
  EXPECT_EQ(antes->executavel, CaminhoExecutavel());
  EXPECT_EQ(antes->pai, getpid());
  EXPECT_GE(antes->criacao, eu->criacao);

  ASSERT_EQ(write(canal[1], "x", 1), 1);
  close(canal[1]);
  std::optional<ProcessoTabela> depois;
  EXPECT_TRUE(teste::EsperaAte([&] {
    depois = procura(filho);
    return depois && depois->executavel == copia;
  }));
  ASSERT_TRUE(depois.has_value());
  EXPECT_EQ(depois->executavel, copia);
  EXPECT_FALSE(depois->semPrograma);
  EXPECT_EQ(depois->criacao, antes->criacao);  // the fork's time, kept through the exec
  kill(filho, SIGKILL);
  waitpid(filho, nullptr, 0);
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
