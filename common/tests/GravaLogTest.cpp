#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/apl/QZ_AplicatLog.h"
#include "common/util/QZ_Aplicat.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Erros.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/DiscoMemoria.h"
#include "platform/system/tests/FilhoTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

// A log beside a stand-in executable without a version, with fixed formats
// and clock.
class GravaLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    formatoData_ = FormatoDataCurta();
    formatoHora_ = FormatoHoraLonga();
    DefineFormatoDataCurta("dd/mm/yyyy");
    DefineFormatoHoraLonga("hh:nn:ss");
    ambiente_.executavel = pasta_ / "atualizador";
    std::ofstream(ambiente_.executavel) << "not a program";
    ASSERT_TRUE(AlteraDataArquivo(ambiente_.executavel, CodificaDataHora(2026, 1, 2, 3, 4, 6)));
    ambiente_.argumentos = {"2"};
    ambiente_.agora = [] { return CodificaDataHora(2026, 12, 17, 20, 15, 42); };
  }
  void TearDown() override {
    DefineFormatoDataCurta(formatoData_);
    DefineFormatoHoraLonga(formatoHora_);
  }
  std::string Log() const { return teste::Le(pasta_ / "temp/LogError.txt"); }

  PastaTemporaria pasta_;
  AmbienteLog ambiente_;
  std::string formatoData_, formatoHora_;
};

TEST_F(GravaLogTest, TheFirstEntryCreatesFolderAndFile) {
  ASSERT_FALSE(std::filesystem::exists(pasta_ / "temp"));
  GravaLog(ambiente_, "AtualizaCliente", "Falha de conexão", "LogError.txt", "Rotina/Tabela: ", "Erro: ");
  EXPECT_EQ(Log(),
            "Rotina/Tabela: AtualizaCliente\r\n"
            "Data: 17/12/2026; Hora: 20:15:42\r\n" +
                ambiente_.executavel +
                " 2    (0.0.0.0 - 02/01/2026 03:04:06)\r\n"
                "Erro: Falha de conex\xE3o\r\n"
                "\r\n");
}

TEST_F(GravaLogTest, EntriesFollowEachOtherAndNothingIsTruncated) {
  GravaLog(ambiente_, "AutoAtualiza", "um", "LogError.txt", "Rotina/Tabela: ", "Erro: ");
  const std::string primeira = Log();
  ambiente_.argumentos = {};
  ASSERT_TRUE(AlteraDataArquivo(ambiente_.executavel, CodificaDataHora(2026, 1, 2)));
  GravaLog(ambiente_, "ActiveDirectory",
           "A identificação do usuário \"X\" não está preenchida no Active Directory.", "LogError.txt",
           "Rotina", "Informação: ");
  const std::string todas = Log();
  ASSERT_EQ(todas.substr(0, primeira.size()), primeira);
  EXPECT_EQ(todas.substr(primeira.size()),
            "RotinaActiveDirectory\r\n"
            "Data: 17/12/2026; Hora: 20:15:42\r\n" +
                ambiente_.executavel +
                "     (0.0.0.0 - 02/01/2026)\r\n"
                "Informa\xE7\xE3o: A identifica\xE7\xE3o do usu\xE1rio \"X\" n\xE3o est\xE1 preenchida no "
                "Active Directory.\r\n"
                "\r\n");
}

TEST_F(GravaLogTest, UsesFourArgumentsAtMost) {
  ambiente_.argumentos = {"1", "D", "c", "d", "e", "f"};
  GravaLog(ambiente_, "r", "m", "x.txt", "", "");
  const std::string log = teste::Le(pasta_ / "temp/x.txt");
  EXPECT_NE(log.find("\r\n" + ambiente_.executavel + " 1 D c d (0.0.0.0 - "), std::string::npos) << log;
}

TEST_F(GravaLogTest, AnExecutableDateThatCannotBeReadTakesThePlaceOfTheParentheses) {
  ambiente_.executavel = pasta_ / "sumiu";
  ambiente_.argumentos = {};
  GravaLog(ambiente_, "r", "m", "LogError.txt", "", "");
  std::istringstream linhas(Log());
  std::string linha;
  for (int i = 0; i < 3; ++i) std::getline(linhas, linha);
  EXPECT_EQ(linha,
            ambiente_.executavel + "     Data inv\xE1lida do arquivo \"" + ambiente_.executavel + "\"\r");
}

