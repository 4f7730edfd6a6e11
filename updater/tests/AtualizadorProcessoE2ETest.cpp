// The real atualizador as one process among others, against the real
// application-server stand-in: started twice at the same moment, directly or
// through a launcher, killed, beside its own program, in the middle of a
// self-update, beside busy neighbours, where the system gives no lock; its
// console gone or never there, an interrupt it was started to ignore, and a
// system without /proc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "common/config/BibConfigFile.h"
#include "common/config/MD5.h"
#include "platform/system/core/Texto.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/EsperaTeste.h"
#include "platform/system/tests/FilhoTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "platform/system/tests/SemSoquetesTeste.h"
#include "updater/core/InstanciaUnica.h"
#include "updater/tests/AtualizadorReal.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using teste::ExecutaProcesso;
using teste::Grava;
using teste::kAtualizador;
using teste::kServidor;
using teste::Le;
using teste::Md5;
using teste::OpcoesProcesso;
using teste::ProcessoFundo;

const std::string kRecusa = "[Erro] O sistema já foi inicializado!\n";
const std::string kFalhaDownload = "[Erro] Não foi possível fazer download dos arquivos necessários!";

// In the child: standard error (and output) into a pipe nobody reads any
// more, as "atualizador 0 2>&1 | head -1" leaves it once head has its line.
bool SaidaSemLeitor() {
  int canal[2];
  if (pipe(canal) != 0) return false;
  close(canal[0]);
  const bool ok = dup2(canal[1], 1) == 1 && dup2(canal[1], 2) == 2;
  close(canal[1]);
  return ok;
}

class AtualizadorProcesso : public ::testing::Test {
 protected:
  void SetUp() override {
    nome_ = teste::NomeDaCopia();
    fs::create_directories(pub_);
    fs::create_directories(cliente_);
    fs::copy_file(kAtualizador, pub_ / nome_);
    fs::copy_file(kAtualizador, cliente_ / nome_);  // current: the same bytes, not older
    // Each start of the program adds a line.
    Grava(pub_ / "Bibliote.exe", "#!/bin/sh\necho iniciado >> \"$(dirname \"$0\")/iniciado.txt\"\n");
    fs::copy_file(pub_ / "Bibliote.exe", cliente_ / "Bibliote.exe");
    std::string dados(8000, '\0');
    for (size_t i = 0; i < dados.size(); ++i) dados[i] = static_cast<char>(i * 7 + i / 251);
    Grava(pub_ / "dados.bin", dados);
  }

  // The stand-in over the publish folder, program 0 made of Bibliote.exe
  // (in place already) and dados.bin (to fetch), with the address stored.
  void IniciaServidor(const std::string& extra = "") {
    Grava(pasta_ / "appserver.ini",
          "[servidor]\npublicacao = pub\nporta = 0\nlog = chamadas.log\natualizador = " + nome_ + "\n" +
              extra + "\n[programa 0]\narquivos = Bibliote.exe, dados.bin\n");
    const int porta = teste::IniciaServidor(servidor_, pasta_ / "appserver.ini");
    ASSERT_TRUE(teste::GravaAcesso(cliente_, "127.0.0.1", std::to_string(porta)));
  }

  OpcoesProcesso Opcoes() const { return teste::OpcoesConsole(cliente_, 60s); }

  // Standard error into the file, and the preparation given after that.
  OpcoesProcesso OpcoesComErroEm(const fs::path& arquivo, std::function<bool()> depois = {}) const {
    OpcoesProcesso op = Opcoes();
    op.preparo = [caminho = arquivo.string(), depois] {
      const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      return fd >= 0 && dup2(fd, 2) == 2 && (!depois || depois());
    };
    return op;
  }

  std::vector<std::string> Linha(const std::string& argumento = "0") const {
    return {(cliente_ / nome_).string(), argumento};
  }

  int Inicios() const {
    const std::string linhas = Le(cliente_ / "iniciado.txt");
    return static_cast<int>(std::count(linhas.begin(), linhas.end(), '\n'));
  }

  bool ProgramaIniciado() const {
    return teste::EsperaAte([&] { return Inicios() > 0; });
  }

