#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/QZ_Aplicat.h"
#include "platform/system/ArquivosSistema.h"
#include "platform/system/Erros.h"
#include "platform/system/tests/ArquivosTeste.h"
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
