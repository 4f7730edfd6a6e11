/*
 * Checks the general helpers of the program: message boxes, process counting, file dates, the
 * version, text cutting, service queries and user names. The box helpers talk to a recording
 * Dialogos, so no window opens and the tests read back what would have been shown. The other
 * helpers run against the real system, with temporary files, child processes and a service table
 * redirected through an environment variable. Objects that change shared state undo it in their
 * destructors, so their scope decides when a check sees the change.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/apl/QZ_AplicatCaixas.h"
#include "common/util/QZ_Aplicat.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Erros.h"
#include "platform/system/core/TabelaServicos.h"
#include "platform/system/core/Texto.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "platform/system/tests/TravaTeste.h"

namespace tarvex {
namespace {

// Records the boxes and answers with a given button.
class DialogosGravados : public Dialogos {
 public:
  explicit DialogosGravados(RespostaCaixa resposta = RespostaCaixa::Ok) : resposta_(resposta) {}
  RespostaCaixa Mostra(const CaixaMensagem& caixa) override {
    // Keeps a copy, so the fields can still be checked after the helper under test has returned.
    caixas.push_back(caixa);
    return resposta_;
  }
  std::vector<CaixaMensagem> caixas;

 private:
  RespostaCaixa resposta_;
};

TEST(Pergunta, ABlankMessageAsksNothing) {
  DialogosGravados dialogos(RespostaCaixa::Sim);
  // The recorder would answer Sim, so a false result can come only from skipping the box, which
  // the empty list below confirms.
  EXPECT_FALSE(Pergunta(dialogos, " \r\n\t ", "", kIconePergunta, 0));
  MostraErro(dialogos, "   ");
  MostraInformacao(dialogos, "");
  EXPECT_TRUE(dialogos.caixas.empty());
}

TEST(Pergunta, AsksYesOrNoUnderTheDefaultCaption) {
  DialogosGravados sim(RespostaCaixa::Sim);
  // The caption of two blanks counts as missing and gives way to the default one. The carriage
  // return in the message reaches the box unchanged.
  EXPECT_TRUE(Pergunta(sim, "O download ainda não foi concluído.\rDeseja sair?", "  ", kIconePergunta, 0));
  ASSERT_EQ(sim.caixas.size(), 1u);
  EXPECT_EQ(sim.caixas[0].texto, "O download ainda não foi concluído.\rDeseja sair?");
  EXPECT_EQ(sim.caixas[0].titulo, "Atenção");
  EXPECT_EQ(sim.caixas[0].icone, IconeCaixa::Pergunta);
  EXPECT_EQ(sim.caixas[0].botoes, BotoesCaixa::SimNao);
  EXPECT_EQ(sim.caixas[0].botaoPadrao, 0);

  DialogosGravados nao(RespostaCaixa::Nao);
  // Blanks around a message that has other text are kept. The default button is counted from zero
  // in the box, so kBotaoPadrao2 arrives as 1 and a flag of 0 as 0.
  EXPECT_FALSE(Pergunta(nao, " Sair? ", "Título", kIconeAviso, kBotaoPadrao2));
  EXPECT_EQ(nao.caixas[0].texto, " Sair? ");
  EXPECT_EQ(nao.caixas[0].titulo, "Título");
  EXPECT_EQ(nao.caixas[0].icone, IconeCaixa::Aviso);
  EXPECT_EQ(nao.caixas[0].botaoPadrao, 1);
}

TEST(MostraErro, DefaultCaptionsAndIcons) {
  DialogosGravados dialogos;
  MostraErro(dialogos, "Falhou");
  MostraInformacao(dialogos, "Pronto");
  // Unlike Pergunta, MostraErro keeps a caption made of blanks; its default applies when the
  // argument is left out.
  MostraErro(dialogos, "Falhou", "  ");
  ASSERT_EQ(dialogos.caixas.size(), 3u);
  EXPECT_EQ(dialogos.caixas[0].titulo, "Erro");
  EXPECT_EQ(dialogos.caixas[0].icone, IconeCaixa::Erro);
  EXPECT_EQ(dialogos.caixas[0].botoes, BotoesCaixa::Ok);
  EXPECT_EQ(dialogos.caixas[1].titulo, "Informação");
  EXPECT_EQ(dialogos.caixas[1].icone, IconeCaixa::Informacao);
  EXPECT_EQ(dialogos.caixas[2].titulo, "  ");
}

// Starts copies of a small program under a name of this test's own, so that
// tests running side by side do not count each other.
class Copias {
 public:
  // The process id in the file name sets this test program's copies apart from those of another
  // running at the same time. Each child sleeps for 30 seconds, long enough to be counted.
  Copias(const PastaTemporaria& pasta, int quantas)
      : caminho_(pasta / ("Copia_De_Teste_" + std::to_string(getpid()))) {
    std::filesystem::copy_file("/bin/sleep", caminho_);
    for (int i = 0; i < quantas; ++i)
      filhos_.push_back(std::make_unique<teste::ProcessoFundo>(std::vector<std::string>{caminho_, "30"}));
  }
  const std::string& caminho() const { return caminho_; }
  std::string nome() const { return NomeDe(caminho_); }

 private:
  std::string caminho_;
  // Destroying these objects must end the children: the count has to be back at zero once a Copias
  // leaves its scope.
  std::vector<std::unique_ptr<teste::ProcessoFundo>> filhos_;
};

TEST(ContaProcessos, CountsByFileNameInAnyCaseOrByWholePath) {
  const PastaTemporaria pasta;
  const Copias uma(pasta, 1);
  const std::string nome = uma.nome();
  EXPECT_EQ(ContaProcessos(nome), 1);
  EXPECT_EQ(ContaProcessos(MaiusculasAscii(nome)), 1);
  std::string minusculas = nome;
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& c : minusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(ContaProcessos(minusculas), 1);
  EXPECT_EQ(ContaProcessos(uma.caminho()), 1);
  EXPECT_EQ(ContaProcessos(MaiusculasAscii(uma.caminho())), 1);
  // A name lacking its first letter matches nothing, so the comparison takes the whole file name
  // and not its ending.
  EXPECT_EQ(ContaProcessos(nome.substr(1)), 0);
  EXPECT_EQ(ContaProcessos(""), 0);
}

TEST(ContaProcessos, CountsEveryRunningCopyAndThisProcess) {
  const PastaTemporaria pasta;
  {
    const Copias duas(pasta, 2);
    EXPECT_EQ(ContaProcessos(duas.nome()), 2);
  }
  // This is the same name that Copias built inside the block, now that both children are gone.
  EXPECT_EQ(ContaProcessos("Copia_De_Teste_" + std::to_string(getpid())), 0);
  // Other tests of this program may run beside this one.
  EXPECT_GE(ContaProcessos("TARVEX_COMMON_APL_TESTS"), 1);
  EXPECT_GE(ContaProcessos(CaminhoExecutavel()), 1);
}

TEST(DataArquivo, ReadsTheLocalDateCutToTwoSeconds) {
  const PastaTemporaria pasta;
  const std::string arquivo = pasta / "a.dll";
  std::ofstream(arquivo) << "x";
  ASSERT_TRUE(AlteraDataArquivo(arquivo, CodificaDataHora(2024, 2, 29, 23, 59, 59, 900)));
  // The time is cut down to an even second, never rounded up: 23:59:59.900 becomes 23:59:58.
  // Rounding up would carry the date from 29 February into 1 March.
  EXPECT_DOUBLE_EQ(DataArquivo(arquivo), CodificaDataHora(2024, 2, 29, 23, 59, 58));
  ASSERT_TRUE(AlteraDataArquivo(arquivo, CodificaDataHora(2010, 7, 1, 8, 0, 2)));
  EXPECT_DOUBLE_EQ(DataArquivo(arquivo), CodificaDataHora(2010, 7, 1, 8, 0, 2));
  const auto tempo = DataModificacao(arquivo);
  EXPECT_DOUBLE_EQ(DeTempoSistema(*tempo), CodificaDataHora(2010, 7, 1, 8, 0, 2));

  // Reading the date of a missing file or of a folder throws, whereas AlteraDataArquivo reports
  // the same two cases by returning false.
  EXPECT_THROW(DataArquivo(pasta / "nada.dll"), EConvertError);
  EXPECT_THROW(DataArquivo(pasta.path().string()), EConvertError);
}

TEST(AlteraDataArquivo, FalseOnEveryFailure) {
  const PastaTemporaria pasta;
  const DateTime data = CodificaDataHora(2020, 1, 1, 12);
  EXPECT_FALSE(AlteraDataArquivo(pasta / "nada.exe", data));
  EXPECT_FALSE(AlteraDataArquivo(pasta.path().string(), data));
  const std::string arquivo = pasta / "b.exe";
  std::ofstream(arquivo) << "x";
  EXPECT_FALSE(AlteraDataArquivo(arquivo, CodificaDataHora(1975, 1, 1)));  // no DOS form
  EXPECT_FALSE(AlteraDataArquivo(arquivo, 1e300));

  // Held by another open file that denies writing.
  teste::TravaLeitura outro(arquivo);
  ASSERT_TRUE(outro.Ativa());
  EXPECT_FALSE(AlteraDataArquivo(arquivo, data));
  // The same call succeeds once the lock is released, which shows that the lock alone caused the
  // refusal. Noon has an even second, so the date reads back exactly.
  outro.Solta();
  EXPECT_TRUE(AlteraDataArquivo(arquivo, data));
  EXPECT_DOUBLE_EQ(DataArquivo(arquivo), data);
}

TEST(VersaoExecutavel, GivesTheStampedVersion) {
  // Starting from -1 makes a part that is never filled in show up in the joined text.
  int a = -1, b = -1, c = -1, d = -1;
  VersaoExecutavel(a, b, c, d);
  EXPECT_EQ(std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d),
            TARVEX_VERSAO_PROJETO);
}

TEST(TextoApos, CutsAfterTheFirstMarker) {
  struct Caso {
    const char* marca;
    const char* texto;
    const char* esperado;
  };
  // Text after a found marker is trimmed at both ends, but a text without the marker, or with an
  // empty one, comes back untouched, blanks included. Only the first marker cuts, so the second
  // backslash stays in "INST\X". Case matters: "a" skips the capital in "A = a b" and leaves "b".
  const Caso casos[] = {
      {"=", "a = b ", "b"},
      {":", "a = b ", "a = b "},
      {"", " a ", " a "},
      {"TVX00403-", "Erro TVX00403- Cliente bloqueado\r\n", "Cliente bloqueado"},
      {"\\", "SERVIDOR\\INST\\X", "INST\\X"},
      {"x", "abc x", ""},
      {"A", "a = A", ""},
      {"a", "A = a b", "b"},
  };
  for (const auto& c : casos) EXPECT_EQ(TextoApos(c.marca, c.texto), c.esperado) << c.marca << "|" << c.texto;
}

// Points the service table at a folder for one test.
class TabelaDoTeste {
 public:
  // The variable belongs to the whole process, so the object must exist before the table is opened
  // and outlive the queries.
  explicit TabelaDoTeste(const std::string& pasta) { setenv(kVariavelServicos, pasta.c_str(), 1); }
  ~TabelaDoTeste() { unsetenv(kVariavelServicos); }
};

TEST(Servicos, QueriesOverTheServiceTable) {
  const PastaTemporaria pasta;
  const TabelaDoTeste env(pasta.path().string());
  auto tabela = TabelaServicos::Abre(AcessoServicos::Total);
  ASSERT_TRUE(tabela.has_value());
  // The entries are written through the table object, while the queries below take just a name and
  // find the table through the environment variable.
  ASSERT_TRUE(tabela->Grava({"ServBib", "/t/ServBib.exe", EstadoServico::Executando}));
  ASSERT_TRUE(tabela->Grava({"SrvTarvexBib_2", "/t/SrvTarvexBib.exe", EstadoServico::Parado}));
  ASSERT_TRUE(tabela->Grava({"Monitor", "/t/Monitor.exe", EstadoServico::Parando}));

  EXPECT_TRUE(ServicoExiste("ServBib"));
  EXPECT_TRUE(ServicoExiste("SERVBIB"));
  // The suffix is part of the name, so "ServBib" does not answer for "ServBib_2".
  EXPECT_FALSE(ServicoExiste("ServBib_2"));
  EXPECT_FALSE(ServicoParado("ServBib"));
  EXPECT_TRUE(ServicoParado("SrvTarvexBib_2"));
  // A service that is still stopping does not count as stopped yet.
  EXPECT_FALSE(ServicoParado("Monitor"));
  // An unknown service counts as stopped, so a caller that must tell absent from stopped has to
  // ask ServicoExiste as well.
  EXPECT_TRUE(ServicoParado("NaoExiste"));
}

TEST(Servicos, WithoutTheTableNothingExistsAndAllIsStopped) {
  const PastaTemporaria pasta;
  // The folder "nada" is never created. The queries must then answer as for an empty table instead
  // of throwing.
  const TabelaDoTeste env((pasta / "nada").string());
  EXPECT_FALSE(ServicoExiste("ServBib"));
  EXPECT_TRUE(ServicoParado("ServBib"));
}

TEST(Usuario, UserAndDomainAreNamed) {
  EXPECT_FALSE(UsuarioWindows().empty());
  const std::string dominio = DominioUsuario();
  EXPECT_FALSE(dominio.empty());
  // The domain must be a single label, without the dots of a full DNS name.
  EXPECT_EQ(dominio.find('.'), std::string::npos);
}

}  // namespace
}  // namespace tarvex