  // The temporary file of a transfer under way, once bytes have arrived.
  bool TransferenciaEmCurso() const {
    return teste::EsperaAte([&] {
      std::error_code erro;
      for (const auto& entrada : fs::directory_iterator(cliente_, erro)) {
        if (entrada.path().filename().string().find(".baixando-") != std::string::npos &&
            entrada.file_size(erro) > 0)
          return true;
      }
      return false;
    });
  }

  std::vector<std::string> Temporarios() const {
    std::vector<std::string> nomes;
    for (const auto& entrada : fs::directory_iterator(cliente_)) {
      const std::string nome = entrada.path().filename().string();
      if (nome.find(".baixando-") != std::string::npos) nomes.push_back(nome);
    }
    return nomes;
  }

  std::string Log() const { return DeCp1252(Le(cliente_ / "temp" / "LogError.txt")); }

  PastaTemporaria pasta_;
  fs::path pub_ = pasta_ / "pub";
  fs::path cliente_ = pasta_ / "cliente";
  std::string nome_;
  std::unique_ptr<ProcessoFundo> servidor_;
};

// A double click, or an autostart and a click: two starts at the same
// moment, with the program's files in place so that a run that goes on only
// asks the server and starts the program. Each time exactly one of them
// starts it, and the other says that the system was started already.
TEST_F(AtualizadorProcesso, OfTwoStartsAtTheSameMomentExactlyOneStartsTheProgram) {
  fs::copy_file(pub_ / "dados.bin", cliente_ / "dados.bin");
  IniciaServidor();
  const fs::path erroA = pasta_ / "erro-a.txt", erroB = pasta_ / "erro-b.txt";
  for (int rodada = 1; rodada <= 20; ++rodada) {
    SCOPED_TRACE("round " + std::to_string(rodada));
    int codigoA, codigoB;
    bool recusou;
    {
      // The stand-in held still until one of them has refused: the run that
      // goes on waits for its first answer meanwhile, so that it still runs
      // however late a busy machine lets the other one make its check.
      servidor_->Sinal(SIGSTOP);
      ProcessoFundo a(Linha(), OpcoesComErroEm(erroA));
      ProcessoFundo b(Linha(), OpcoesComErroEm(erroB));
      recusou = teste::EsperaAte([&] { return Le(erroA) == kRecusa || Le(erroB) == kRecusa; });
      servidor_->Sinal(SIGCONT);
      codigoA = a.Espera();
      codigoB = b.Espera();
    }
    ASSERT_TRUE(recusou) << "A: " << Le(erroA) << "\nB: " << Le(erroB);
    EXPECT_EQ(codigoA, 0);
    EXPECT_EQ(codigoB, 0);
    const std::string textoA = Le(erroA), textoB = Le(erroB);
    // One refused, and the other one went on without a word.
    EXPECT_TRUE((textoA == kRecusa && textoB.empty()) || (textoB == kRecusa && textoA.empty()))
        << "A: " << textoA << "\nB: " << textoB;
    ASSERT_TRUE(teste::EsperaAte([&] { return Inicios() >= rodada; }))
        << "A: " << textoA << "\nB: " << textoB;
    EXPECT_EQ(Inicios(), rodada);
  }
}

// A launcher that forks first and starts the updater a little later (a
// shell wrapper, a desktop entry through a shell), and a direct start just
// after that fork: the process created first is the wrapper, but the run that
// took the lock first is the direct one, still fetching when the wrapped one
// starts. Exactly one of them goes on. One case per delay of the wrapped
// start after its fork, so that the cases run side by side.
class AtualizadorProcessoEmbrulhado : public AtualizadorProcesso,
                                      public ::testing::WithParamInterface<const char*> {};

