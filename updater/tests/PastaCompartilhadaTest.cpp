// One client folder shared by two machines where process numbers repeat: two
// containers on one host, each with its own process-number, network and
// mount namespaces (its own /proc), each a process 1, over one folder.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/NomesTemporarios.h"
#include "platform/system/core/Processos.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/RastreioTeste.h"
#include "updater/core/AtualizadorFuncs.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// Every temporary name in the folder, of both kinds.
std::set<std::string> Temporarios(const fs::path& pasta) {
  std::set<std::string> nomes;
  for (const std::string& nome : NomesNaPasta(pasta.string())) {
    if (LeNomeTemporario(kTemporarioSalvamento, nome) || LeNomeTemporario(kTemporarioTransferencia, nome))
      nomes.insert(nome);
  }
  return nomes;
}

void Envia(int fd, const std::string& texto) {
  if (write(fd, texto.data(), texto.size()) != static_cast<ssize_t>(texto.size())) _exit(3);
}

// Reads up to the end of the pipe's next message, a line.
std::string LeLinha(int fd) {
  std::string linha;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') linha += c;
  return linha;
}

// One side: a machine of its own that fetches "prog.dll" and saves
// "bib.cfg" in the shared folder, and is held in the middle of both, its
// transfer's file and its save's hidden file there, until told to go on.
class Lado {
 public:
  Lado(const fs::path& pasta, const std::string& texto) {
    int paraLado[2], doLado[2];
    if (pipe(paraLado) != 0 || pipe(doLado) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // Only its own ends of its own pipes: an end of another side's pipe
      // held here would keep that side from ever seeing it closed.
      const int ordens = paraLado[0], relato = doLado[1];
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != ordens && fd != relato) close(fd);
      }
      _exit(Intermediario(pasta, texto, ordens, relato));
    }
    close(paraLado[0]);
    close(doLado[1]);
    paraLado_ = paraLado[1];
    doLado_ = doLado[0];
    const std::string primeira = LeLinha(doLado_);
    if (primeira.starts_with("sem ")) {
      impedido_ = primeira.substr(4);
      return;
    }
    if (primeira.starts_with("erro ")) {
      ADD_FAILURE() << primeira.substr(5);
      return;
    }
    salvamento_ = primeira;
    transferencia_ = LeLinha(doLado_);
  }
  ~Lado() {
    if (paraLado_ >= 0) close(paraLado_);
    if (doLado_ >= 0) close(doLado_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  Lado(const Lado&) = delete;
  Lado& operator=(const Lado&) = delete;

  // Why the machine does not allow such a side; empty when it does.
  const std::string& Impedido() const { return impedido_; }
  // The names its save and its transfer chose, held in progress.
  const std::string& Salvamento() const { return salvamento_; }
  const std::string& Transferencia() const { return transferencia_; }

  // Lets the side finish its save and its transfer: its exit code, 0 when
  // both ended well.
  int Conclui() {
    close(paraLado_);
    paraLado_ = -1;
    int estado = 0;
    waitpid(pid_, &estado, 0);
    pid_ = -1;
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  }

 private:
  // Runs in the side's first process, which stays where the test runs: it
  // makes the namespaces, starts the side's process 1 in them and holds it.
  static int Intermediario(const fs::path& pasta, const std::string& texto, int ordens, int relato) {
    const auto impedido = [&](const std::string& motivo) {
      Envia(relato, "sem " + motivo + "\n");
      return 0;
    };
    if (unshare(CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS) != 0)
      return impedido(std::string("namespaces: ") + std::strerror(errno));
    // The side's own /proc must not reach the test's mounts.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return impedido(std::string("private mounts: ") + std::strerror(errno));
    const std::string destino = (pasta / "prog.dll").string();
    const std::string config = (pasta / "bib.cfg").string();
    teste::ProcessoRastreado processo1([&] {
      if (getpid() != 1) return 2;
      // A /proc of its own, as a container has; where the system refuses one,
      // the test's /proc still shows this process and its namespace.
      static_cast<void>(mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr));
      // What a fetch does before its transfer, then the transfer's file.
      SobrasTransferencias().Remove(destino, SistemaAtualizadorReal());
      const std::string temporario = NomeTemporarioTransferencia(destino);
      teste::Grava(temporario, texto);
      const bool salvou = SubstituiArquivo(config, texto);
      // The transfer is complete: its file takes the destination's place.
      return salvou && std::rename(temporario.c_str(), destino.c_str()) == 0 ? 0 : 1;
    });
    if (!processo1.Rastreado()) return impedido("tracing");
    // Held at the first moment its save's hidden file is there.
    const std::set<std::string> antes = Temporarios(pasta);
    for (;;) {
      if (!processo1.Avanca()) {
        Envia(relato,
              "erro the side ended (" + std::to_string(processo1.Codigo()) + ") before its save began\n");
        return 1;
      }
      std::string salvamento, transferencia;
      for (const std::string& nome : Temporarios(pasta)) {
        if (antes.contains(nome)) continue;
        (nome.starts_with(".") ? salvamento : transferencia) = nome;
      }
      if (!salvamento.empty()) {
        Envia(relato, salvamento + "\n" + transferencia + "\n");
        break;
      }
    }
    // Until the test closes its end of the pipe.
    char c;
    while (read(ordens, &c, 1) > 0) {
    }
    return processo1.Conclui();
  }

  pid_t pid_ = -1;
  int paraLado_ = -1;
  int doLado_ = -1;
  std::string impedido_, salvamento_, transferencia_;
};