TEST_F(GravaLogTest, AFolderThatCannotBeWrittenRaisesAnInputOutputError) {
  std::ofstream(pasta_ / "temp") << "a file where the folder should be";
  EXPECT_THROW(GravaLog(ambiente_, "r", "m", "LogError.txt", "", ""), EInOutError);
  EXPECT_EQ(teste::Le(pasta_ / "temp"), "a file where the folder should be");
  std::filesystem::remove(pasta_ / "temp");
  std::filesystem::create_directory(pasta_ / "temp");
  std::filesystem::create_directory(pasta_ / "temp/LogError.txt");
  EXPECT_THROW(GravaLog(ambiente_, "r", "m", "LogError.txt", "", ""), EInOutError);
}

constexpr std::string_view kNaoComum = "não é um arquivo comum nem um dispositivo de caracteres";

// True when the entry is refused; with `motivo`, only when the error says it.
bool RecusaEntrada(const AmbienteLog& ambiente, const std::string& mensagem = "m",
                   std::string_view motivo = {}) {
  try {
    GravaLog(ambiente, "r", mensagem, "LogError.txt", "Rotina/Tabela: ", "Erro: ");
  } catch (const EInOutError& e) {
    return std::string_view(e.what()).find(motivo) != std::string_view::npos;
  }
  return false;
}

// A file that may grow no further takes a short write of the entry: the bytes
// written are taken back, so the log ends with the last whole entry, and the
// entry is reported lost as any failed write is.
TEST_F(GravaLogTest, AnEntryThatDoesNotFitLeavesNothingOfItself) {
  GravaLog(ambiente_, "AutoAtualiza", "um", "LogError.txt", "Rotina/Tabela: ", "Erro: ");
  const std::string antes = Log();
  EXPECT_TRUE(teste::NoFilho([&] {
    // The file may grow by 100 bytes: the size limit makes the system write
    // part of the entry and stop, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limite = static_cast<rlim_t>(antes.size() + 100);
    const rlimit r{limite, limite};
    return setrlimit(RLIMIT_FSIZE, &r) == 0 && RecusaEntrada(ambiente_);
  }));
  EXPECT_EQ(Log(), antes);
  GravaLog(ambiente_, "AutoAtualiza", "dois", "LogError.txt", "Rotina/Tabela: ", "Erro: ");
  EXPECT_EQ(Log().substr(0, antes.size()), antes);
  EXPECT_NE(Log().find("Rotina/Tabela: AutoAtualiza\r\n", antes.size()), std::string::npos);
}

// The same on a file system that is full: a small memory file system with
// one free page takes the entry's first page and refuses the next.
TEST_F(GravaLogTest, AnEntryOnAFullDiskLeavesNothingOfItself) {
  const auto temp = pasta_ / "temp";
  std::filesystem::create_directory(temp);
  const teste::DiscoMemoria disco(temp, 8192);
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  teste::Grava(temp / "ocupa", std::string(4096, 'x'));
  EXPECT_TRUE(RecusaEntrada(ambiente_, std::string(6000, 'm')));
  EXPECT_EQ(std::filesystem::file_size(temp / "LogError.txt"), 0u);
  std::filesystem::remove(temp / "ocupa");
  GravaLog(ambiente_, "r", "cabe", "LogError.txt", "Rotina/Tabela: ", "Erro: ");
  EXPECT_EQ(Log().rfind("Rotina/Tabela: r\r\n", 0), 0u) << Log();
}

// A named pipe where the log should be neither blocks the program (no reader
// ever comes) nor takes the entry (a reader is there): it fails as a log that
// cannot be written, saying what stands in its place.
TEST_F(GravaLogTest, APipeInPlaceOfTheLogIsRefusedWithoutWaiting) {
  const auto log = pasta_ / "temp/LogError.txt";
  std::filesystem::create_directory(pasta_ / "temp");
  ASSERT_EQ(::mkfifo(log.c_str(), 0666), 0);
  EXPECT_TRUE(teste::NoFilho([&] { return RecusaEntrada(ambiente_, "m", kNaoComum); }));

  const int leitor = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(leitor, 0);
  EXPECT_TRUE(teste::NoFilho([&] { return RecusaEntrada(ambiente_, "m", kNaoComum); }));
  char byte;
  EXPECT_LE(::read(leitor, &byte, 1), 0);
  ::close(leitor);
}