TEST_P(AtualizadorProcessoEmbrulhado, ThroughAShellWrapperBesideADirectStartExactlyOneGoesOn) {
  IniciaServidor("bytes_por_segundo = 4000\n");  // dados.bin takes two seconds
  const fs::path erroEmbrulhado = pasta_ / "erro-embrulhado.txt", erroDireto = pasta_ / "erro-direto.txt";
  const std::string atraso = GetParam();
  int codigoEmbrulhado, codigoDireto;
  {
    ProcessoFundo embrulhado(
        {"/bin/sh", "-c", "sleep " + atraso + "; exec \"$0\" 0", (cliente_ / nome_).string()},
        OpcoesComErroEm(erroEmbrulhado));
    ProcessoFundo direto(Linha(), OpcoesComErroEm(erroDireto));
    // Each output ends with the run and the program it started.
    ASSERT_TRUE(embrulhado.EsperaFimDaSaida());
    ASSERT_TRUE(direto.EsperaFimDaSaida());
    codigoEmbrulhado = embrulhado.Espera();
    codigoDireto = direto.Espera();
  }
  EXPECT_EQ(codigoEmbrulhado, 0);
  EXPECT_EQ(codigoDireto, 0);
  EXPECT_EQ(Le(erroEmbrulhado), kRecusa);
  EXPECT_EQ(Le(erroDireto).find("[Erro]"), std::string::npos) << Le(erroDireto);  // its progress only
  EXPECT_EQ(Inicios(), 1);
  EXPECT_EQ(Md5(cliente_ / "dados.bin"), Md5(pub_ / "dados.bin"));
}

INSTANTIATE_TEST_SUITE_P(Atrasos, AtualizadorProcessoEmbrulhado, ::testing::Values("0.2", "0.5", "1.0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string nome = std::string(info.param) + "s";
                           std::replace(nome.begin(), nome.end(), '.', '_');
                           return nome;
                         });

// The lock goes with the run however it ends: a run killed in the middle of
// a transfer leaves nothing that refuses the next start, which fetches and
// starts the program.
TEST_F(AtualizadorProcesso, ARunKilledLeavesNothingThatRefusesTheNext) {
  IniciaServidor("bytes_por_segundo = 4000\n");
  const std::string trava = NomeTravaInstancia(nome_);
  {
    ProcessoFundo morto(Linha(), Opcoes());
    ASSERT_TRUE(TransferenciaEmCurso());
    EXPECT_EQ(TravaTomada(trava), true);
    morto.Sinal(SIGKILL);
    morto.Espera();
  }
  EXPECT_EQ(TravaTomada(trava), false);
  const auto r = ExecutaProcesso(Linha(), Opcoes());
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.erro.find("[Erro]"), std::string::npos) << r.erro;
  ASSERT_TRUE(ProgramaIniciado()) << r.erro;
  EXPECT_EQ(Md5(cliente_ / "dados.bin"), Md5(pub_ / "dados.bin"));
}

// The program the updater starts runs for hours: it holds nothing of the
// updater's lock, and the next start of the updater goes on beside it.
TEST_F(AtualizadorProcesso, TheStartedProgramDoesNotHoldTheLock) {
  fs::copy_file(pub_ / "dados.bin", cliente_ / "dados.bin");
  Grava(pub_ / "Bibliote.exe",
        "#!/bin/sh\necho iniciado >> \"$(dirname \"$0\")/iniciado.txt\"\n"
        "echo $$ >> \"$(dirname \"$0\")/programas.txt\"\nexec sleep 60 </dev/null >/dev/null 2>&1\n");
  fs::remove(cliente_ / "Bibliote.exe");
  fs::copy_file(pub_ / "Bibliote.exe", cliente_ / "Bibliote.exe");
  fs::last_write_time(cliente_ / "Bibliote.exe", fs::last_write_time(pub_ / "Bibliote.exe"));
  IniciaServidor();
  std::vector<std::string> erros;
  for (int inicio = 1; inicio <= 2; ++inicio) {
    const auto r = ExecutaProcesso(Linha(), Opcoes());
    EXPECT_EQ(r.codigo, 0);
    erros.push_back(r.erro);
    EXPECT_TRUE(teste::EsperaAte([&] { return Inicios() == inicio; })) << r.erro;
    EXPECT_EQ(TravaTomada(NomeTravaInstancia(nome_)), false);
  }
  std::istringstream programas(Le(cliente_ / "programas.txt"));
  int vivos = 0;
  for (pid_t pid; programas >> pid;) vivos += kill(pid, SIGKILL) == 0;
  EXPECT_EQ(vivos, 2);  // both still ran
  EXPECT_EQ(erros, (std::vector<std::string>{"", ""}));
}

