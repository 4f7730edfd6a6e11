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
    caixas.push_back(caixa);
    return resposta_;
  }
  std::vector<CaixaMensagem> caixas;

 private:
  RespostaCaixa resposta_;
};

TEST(Pergunta, ABlankMessageAsksNothing) {
  DialogosGravados dialogos(RespostaCaixa::Sim);
  EXPECT_FALSE(Pergunta(dialogos, " \r\n\t ", "", kIconePergunta, 0));
  MostraErro(dialogos, "   ");
  MostraInformacao(dialogos, "");
  EXPECT_TRUE(dialogos.caixas.empty());
}

TEST(Pergunta, AsksYesOrNoUnderTheDefaultCaption) {
  DialogosGravados sim(RespostaCaixa::Sim);
  EXPECT_TRUE(Pergunta(sim, "O download ainda não foi concluído.\rDeseja sair?", "  ", kIconePergunta, 0));
  ASSERT_EQ(sim.caixas.size(), 1u);
  EXPECT_EQ(sim.caixas[0].texto, "O download ainda não foi concluído.\rDeseja sair?");
  EXPECT_EQ(sim.caixas[0].titulo, "Atenção");
  EXPECT_EQ(sim.caixas[0].icone, IconeCaixa::Pergunta);
  EXPECT_EQ(sim.caixas[0].botoes, BotoesCaixa::SimNao);
  EXPECT_EQ(sim.caixas[0].botaoPadrao, 0);

  DialogosGravados nao(RespostaCaixa::Nao);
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
  std::vector<std::unique_ptr<teste::ProcessoFundo>> filhos_;
};

