// The real atualizador as one process among others, against the real
// application-server stand-in: started twice at the same moment, its console
// gone or never there, an interrupt it was started to ignore, and a system
// without /proc.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "common/config/BibConfigFile.h"
#include "common/config/MD5.h"
#include "platform/system/core/Texto.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/EsperaTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"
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