// A self-update hands over to the new updater; a third start in the middle
// of the hand-over (the old updater gone, the new one not yet through its
// run) is refused, and the new updater goes on and starts the program once.
TEST_F(AtualizadorProcesso, AThirdStartDuringASelfUpdatesHandOverIsRefused) {
  fs::copy_file(pub_ / "dados.bin", cliente_ / "dados.bin");
  Grava(pub_ / nome_, Le(pub_ / nome_) + "nova versao");  // a different updater, still runnable
  IniciaServidor();
  const fs::path erroAntigo = pasta_ / "erro-antigo.txt", erroTerceiro = pasta_ / "erro-terceiro.txt";
  ProcessoFundo antigo(Linha(), OpcoesComErroEm(erroAntigo));
  // The old updater ends once the new one has said it is there; the new one
  // then waits a second after deleting the old copy, and for its first
  // answer as long as the stand-in is held still.
  EXPECT_EQ(antigo.Espera(), 0);
  servidor_->Sinal(SIGSTOP);
  std::string textoTerceiro;
  {
    ProcessoFundo terceiro(Linha(), OpcoesComErroEm(erroTerceiro));
    EXPECT_EQ(terceiro.Espera(), 0);
    textoTerceiro = Le(erroTerceiro);
  }
  servidor_->Sinal(SIGCONT);
  ASSERT_TRUE(antigo.EsperaFimDaSaida());  // the new updater and the program it started kept it
  EXPECT_EQ(textoTerceiro, kRecusa);
  EXPECT_EQ(Le(erroAntigo).find("[Erro]"), std::string::npos) << Le(erroAntigo);
  EXPECT_EQ(Inicios(), 1);
  EXPECT_EQ(Md5(cliente_ / nome_), Md5(pub_ / nome_));
  EXPECT_FALSE(fs::exists(cliente_ / (nome_ + ".old")));
}

// Other programs' processes are no concern of the updater: beside a
// neighbour that keeps forking subshells that run no program of their own,
// a start goes on (what it costs is measured by a benchmark).
TEST_F(AtualizadorProcesso, AStartBesideAForkingNeighbourGoesOn) {
  fs::copy_file(pub_ / "dados.bin", cliente_ / "dados.bin");
  IniciaServidor();
  const ProcessoFundo vizinho({"/bin/sh", "-c", "while :; do ( sleep 3; : ) & sleep 0.3; done"});
  const auto r = ExecutaProcesso(Linha(), Opcoes());
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.erro, "");
  EXPECT_TRUE(ProgramaIniciado());
}

// Where the system gives no lock (local sockets refused to the process), the
// count of running copies decides: a start beside a running copy is refused,
// a start alone goes on.
TEST_F(AtualizadorProcesso, WithoutALockTheCountOfRunningCopiesDecides) {
  fs::copy_file(pub_ / "dados.bin", cliente_ / "dados.bin");
  IniciaServidor();
  OpcoesProcesso semTrava = Opcoes();
  semTrava.preparo = teste::SemSoquetesLocais;
  servidor_->Sinal(SIGSTOP);  // the first run waits for its first answer
  {
    ProcessoFundo primeiro(Linha(), Opcoes());
    ASSERT_TRUE(teste::EsperaAte([&] { return TravaTomada(NomeTravaInstancia(nome_)) == true; }));
    const auto r = ExecutaProcesso(Linha(), semTrava);
    ASSERT_NE(r.codigo, teste::kSemPreparo) << "no seccomp filter permitted here";
    EXPECT_EQ(r.codigo, 0);
    EXPECT_EQ(r.erro, kRecusa);
    primeiro.Sinal(SIGKILL);
    primeiro.Espera();
  }
  servidor_->Sinal(SIGCONT);
  const auto r = ExecutaProcesso(Linha(), semTrava);
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.erro, "");
  EXPECT_TRUE(ProgramaIniciado());
}