TEST(ContaProcessos, CountsByFileNameInAnyCaseOrByWholePath) {
  const PastaTemporaria pasta;
  const Copias uma(pasta, 1);
  const std::string nome = uma.nome();
  EXPECT_EQ(ContaProcessos(nome), 1);
  EXPECT_EQ(ContaProcessos(MaiusculasAscii(nome)), 1);
  std::string minusculas = nome;
  for (char& c : minusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(ContaProcessos(minusculas), 1);
  EXPECT_EQ(ContaProcessos(uma.caminho()), 1);
  EXPECT_EQ(ContaProcessos(MaiusculasAscii(uma.caminho())), 1);
  EXPECT_EQ(ContaProcessos(nome.substr(1)), 0);
  EXPECT_EQ(ContaProcessos(""), 0);
}

// The order of runs of one name: this process (500, started by its shell
// 400) against what else the table shows.
TEST(DecideInstancia, TheRunThatCameFirstGoesOn) {
  using namespace std::chrono_literals;
  const auto processo = [](long id, long pai, const char* executavel, std::chrono::milliseconds criacao,
                           bool semPrograma = false) {
    ProcessoTabela p;
    p.id = id;
    p.pai = pai;
    p.executavel = executavel;
    p.criacao = criacao;
    p.semPrograma = semPrograma;
    return p;
  };
  const std::vector<ProcessoTabela> base{
      processo(1, 0, "/sbin/init", 0ms),
      processo(400, 1, "/bin/bash", 9000ms),
      processo(500, 400, "/opt/tarvex/atualizador", 10000ms),
  };
  const struct {
    const char* nome;
    std::vector<ProcessoTabela> outros;
    DecisaoInstancia decisao;
  } casos[] = {
      {"alone", {}, DecisaoInstancia::Prossegue},
      {"a run started earlier, from another folder",
       {processo(300, 1, "/srv/c1/atualizador", 5000ms)},
       DecisaoInstancia::Recusa},
      {"its name in other letters",
       {processo(300, 1, "/srv/c1/ATUALIZADOR", 9990ms)},
       DecisaoInstancia::Recusa},
      {"a run started later",
       {processo(620, 1, "/srv/c1/atualizador", 10020ms)},
       DecisaoInstancia::Prossegue},
      {"the same tick, a lower number",
       {processo(499, 1, "/opt/tarvex/atualizador", 10000ms)},
       DecisaoInstancia::Recusa},
      {"the same tick, a higher number",
       {processo(501, 1, "/opt/tarvex/atualizador", 10000ms)},
       DecisaoInstancia::Prossegue},
      {"another program started earlier",
       {processo(300, 1, "/srv/c1/atualizador2", 9990ms)},
       DecisaoInstancia::Prossegue},
      {"a fork just before, no program yet",
       {processo(498, 1, "/usr/bin/nautilus", 9970ms, true)},
       DecisaoInstancia::Aguarda},
      {"a fork a second before, no program yet",
       {processo(498, 1, "/usr/bin/nautilus", 9000ms, true)},
       DecisaoInstancia::Aguarda},
      {"a fork longer ago, no program yet",
       {processo(498, 1, "/usr/bin/nautilus", 8999ms, true)},
       DecisaoInstancia::Prossegue},
      {"a fork just after, no program yet",
       {processo(502, 1, "/usr/bin/nautilus", 10000ms, true)},
       DecisaoInstancia::Prossegue},
      {"a run's own fork is no run",
       {processo(300, 1, "/srv/c1/atualizador", 5000ms, true)},
       DecisaoInstancia::Prossegue},
      {"a run's own fork just before",
       {processo(498, 1, "/srv/c1/atualizador", 9990ms, true)},
       DecisaoInstancia::Aguarda},
      {"a run earlier beside a fork just before",
       {processo(498, 1, "/usr/bin/nautilus", 9970ms, true), processo(300, 1, "/srv/c1/atualizador", 5000ms)},
       DecisaoInstancia::Recusa},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    std::vector<ProcessoTabela> tabela = base;
    tabela.insert(tabela.end(), caso.outros.begin(), caso.outros.end());
    EXPECT_EQ(DecideInstancia("atualizador", tabela, 500, 1000ms), caso.decisao);
  }

  // Its own shell, or any ancestor, still in a subshell's fork started it
  // and is no run to wait for; a fork of the same age beside it is.
  std::vector<ProcessoTabela> subshell = base;
  subshell[1] = processo(400, 1, "/bin/bash", 9990ms, true);
  subshell.push_back(processo(450, 400, "/bin/bash", 9995ms, true));
  subshell[2].pai = 450;
  EXPECT_EQ(DecideInstancia("atualizador", subshell, 500, 1000ms), DecisaoInstancia::Prossegue);
  subshell.push_back(processo(460, 400, "/bin/bash", 9995ms, true));
  EXPECT_EQ(DecideInstancia("atualizador", subshell, 500, 1000ms), DecisaoInstancia::Aguarda);

  // A table that does not show this process orders nothing.
  EXPECT_EQ(DecideInstancia("atualizador", {processo(300, 1, "/srv/c1/atualizador", 5000ms)}, 500, 1000ms),
            DecisaoInstancia::Prossegue);
}

// Two runs A (700) and B (701) started together, each looking at the table
// at its own moment, where the other is not created yet (only when it is
// created later), still a fork without its program, or already running: of
// the two exactly one goes on, once a run that waits looks again and sees
// the other's program.
TEST(DecideInstancia, OfTwoRunsStartedTogetherExactlyOneGoesOn) {
  using namespace std::chrono_literals;
  enum class Visto { Ausente, Fork, Rodando };
  const auto vista = [](long eu, std::chrono::milliseconds criacaoEu, long outro,
                        std::chrono::milliseconds criacaoOutro, Visto visto) {
    std::vector<ProcessoTabela> tabela;
    ProcessoTabela p;
    p.id = eu;
    p.pai = 1;
    p.executavel = "/opt/tarvex/atualizador";
    p.criacao = criacaoEu;
    tabela.push_back(p);
    if (visto == Visto::Ausente) return tabela;
    p.id = outro;
    p.criacao = criacaoOutro;
    p.semPrograma = visto == Visto::Fork;
    if (p.semPrograma) p.executavel = "/usr/bin/nautilus";  // its launcher's program
    tabela.push_back(p);
    return tabela;
  };
  // What a run decides at last: it looks again while it waits, and by then
  // the other runs its program.
  const auto decide = [&](long eu, std::chrono::milliseconds criacaoEu, long outro,
                          std::chrono::milliseconds criacaoOutro, Visto visto) {
    const auto decisao =
        DecideInstancia("atualizador", vista(eu, criacaoEu, outro, criacaoOutro, visto), eu, 1000ms);
    if (decisao != DecisaoInstancia::Aguarda) return decisao;
    return DecideInstancia("atualizador", vista(eu, criacaoEu, outro, criacaoOutro, Visto::Rodando), eu,
                           1000ms);
  };
  const struct {
    const char* nome;
    std::chrono::milliseconds criacaoA, criacaoB;
  } casos[] = {
      {"the same tick", 10000ms, 10000ms}, {"A first", 10000ms, 10010ms}, {"B first", 10300ms, 10000ms}};
  for (const auto& caso : casos) {
    for (const Visto aVeB : {Visto::Ausente, Visto::Fork, Visto::Rodando}) {
      for (const Visto bVeA : {Visto::Ausente, Visto::Fork, Visto::Rodando}) {
        // Each sees the other, or the other is created after it looked.
        if (aVeB == Visto::Ausente && caso.criacaoB <= caso.criacaoA) continue;
        if (bVeA == Visto::Ausente && caso.criacaoA <= caso.criacaoB) continue;
        if (aVeB == Visto::Ausente && bVeA == Visto::Ausente) continue;
        SCOPED_TRACE(std::string(caso.nome) + ", A sees B " + std::to_string(static_cast<int>(aVeB)) +
                     ", B sees A " + std::to_string(static_cast<int>(bVeA)));
        const DecisaoInstancia a = decide(700, caso.criacaoA, 701, caso.criacaoB, aVeB);
        const DecisaoInstancia b = decide(701, caso.criacaoB, 700, caso.criacaoA, bVeA);
        EXPECT_NE(a, DecisaoInstancia::Aguarda);
        EXPECT_NE(b, DecisaoInstancia::Aguarda);
        EXPECT_EQ((a == DecisaoInstancia::Prossegue) + (b == DecisaoInstancia::Prossegue), 1);
      }
    }
  }
}

TEST(ContaProcessos, CountsEveryRunningCopyAndThisProcess) {
  const PastaTemporaria pasta;
  {
    const Copias duas(pasta, 2);
    EXPECT_EQ(ContaProcessos(duas.nome()), 2);
  }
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
  EXPECT_DOUBLE_EQ(DataArquivo(arquivo), CodificaDataHora(2024, 2, 29, 23, 59, 58));
  ASSERT_TRUE(AlteraDataArquivo(arquivo, CodificaDataHora(2010, 7, 1, 8, 0, 2)));
  EXPECT_DOUBLE_EQ(DataArquivo(arquivo), CodificaDataHora(2010, 7, 1, 8, 0, 2));
  const auto tempo = DataModificacao(arquivo);
  EXPECT_DOUBLE_EQ(DeTempoSistema(*tempo), CodificaDataHora(2010, 7, 1, 8, 0, 2));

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
  outro.Solta();
  EXPECT_TRUE(AlteraDataArquivo(arquivo, data));
  EXPECT_DOUBLE_EQ(DataArquivo(arquivo), data);
}

TEST(VersaoExecutavel, GivesTheStampedVersion) {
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
  explicit TabelaDoTeste(const std::string& pasta) { setenv(kVariavelServicos, pasta.c_str(), 1); }
  ~TabelaDoTeste() { unsetenv(kVariavelServicos); }
};

TEST(Servicos, QueriesOverTheServiceTable) {
  const PastaTemporaria pasta;
  const TabelaDoTeste env(pasta.path().string());
  auto tabela = TabelaServicos::Abre(AcessoServicos::Total);
  ASSERT_TRUE(tabela.has_value());
  ASSERT_TRUE(tabela->Grava({"ServBib", "/t/ServBib.exe", EstadoServico::Executando}));
  ASSERT_TRUE(tabela->Grava({"SrvTarvexBib_2", "/t/SrvTarvexBib.exe", EstadoServico::Parado}));
  ASSERT_TRUE(tabela->Grava({"Monitor", "/t/Monitor.exe", EstadoServico::Parando}));

  EXPECT_TRUE(ServicoExiste("ServBib"));
  EXPECT_TRUE(ServicoExiste("SERVBIB"));
  EXPECT_FALSE(ServicoExiste("ServBib_2"));
  EXPECT_FALSE(ServicoParado("ServBib"));
  EXPECT_TRUE(ServicoParado("SrvTarvexBib_2"));
  EXPECT_FALSE(ServicoParado("Monitor"));
  EXPECT_TRUE(ServicoParado("NaoExiste"));
}

TEST(Servicos, WithoutTheTableNothingExistsAndAllIsStopped) {
  const PastaTemporaria pasta;
  const TabelaDoTeste env((pasta / "nada").string());
  EXPECT_FALSE(ServicoExiste("ServBib"));
  EXPECT_TRUE(ServicoParado("ServBib"));
}

TEST(Usuario, UserAndDomainAreNamed) {
  EXPECT_FALSE(UsuarioWindows().empty());
  const std::string dominio = DominioUsuario();
  EXPECT_FALSE(dominio.empty());
  EXPECT_EQ(dominio.find('.'), std::string::npos);
}

}  // namespace
}  // namespace tarvex
