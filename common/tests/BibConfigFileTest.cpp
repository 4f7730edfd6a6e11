/*
 * Checks the schemas of the two editions and how TBibConfigFile applies them: a fresh store is
 * filled with defaults, and a loaded one loses the names its schema lacks and regains missing
 * defaults. The helpers read the raw section list, whose items have the form "section=comma text
 * of key=value pairs", so the tests see order and spelling as well as values. The file tests save
 * with one store and load with another, so that nothing but the file carries data between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "common/config/BibConfigFile.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

// Keeps the store's own order, which several tests compare, and the exact spelling of the names.
std::vector<std::string> NomesSecoes(const TConfigFile& c) {
  std::vector<std::string> nomes;
  for (const auto& item : c.Secoes().Items()) nomes.emplace_back(TStringList::NameOf(item));
  return nomes;
}

// Counts keys over all sections by parsing each item's text again.
int ContaChaves(const TConfigFile& c) {
  int n = 0;
  for (const auto& item : c.Secoes().Items()) {
    TStringList chaves;
    // Only the first "=" separates the section from its keys: "BD=IP=1,Porta=2" leaves
    // "IP=1,Porta=2", which counts as 2.
    chaves.SetCommaText(item.substr(item.find('=') + 1));
    n += chaves.Count();
  }
  return n;
}

TEST(Esquema, EditionsHoldTheirSectionsKeysAndChoices) {
  const TEsquema& a = EsquemaAtualizador();
  const TEsquema& t = EsquemaTolvane();
  EXPECT_EQ(a.Contextos.size(), 13u);
  EXPECT_EQ(a.ConfigDefaults.size(), 48u);
  EXPECT_EQ(t.Contextos.size(), 12u);
  EXPECT_EQ(t.ConfigDefaults.size(), 50u);

  std::vector<int> itensA, itensT;
  for (const auto& l : a.ListaDefaults) itensA.push_back(l.Item);
  for (const auto& l : t.ListaDefaults) itensT.push_back(l.Item);
  // Comparing the whole list fixes the order of the rows as well as the two choices held for each
  // item.
  EXPECT_EQ(itensA, (std::vector<int>{1, 1, 37, 37, 39, 39, 43, 43}));
  EXPECT_EQ(itensT, (std::vector<int>{1, 1, 42, 42, 44, 44, 48, 48}));

  EXPECT_EQ(a.ConfigDefaults[44].Chave, "HOMOLOCACAO");
  // The last key checked is shared by both editions but differs in Extra2, so the two tables
  // cannot stand in for each other.
  EXPECT_EQ(a.ConfigDefaults[44].Extra2, 1);
  EXPECT_EQ(t.ConfigDefaults[49].Chave, "HOMOLOCACAO");
  EXPECT_EQ(t.ConfigDefaults[49].Extra2, 0);
  EXPECT_EQ(t.NomeSecao(t.ConfigDefaults[21]), "SrvMirel");
  EXPECT_EQ(a.NomeSecao(a.ConfigDefaults[26]), "SrvServicosBib");
  EXPECT_EQ(t.Contextos[2].Descricao, "Servidor de Aquisições");
}

TEST(BibConfigFile, FreshStoreOfEachEditionHoldsEveryDefault) {
  struct Caso {
    const TEsquema& esquema;
    size_t secoes;
    int chaves;
  };
  const Caso casos[] = {{EsquemaAtualizador(), 13, 48}, {EsquemaTolvane(), 12, 50}};
  for (const auto& c : casos) {
    TBibConfigFile cfg(c.esquema);
    EXPECT_EQ(NomesSecoes(cfg).size(), c.secoes);
    EXPECT_EQ(ContaChaves(cfg), c.chaves);
    // Filling in the defaults already counts as a change, although no file was loaded or saved.
    EXPECT_TRUE(cfg.Alterado());
    EXPECT_EQ(cfg.LeValor("SrvTarvex", "Porta"), "8088");
    EXPECT_EQ(cfg.LeValor("SIP", "SEPARADOR"), "|");
    EXPECT_EQ(cfg.LeValor("BD", "TSINDICE"), "");
    EXPECT_EQ(cfg.LeValor("BD", "Instancia"), "");
    // LeValor gives an empty text for a key stored empty and for a missing key alike, so
    // ExisteChave is needed to show that the default was added.
    EXPECT_TRUE(cfg.ExisteChave("BD", "Instancia"));
  }
  EXPECT_EQ(NomesSecoes(TBibConfigFile(EsquemaAtualizador())),
            (std::vector<std::string>{"BD", "SrvTarvex", "ServBib", "SrvServicosBib", "Monitor", "AutoAtend",
                                      "WebService", "Bematech", "SIP", "Atualizador", "Autenticacao",
                                      "Homologacao", "txt2bib"}));
}

class BibConfigFileTest : public ::testing::Test {
 protected:
  // Must stay before arquivo, whose initialiser uses it: members are initialised in the order of
  // their declaration.
  PastaTemporaria pasta;
  std::string arquivo = (pasta / "config.cfg").string();
};

TEST_F(BibConfigFileTest, SaveAndNormalisingLoadGiveBackTheSameStore) {
  for (const TEsquema* e : {&EsquemaAtualizador(), &EsquemaTolvane()}) {
    TBibConfigFile cfg(*e);
    // A value other than the default shows that the load takes it from the file; a store merely
    // refilled with defaults would fail the comparison below.
    cfg.DefineValor("SrvTarvex", "IP", "10.0.0.7");
    ASSERT_TRUE(cfg.SalvaArquivo(arquivo));
    TBibConfigFile lido(*e);
    EXPECT_TRUE(lido.CarregaENormaliza(arquivo));
    // The saved file already held every section and key of the schema, so normalising had nothing
    // to add and the store counts as unchanged.
    EXPECT_FALSE(lido.Alterado());
    EXPECT_EQ(lido.Secoes().Items(), cfg.Secoes().Items());
  }
}

TEST_F(BibConfigFileTest, ForeignAndMiscasedNamesAreDroppedAndDefaultsComeBackAtTheEnd) {
  // The plain TConfigFile has no schema, so it can write the foreign and miscased names that the
  // normalising load must then remove.
  TConfigFile bruto;
  bruto.DefineValor("Estranha", "x", "1");
  bruto.DefineValor("bd", "IP", "10.1.1.1");         // schema section in another case
  bruto.DefineValor("SrvTarvex", "ip", "10.2.2.2");  // schema key in another case
  bruto.DefineValor("SrvTarvex", "Porta", "9000");
  bruto.DefineValor("SrvTarvex", "Extra", "y");
  bruto.DefineValor("ServBib", "Nada", "z");  // a schema section holding only foreign keys
  ASSERT_TRUE(bruto.SalvaArquivo(arquivo));

  TBibConfigFile cfg(EsquemaAtualizador());
  EXPECT_TRUE(cfg.CarregaENormaliza(arquivo));
  EXPECT_TRUE(cfg.Alterado());  // defaults were added
  const auto nomes = NomesSecoes(cfg);
  // ServBib also survived by name, yet BD comes second: once its only, foreign key is gone, the
  // section goes too and is created again later with its defaults.
  EXPECT_EQ(nomes.front(), "SrvTarvex");
  EXPECT_EQ(nomes[1], "BD");  // re-created after the surviving section, in table order
  EXPECT_EQ(std::count(nomes.begin(), nomes.end(), "bd"), 0);
  EXPECT_EQ(std::count(nomes.begin(), nomes.end(), "Estranha"), 0);
  EXPECT_EQ(nomes.size(), 13u);
  EXPECT_EQ(ContaChaves(cfg), 48);
  EXPECT_EQ(cfg.LeValor("BD", "IP"), "127.0.0.1");         // the miscased section's value is lost
  EXPECT_EQ(cfg.LeValor("SrvTarvex", "IP"), "127.0.0.1");  // so is the miscased key's
  EXPECT_EQ(cfg.LeValor("SrvTarvex", "Porta"), "9000");    // a schema key keeps its value
  EXPECT_EQ(cfg.LeValor("SrvTarvex", "Extra"), "");
  // The re-added key sits after the kept one, with the schema's spelling.
  TStringList chaves;
  chaves.SetCommaText(cfg.Secoes().Value("SrvTarvex"));
  EXPECT_EQ(chaves[0], "Porta=9000");
  EXPECT_EQ(chaves[1], "IP=127.0.0.1");
  // The default is back, although the file's ServBib section held no such key.
  EXPECT_EQ(cfg.LeValor("ServBib", "Porta"), "8089");
}

// Each edition drops what only the other knows, so a file passed through both comes back with the
// right number of keys but without the values of the dropped sections.
TEST_F(BibConfigFileTest, FileOfOneEditionNormalisedByTheOther) {
  TBibConfigFile tolvane(EsquemaTolvane());
  tolvane.DefineValor("SrvMirel", "IP", "10.3.3.3");
  ASSERT_TRUE(tolvane.SalvaArquivo(arquivo));

  TBibConfigFile atualizador(EsquemaAtualizador(), arquivo);
  const auto nomes = NomesSecoes(atualizador);
  EXPECT_EQ(std::count(nomes.begin(), nomes.end(), "SrvMirel"), 0);
  EXPECT_FALSE(atualizador.ExisteChave("Monitor", "MIREL"));
  EXPECT_TRUE(atualizador.ExisteChave("Homologacao", "EmailHomologacao"));
  // The two sections absent from the Tolvane file are appended in table order. By the schema
  // sizes, 12 sections less SrvMirel plus these two give 13.
  EXPECT_EQ(nomes[nomes.size() - 2], "SrvServicosBib");
  EXPECT_EQ(nomes.back(), "txt2bib");
  EXPECT_EQ(ContaChaves(atualizador), 48);

  ASSERT_TRUE(atualizador.SalvaArquivo(arquivo));
  TBibConfigFile deVolta(EsquemaTolvane(), arquivo);
  EXPECT_EQ(deVolta.LeValor("SrvMirel", "IP"), "127.0.0.1");  // lost on the way through
  EXPECT_FALSE(deVolta.ExisteSecao("txt2bib"));
  EXPECT_EQ(ContaChaves(deVolta), 50);
}

// Neither a missing nor a damaged file raises an error here; both stores must equal a fresh one,
// item by item and in the same order.
TEST_F(BibConfigFileTest, CreateArquivoOnAMissingOrDamagedFileGivesTheDefaults) {
  const TBibConfigFile padrao(EsquemaAtualizador());
  const TBibConfigFile ausente(EsquemaAtualizador(), (pasta / "nao.cfg").string());
  EXPECT_EQ(ausente.Secoes().Items(), padrao.Secoes().Items());

  // The stream is a temporary, closed at the end of this statement, so the text is on file before
  // the store below reads it. Its 40 characters split into a 32-character header and 8 hexadecimal
  // digits, 4 bytes, less than one cipher block.
  std::ofstream(arquivo) << std::string(40, 'F') << "\r\n";
  const TBibConfigFile estragado(EsquemaAtualizador(), arquivo);
  EXPECT_EQ(estragado.Secoes().Items(), padrao.Secoes().Items());
}

}  // namespace
}  // namespace tarvex