// Without /proc (a minimal container) there is no process table to count
// in, and the lock still keeps a second start out.
TEST_F(AtualizadorProcesso, WithoutProcASecondStartIsStillRefused) {
#ifdef __SANITIZE_ADDRESS__
  // Its options come from /proc/self/environ and its leak check at exit
  // walks /proc: without /proc it ends the program with an error of its own.
  GTEST_SKIP() << "a sanitizer build cannot run without /proc";
#endif
  if (!teste::NoFilho(teste::SemTabelaDeProcessos))
    GTEST_SKIP() << "no mount namespace of its own permitted here";
  IniciaServidor("[falhas AutoAtualiza]\nsem_resposta = sim\n");
  OpcoesProcesso semProc = Opcoes();
  semProc.preparo = teste::SemTabelaDeProcessos;
  ProcessoFundo primeiro(Linha(), semProc);
  // Once its call has reached the server it is past its check; stopped
  // there, it holds the lock for as long as the test takes.
  ASSERT_TRUE(teste::EsperaAte([&] { return !Le(pasta_ / "chamadas.log").empty(); }));
  primeiro.Sinal(SIGSTOP);
  const auto r = ExecutaProcesso(Linha(), semProc);
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.erro, kRecusa);
  primeiro.Sinal(SIGKILL);
}

