/*
 * Checks how temporary file names are built, read back and judged abandoned. A name joins a form's
 * prefix, the file's own name, the form's marker and a tail of machine mark, process number and
 * random part; the tests build such names, parse them with LeNomeTemporario and tie them to their
 * file with TemporarioDe. SobraAbandonada is fed a fixed clock and a fake process table, while the
 * tests of the tail, the change time and the process query use real files and forked children.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "platform/system/core/NomesTemporarios.h"
#include "platform/system/core/Processos.h"
#include "platform/system/core/Texto.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

using namespace std::chrono_literals;
using Instante = std::chrono::system_clock::time_point;

// Both marks have the form MarcaMaquina gives: 12 lowercase hexadecimal digits.
constexpr const char* kAqui = "0123456789ab";
constexpr const char* kOutra = "ba9876543210";

// The two rules behind the table: a leftover of this machine goes as soon as its process is gone,
// whatever its age, and any leftover goes once it reaches kIdadeAbandono. A process number from
// another machine, or from a name with no mark, says nothing here, so those wait for the age
// alone.
TEST(SobraAbandonada, OnlyWhatIsCertainlyAbandonedGoes) {
  const Instante agora = std::chrono::system_clock::from_time_t(1'700'000'000);
  // This process is 100; 200 runs too; 300 does not.
  const LocalSobras local{kAqui, 100, [](long p) { return p == 100 || p == 200; }, agora};
  struct Caso {
    const char* descricao;
    const char* maquina;  // "" for the older form that carries none
    long processo;
    std::chrono::seconds idade;
    bool abandonada;
  };
  // The age limit is inclusive: for the other machine kIdadeAbandono - 1s stays and kIdadeAbandono
  // goes. Past the limit even a running process does not keep the file, since its number may have
  // been given to another program.
  const Caso casos[] = {
      {"this machine, process gone", kAqui, 300, 1s, true},
      {"this machine, process gone, written this very moment", kAqui, 300, 0s, true},
      {"this machine, process running", kAqui, 200, 1s, false},
      {"this machine, this very process", kAqui, 100, 1s, false},
      {"other machine, its number gone here", kOutra, 300, 1s, false},
      {"other machine, its number running here", kOutra, 200, 1s, false},
      {"other machine, a day less a second", kOutra, 300, kIdadeAbandono - 1s, false},
      {"other machine, a day", kOutra, 300, kIdadeAbandono, true},
      {"other machine, older than a day", kOutra, 200, kIdadeAbandono + 1h, true},
      {"this machine, process running, older than a day", kAqui, 200, kIdadeAbandono + 1s, true},
      {"this very process, older than a day", kAqui, 100, kIdadeAbandono + 1s, true},
      {"older form, its number gone here", "", 300, 1s, false},
      {"older form, a day less a second", "", 300, kIdadeAbandono - 1s, false},
      {"older form, older than a day", "", 200, kIdadeAbandono + 1s, true},
      {"other machine, changed ahead of this clock", kOutra, 300, -kIdadeAbandono * 2, false},
      {"this machine, process gone, changed ahead of this clock", kAqui, 300, -kIdadeAbandono * 2, true},
  };
  for (const auto& c : casos) {
    TemporarioLido sobra{"a.cfg", "", c.maquina, c.processo};
    // A negative idade puts the change ahead of agora. Such a file counts as not old, so it stays
    // unless its process is known to be gone on this machine.
    EXPECT_EQ(SobraAbandonada(sobra, agora - c.idade, local), c.abandonada) << c.descricao;
  }
}

TEST(LeNomeTemporario, ReadsBothFormsOfEveryKindAndNothingElse) {
  struct Caso {
    FormaTemporario forma;
    std::string entrada;
    std::optional<TemporarioLido> lido;
  };
  const FormaTemporario s = kTemporarioSalvamento;
  const FormaTemporario t = kTemporarioTransferencia;
  const std::string m = kAqui;
  // For the transfer form, "k.dll.baixando-0123456789ab-42-0a1b2c3d" splits at the marker into the
  // name "k.dll" and the tail; the tail gives the mark and process 42. The refused names miss the
  // form by one detail: a mark of 11 or 13 digits or in capitals, an 11-digit process number, a
  // last part of 6 or 9 digits or with a "g", an empty file name, or text after the tail.
  const Caso casos[] = {
      {t, "k.dll.baixando-" + m + "-42-0a1b2c3d", TemporarioLido{"k.dll", m + "-42-0a1b2c3d", m, 42}},
      {s, ".a b.cfg.salvando-" + m + "-7-ffffffff", TemporarioLido{"a b.cfg", m + "-7-ffffffff", m, 7}},
      {t, "k.dll.baixando-" + m + "-4194304-00000000",
       TemporarioLido{"k.dll", m + "-4194304-00000000", m, 4194304}},
      // The marker's last appearance starts the tail.
      {t, "a.baixando-1-2.baixando-" + m + "-1-0a1b2c3d",
       TemporarioLido{"a.baixando-1-2", m + "-1-0a1b2c3d", m, 1}},
      // The older forms: a transfer's "<process>-<n>", a save's "<process>-XXXXXX".
      {t, "k.dll.baixando-12-3", TemporarioLido{"k.dll", "12-3", "", 12}},
      {s, ".a.cfg.salvando-12-aZ09xY", TemporarioLido{"a.cfg", "12-aZ09xY", "", 12}},
      // Another kind, or no temporary name at all.
      {s, "a.cfg.salvando-" + m + "-7-ffffffff", std::nullopt},
      {t, ".a.cfg.salvando-" + m + "-7-ffffffff", std::nullopt},
      {t, "k.dll", std::nullopt},
      {t, ".baixando-" + m + "-1-0a1b2c3d", std::nullopt},
      {s, "..salvando-" + m + "-1-0a1b2c3d", std::nullopt},
      {t, "k.dll.baixando-", std::nullopt},
      {t, "k.dll.baixando-12", std::nullopt},
      {t, "k.dll.baixando-12-", std::nullopt},
      {t, "k.dll.baixando--3", std::nullopt},
      {t, "k.dll.baixando-x-3", std::nullopt},
      {t, "k.dll.baixando-12-3.tmp", std::nullopt},
      {t, "k.dll.baixando-" + m.substr(1) + "-1-0a1b2c3d", std::nullopt},
      {t, "k.dll.baixando-" + m + "0-1-0a1b2c3d", std::nullopt},
      {t, "k.dll.baixando-0123456789AB-1-0a1b2c3d", std::nullopt},
      {t, "k.dll.baixando-" + m + "--0a1b2c3d", std::nullopt},
      {t, "k.dll.baixando-" + m + "-12345678901-0a1b2c3d", std::nullopt},
      {t, "k.dll.baixando-" + m + "-1-0a1b2c", std::nullopt},
      {t, "k.dll.baixando-" + m + "-1-0a1b2c3d4", std::nullopt},
      {t, "k.dll.baixando-" + m + "-1-0a1b2c3g", std::nullopt},
      {t, "k.dll.baixando-" + m + "-1-0a1b2c3d-1", std::nullopt},
  };
  for (const auto& c : casos) {
    const auto lido = LeNomeTemporario(c.forma, c.entrada);
    // Stops the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(lido.has_value(), c.lido.has_value()) << c.entrada;
    if (!lido) continue;
    EXPECT_EQ(lido->nome, c.lido->nome) << c.entrada;
    EXPECT_EQ(lido->cauda, c.lido->cauda) << c.entrada;
    EXPECT_EQ(lido->maquina, c.lido->maquina) << c.entrada;
    EXPECT_EQ(lido->processo, c.lido->processo) << c.entrada;
    EXPECT_TRUE(TemporarioDe(c.forma, c.lido->nome, c.entrada, *lido)) << c.entrada;
  }
}

// Every name up to the file systems' limit, of one-byte and of two-byte
// characters, gets a temporary name that fits, keeps the marker and the tail
// whole, ends no character in its middle and is known again for that file's
// and no other's.
TEST(NomeTemporario, FitsTheLimitAndIsKnownAgainForItsFileAlone) {
  const std::string cauda = CaudaTemporaria();
  for (const FormaTemporario& forma : {kTemporarioSalvamento, kTemporarioTransferencia}) {
    for (std::size_t tamanho = 1; tamanho <= kLimiteNomeArquivo; ++tamanho) {
      // "ç" takes two bytes, so an odd length starts with "a": 5 becomes "a" and two "ç". Without
      // it the loop would overshoot to 6, and at an odd limit go past it.
      std::string acentuado = tamanho % 2 ? "a" : "";
      while (acentuado.size() < tamanho) acentuado += "ç";
      for (const std::string& nome : {std::string(tamanho, 'n'), acentuado}) {
        SCOPED_TRACE(std::string(forma.marca) + " " + std::to_string(nome.size()));
        const std::string temporario = NomeTemporario(forma, nome, cauda);
        EXPECT_LE(temporario.size(), kLimiteNomeArquivo);
        EXPECT_TRUE(temporario.starts_with(forma.prefixo));
        EXPECT_TRUE(temporario.ends_with(std::string(forma.marca) + cauda));
        // What is left after prefix, marker and tail is the number of bytes kept of the name.
        // CorteUtf8 must give that same number back, or the cut fell inside a character. A
        // two-byte character that does not fit may leave one byte of the limit unused, hence the +
        // 1 below.
        const std::size_t nomeGuardado =
            temporario.size() - forma.prefixo.size() - forma.marca.size() - cauda.size();
        EXPECT_EQ(CorteUtf8(nome, nomeGuardado), nomeGuardado);
        // Cut only as far as it must be.
        EXPECT_TRUE(nomeGuardado == nome.size() || temporario.size() + 1 >= kLimiteNomeArquivo);
        const auto lido = LeNomeTemporario(forma, temporario);
        ASSERT_TRUE(lido);
        EXPECT_EQ(lido->cauda, cauda);
        EXPECT_TRUE(TemporarioDe(forma, nome, temporario, *lido));
        // A name kept whole is told from a longer and a shorter one; a cut
        // one only within the bytes it keeps, which is all it holds.
        if (nomeGuardado == nome.size()) {
          // At exactly the limit a longer name may have been cut to this same temporary name, so
          // nome + "x" can be told apart only below it.
          if (temporario.size() < kLimiteNomeArquivo) {
            EXPECT_FALSE(TemporarioDe(forma, nome + "x", temporario, *lido));
          }
          // One name shorter by its first byte and one of equal length with another first byte:
          // neither length nor ending alone may be enough to match.
          EXPECT_FALSE(TemporarioDe(forma, nome.substr(1), temporario, *lido));
          EXPECT_FALSE(TemporarioDe(forma, "m" + nome.substr(1), temporario, *lido));
        }
      }
    }
  }
}

TEST(CaudaTemporaria, CarriesThisMachineThisProcessAndSomethingNew) {
  const std::string marca = MarcaMaquina();
  ASSERT_EQ(marca.size(), 12u);
  EXPECT_EQ(marca.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(MarcaMaquina(), marca);
  std::set<std::string> caudas;
  for (int i = 0; i < 100; ++i) {
    // Machine and process are the same in all 100 tails, so the set reaches 100 entries only if
    // the last part differs from call to call.
    const std::string cauda = CaudaTemporaria();
    const auto lido = LeNomeTemporario(kTemporarioTransferencia, "a" + std::string(".baixando-") + cauda);
    ASSERT_TRUE(lido) << cauda;
    EXPECT_EQ(lido->maquina, marca);
    EXPECT_EQ(lido->processo, IdProcessoAtual());
    caudas.insert(cauda);
  }
  EXPECT_EQ(caudas.size(), 100u);
}

// A child made by fork() runs where its parent runs: same mark, its own number.
TEST(CaudaTemporaria, AForkedChildSharesTheMark) {
  const std::string marca = MarcaMaquina();
  int canal[2];
  ASSERT_EQ(pipe(canal), 0);
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    const std::string cauda = CaudaTemporaria();
    // _exit leaves at once, so the child does not go on into the test runner or flush output
    // buffers copied from the parent.
    _exit(write(canal[1], cauda.data(), cauda.size()) == static_cast<ssize_t>(cauda.size()) ? 0 : 1);
  }
  // The parent's write end has to go before the read: while it is open, a child that died without
  // writing would leave the read waiting for ever.
  close(canal[1]);
  char buffer[64];
  // One read is enough: a tail such as "0123456789ab-4194304-0a1b2c3d" is 29 bytes, and a pipe
  // passes so short a write whole.
  const ssize_t n = read(canal[0], buffer, sizeof buffer);
  close(canal[0]);
  int estado = 0;
  waitpid(filho, &estado, 0);
  // Checked after waitpid, so a failure here leaves no unreaped child.
  ASSERT_GT(n, 0);
  const auto lido = LeNomeTemporario(kTemporarioTransferencia,
                                     "a.baixando-" + std::string(buffer, static_cast<std::size_t>(n)));
  ASSERT_TRUE(lido);
  EXPECT_EQ(lido->maquina, marca);
  EXPECT_EQ(lido->processo, filho);
}

// A fetch gives its file the server's date before the file takes its place:
// a last write years ago on a file changed this moment is no age.
TEST(UltimaAlteracao, IsTheLaterOfTheLastWriteAndTheLastStatusChange) {
  const PastaTemporaria pasta;
  const auto arquivo = (pasta / "k.dll.baixando-1-1").string();
  // A second of slack, since the time the kernel stamps on a file may lag slightly behind the
  // clock read here.
  const Instante antes = std::chrono::system_clock::now() - 1s;
  teste::Grava(arquivo, "pedaço");
  // The access time is left alone and the last write set back. The call itself sets the status
  // change time to now, and that one cannot be set by hand, so it still shows the recent change.
  const timespec tempos[2] = {{0, UTIME_OMIT}, {631152000, 0}};  // 1990
  ASSERT_EQ(utimensat(AT_FDCWD, arquivo.c_str(), tempos, 0), 0);
  const auto alteracao = UltimaAlteracao(arquivo);
  ASSERT_TRUE(alteracao);
  EXPECT_GE(*alteracao, antes);
  EXPECT_LE(*alteracao, std::chrono::system_clock::now() + 1s);
  EXPECT_FALSE(UltimaAlteracao((pasta / "falta").string()));
}

// Numbers wider than a pid_t must be refused before they are narrowed: 4294967296 plus this
// process's number, cut to 32 bits, is this very process, which runs.
TEST(ProcessoEmExecucao, AsksTheSystemAboutTheNumber) {
  EXPECT_TRUE(ProcessoEmExecucao(IdProcessoAtual()));
  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) _exit(0);
  // A child that has ended keeps its number until it is waited for; without this the system would
  // still find it.
  waitpid(filho, nullptr, 0);
  EXPECT_FALSE(ProcessoEmExecucao(filho));
  // Numbers that name no process, and would name a group of them if wrapped.
  for (const long numero : {0L, -1L, 4294967295L, 4294967296L + IdProcessoAtual()})
    EXPECT_FALSE(ProcessoEmExecucao(numero)) << numero;
}

}  // namespace
}  // namespace tarvex