// Nor is a socket a log: it is refused at once.
TEST_F(GravaLogTest, ASocketInPlaceOfTheLogIsRefused) {
  const auto log = pasta_ / "temp/LogError.txt";
  std::filesystem::create_directory(pasta_ / "temp");
  const int escuta = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(escuta, 0);
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  ASSERT_LT(log.string().size(), sizeof endereco.sun_path);
  std::strcpy(endereco.sun_path, log.c_str());
  ASSERT_EQ(::bind(escuta, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco), 0);
  ASSERT_EQ(::listen(escuta, 1), 0);
  EXPECT_TRUE(teste::NoFilho([&] { return RecusaEntrada(ambiente_, "m", kNaoComum); }));
  ::close(escuta);
  EXPECT_TRUE(std::filesystem::is_socket(log));
}

// A character device where the log should be takes the entries where it
// sends them: /dev/null drops them, and the program goes on; a terminal shows
// them, byte for byte.
TEST_F(GravaLogTest, ACharacterDeviceInPlaceOfTheLogTakesTheEntries) {
  const auto log = pasta_ / "temp/LogError.txt";
  std::filesystem::create_directory(pasta_ / "temp");
  std::filesystem::create_symlink("/dev/null", log);
  EXPECT_NO_THROW(GravaLog(ambiente_, "AutoAtualiza", "um", "LogError.txt", "Rotina/Tabela: ", "Erro: "));
  EXPECT_NO_THROW(GravaLog(ambiente_, "AutoAtualiza", "dois", "LogError.txt", "Rotina/Tabela: ", "Erro: "));
  EXPECT_EQ(std::filesystem::read_symlink(log), "/dev/null");

  std::filesystem::remove(log);
  const int mestre = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (mestre < 0) GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(errno);
  ASSERT_EQ(::grantpt(mestre), 0);
  ASSERT_EQ(::unlockpt(mestre), 0);
  const std::string terminal = ::ptsname(mestre);
  // Raw, so that the terminal passes CR LF as they are.
  const int escravo = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(escravo, 0);
  termios modo{};
  ASSERT_EQ(::tcgetattr(escravo, &modo), 0);
  ::cfmakeraw(&modo);
  ASSERT_EQ(::tcsetattr(escravo, TCSANOW, &modo), 0);
  std::filesystem::create_symlink(terminal, log);

  GravaLog(ambiente_, "AtualizaCliente", "Falha de conexão", "LogError.txt", "Rotina/Tabela: ", "Erro: ");
  const std::string esperado =
      "Rotina/Tabela: AtualizaCliente\r\n"
      "Data: 17/12/2026; Hora: 20:15:42\r\n" +
      ambiente_.executavel +
      " 2    (0.0.0.0 - 02/01/2026 03:04:06)\r\n"
      "Erro: Falha de conex\xE3o\r\n"
      "\r\n";
  std::string chegou;
  pollfd espera{mestre, POLLIN, 0};
  while (chegou.size() < esperado.size() && ::poll(&espera, 1, 10000) > 0) {
    char bloco[512];
    const ssize_t n = ::read(mestre, bloco, sizeof bloco);
    if (n <= 0) break;
    chegou.append(bloco, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(chegou, esperado);
  ::close(escravo);
  ::close(mestre);
}

TEST(GravaLog, TheRunningProgramLogsBesideItselfWithItsVersion) {
  const std::string arquivo = "LogTeste_" + std::to_string(getpid()) + ".txt";
  const std::string pasta = PastaDe(CaminhoExecutavel()) + "temp/";
  GravaLog("Teste", "mensagem", arquivo, "Rotina/Tabela: ", "Erro: ");
  const std::string log = teste::Le(pasta + arquivo);
  std::filesystem::remove(pasta + arquivo);
  std::istringstream linhas(log);
  std::string linha;
  std::getline(linhas, linha);
  EXPECT_EQ(linha, "Rotina/Tabela: Teste\r");
  std::getline(linhas, linha);
  EXPECT_EQ(linha.rfind("Data: ", 0), 0u);
  std::getline(linhas, linha);
  EXPECT_EQ(linha.rfind(CaminhoExecutavel() + " ", 0), 0u) << linha;
  EXPECT_NE(linha.find(std::string("(") + TARVEX_VERSAO_PROJETO + " - "), std::string::npos) << linha;
  std::getline(linhas, linha);
  EXPECT_EQ(linha, "Erro: mensagem\r");
}

}  // namespace
}  // namespace tarvex