// Whatever reads standard error goes away (here before the first byte): the
// run still fetches, logs and starts the program, instead of dying of
// SIGPIPE at its first line with a temporary file left behind.
TEST_F(AtualizadorProcesso, ARunWhoseConsoleReaderIsGoneCompletes) {
  const struct {
    const char* nome;
    std::string falhas;
    bool inicia;
  } casos[] = {
      {"a file fetched and the program started", "", true},
      {"a file not offered, logged", "[falhas AtualizaCliente]\nnao_existe = dados.bin\n", false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove(cliente_ / "dados.bin");
    fs::remove(cliente_ / "iniciado.txt");
    fs::remove_all(cliente_ / "temp");
    IniciaServidor(caso.falhas);
    OpcoesProcesso op = Opcoes();
    op.preparo = SaidaSemLeitor;
    const auto r = ExecutaProcesso(Linha(), op);
    EXPECT_EQ(r.sinal, 0);
    EXPECT_EQ(r.codigo, 0);
    EXPECT_EQ(Temporarios(), std::vector<std::string>{});
    if (caso.inicia) {
      ASSERT_TRUE(ProgramaIniciado());
      EXPECT_EQ(Md5(cliente_ / "dados.bin"), Md5(pub_ / "dados.bin"));
      EXPECT_FALSE(fs::exists(cliente_ / "temp" / "LogError.txt")) << Log();
    } else {
      EXPECT_NE(Log().find("Erro: Erro ao fazer download do arquivo: dados.bin"), std::string::npos) << Log();
      EXPECT_EQ(Inicios(), 0);
    }
  }
}

// Ctrl+C during a transfer cancels it; a run started with the interrupt
// ignored (a background job of a shell) keeps it ignored and completes.
TEST_F(AtualizadorProcesso, AnInterruptCancelsTheTransferUnlessIgnoredFromTheStart) {
  IniciaServidor("bytes_por_segundo = 4000\n");  // dados.bin takes two seconds
  const struct {
    const char* nome;
    bool ignorado;
  } casos[] = {{"the interrupt as it comes", false}, {"the interrupt ignored from the start", true}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove(cliente_ / "dados.bin");
    fs::remove(cliente_ / "iniciado.txt");
    const fs::path erro = pasta_ / "erro.txt";
    std::function<bool()> ignora;
    if (caso.ignorado) ignora = [] { return signal(SIGINT, SIG_IGN) != SIG_ERR; };
    ProcessoFundo atualizador(Linha(), OpcoesComErroEm(erro, ignora));
    ASSERT_TRUE(TransferenciaEmCurso());
    atualizador.Sinal(SIGINT);
    EXPECT_EQ(atualizador.Espera(), 0) << Le(erro);
    EXPECT_EQ(Temporarios(), std::vector<std::string>{});
    if (caso.ignorado) {
      ASSERT_TRUE(ProgramaIniciado()) << Le(erro);
      EXPECT_EQ(Md5(cliente_ / "dados.bin"), Md5(pub_ / "dados.bin"));
      EXPECT_EQ(Le(erro).find("[Erro]"), std::string::npos) << Le(erro);
    } else {
      EXPECT_NE(Le(erro).find(kFalhaDownload), std::string::npos) << Le(erro);
      EXPECT_FALSE(fs::exists(cliente_ / "dados.bin"));
      EXPECT_EQ(Inicios(), 0);
    }
  }
}

// Started with its standard descriptors closed (2>&- and the like): while it
// has files and sockets open they stay on /dev/null, so that no console text
// can land in a file the run opened; the run completes.
TEST_F(AtualizadorProcesso, StandardDescriptorsClosedAtStartAreHeldOnDevNull) {
  IniciaServidor("bytes_por_segundo = 4000\n");
  OpcoesProcesso op = Opcoes();
  op.preparo = [] { return close(0) == 0 && close(1) == 0 && close(2) == 0; };
  ProcessoFundo atualizador(Linha(), op);
  ASSERT_TRUE(TransferenciaEmCurso());
  for (int fd = 0; fd <= 2; ++fd) {
    std::error_code erro;
    EXPECT_EQ(
        fs::read_symlink("/proc/" + std::to_string(atualizador.Pid()) + "/fd/" + std::to_string(fd), erro),
        "/dev/null")
        << fd << ": " << erro.message();
  }
  EXPECT_EQ(atualizador.Espera(), 0);
  ASSERT_TRUE(ProgramaIniciado());
  EXPECT_EQ(Md5(cliente_ / "dados.bin"), Md5(pub_ / "dados.bin"));
  EXPECT_EQ(Temporarios(), std::vector<std::string>{});
}

// In a system without /proc (a chroot, a minimal container) the updater is
// started by name through PATH from another folder: it finds its own folder
// from that name and works there, writing nothing where it was started.
// Started under a name that leads to no file, it says so and ends.
TEST_F(AtualizadorProcesso, WithoutProcItFindsItsFolderFromItsName) {
#ifdef __SANITIZE_ADDRESS__
  // Its options come from /proc/self/environ and its leak check at exit
  // walks /proc: without /proc it ends the program with an error of its own.
  GTEST_SKIP() << "a sanitizer build cannot run without /proc";
#endif
  IniciaServidor();
  const fs::path chamador = pasta_ / "chamador";
  fs::create_directories(chamador);
  const struct {
    const char* nome;
    std::string programa;  // the program name it is started with
    std::string path;
    bool encontra;
  } casos[] = {
      {"started by name through PATH", nome_, "/usr/local/bin:" + cliente_.string() + ":/usr/bin:/bin", true},
      {"a name that leads to no file", "fantasma-" + nome_, "/usr/local/bin:/usr/bin:/bin", false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    fs::remove(cliente_ / "dados.bin");
    fs::remove(cliente_ / "iniciado.txt");
    const std::string chamadas = Le(pasta_ / "chamadas.log");
    OpcoesProcesso op = Opcoes();
    op.pasta = chamador.string();
    op.ambiente["PATH"] = caso.path;
    op.preparo = [arquivo = (cliente_ / nome_).string(), programa = caso.programa] {
      if (!teste::SemTabelaDeProcessos()) return false;
      std::string numero = "0";
      std::string nome = programa;
      char* argv[] = {nome.data(), numero.data(), nullptr};
      // Found through PATH as a shell finds a bare name; a name no folder
      // holds is given to the file itself, as "exec -a" does.
      execvp(nome.c_str(), argv);
      execv(arquivo.c_str(), argv);
      _exit(127);
    };
    const auto r = ExecutaProcesso({kAtualizador}, op);
    if (r.codigo == teste::kSemPreparo) GTEST_SKIP() << "no mount namespace of its own permitted here";
    EXPECT_EQ(r.codigo, 0) << r.erro;
    EXPECT_TRUE(fs::is_empty(chamador));
    if (caso.encontra) {
      ASSERT_TRUE(ProgramaIniciado()) << r.erro;
      EXPECT_EQ(Md5(cliente_ / "dados.bin"), Md5(pub_ / "dados.bin"));
      EXPECT_FALSE(fs::exists(cliente_ / "temp")) << Log();
    } else {
      EXPECT_EQ(r.erro, "[Erro] Não foi possível localizar o diretório do atualizador.\n");
      EXPECT_FALSE(fs::exists(cliente_ / "dados.bin"));
      EXPECT_FALSE(fs::exists(cliente_ / "temp"));
      EXPECT_EQ(Le(pasta_ / "chamadas.log"), chamadas);  // no call reached the server
    }
  }
}

}  // namespace
}  // namespace tarvex
