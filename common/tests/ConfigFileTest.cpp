#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "common/config/BlowFish.h"
#include "common/config/ConfigFile.h"
#include "common/config/MD5.h"
#include "platform/system/core/Erros.h"
#include "platform/system/core/Texto.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/OutroUsuarioTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/RastreioTeste.h"

namespace tarvex {
namespace {

using teste::Le;

void Escreve(const std::filesystem::path& p, std::string_view conteudo) {
  std::ofstream(p, std::ios::binary) << conteudo;
}

// A stored line for a given body, built from the primitives.
std::string LinhaPara(std::string_view corpo) {
  std::string cab = MD5ToHex(MD5DigestOfString(corpo));
  for (auto& c : cab) c = static_cast<char>(toupper(c));
  return cab + TBlowFishNordu().Encrypt(corpo, cab) + "\r\n";
}

class ConfigFileTest : public ::testing::Test {
 protected:
  PastaTemporaria pasta;
  std::string arquivo = (pasta / "acesso.cfg").string();
};

TEST_F(ConfigFileTest, EmptyStoreSavesAsOneLineOf48Characters) {
  TConfigFile c;
  ASSERT_TRUE(c.SalvaArquivo(arquivo));
  const std::string linha = Le(arquivo);
  ASSERT_EQ(linha.size(), 50u);
  EXPECT_EQ(linha.substr(0, 32), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(linha.substr(48), "\r\n");
  EXPECT_EQ(linha, LinhaPara(""));
}

TEST_F(ConfigFileTest, StoredBodyIsTheSectionCommaTextInCodePage1252) {
  TConfigFile c;
  c.DefineValor("SrvTarvex", "IP", "127.0.0.1");
  c.DefineValor("SrvTarvex", "Porta", "8088");
  EXPECT_EQ(c.Corpo(), "\"SrvTarvex=IP=127.0.0.1,Porta=8088\"");
  c.DefineValor("BD", "Descrição", "Ação x");
  EXPECT_EQ(c.Corpo(), "\"SrvTarvex=IP=127.0.0.1,Porta=8088\",\"BD=\"\"Descri\xE7\xE3o=A\xE7\xE3o x\"\"\"");
  ASSERT_TRUE(c.SalvaArquivo(arquivo));
  EXPECT_EQ(Le(arquivo), LinhaPara(c.Corpo()));
}

TEST_F(ConfigFileTest, SaveAndLoadGiveBackEveryValue) {
  const std::pair<std::string, std::string> valores[] = {
      {"simples", "valor"},    {"branco", "a b c"}, {"virgula", "a,b"},
      {"aspas", "diz \"oi\""}, {"igual", "x=y=z"},  {"acento", "Informação Ç ÿ €"},
      {"vazio", ""},           {"nulo", "NULL"},    {"misto", " \"a, b\" = c "},
      {"Caixa", "MiXeD"},
  };
  TConfigFile c;
  for (const auto& [k, v] : valores) c.DefineValor("Secao Um", k, v);
  c.DefineValor("Outra", "k", "v");
  ASSERT_TRUE(c.SalvaArquivo(arquivo));

  TConfigFile d;
  ASSERT_TRUE(d.CarregaArquivo(arquivo));
  EXPECT_FALSE(d.Alterado());
  for (const auto& [k, v] : valores) {
    const std::string esperado = (v == "NULL") ? "" : std::string(Apara(v));
    EXPECT_EQ(d.LeValor("Secao Um", k), esperado) << k;
    EXPECT_EQ(d.LeValor("SECAO UM", Maiusculas(k)), esperado) << k;  // names in any case
  }
  EXPECT_EQ(d.Secoes().Items(), c.Secoes().Items());
}

// Whatever the callers store (zero bytes, characters the code page lacks,
// broken UTF-8, quotes, commas, blanks), the saved body loads back to the same
// store. The one exception is the format's own: a body ending in "#" loses it.
TEST_F(ConfigFileTest, SaveAndLoadGiveBackWhatWasStoredWhateverItHolds) {
  using namespace std::string_literals;
  const std::string pedacos[] = {"a"s,
                                 "Z"s,
                                 " "s,
                                 ","s,
                                 "\""s,
                                 "="s,
                                 "NULL"s,
                                 "#"s,
                                 "\0"s,
                                 "\t"s,
                                 "\x01"s,
                                 "{}"s,
                                 ";"s,
                                 "\r\n"s,
                                 "Jos\xC3\xA9"s,
                                 "\xE2\x82\xAC"s,
                                 "\xC4\x81"s /* ā */,
                                 "\xFF"s,
                                 "\xC3"s,
                                 "x\0y"s};
  std::mt19937 gerador(11);
  auto texto = [&](int maximo) {
    std::string t;
    for (int n = std::uniform_int_distribution<int>(0, maximo)(gerador); n > 0; --n)
      t += pedacos[std::uniform_int_distribution<size_t>(0, std::size(pedacos) - 1)(gerador)];
    return t;
  };
  int comparados = 0;
  for (int rodada = 0; rodada < 400; ++rodada) {
    TConfigFile c;
    std::vector<std::pair<std::string, std::string>> nomes;
    for (int n = std::uniform_int_distribution<int>(1, 6)(gerador); n > 0; --n) {
      nomes.emplace_back(texto(3), texto(3));
      c.DefineValor(nomes.back().first, nomes.back().second, texto(6));
    }
    ASSERT_TRUE(c.SalvaArquivo(arquivo));
    TConfigFile d;
    const bool carregou = d.CarregaArquivo(arquivo);
    if (c.Corpo().ends_with('#')) continue;
    ++comparados;
    EXPECT_TRUE(carregou) << c.Corpo();
    EXPECT_EQ(d.Secoes().Items(), c.Secoes().Items()) << c.Corpo();
    for (const auto& [secao, chave] : nomes) EXPECT_EQ(d.LeValor(secao, chave), c.LeValor(secao, chave));
  }
  EXPECT_GT(comparados, 300);
}

TEST_F(ConfigFileTest, StoredTextsEndAtAZeroAndHoldOnlyTheCodePage) {
  using namespace std::string_literals;
  TConfigFile c;
  c.DefineValor("BD"s, "ConfSenha"s, "abc\0def"s);
  c.DefineValor("BD\0X"s, "Senha\0Y"s, "ā €"s);
  c.DefineValor("\0BD"s, "K"s, "v"s);  // a name that ends at once is blank
  EXPECT_EQ(c.Secoes().Items(), (std::vector<std::string>{"BD=ConfSenha=abc,\"Senha=? €\""}));
  EXPECT_EQ(c.LeValor("BD", "ConfSenha"), "abc");
}

TEST_F(ConfigFileTest, DefineValorStoresNullTrimsAndTracksChanges) {
  TConfigFile c;
  EXPECT_FALSE(c.Alterado());
  c.DefineValor("S", "k", "   ");
  EXPECT_TRUE(c.Alterado());
  EXPECT_EQ(c.Secoes()[0], "S=k=NULL");
  EXPECT_EQ(c.LeValor("S", "k"), "");
  EXPECT_TRUE(c.ExisteChave("s", "K"));

  ASSERT_TRUE(c.SalvaArquivo(arquivo));
  EXPECT_FALSE(c.Alterado());
  c.DefineValor("S", "k", "");  // already NULL
  EXPECT_FALSE(c.Alterado());
  c.DefineValor("S", "k", " v ");
  EXPECT_TRUE(c.Alterado());
  EXPECT_EQ(c.LeValor("S", "k"), "v");
  ASSERT_TRUE(c.SalvaArquivo(arquivo));
  c.DefineValor("S", "k", "\tv\n");  // same once trimmed
  EXPECT_FALSE(c.Alterado());

  c.DefineValor("s", "K", "v");  // same value: only the section takes the new spelling
  EXPECT_EQ(c.Secoes()[0], "s=k=v");
  c.DefineValor("S", "K", "w");  // a new value rewrites the key's spelling too
  EXPECT_EQ(c.Secoes()[0], "S=K=w");
  c.DefineValor(" ", "k", "x");
  c.DefineValor("S", "", "x");
  EXPECT_EQ(c.Secoes().Count(), 1);
  EXPECT_FALSE(c.ExisteSecao("T"));
  EXPECT_FALSE(c.ExisteChave("S", "x"));
}

TEST_F(ConfigFileTest, MissingOrShortFileLeavesTheStoreUnchanged) {
  TConfigFile c;
  c.DefineValor("S", "k", "v");
  EXPECT_FALSE(c.CarregaArquivo((pasta / "ausente.cfg").string()));
  Escreve(arquivo, std::string(32, 'A') + "\r\nresto");
  EXPECT_FALSE(c.CarregaArquivo(arquivo));
  EXPECT_EQ(c.LeValor("S", "k"), "v");
  EXPECT_TRUE(c.Alterado());
}

TEST_F(ConfigFileTest, TrailingLinesAndBlanksAreIgnored) {
  TConfigFile c;
  c.DefineValor("SrvTarvex", "IP", "10.1.2.3");
  std::string linha = LinhaPara(c.Corpo());
  linha.insert(linha.size() - 2, "   \t");
  Escreve(arquivo, linha + "segunda linha\r\nterceira\r\n");
  TConfigFile d;
  EXPECT_TRUE(d.CarregaArquivo(arquivo));
  EXPECT_EQ(d.LeValor("SrvTarvex", "IP"), "10.1.2.3");
  // A file with a bare line feed, or none at all, reads the same.
  std::string semCr = LinhaPara(c.Corpo());
  semCr.erase(semCr.size() - 2);
  Escreve(arquivo, semCr);
  EXPECT_TRUE(TConfigFile().CarregaArquivo(arquivo));
}

TEST_F(ConfigFileTest, TamperedFilesLoadAsFalseWithoutHarm) {
  TConfigFile c;
  c.DefineValor("SrvTarvex", "IP", "10.1.2.3");
  c.DefineValor("SrvTarvex", "Porta", "8088");
  const std::string boa = LinhaPara(c.Corpo());

  std::vector<std::string> ruins;
  std::string cabecalho = boa;
  cabecalho[5] = cabecalho[5] == 'A' ? 'B' : 'A';  // header changed in one character
  ruins.push_back(cabecalho);
  std::string cifra = boa;
  cifra[40] = cifra[40] == '0' ? '1' : '0';  // one cipher digit changed
  ruins.push_back(cifra);
  std::string minusc = boa;
  for (size_t i = 0; i < 32; ++i) minusc[i] = static_cast<char>(tolower(minusc[i]));
  ruins.push_back(minusc);                      // a lower-case header never matches
  ruins.push_back(boa.substr(0, 45) + "\r\n");  // truncated cipher text
  ruins.push_back(boa.substr(0, 40) + "zz\"q, ,\"" + boa.substr(48));
  std::string binario(2000, '\0');
  for (size_t i = 0; i < binario.size(); ++i) binario[i] = static_cast<char>(i * 7919 % 251);
  ruins.push_back(std::string(32, 'F') + binario);

  for (const auto& r : ruins) {
    Escreve(arquivo, r);
    TConfigFile d;
    EXPECT_FALSE(d.CarregaArquivo(arquivo)) << r;
  }
}

// The stored body is code page 1252: an item whose closing quote is missing
// loses its last character, which is one byte there, whatever its UTF-8 size.
TEST_F(ConfigFileTest, UnclosedQuoteDropsOneCharacterOfTheCodePage) {
  struct Caso {
    std::string corpo;      // as stored (code page 1252)
    std::string reescrito;  // the comma text the load gives back, whose digest is the header
    std::string valor;      // of BD/Nome
  };
  const Caso casos[] = {
      {"\"BD=Nome=Jos\xE9", "BD=Nome=Jos", "Jos"},
      {"\"BD=Nome=Jos\x80", "BD=Nome=Jos", "Jos"},              // the euro sign
      {"BD=\"Nome=Jos\xE9", "\"BD=\"\"Nome=Jos\xE9\"", "Jos"},  // inside the section's own text
      {"\"BD=Nome=Jos\xE9\xE9", "BD=Nome=Jos\xE9", "Jos\xC3\xA9"},
  };
  for (const auto& c : casos) {
    std::string cab = MD5ToHex(MD5DigestOfString(c.reescrito));
    for (auto& ch : cab) ch = static_cast<char>(toupper(ch));
    Escreve(arquivo, cab + TBlowFishNordu().Encrypt(c.corpo, cab) + "\r\n");
    TConfigFile d;
    EXPECT_TRUE(d.CarregaArquivo(arquivo)) << c.reescrito;
    EXPECT_EQ(d.LeValor("BD", "Nome"), c.valor) << c.reescrito;
    EXPECT_EQ(d.Corpo(), c.reescrito);
  }
}

TEST_F(ConfigFileTest, BodyEndingInHashLosesItAndFailsTheCheck) {
  TConfigFile c;
  c.DefineValor("S", "k", "abc#");  // an 8-byte body gets a whole block of padding
  ASSERT_TRUE(c.SalvaArquivo(arquivo));
  EXPECT_TRUE(TConfigFile().CarregaArquivo(arquivo));
  c.DefineValor("S", "k", "abcd#");  // a 9-byte body: its "#" falls within the padded tail
  ASSERT_TRUE(c.SalvaArquivo(arquivo));
  TConfigFile d;
  EXPECT_FALSE(d.CarregaArquivo(arquivo));
  EXPECT_EQ(d.LeValor("S", "k"), "abcd");
}

TEST_F(ConfigFileTest, UnreadableExistingFileRaisesAnInputOutputError) {
  Escreve(arquivo, "x");
  chmod(arquivo.c_str(), 0);
  if (geteuid() == 0 && !teste::AlcancavelPorTodos(pasta.path()))
    GTEST_SKIP() << "the temporary folder is private";
  chmod(pasta.path().c_str(), 0755);
  // root reads anything: the load runs as a user without privileges.
  const auto lancou = teste::ComoUsuarioComum([&] {
    TConfigFile c;
    try {
      static_cast<void>(c.CarregaArquivo(arquivo));
    } catch (const EInOutError&) {
      return true;
    }
    return false;
  });
  if (!lancou) GTEST_SKIP() << "running as root without the right to become another user";
  EXPECT_TRUE(*lancou);
}

// A folder is no file: where one stands in the file's place the load finds
// no file, as it does for a missing one.
TEST_F(ConfigFileTest, AFolderInTheFilesPlaceIsAMissingFile) {
  std::filesystem::create_directory(arquivo);
  TConfigFile c;
  c.DefineValor("S", "k", "v");
  EXPECT_FALSE(c.CarregaArquivo(arquivo));
  EXPECT_EQ(c.LeValor("S", "k"), "v");
}

// The hidden files of the saves of a process that was killed (left in the
// folder where they would have replaced the file) go with the next save of
// the same file, whatever moment the kill hit. The saving process is held at
// each of its system calls in turn and killed there: before its hidden file
// exists, while it is written, on disk, about to replace the file, and after.
TEST_F(ConfigFileTest, ASaveRemovesWhatKilledSavesOfTheFileLeftBehind) {
  TConfigFile c;
  c.DefineValor("SrvTarvex", "IP", std::string(4000, '1'));
  ASSERT_TRUE(c.SalvaArquivo(arquivo));
  c.DefineValor("SrvTarvex", "IP", std::string(4000, '2'));
  Escreve(pasta / "outro.cfg", "outro");
  const auto escondidos = [&] {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(pasta.path()))
      n += e.path().filename().string().front() == '.';
    return n;
  };
  int comSobra = 0;
  for (int parada = 0;; ++parada) {
    teste::ProcessoRastreado filho([&] { return c.SalvaArquivo(arquivo) ? 0 : 1; });
    if (!filho.Rastreado()) GTEST_SKIP() << "the system does not let a test trace its child";
    bool chegou = true;
    for (int i = 0; i < parada && chegou; ++i) chegou = filho.Avanca();
    if (!chegou) {
      // The save ran to its end before this stop: every moment has been hit.
      EXPECT_EQ(filho.Codigo(), 0);
      EXPECT_EQ(escondidos(), 0);
      break;
    }
    filho.Mata();
    comSobra += escondidos() > 0;
    TConfigFile d;
    EXPECT_TRUE(d.CarregaArquivo(arquivo))
        << "killed at stop " << parada;  // the old text or the new, never a broken one
    ASSERT_TRUE(d.SalvaArquivo(arquivo));
    EXPECT_EQ(escondidos(), 0) << "killed at stop " << parada;
  }
  // Between the hidden file's creation and the rename the save makes several
  // system calls (permissions, the writes, the flush to disk, the close).
  EXPECT_GE(comSobra, 4);
  EXPECT_EQ(Le(pasta / "outro.cfg"), "outro");
  RecordProperty("kills that left a hidden file", comSobra);
}

// The reason of a failed save stays with the store until the next save, for
// the caller to tell the user.
TEST_F(ConfigFileTest, AFailedSaveKeepsTheSystemsReason) {
  std::filesystem::create_directory(pasta / "pasta.cfg");
  struct Caso {
    std::string nome;
    int erro;
  };
  const Caso casos[] = {{(pasta / "pasta.cfg").string(), EISDIR},
                        {(pasta / "nao-existe" / "a.cfg").string(), ENOENT},
                        {arquivo, 0}};
  TConfigFile c;
  c.DefineValor("SrvTarvex", "IP", "10.1.2.3");
  for (const auto& caso : casos) {
    EXPECT_EQ(c.SalvaArquivo(caso.nome), caso.erro == 0) << caso.nome;
    EXPECT_EQ(c.ErroSalvar(), caso.erro) << caso.nome;
  }
}

TEST_F(ConfigFileTest, SaveThatCannotCompleteKeepsTheOldFile) {
  TConfigFile c;
  c.DefineValor("SrvTarvex", "IP", "10.1.2.3");
  ASSERT_TRUE(c.SalvaArquivo(arquivo));
  const std::string antes = Le(arquivo);

  c.DefineValor("SrvTarvex", "IP", "10.9.9.9");
  // A folder in the file's place: the new content cannot replace it.
  const std::string pastaNoLugar = (pasta / "pasta.cfg").string();
  std::filesystem::create_directory(pastaNoLugar);
  std::filesystem::create_directory(pastaNoLugar + "/dentro");
  EXPECT_FALSE(c.SalvaArquivo(pastaNoLugar));
  EXPECT_TRUE(std::filesystem::exists(pastaNoLugar + "/dentro"));
  EXPECT_FALSE(c.SalvaArquivo((pasta / "nao-existe" / "a.cfg").string()));
  EXPECT_TRUE(c.Alterado());
  EXPECT_EQ(Le(arquivo), antes);
  // No temporary file is left behind.
  int arquivos = 0;
  for (auto& e : std::filesystem::directory_iterator(pasta.path())) arquivos += e.is_regular_file();
  EXPECT_EQ(arquivos, 1);
}

TEST_F(ConfigFileTest, SaveKeepsThePermissionsOfTheFileItReplaces) {
  Escreve(arquivo, "antigo");
  chmod(arquivo.c_str(), 0640);
  TConfigFile c;
  ASSERT_TRUE(c.SalvaArquivo(arquivo));
  struct stat st;
  ASSERT_EQ(stat(arquivo.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A configuration kept elsewhere and reached through a link stays so: the
// save writes the link's target.
TEST_F(ConfigFileTest, SaveThroughALinkWritesItsTarget) {
  std::filesystem::create_directory(pasta / "real");
  Escreve(pasta / "real/acesso.cfg", "antigo");
  std::filesystem::create_symlink("real/acesso.cfg", arquivo);
  TConfigFile c;
  c.DefineValor("SrvTarvex", "IP", "10.1.2.3");
  ASSERT_TRUE(c.SalvaArquivo(arquivo));
  EXPECT_TRUE(std::filesystem::is_symlink(arquivo));
  TConfigFile d;
  ASSERT_TRUE(d.CarregaArquivo((pasta / "real/acesso.cfg").string()));
  EXPECT_EQ(d.LeValor("SrvTarvex", "IP"), "10.1.2.3");
}

class ContaExtensao : public ExtensaoConfig {
 public:
  int* carregou;
  int* salvou;
  ContaExtensao(int* c, int* s) : carregou(c), salvou(s) {}
  void AposCarregar(TConfigFile&) override { ++*carregou; }
  void AposSalvar(TConfigFile&) override { ++*salvou; }
};

TEST_F(ConfigFileTest, EditionStepsRunAfterEveryLoadAndSaveWhateverTheResult) {
  int carregou = 0, salvou = 0;
  TConfigFile c(std::make_unique<ContaExtensao>(&carregou, &salvou));
  static_cast<void>(c.CarregaArquivo((pasta / "ausente.cfg").string()));
  static_cast<void>(c.SalvaArquivo((pasta / "nao-existe" / "a.cfg").string()));
  static_cast<void>(c.SalvaArquivo(arquivo));
  static_cast<void>(c.CarregaArquivo(arquivo));
  EXPECT_EQ(carregou, 2);
  EXPECT_EQ(salvou, 2);
}

}  // namespace
}  // namespace tarvex