TEST(PastaCompartilhada, NoSideRemovesWhatTheOtherHasInProgressNorChoosesItsNames) {
  if (geteuid() != 0) GTEST_SKIP() << "namespaces of their own need root";
  const PastaTemporaria pasta;
  teste::Grava(pasta / "prog.dll", "antigo");
  teste::Grava(pasta / "bib.cfg", "antigo");

  Lado a(pasta.path(), "texto de a");
  if (!a.Impedido().empty()) GTEST_SKIP() << a.Impedido();
  // The second side cleans up, as every fetch and save does first, while the
  // first one's transfer and save are under way.
  Lado b(pasta.path(), "texto de b");
  ASSERT_EQ(b.Impedido(), "");
  ASSERT_FALSE(a.Salvamento().empty() || b.Salvamento().empty());

  const std::string nomes[] = {a.Salvamento(), a.Transferencia(), b.Salvamento(), b.Transferencia()};
  const FormaTemporario formas[] = {kTemporarioSalvamento, kTemporarioTransferencia, kTemporarioSalvamento,
                                    kTemporarioTransferencia};
  std::set<std::string> maquinas;
  for (int i = 0; i < 4; ++i) {
    const auto lido = LeNomeTemporario(formas[i], nomes[i]);
    ASSERT_TRUE(lido) << nomes[i];
    // Both sides are process 1, each on a machine of its own.
    EXPECT_EQ(lido->processo, 1) << nomes[i];
    maquinas.insert(lido->maquina);
  }
  EXPECT_EQ(maquinas.size(), 2u);
  EXPECT_FALSE(maquinas.contains(MarcaMaquina()));
  EXPECT_NE(a.Salvamento(), b.Salvamento());
  EXPECT_NE(a.Transferencia(), b.Transferencia());
  EXPECT_EQ(Temporarios(pasta.path()), std::set<std::string>(std::begin(nomes), std::end(nomes)));

  // Nor does the host, which sees both sides' processes under other numbers.
  SobrasTransferencias().Remove((pasta / "prog.dll").string(), SistemaAtualizadorReal());
  ASSERT_TRUE(SubstituiArquivo((pasta / "bib.cfg").string(), "texto do anfitrião"));
  EXPECT_EQ(Temporarios(pasta.path()), std::set<std::string>(std::begin(nomes), std::end(nomes)));

  // Both complete: each file they wrote was still there to take its place.
  EXPECT_EQ(a.Conclui(), 0);
  EXPECT_EQ(b.Conclui(), 0);
  EXPECT_EQ(teste::Le(pasta / "prog.dll"), "texto de b");
  EXPECT_EQ(teste::Le(pasta / "bib.cfg"), "texto de b");
  EXPECT_EQ(Temporarios(pasta.path()), std::set<std::string>{});
}

}  // namespace
}  // namespace tarvex
