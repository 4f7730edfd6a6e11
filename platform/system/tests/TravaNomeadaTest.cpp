#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/system/core/TravaNomeada.h"
#include "platform/system/tests/EsperaTeste.h"
#include "platform/system/tests/FilhoTeste.h"
#include "platform/system/tests/OutroUsuarioTeste.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "platform/system/tests/SemSoquetesTeste.h"

namespace tarvex {
namespace {

// A name of this test's own: test programs of other builds may run beside it.
std::string NomeDoTeste(const std::string& parte = "") {
  return "tarvex-teste/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "/" + std::to_string(getpid()) + parte;
}

bool OutroProcessoAcha(const std::string& nome, EstadoTrava esperado) {
  return teste::NoFilho([&] { return TravaNomeada::Toma(nome).estado() == esperado; });
}

TEST(TravaNomeada, OneHolderAtATimeUntilItLetsGo) {
  const std::string nome = NomeDoTeste();
  EXPECT_EQ(TravaTomada(nome), false);
  TravaNomeada trava = TravaNomeada::Toma(nome);
  ASSERT_TRUE(trava.obtida()) << trava.erro();
  EXPECT_EQ(TravaTomada(nome), true);
  EXPECT_EQ(TravaTomada(nome), true);  // asked again, while its queue of asks is full
  EXPECT_TRUE(OutroProcessoAcha(nome, EstadoTrava::Ocupada));
  EXPECT_EQ(TravaNomeada::Toma(nome).estado(), EstadoTrava::Ocupada);  // this process's second taker too
  EXPECT_TRUE(OutroProcessoAcha(NomeDoTeste("/outro"), EstadoTrava::Obtida));

  TravaNomeada movida = std::move(trava);
  EXPECT_FALSE(trava.obtida());
  EXPECT_EQ(TravaTomada(nome), true);
  movida.Solta();
  EXPECT_EQ(TravaTomada(nome), false);
  EXPECT_TRUE(OutroProcessoAcha(nome, EstadoTrava::Obtida));
}

// However its holder ends, the name is free at once: nothing is left behind.
TEST(TravaNomeada, AHolderKilledLeavesTheNameFree) {
  const std::string nome = NomeDoTeste();
  int canal[2];
  ASSERT_EQ(pipe(canal), 0);
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    close(canal[0]);
    const TravaNomeada trava = TravaNomeada::Toma(nome);
    const char c = trava.obtida() ? 's' : 'n';
    if (write(canal[1], &c, 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(canal[1]);
  char c = 0;
  ASSERT_EQ(read(canal[0], &c, 1), 1);
  close(canal[0]);
  EXPECT_EQ(c, 's');
  EXPECT_EQ(TravaNomeada::Toma(nome).estado(), EstadoTrava::Ocupada);
  kill(filho, SIGKILL);
  waitpid(filho, nullptr, 0);
  EXPECT_TRUE(TravaNomeada::Toma(nome).obtida());
}

// A program the holder starts does not hold the name: once the holder lets
// it go, it is free while that program still runs.
TEST(TravaNomeada, ProgramsTheHolderStartsDoNotHoldIt) {
  const std::string nome = NomeDoTeste();
  TravaNomeada trava = TravaNomeada::Toma(nome);
  ASSERT_TRUE(trava.obtida());
  const teste::ProcessoFundo programa({"/bin/sleep", "30"});
  trava.Solta();
  EXPECT_EQ(TravaTomada(nome), false);
  EXPECT_TRUE(TravaNomeada::Toma(nome).obtida());
}

// Whoever holds it: a name root holds is held for every other user too.
TEST(TravaNomeada, AnotherUsersHolderExcludesAsWell) {
  const std::string nome = NomeDoTeste();
  const TravaNomeada trava = TravaNomeada::Toma(nome);
  ASSERT_TRUE(trava.obtida());
  const auto ocupada = teste::ComoUsuarioComum(
      [&] { return TravaNomeada::Toma(nome).estado() == EstadoTrava::Ocupada && TravaTomada(nome) == true; });
  if (!ocupada) GTEST_SKIP() << "no other user to run as here";
  EXPECT_TRUE(*ocupada);
}

TEST(TravaNomeada, ASystemThatRefusesTheSocketGivesNoLock) {
  const std::string nome = NomeDoTeste();
  EXPECT_TRUE(teste::NoFilho([&] {
    if (!teste::SemSoquetesLocais()) return false;
    const TravaNomeada trava = TravaNomeada::Toma(nome);
    return trava.estado() == EstadoTrava::Indisponivel && trava.erro() == EACCES &&
           !TravaTomada(nome).has_value();
  }));
}

// Names longer than the system keeps are cut and marked with a digest of the
// whole, so that two long names that share their start stay two locks.
TEST(TravaNomeada, LongNamesStayApart) {
  const std::string base = NomeDoTeste("/") + std::string(200, 'x');
  const std::string a = base + "a", b = base + "b";
  std::string acentos(89, 'n');
  for (int i = 0; i < 10; ++i) acentos += "ç";  // two bytes each: the cut falls inside one
  const struct {
    const char* nome;
    std::string entrada;
    std::size_t tamanho;
  } casos[] = {
      {"short", "tarvex/atualizador/ATUALIZADOR", 30},
      {"the longest kept whole", std::string(kLimiteNomeTrava, 'n'), kLimiteNomeTrava},
      {"one byte more", std::string(kLimiteNomeTrava + 1, 'n'), kLimiteNomeTrava},
      {"cut between characters", acentos, kLimiteNomeTrava - 1},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const std::string noSistema = NomeTravaNoSistema(caso.entrada);
    EXPECT_EQ(noSistema.size(), caso.tamanho);
    if (caso.entrada.size() <= kLimiteNomeTrava) {
      EXPECT_EQ(noSistema, caso.entrada);
    } else {
      EXPECT_EQ(noSistema.substr(noSistema.size() - 17, 1), "~");
      EXPECT_EQ(caso.entrada.rfind(noSistema.substr(0, noSistema.size() - 17), 0), 0u);
    }
  }
  EXPECT_NE(NomeTravaNoSistema(a), NomeTravaNoSistema(b));

  const TravaNomeada trava = TravaNomeada::Toma(a);
  ASSERT_TRUE(trava.obtida());
  EXPECT_EQ(TravaNomeada::Toma(a).estado(), EstadoTrava::Ocupada);
  EXPECT_TRUE(TravaNomeada::Toma(b).obtida());
}

}  // namespace
}  // namespace tarvex
