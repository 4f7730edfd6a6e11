#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/tests/EsperaTeste.h"
#include "platform/system/tests/FilhoTeste.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "platform/system/tests/SemSoquetesTeste.h"
#include "updater/core/InstanciaUnica.h"

namespace tarvex {
namespace {

using namespace std::chrono_literals;

// An executable name of this test's own: other tests, and other builds'
// suites, run beside it.
std::string NomeDoTeste() {
  return std::string("atualizador-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
         std::to_string(getpid());
}

std::string Maiusculas(std::string nome) {
  for (char& c : nome) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return nome;
}

TEST(InstanciaUnica, TheFirstRunGoesOnAndEveryOtherGivesWayUntilItEnds) {
  const std::string nome = NomeDoTeste();
  {
    InstanciaUnica primeira;
    ASSERT_TRUE(primeira.Reserva(nome));
    EXPECT_TRUE(primeira.Detem());
    InstanciaUnica segunda;
    EXPECT_FALSE(segunda.Reserva(nome));
    EXPECT_FALSE(segunda.Detem());
    // Another process, and the name in other letters.
    EXPECT_TRUE(teste::NoFilho([&] { return !InstanciaUnica().Reserva(nome); }));
    EXPECT_TRUE(teste::NoFilho([&] { return !InstanciaUnica().Reserva(Maiusculas(nome)); }));
    // Another executable name is another program.
    EXPECT_TRUE(teste::NoFilho([&] { return InstanciaUnica().Reserva(nome + "2"); }));
  }
  EXPECT_TRUE(InstanciaUnica().Reserva(nome));
}

// Where the system gives no lock, the running copies are counted: a copy of
// the same program beside this one refuses it, a name nobody runs does not.
TEST(InstanciaUnica, WithoutALockTheCountOfRunningCopiesDecides) {
  const std::string programa = NomeDe(CaminhoExecutavel());
  EXPECT_TRUE(teste::NoFilho([&] {
    if (!teste::SemSoquetesLocais()) return false;
    InstanciaUnica mesma, outra;
    return !mesma.Reserva(programa) && outra.Reserva(NomeDoTeste()) && !outra.Detem();
  }));
}

// Without /proc there is no process table and no machine mark: the lock
// still keeps a second run out.
TEST(InstanciaUnica, WithoutProcTheLockStillDecides) {
  if (!teste::NoFilho(teste::SemTabelaDeProcessos))
    GTEST_SKIP() << "no mount namespace of its own permitted here";
  const std::string nome = NomeDoTeste();
  EXPECT_TRUE(teste::NoFilho([&] {
    if (!teste::SemTabelaDeProcessos()) return false;
    InstanciaUnica primeira, segunda;
    return primeira.Reserva(nome) && !segunda.Reserva(nome);
  }));
}

// Two process-number namespaces (two containers) that share the network see
// different process tables: neither refuses the other.
TEST(InstanciaUnica, AnotherProcessNamespaceIsAnotherMachine) {
  const std::string nome = NomeDoTeste();
  InstanciaUnica aqui;
  ASSERT_TRUE(aqui.Reserva(nome));
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    if (unshare(CLONE_NEWPID) != 0) _exit(77);
    const pid_t neto = fork();
    if (neto < 0) _exit(3);
    if (neto == 0) _exit(InstanciaUnica().Reserva(nome) ? 0 : 1);
    int estado = 0;
    waitpid(neto, &estado, 0);
    _exit(WIFEXITED(estado) ? WEXITSTATUS(estado) : 4);
  }
  int estado = 0;
  waitpid(filho, &estado, 0);
  ASSERT_TRUE(WIFEXITED(estado));
  if (WEXITSTATUS(estado) == 77) GTEST_SKIP() << "no process namespace of its own permitted here";
  EXPECT_EQ(WEXITSTATUS(estado), 0);
}

// The hand-over of a self-update: the new updater says it is there while the
// old one still holds the lock, the old one ends, and the new one holds the
// lock; at no moment does a third start get through.
TEST(InstanciaUnica, AHandOverLetsNoThirdStartThrough) {
  const std::string nome = NomeDoTeste();
  // The new updater is a process of its own, made before the old one holds
  // anything (a program started from the old one inherits nothing of it).
  int vai[2], relato[2], fim[2];
  ASSERT_EQ(pipe(vai), 0);
  ASSERT_EQ(pipe(relato), 0);
  ASSERT_EQ(pipe(fim), 0);
  const pid_t nova = fork();
  ASSERT_GE(nova, 0);
  if (nova == 0) {
    char c;
    if (read(vai[0], &c, 1) != 1) _exit(2);
    InstanciaUnica instancia;
    instancia.Assume(nome, 20s);
    // It holds the lock, and says no more that a hand-over is under way.
    c = instancia.Detem() && TravaTomada(NomeTravaEntrega(nome)) == false ? 's' : 'n';
    if (write(relato[1], &c, 1) != 1) _exit(2);
    close(fim[1]);
    while (read(fim[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(vai[0]);
  close(relato[1]);
  close(fim[0]);
  auto antiga = std::make_unique<InstanciaUnica>();
  ASSERT_TRUE(antiga->Reserva(nome));
  ASSERT_EQ(write(vai[1], "v", 1), 1);
  ASSERT_TRUE(AguardaSucessor(nome, 20s));
  EXPECT_FALSE(InstanciaUnica().Reserva(nome));
  antiga.reset();
  // From the old one's end until the new one holds the lock, and after.
  int tentativas = 0;
  pollfd p{relato[0], POLLIN, 0};
  while (poll(&p, 1, 0) == 0) {
    ++tentativas;
    EXPECT_FALSE(InstanciaUnica().Reserva(nome));
  }
  char c = 0;
  ASSERT_EQ(read(relato[0], &c, 1), 1);
  EXPECT_EQ(c, 's');
  EXPECT_FALSE(InstanciaUnica().Reserva(nome));
  close(fim[1]);
  int estado = 0;
  waitpid(nova, &estado, 0);
  EXPECT_EQ(estado, 0);
  EXPECT_TRUE(InstanciaUnica().Reserva(nome));
  close(vai[1]);
  close(relato[0]);
}

// A new updater whose predecessor never lets the lock go (one started by
// hand with "D" beside a running one) goes on without it after its wait and
// no longer holds the hand-over; the old one, told of no successor, ends
// after its own wait.
TEST(InstanciaUnica, WaitsOfTheHandOverEnd) {
  const std::string nome = NomeDoTeste();
  InstanciaUnica antiga;
  ASSERT_TRUE(antiga.Reserva(nome));
  EXPECT_TRUE(teste::NoFilho([&] {
    InstanciaUnica nova;
    nova.Assume(nome, 100ms);
    return !nova.Detem() && TravaTomada(NomeTravaEntrega(nome)) == false;
  }));
  EXPECT_FALSE(AguardaSucessor(nome, 100ms));
}

}  // namespace
}  // namespace tarvex
