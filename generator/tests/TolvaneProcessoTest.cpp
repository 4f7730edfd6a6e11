// The program run as a process, one operation at a time, in a temporary
// folder with its stand-ins: the Windows folder, the registry export file and
// the service table.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "common/config/BibConfigFile.h"
#include "common/config/BlowFish.h"
#include "common/config/MD5.h"
#include "generator/ValidaVersaoSQLServer.h"
#include "platform/db/tests/RespondedorTds.h"
#include "platform/system/core/StringList.h"
#include "platform/system/core/TabelaServicos.h"
#include "platform/system/core/Texto.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/EscutaTeste.h"
#include "platform/system/tests/OutroUsuarioTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

unsigned Modo(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// The line of an import that wrote nothing into the configuration cfg, which
// existed before or not.
std::string NadaImportado(const std::string& motivo, const std::string& cfg, bool existia) {
  return "tolvane: " + motivo + "; nada foi importado e \"" + cfg + "\" " +
         (existia ? "ficou como estava\n" : "não foi criado\n");
}

class Tolvane : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir("bin"));
    fs::create_directories(dir("windows"));
    fs::create_directories(dir("servicos"));
    fs::create_directories(dir("inst"));
    fs::create_directories(dir("cwd"));
    // A copy of the program, so that its side export lands in this folder.
    fs::copy_file(TOLVANE_EXE, dir("bin/tolvane"));
  }

  fs::path dir(const std::string& nome) const { return pasta_ / nome; }
  std::string cam(const std::string& nome) const { return dir(nome).string(); }

  // comoNinguem: run as the user "nobody", for files that root may always
  // read and write. ambiente: variables set over the stand-ins' (an empty
  // value unsets).
  teste::SaidaProcesso Executa(const std::vector<std::string>& args, bool comoNinguem = false,
                               const std::map<std::string, std::string>& ambiente = {}) {
    std::vector<std::string> linha{cam("bin/tolvane")};
    linha.insert(linha.end(), args.begin(), args.end());
    teste::OpcoesProcesso opcoes{cam("cwd"),
                                 {{"TARVEX_WINDIR", cam("windows")},
                                  {"TARVEX_SERVICES", cam("servicos")},
                                  {"TARVEX_REGISTRY", cam("registro.reg")}}};
    for (const auto& [nome, valor] : ambiente) opcoes.ambiente[nome] = valor;
    opcoes.comoNinguem = comoNinguem;
    return teste::ExecutaProcesso(linha, opcoes);
  }

  // Whether the program may be run as "nobody" in this folder: only root can
  // become another user, and that user must reach the folder.
  bool NinguemAlcancaAPasta() {
    if (geteuid() != 0 || !teste::AlcancavelPorTodos(pasta_.path())) return false;
    for (const char* d : {"", "bin", "cwd", "inst", "windows"}) fs::permissions(dir(d), fs::perms(0755));
    return true;
  }

  // A configuration file of the generator's edition with some values set.
  void Config(const std::string& nome, const std::vector<std::array<std::string, 3>>& valores) {
    TBibConfigFile c(EsquemaTolvane());
    for (const auto& v : valores) c.DefineValor(v[0], v[1], v[2]);
    ASSERT_TRUE(c.SalvaArquivo(cam(nome)));
  }
  std::unique_ptr<TBibConfigFile> LeConfig(const std::string& nome) {
    return std::make_unique<TBibConfigFile>(EsquemaTolvane(), cam(nome));
  }

  void Servico(const std::string& nome, const std::string& linha) {
    ASSERT_TRUE(TabelaServicos::AbrePasta(cam("servicos"), AcessoServicos::Total)->Grava({nome, linha}));
  }
  std::string Linha(const std::string& nome) {
    const auto s = TabelaServicos::AbrePasta(cam("servicos"))->Consulta(nome);
    return s ? s->linhaComando : "<none>";
  }

  PastaTemporaria pasta_;
};

// --- arguments and operation 3 -------------------------------------------------

TEST_F(Tolvane, NoArgumentsDoesNothing) {
  const auto s = Executa({});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_TRUE(fs::is_empty(dir("cwd")));
  EXPECT_TRUE(fs::is_empty(dir("windows")));
}

TEST_F(Tolvane, Argument3SelectsTheOperation) {
  enum Efeito { Valida, Exporta, Nada };
  struct Caso {
    const char* arg3;
    Efeito efeito;
  };
  const Caso casos[] = {{"3", Valida},   {"+3", Valida},   {"$3", Valida},   {"0x3", Valida},
                        {" 3 ", Valida}, {"3.0", Exporta}, {"abc", Exporta}, {"", Exporta},
                        {"-1", Nada},    {"6", Nada},      {"7", Nada},      {"4", Nada}};
  for (const auto& c : casos) {
    const std::string ini = cam("r.ini");
    fs::remove(ini);
    const auto s = Executa({ini, "Srv_01", c.arg3});
    EXPECT_EQ(s.codigo, 0) << c.arg3;
    const std::string texto = teste::Le(ini);
    switch (c.efeito) {
      case Valida:
        EXPECT_EQ(texto, "[VALIDACAO]\r\nSERVICO=1\r\n") << c.arg3;
        break;
      case Exporta:  // operation 0: the missing configuration "Srv_01" exported as defaults
        EXPECT_NE(texto.find("[BD]\r\nTipoBase=0\r\n"), std::string::npos) << c.arg3;
        EXPECT_FALSE(fs::exists(dir("cwd/Srv_01"))) << c.arg3;
        break;
      case Nada:
        EXPECT_FALSE(fs::exists(ini)) << c.arg3;
        break;
    }
  }
}

TEST_F(Tolvane, Operation3ValidatesTheIdentifier) {
  struct Caso {
    const char* id;
    const char* valor;
  };
  const Caso casos[] = {{"Srv_01", "1"}, {"SRV_x", "1"}, {" Srv_01 ", "1"}, {"", "1"},   {"   ", "1"},
                        {"Srv-01", "0"}, {"ação", "0"},  {"a b", "0"},      {"x.y", "0"}};
  teste::Grava(dir("r.ini"), "[Outra]\r\nK=v\r\n[VALIDACAO]\r\nSERVICO=7\r\nMais=1\r\n");
  for (const auto& c : casos) {
    EXPECT_EQ(Executa({" " + cam("r.ini") + " ", c.id, "3"}).codigo, 0);
    EXPECT_EQ(teste::Le(dir("r.ini")),
              std::string("[Outra]\r\nK=v\r\n[VALIDACAO]\r\nSERVICO=") + c.valor + "\r\nMais=1\r\n")
        << c.id;
  }
}

TEST_F(Tolvane, Operation3WithABlankFileWritesNothing) {
  EXPECT_EQ(Executa({"  ", "Srv-01", "3"}).codigo, 0);
  EXPECT_TRUE(fs::is_empty(dir("cwd")));
  EXPECT_TRUE(fs::is_empty(dir("windows")));
}

TEST_F(Tolvane, BareResultNameIsInTheWindowsFolder) {
  EXPECT_EQ(Executa({"valida.ini", "x", "3"}).codigo, 0);
  EXPECT_EQ(teste::Le(dir("windows/valida.ini")), "[VALIDACAO]\r\nSERVICO=1\r\n");
  EXPECT_EQ(Modo(dir("windows/valida.ini")), 0600u);
}

TEST_F(Tolvane, UnwritableResultEndsWithExitCode1) {
  const std::string ini = cam("falta/r.ini");
  const auto s = Executa({ini, "x", "3"});
  EXPECT_EQ(s.codigo, 1);
  EXPECT_EQ(s.erro, "Unable to write to " + ini + "\n");
}

// --- INI exchange (operations 0 and 1) -------------------------------------------

TEST_F(Tolvane, ExportOfAMissingConfigurationGivesTheDefaults) {
  const std::string ini = cam("troca.ini");
  EXPECT_EQ(Executa({ini, cam("inst/falta.cfg"), "0"}).codigo, 0);
  EXPECT_FALSE(fs::exists(dir("inst/falta.cfg")));
  EXPECT_EQ(Modo(ini), 0600u);
  const std::string texto = teste::Le(ini);
  int chaves = 0, secoes = 0;
  for (size_t p = 0; (p = texto.find("\r\n", p)) != std::string::npos; p += 2) ++chaves;
  for (size_t p = 0; (p = texto.find('[', p)) != std::string::npos; ++p) ++secoes;
  EXPECT_EQ(secoes, 12);
  EXPECT_EQ(chaves - secoes, 50);
  for (const char* linha : {"[BD]\r\nTipoBase=0\r\nNET=0\r\nIP=127.0.0.1\r\nInstancia=\r\n", "TSINDICE=\r\n",
                            "Senha=quarzomint\r\nConfSenha=quarzomint\r\n", "[SrvMirel]\r\nIP=127.0.0.1\r\n",
                            "SEPARADOR=|\r\n", "[Homologacao]\r\nHOMOLOCACAO=0\r\n"}) {
    EXPECT_NE(texto.find(linha), std::string::npos) << linha;
  }
}

TEST_F(Tolvane, ExportKeepsTheOtherSectionsAndThePermissions) {
  Config("inst/bib.cfg", {{"BD", "IP", "10.9.9.9"}, {"SrvTarvex", "SrvID", "Filial2"}});
  const std::string ini = cam("troca.ini");
  teste::Grava(ini, "[Outra]\r\nK=v\r\n[BD]\r\nExtra=1\r\nIP=velho\r\n");
  fs::permissions(ini, fs::perms(0644));
  EXPECT_EQ(Executa({ini, cam("inst/bib.cfg"), "0"}).codigo, 0);
  const std::string texto = teste::Le(ini);
  EXPECT_EQ(texto.rfind("[Outra]\r\nK=v\r\n[BD]\r\nExtra=1\r\nIP=10.9.9.9\r\nTipoBase=0\r\n", 0), 0u)
      << texto;
  EXPECT_NE(texto.find("SrvID=Filial2\r\n"), std::string::npos);
  EXPECT_EQ(Modo(ini), 0644u);
}

TEST_F(Tolvane, ImportTakesTheIniValuesAndDefaultsForTheRest) {
  Config("inst/bib.cfg", {{"BD", "IP", "1.2.3.4"}, {"SrvTarvex", "Porta", "9999"}, {"Fora", "K", "v"}});
  const std::string longo(3000, 'x');
  teste::Grava(dir("troca.ini"),
               "[bd]\r\nip = 10.0.0.5 \r\nNome=\r\nUsuario=NULL\r\nSenha=\"com aspas\"\r\nTSINDICE=" + longo +
                   "\r\n[srvmirel]\r\nporta='8111'\r\n");
  EXPECT_EQ(Executa({cam("troca.ini"), cam("inst/bib.cfg"), "1"}).codigo, 0);
  TConfigFile bruto;
  ASSERT_TRUE(bruto.CarregaArquivo(cam("inst/bib.cfg")));
  EXPECT_FALSE(bruto.ExisteSecao("Fora"));
  const auto c = LeConfig("inst/bib.cfg");
  EXPECT_EQ(c->LeValor("BD", "IP"), "10.0.0.5");
  EXPECT_EQ(c->LeValor("SrvTarvex", "Porta"), "8088");  // the default, not the old value
  EXPECT_EQ(c->LeValor("BD", "Nome"), "");
  EXPECT_EQ(c->LeValor("BD", "Usuario"), "");
  EXPECT_NE(c->Corpo().find("Nome=NULL"), std::string::npos);
  EXPECT_EQ(c->LeValor("BD", "Senha"), "com aspas");
  EXPECT_EQ(c->LeValor("BD", "TSINDICE"), std::string(2047, 'x'));
  EXPECT_EQ(c->LeValor("SrvMirel", "Porta"), "8111");
  EXPECT_EQ(c->LeValor("BD", "PortaOra"), "1521");
}

TEST_F(Tolvane, ImportOfAValueHoldingAZeroByteSavesAFileThatLoadsWhole) {
  using namespace std::string_literals;
  teste::Grava(dir("troca.ini"), "[SrvTarvex]\r\nPorta=9999\r\n[BD]\r\nConfSenha=abc\0def\r\n"s);
  EXPECT_EQ(Executa({cam("troca.ini"), cam("inst/bib.cfg"), "1"}).codigo, 0);
  TConfigFile bruto;
  ASSERT_TRUE(bruto.CarregaArquivo(cam("inst/bib.cfg")));
  EXPECT_EQ(bruto.LeValor("BD", "ConfSenha"), "abc");
  EXPECT_EQ(bruto.LeValor("SrvTarvex", "Porta"), "9999");
  EXPECT_EQ(bruto.Secoes().Count(), 12);
}

TEST_F(Tolvane, ImportOfAnIniWithOnlyOneKey) {
  Config("inst/bib.cfg", {{"BD", "IP", "1.2.3.4"}, {"BD", "Nome", "Acervo"}, {"SIP", "SIPID", "7"}});
  teste::Grava(dir("troca.ini"), "[BD]\r\nIP=10.0.0.5\r\n");
  EXPECT_EQ(Executa({cam("troca.ini"), cam("inst/bib.cfg"), "1"}).codigo, 0);
  const auto c = LeConfig("inst/bib.cfg");
  const auto padrao = std::make_unique<TBibConfigFile>(EsquemaTolvane());
  for (const auto& d : EsquemaTolvane().ConfigDefaults) {
    const std::string& secao = EsquemaTolvane().NomeSecao(d);
    const std::string esperado =
        secao == "BD" && d.Chave == "IP" ? "10.0.0.5" : padrao->LeValor(secao, d.Chave);
    EXPECT_EQ(c->LeValor(secao, d.Chave), esperado) << secao << "/" << d.Chave;
  }
}

TEST_F(Tolvane, FileArgumentsAreTestedTrimmedButPassedOnAsGiven) {
  EXPECT_EQ(Executa({"troca.ini ", cam("inst/falta.cfg"), "0"}).codigo, 0);
  EXPECT_TRUE(fs::exists(dir("windows/troca.ini ")));
  EXPECT_FALSE(fs::exists(dir("windows/troca.ini")));
  EXPECT_EQ(Executa({"", "  ", "2"}).codigo, 0);  // blank configuration: no import
  EXPECT_FALSE(fs::exists(dir("bin/Tolvane.ini")));
  EXPECT_EQ(Executa({" ", cam("inst/bib.cfg"), "1"}).codigo, 0);  // blank INI: no import
  EXPECT_FALSE(fs::exists(dir("inst/bib.cfg")));
}

TEST_F(Tolvane, UnwritableExchangeIniIsNoErrorAndTheServicesStillFollow) {
  teste::Grava(dir("inst/ServBib.exe"), "");
  Servico("ServBib", "C:\\Tarvex\\ServBib.exe");
  const auto s = Executa({cam("falta/troca.ini"), cam("inst/bib.cfg"), "0"});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.erro, "");
  EXPECT_EQ(Linha("ServBib"), "C:\\Tarvex\\ServBib.exe -runservice");
}

TEST_F(Tolvane, AFileOfTheUpdatersEditionLosesWhatTheGeneratorDoesNotKnow) {
  {
    TBibConfigFile c(EsquemaAtualizador());
    c.DefineValor("SrvServicosBib", "SrvID", "5");
    ASSERT_TRUE(c.SalvaArquivo(cam("inst/bib.cfg")));
  }
  EXPECT_EQ(Executa({cam("troca.ini"), cam("inst/bib.cfg"), "0"}).codigo, 0);
  const std::string texto = teste::Le(dir("troca.ini"));
  EXPECT_EQ(texto.find("SrvServicosBib"), std::string::npos);
  EXPECT_EQ(texto.find("txt2bib"), std::string::npos);
  EXPECT_EQ(texto.find("EmailHomologacao"), std::string::npos);
  EXPECT_NE(texto.find("[SrvMirel]"), std::string::npos);

  teste::Grava(dir("troca.ini"), texto + "[Fora]\r\nK=v\r\n[txt2bib]\r\nSrvID=3\r\n");
  EXPECT_EQ(Executa({cam("troca.ini"), cam("inst/bib.cfg"), "1"}).codigo, 0);
  TConfigFile bruto;
  ASSERT_TRUE(bruto.CarregaArquivo(cam("inst/bib.cfg")));
  for (const char* secao : {"SrvServicosBib", "txt2bib", "Fora"})
    EXPECT_FALSE(bruto.ExisteSecao(secao)) << secao;
  EXPECT_FALSE(bruto.ExisteChave("Homologacao", "EmailHomologacao"));
  EXPECT_TRUE(bruto.ExisteChave("Monitor", "MIREL"));
}

// Golden files of a normal export and import, whose exchange files are code
// page 1252 with accented letters: the results keep every byte. The same
// exchange files saved as UTF-8 with the byte-order mark give the same
// configuration files, and the export into one stays UTF-8 behind its mark.
const std::string kFixtures = std::string(TARVEX_SOURCE_DIR) + "/generator/tests/fixtures/";

TEST_F(Tolvane, NormalExportAndImportWriteTheGoldenBytesInEitherEncoding) {
  struct Codificacao {
    const char* nome;
    std::string (*ini)(const std::string& cp1252);  // an exchange file's bytes in this encoding
  };
  const Codificacao codificacoes[] = {
      {"cp1252", [](const std::string& b) { return b; }},
      {"utf-8", [](const std::string& b) { return "\xEF\xBB\xBF" + DeCp1252(b); }},
  };
  struct Caso {
    std::string ini, cfg, operacao, resultado, esperado;
  };
  const Caso casos[] = {
      {cam("origem.ini"), cam("novo.cfg"), "1", cam("novo.cfg"), "antes.cfg"},  // a new configuration
      {cam("exportado.ini"), cam("antes.cfg"), "0", cam("exportado.ini"), "exportado.ini.esperado"},
      {cam("entrada.ini"), cam("importado.cfg"), "1", cam("importado.cfg"), "importado.cfg.esperado"},
  };
  for (const auto& cod : codificacoes) {
    for (const char* nome : {"novo.cfg", "antes.cfg", "importado.cfg"}) fs::remove(dir(nome));
    for (const char* nome : {"origem.ini", "entrada.ini"})
      teste::Grava(dir(nome), cod.ini(teste::Le(kFixtures + nome)));
    teste::Grava(dir("exportado.ini"), cod.ini(teste::Le(kFixtures + "existente.ini")));
    fs::copy_file(kFixtures + "antes.cfg", dir("antes.cfg"));
    fs::copy_file(kFixtures + "antes.cfg", dir("importado.cfg"));
    for (const auto& c : casos) {
      const auto s = Executa({c.ini, c.cfg, c.operacao});
      EXPECT_EQ(s.codigo, 0) << cod.nome << " " << c.esperado;
      EXPECT_EQ(s.erro, "") << cod.nome << " " << c.esperado;
      const std::string esperado = teste::Le(kFixtures + c.esperado);
      EXPECT_EQ(teste::Le(c.resultado), c.operacao == "0" ? cod.ini(esperado) : esperado)
          << cod.nome << " " << c.esperado;
    }
  }
}

// An exchange file saved as UTF-8: its first section counts, an export keeps
// one section of each name and what the file holds beyond code page 1252,
// and an import takes its accented values into the configuration.
TEST_F(Tolvane, AnExchangeFileSavedAsUtf8KeepsItsEncodingAndItsSections) {
  Config("inst/bib.cfg", {{"BD", "IP", "10.9.9.9"}, {"BD", "Nome", "Acervo Mário"}});
  const std::string marca = "\xEF\xBB\xBF";
  teste::Grava(dir("troca.ini"), marca + "[BD]\r\nIP=velho\r\n[Instalador]\r\nNota=日本語 Łódź\r\n");
  auto s = Executa({cam("troca.ini"), cam("inst/bib.cfg"), "0"});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.erro, "");
  std::string texto = teste::Le(dir("troca.ini"));
  EXPECT_EQ(
      texto.rfind(marca + "[BD]\r\nIP=10.9.9.9\r\nTipoBase=0\r\nNET=0\r\nInstancia=\r\nPortaOra=1521\r\n"
                          "Nome=Acervo Mário\r\n",
                  0),
      0u)
      << texto;
  EXPECT_NE(texto.find("[Instalador]\r\nNota=日本語 Łódź\r\n[SrvTarvex]\r\n"), std::string::npos) << texto;
  EXPECT_EQ(texto.find("[BD]", marca.size() + 1), std::string::npos) << texto;

  const size_t nome = texto.find("Nome=Acervo Mário");
  texto.replace(nome, std::string("Nome=Acervo Mário").size(), "Nome=Coleção “Tarvex” €");
  teste::Grava(dir("troca.ini"), texto);
  s = Executa({cam("troca.ini"), cam("inst/bib.cfg"), "1"});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.erro, "");
  const auto c = LeConfig("inst/bib.cfg");
  EXPECT_EQ(c->LeValor("BD", "Nome"), "Coleção “Tarvex” €");
  EXPECT_EQ(c->LeValor("BD", "IP"), "10.9.9.9");
}

// An exchange file that is missing, unreadable or holds none of the
// configuration's sections would only reset every key to its default. An
// existing configuration is then left as it was (and so are the services),
// with one line saying why; a missing one is still created at the defaults.
TEST_F(Tolvane, AnImportWithNothingToImportKeepsAnExistingConfiguration) {
  struct Caso {
    std::string ini;       // as given to the program
    std::string caminho;   // the file it names
    const char* conteudo;  // nullptr: no file; "/": a folder
    std::string motivo;
  };
  const Caso casos[] = {
      {"trocaa.ini", cam("windows/trocaa.ini"), nullptr,
       "o arquivo \"" + cam("windows/trocaa.ini") + "\" não existe"},
      {cam("falta/troca.ini"), cam("falta/troca.ini"), nullptr,
       "o arquivo \"" + cam("falta/troca.ini") + "\" não existe"},
      {cam("pasta.ini"), cam("pasta.ini"), "/",
       "não foi possível ler o arquivo \"" + cam("pasta.ini") + "\" (Is a directory)"},
      {cam("vazio.ini"), cam("vazio.ini"), "",
       "o arquivo \"" + cam("vazio.ini") + "\" não tem nenhuma seção da configuração"},
      {cam("fora.ini"), cam("fora.ini"), "IP=10.0.0.5\r\n[Instalador]\r\nPasso=3\r\n[B D]\r\nIP=10.0.0.5\r\n",
       "o arquivo \"" + cam("fora.ini") + "\" não tem nenhuma seção da configuração"},
      // A UTF-8 file with nothing but its mark is empty too.
      {cam("marca.ini"), cam("marca.ini"), "\xEF\xBB\xBF",
       "o arquivo \"" + cam("marca.ini") + "\" não tem nenhuma seção da configuração"},
  };
  teste::Grava(dir("inst/ServBib.exe"), "");
  const std::string antes = teste::Le(kFixtures + "antes.cfg");
  {
    TBibConfigFile padrao(EsquemaTolvane());
    ASSERT_TRUE(padrao.SalvaArquivo(cam("padrao.cfg")));
  }
  for (const auto& c : casos) {
    if (c.conteudo == nullptr)
      fs::remove(c.caminho);
    else if (std::string(c.conteudo) == "/")
      fs::create_directories(c.caminho);
    else
      teste::Grava(c.caminho, c.conteudo);

    // An existing configuration: not a byte changes, no file is added.
    fs::remove(dir("inst/bib.cfg"));
    fs::copy_file(kFixtures + "antes.cfg", dir("inst/bib.cfg"));
    Servico("ServBib", "C:\\Tarvex\\ServBib.exe");
    auto s = Executa({c.ini, cam("inst/bib.cfg"), "1"});
    EXPECT_EQ(s.codigo, 0) << c.ini;
    EXPECT_EQ(s.erro, NadaImportado(c.motivo, cam("inst/bib.cfg"), true));
    EXPECT_EQ(teste::Le(dir("inst/bib.cfg")), antes) << c.ini;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir("inst")), fs::directory_iterator()), 2) << c.ini;
    EXPECT_EQ(Linha("ServBib"), "C:\\Tarvex\\ServBib.exe") << c.ini;

    // A missing configuration: created at the defaults, services updated.
    fs::remove(dir("inst/bib.cfg"));
    s = Executa({c.ini, cam("inst/bib.cfg"), "1"});
    EXPECT_EQ(s.codigo, 0) << c.ini;
    EXPECT_EQ(s.erro, "") << c.ini;
    EXPECT_EQ(teste::Le(dir("inst/bib.cfg")), teste::Le(dir("padrao.cfg"))) << c.ini;
    EXPECT_EQ(Linha("ServBib"), "C:\\Tarvex\\ServBib.exe -runservice") << c.ini;
  }
}

// A save that fails names the file and the system's reason; the run still
// ends with code 0, and a file that was there stays as it was.
TEST_F(Tolvane, ASaveThatFailsSaysSo) {
  teste::Grava(dir("troca.ini"), "[BD]\r\nIP=10.0.0.5\r\n");
  fs::create_directories(dir("inst/pasta.cfg"));
  struct Caso {
    std::string cfg;
    const char* operacao;
    const char* motivo;
  };
  const Caso casos[] = {
      {cam("inst/falta/bib.cfg"), "1", "No such file or directory"},
      {cam("inst/pasta.cfg"), "1", "Is a directory"},
      {cam("inst/falta/bib.cfg"), "2", "No such file or directory"},
  };
  teste::Grava(dir("registro.reg"), "Windows Registry Editor Version 5.00\r\n");
  for (const auto& c : casos) {
    const auto s = Executa({c.operacao == std::string("2") ? "" : cam("troca.ini"), c.cfg, c.operacao});
    EXPECT_EQ(s.codigo, 0) << c.cfg;
    EXPECT_EQ(s.erro, "tolvane: não foi possível gravar o arquivo \"" + c.cfg + "\" (" + c.motivo + ")\n");
  }
  EXPECT_FALSE(fs::exists(dir("inst/falta")));
}

// A UTF-8 exchange file with a value that code page 1252, the configuration
// file's, cannot hold (a character it lacks, or bytes that are no UTF-8)
// imports nothing, into an existing configuration or a new one, and the
// services stay as they were; a character outside the schema's values counts
// for nothing.
TEST_F(Tolvane, AUtf8ExchangeFileWithACharacterTheCodePageLacksImportsNothing) {
  struct Caso {
    std::string bd;  // the file's [BD] section, behind the mark
    const char* chave;
  };
  const Caso casos[] = {
      {"IP=10.0.0.5\r\nNome=Biblioteca Łódź\r\n", "Nome"},
      {"Senha=日本\r\n", "Senha"},
      {"Usuario=Jos\xE9\r\n", "Usuario"},  // a code page 1252 byte behind the mark
  };
  teste::Grava(dir("inst/ServBib.exe"), "");
  const std::string cfg = cam("inst/bib.cfg");
  for (const auto& c : casos) {
    teste::Grava(dir("troca.ini"), "\xEF\xBB\xBF[Fora]\r\nNota=日本\r\n[BD]\r\n" + c.bd);
    const std::string motivo = std::string("o valor de [BD] ") + c.chave + " no arquivo \"" +
                               cam("troca.ini") + "\" tem um caractere fora da página de código 1252";
    for (const bool existe : {true, false}) {
      fs::remove(dir("inst/bib.cfg"));
      if (existe) fs::copy_file(kFixtures + "antes.cfg", dir("inst/bib.cfg"));
      Servico("ServBib", "C:\\Tarvex\\ServBib.exe");
      const auto s = Executa({cam("troca.ini"), cfg, "1"});
      EXPECT_EQ(s.codigo, 0) << c.chave;
      EXPECT_EQ(s.erro, NadaImportado(motivo, cfg, existe));
      if (existe) {
        EXPECT_EQ(teste::Le(dir("inst/bib.cfg")), teste::Le(kFixtures + "antes.cfg")) << c.chave;
      } else {
        EXPECT_FALSE(fs::exists(dir("inst/bib.cfg"))) << c.chave;
      }
      EXPECT_EQ(Linha("ServBib"), "C:\\Tarvex\\ServBib.exe") << c.chave;
    }
  }
}

// A registry export named by TARVEX_REGISTRY that does not exist, cannot be
// read or is no export (an empty file, an exchange file named by mistake)
// would import as an installation without settings: nothing is written,
// neither the configuration nor the side export, and one line says why.
// Unset, the variable stands for a registry without keys, whose import writes
// both.
TEST_F(Tolvane, ARegistryExportNamedButUnreadableImportsNothing) {
  fs::create_directories(dir("pasta.reg"));
  teste::Grava(dir("vazio.reg"), "");
  teste::Grava(dir("troca.ini"), "[BD]\r\nTipoBase=0\r\n");
  const auto semCabecalho = [&](const char* nome) {
    return "o arquivo de registro \"" + cam(nome) +
           "\" de TARVEX_REGISTRY não é uma exportação do registro (\"Windows Registry Editor Version "
           "5.00\")";
  };
  struct Caso {
    std::string variavel;  // empty: unset
    std::string motivo;    // empty: the import runs
  };
  const Caso casos[] = {
      {cam("falta.reg"), "o arquivo de registro \"" + cam("falta.reg") + "\" de TARVEX_REGISTRY não existe"},
      {cam("pasta.reg"), "não foi possível ler o arquivo de registro \"" + cam("pasta.reg") +
                             "\" de TARVEX_REGISTRY (Is a directory)"},
      {cam("vazio.reg"), semCabecalho("vazio.reg")},
      {cam("troca.ini"), semCabecalho("troca.ini")},
      {"", ""},
  };
  const std::string cfg = cam("inst/bib.cfg");
  for (const auto& c : casos) {
    for (const bool existe : {true, false}) {
      fs::remove(dir("inst/bib.cfg"));
      fs::remove(dir("bin/Tolvane.ini"));
      if (existe) Config("inst/bib.cfg", {{"BD", "TipoBase", "0"}, {"BD", "IP", "10.9.9.9"}});
      const std::string antes = teste::Le(dir("inst/bib.cfg"));
      const auto s = Executa({"", cfg, "2"}, false, {{"TARVEX_REGISTRY", c.variavel}});
      EXPECT_EQ(s.codigo, 0) << c.variavel;
      if (c.motivo.empty()) {
        EXPECT_EQ(s.erro, "");
        EXPECT_EQ(LeConfig("inst/bib.cfg")->LeValor("BD", "TipoBase"), "1");  // no keys: Oracle
        EXPECT_TRUE(fs::exists(dir("bin/Tolvane.ini")));
        continue;
      }
      EXPECT_EQ(s.erro, NadaImportado(c.motivo, cfg, existe));
      EXPECT_EQ(fs::exists(dir("inst/bib.cfg")), existe) << c.variavel;
      EXPECT_EQ(teste::Le(dir("inst/bib.cfg")), antes) << c.variavel;
      EXPECT_FALSE(fs::exists(dir("bin/Tolvane.ini"))) << c.variavel;
    }
  }
}

// Files that root may always read or write, met by another user: an exchange
// file or a registry export of mode 000 that only root could read, and a
// configuration in a folder the user may not write, which the store can
// neither replace nor rewrite. The configuration stays as it was and one line
// says why.
TEST_F(Tolvane, FilesTheUserMayNotReadOrWriteKeepTheConfiguration) {
  if (!NinguemAlcancaAPasta()) GTEST_SKIP() << "needs root and a temporary folder every user reaches";
  struct Caso {
    const char* arquivo;  // the file whose mode changes
    fs::perms modo;
    const char* operacao;
    std::string erro;
  };
  const std::string cfg = cam("inst/bib.cfg");
  const Caso casos[] = {
      {"troca.ini", fs::perms::none, "1",
       NadaImportado("não foi possível ler o arquivo \"" + cam("troca.ini") + "\" (Permission denied)", cfg,
                     true)},
      {"registro.reg", fs::perms::none, "2",
       NadaImportado("não foi possível ler o arquivo de registro \"" + cam("registro.reg") +
                         "\" de TARVEX_REGISTRY (Permission denied)",
                     cfg, true)},
      {"troca.ini", fs::perms(0644), "1",
       "tolvane: não foi possível gravar o arquivo \"" + cfg + "\" (Permission denied)\n"},
  };
  for (const auto& c : casos) {
    fs::remove(dir("inst/bib.cfg"));
    fs::copy_file(kFixtures + "antes.cfg", dir("inst/bib.cfg"));
    fs::permissions(dir("inst/bib.cfg"), fs::perms(0644));  // the configuration itself is readable
    teste::Grava(dir("troca.ini"), "[BD]\r\nIP=10.0.0.5\r\n");
    teste::Grava(dir("registro.reg"), "Windows Registry Editor Version 5.00\r\n");
    for (const char* f : {"troca.ini", "registro.reg"}) fs::permissions(dir(f), fs::perms(0644));
    fs::permissions(dir(c.arquivo), c.modo);
    const auto s = Executa(
        {c.operacao == std::string("2") ? "" : cam("troca.ini"), cam("inst/bib.cfg"), c.operacao}, true);
    if (s.codigo == teste::kSemOutroUsuario) GTEST_SKIP() << "cannot become another user";
    EXPECT_EQ(s.codigo, 0) << c.arquivo;
    EXPECT_EQ(s.erro, c.erro);
    EXPECT_EQ(teste::Le(dir("inst/bib.cfg")), teste::Le(kFixtures + "antes.cfg")) << c.arquivo;
  }
}

// A file that exists but cannot be read: reading /proc/self/mem from its start
// fails, whoever runs the test (root included).
constexpr const char* kIlegivel = "/proc/self/mem";

TEST_F(Tolvane, UnreadableConfigurationEndsWithExitCode1) {
  for (const char* op : {"0", "1"}) {
    const auto s = Executa({cam("troca.ini"), kIlegivel, op});
    EXPECT_EQ(s.codigo, 1) << op;
    EXPECT_EQ(s.erro, std::string("Cannot read file \"") + kIlegivel + "\".\n");
    EXPECT_FALSE(fs::exists(dir("troca.ini")));
  }
}

TEST_F(Tolvane, UnreadableAdministrationFileEndsWithExitCode1) {
  fs::create_symlink(kIlegivel, dir("inst/config.dll"));
  const auto s = Executa({"", cam("inst/bib.cfg"), "2"});
  EXPECT_EQ(s.codigo, 1);
  EXPECT_NE(s.erro.find("config.dll"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir("inst/bib.cfg")));
  EXPECT_FALSE(fs::exists(dir("bin/Tolvane.ini")));
}

// --- service command lines ----------------------------------------------------------

// The identifiers come from the exchange file, code page 1252 or UTF-8 behind
// its mark, whose first section counts either way.
TEST_F(Tolvane, ExchangeUpdatesTheCommandLinesOfTheInstalledServers) {
  for (const char* exe : {"ServBib.exe", "SrvSIP.exe", "Monitor.exe", "SrvTarvexBib.exe"})
    teste::Grava(dir("inst") / exe, "");
  for (const std::string marca : {"", "\xEF\xBB\xBF"}) {
    Servico("ServBib_2", "C:\\Tarvex\\ServBib.exe");
    Servico("ServBib", "C:\\Tarvex\\ServBib.exe");  // another identifier: untouched
    Servico("SrvSip_7", "C:\\Tarvex\\SrvSIP.exe -runservices");
    Servico("TarvexMonitor", "C:\\Tarvex\\Monitor.exe -RunService");
    Servico("SrvTarvexBib", "C:\\Tarvex\\SrvTarvexBib.exe -runservice");
    Servico("Servidor_Mirel", "C:\\Tarvex\\SrvAquisicao.exe");  // no executable beside the configuration
    teste::Grava(dir("troca.ini"), marca + "[ServBib]\r\nSrvID=  2  \r\n[SIP]\r\nSIPID=7\r\nSrvID=9\r\n");

    for (const char* op : {"1", "0", "0"}) {
      EXPECT_EQ(Executa({cam("troca.ini"), cam("inst/bib.cfg"), op}).codigo, 0);
      EXPECT_EQ(Linha("ServBib_2"), "C:\\Tarvex\\ServBib.exe -runservice") << op << " " << marca.size();
      EXPECT_EQ(Linha("ServBib"), "C:\\Tarvex\\ServBib.exe");
      EXPECT_EQ(Linha("SrvSip_7"), "C:\\Tarvex\\SrvSIP.exe -runservices");
      EXPECT_EQ(Linha("TarvexMonitor"), "C:\\Tarvex\\Monitor.exe -RunService -runservice");
      EXPECT_EQ(Linha("SrvTarvexBib"), "C:\\Tarvex\\SrvTarvexBib.exe -runservice");
      EXPECT_EQ(Linha("Servidor_Mirel"), "C:\\Tarvex\\SrvAquisicao.exe");
    }
  }
}

TEST_F(Tolvane, ABareConfigurationNameLooksForTheServersInTheCurrentFolder) {
  teste::Grava(dir("cwd/ServBib.exe"), "");
  Servico("ServBib", "C:\\Tarvex\\ServBib.exe");
  EXPECT_EQ(Executa({cam("troca.ini"), "bib.cfg", "0"}).codigo, 0);
  EXPECT_EQ(Linha("ServBib"), "C:\\Tarvex\\ServBib.exe -runservice");
}

// --- registry import (operation 2) ------------------------------------------------

// The administration file for the given plain comma text.
std::string ConfigDll(const std::string& chave, const std::string& usuario, const std::string& senha) {
  TStringList lista;
  lista.Add("CHAVE=" + chave);
  lista.Add("USUARIO=" + usuario);
  lista.Add("SENHA=" + senha);
  const std::string corpo = ParaCp1252(lista.CommaText());
  const std::string cabecalho = Maiusculas(MD5ToHex(MD5DigestOfString(corpo)));
  return cabecalho + TBlowFishNordu().Encrypt(corpo, cabecalho) + "\r\n";
}

// A registry export of the installation key chave: each "[sub-key]" of corpo
// below it ("[]" for the key itself), with the value lines that follow.
std::string Registro(const std::string& chave, const std::string& corpo) {
  std::string texto = "Windows Registry Editor Version 5.00\r\n\r\n";
  std::istringstream in(corpo);
  std::string linha;
  while (std::getline(in, linha)) {
    if (!linha.empty() && linha[0] == '[')
      linha = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nordu\\" + chave + linha.substr(1);
    texto += linha + "\r\n";
  }
  return texto;
}

TEST_F(Tolvane, RegistryImportIntoANewFile) {
  teste::Grava(dir("registro.reg"),
               Registro("Biblioteca",
                        "[]\n\"IP\"=\"10.0.0.1\"\n\"Porta\"=\"8100\"\n\"SrvWin\"=\"0\"\n"
                        "\"ServerSQL\"=\"SRV01\\\\SQL2005\"\n\"Database\"=\"Acervo\"\n"
                        "\"Porta_Bematech\"=\"COM2\"\n"
                        "[\\TC]\n\"IP\"=\"10.0.0.2\"\n\"Auto\"=\"0\"\n"
                        "[\\Integracao]\n\"namespace\"=\"urn:x\"\n"
                        "[\\ControleES]\n\"IP\"=\"10.0.0.3\"\n\"Porta\"=\"7000\"\n"
                        "[\\Monitor]\n\"Monitor\"=\"1\"\n\"DIC\"=\"1\"\n\"TC\"=\"1\"\n"));
  Servico("SrvTarvexBib", "x");                               // short name
  Servico("Tarvex Biblioteca - Servidor de Aplicação", "x");  // long name
  Servico("Servidor_Mirel_Biblioteca", "x");                  // not a name of this installation
  EXPECT_EQ(Executa({"", cam("inst/bib.cfg"), "2"}).codigo, 0);

  TConfigFile bruto;
  ASSERT_TRUE(bruto.CarregaArquivo(cam("inst/bib.cfg")));
  EXPECT_EQ(bruto.LeValor("ContEntr", "IP"), "10.0.0.3");
  EXPECT_EQ(bruto.LeValor("ContEntr", "Porta"), "7000");
  struct Esperado {
    const char* secao;
    const char* chave;
    const char* valor;
  };
  const Esperado esperados[] = {
      {"SrvTarvex", "IP", "10.0.0.1"},
      {"SrvTarvex", "Porta", "8100"},
      {"SrvTarvex", "HTTP", "8098"},
      {"SrvTarvex", "SrvWin", "1"},
      {"ServBib", "SrvWin", "1"},
      {"SrvMirel", "SrvWin", "0"},
      {"Monitor", "SrvWin", "0"},
      {"SrvTarvex", "SrvID", ""},
      {"ServBib", "SrvID", ""},
      {"SrvMirel", "SrvID", ""},
      {"Monitor", "SrvID", ""},
      {"BD", "TipoBase", "0"},
      {"BD", "IP", "SRV01"},
      {"BD", "Instancia", "SQL2005"},
      {"BD", "Nome", "Acervo"},
      {"BD", "Senha", "quarzomint"},
      {"BD", "ConfSenha", "quarzomint"},
      {"Bematech", "PORTA", "COM2"},
      {"ServBib", "IP", "10.0.0.2"},
      {"SrvTarvex", "Auto", "0"},
      {"SrvTarvex", "DIC", "1"},
      {"Monitor", "TC", "1"},
      {"WebService", "NAMESPACE", "urn:x"},
      {"WebService", "URL", ""},
  };
  for (const auto& e : esperados)
    EXPECT_EQ(bruto.LeValor(e.secao, e.chave), e.valor) << e.secao << "/" << e.chave;

  const std::string lado = teste::Le(dir("bin/Tolvane.ini"));
  EXPECT_NE(lado.find("[BD]\r\nTipoBase=0\r\n"), std::string::npos);
  EXPECT_NE(lado.find("Nome=Acervo\r\n"), std::string::npos);
  EXPECT_EQ(lado.find("ContEntr"), std::string::npos);
  EXPECT_EQ(Modo(dir("bin/Tolvane.ini")), 0600u);
  EXPECT_EQ(Modo(dir("inst/bib.cfg")), 0600u);
}

TEST_F(Tolvane, RegistryImportWithTheAdministrationFile) {
  Config("inst/bib.cfg", {{"BD", "Instancia", "INST0"}});
  teste::Grava(dir("inst/config.dll"), ConfigDll("Filial2", "dbuser", "dbpass"));
  teste::Grava(dir("registro.reg"),
               Registro("Filial2",
                        "[]\n\"SrvWin\"=\"1\"\n\"ServerSQL\"=\"SRV01\"\n\"Database\"=\"Acervo\"\n"
                        "[\\TC]\n\"SrvWin\"=\"0\"\n[\\Aquisicoes]\n\"SrvWin\"=\"x\"\n"
                        "[\\Monitor]\n\"Monitor\"=\"256\"\n"));
  Servico("ServBib_Filial2", "x");
  Servico("Tarvex Biblioteca - Servidor de Aquisições (Filial2)", "x");
  Servico("TarvexMonitor", "x");  // no suffix: another installation's
  EXPECT_EQ(Executa({"", cam("inst/bib.cfg"), "2"}).codigo, 0);
  const auto c = LeConfig("inst/bib.cfg");
  struct Esperado {
    const char* secao;
    const char* chave;
    const char* valor;
  };
  const Esperado esperados[] = {
      {"SrvTarvex", "SrvWin", "1"}, {"ServBib", "SrvWin", "1"},        {"SrvMirel", "SrvWin", "1"},
      {"Monitor", "SrvWin", "0"},   {"SrvTarvex", "SrvID", "Filial2"}, {"Monitor", "SrvID", "Filial2"},
      {"BD", "Usuario", "dbuser"},  {"BD", "Senha", "dbpass"},         {"BD", "ConfSenha", "dbpass"},
      {"BD", "IP", "SRV01"},        {"BD", "Instancia", "INST0"},      {"BD", "Nome", "Acervo"},
  };
  for (const auto& e : esperados)
    EXPECT_EQ(c->LeValor(e.secao, e.chave), e.valor) << e.secao << "/" << e.chave;
}

TEST_F(Tolvane, InstallationKeyFromTheAdministrationFileOrBibIni) {
  struct Caso {
    std::string dll;     // empty: no config.dll
    std::string bibIni;  // empty: no Bib.ini
    const char* ipEsperado;
    const char* srvId;
  };
  std::string adulterado = ConfigDll("Filial2", "u", "s");
  adulterado[40] = adulterado[40] == 'A' ? 'B' : 'A';
  const Caso casos[] = {
      {ConfigDll("", "u", "s"), "", "9.9.9.9", ""},  // empty key: "\SOFTWARE\Nordu\" itself
      {adulterado, "[REGISTRO]\r\nCHAVE=Filial3\r\n", "3.3.3.3", "Filial3"},  // tampered: Bib.ini
      {"", "[REGISTRO]\r\nCHAVE=BIBLIOTECA\r\n", "1.1.1.1", ""},              // "Biblioteca" in any case
      {"", "", "1.1.1.1", ""},                                                // nothing: "Biblioteca"
  };
  teste::Grava(dir("registro.reg"),
               "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nordu]\r\n\"IP\"=\"9.9.9.9\"\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nordu\\Biblioteca]\r\n\"IP\"=\"1.1.1.1\"\r\n"
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Nordu\\Filial3]\r\n\"IP\"=\"3.3.3.3\"\r\n");
  for (const auto& c : casos) {
    fs::remove(dir("inst/bib.cfg"));
    fs::remove(dir("inst/config.dll"));
    fs::remove(dir("inst/Bib.ini"));
    if (!c.dll.empty()) teste::Grava(dir("inst/config.dll"), c.dll);
    if (!c.bibIni.empty()) teste::Grava(dir("inst/Bib.ini"), c.bibIni);
    EXPECT_EQ(Executa({"", cam("inst/bib.cfg"), "2"}).codigo, 0);
    const auto cfg = LeConfig("inst/bib.cfg");
    EXPECT_EQ(cfg->LeValor("SrvTarvex", "IP"), c.ipEsperado) << c.bibIni;
    EXPECT_EQ(cfg->LeValor("SrvTarvex", "SrvID"), c.srvId) << c.bibIni;
  }
}

TEST_F(Tolvane, RegistryImportOfAnOracleDatabase) {
  struct Caso {
    const char* net;
    const char* bdOracle;
    const char* netEsperado;
    const char* ip;
    const char* porta;
    const char* nome;
  };
  const Caso casos[] = {
      {"0", "ORCL", "1", "127.0.0.1", "1521", "ORCL"},
      {"1", "10.1.1.1:1521:ORCL", "0", "10.1.1.1", "1521", "ORCL"},
      {"abc", "10.1.1.1:1521:ORCL", "0", "10.1.1.1", "1521", "ORCL"},
      {"1", "host:XE", "0", "host", "XE", "XE"},
      {"1", "sozinho", "0", "sozinho", "sozinho", "sozinho"},
  };
  for (const auto& c : casos) {
    fs::remove(dir("inst/bib.cfg"));
    teste::Grava(
        dir("registro.reg"),
        Registro("Biblioteca", std::string("[]\n\"NET\"=\"") + c.net + "\"\n\"BDOracle\"=\"" + c.bdOracle +
                                   "\"\n\"Database\"=\"SoNome\"\n[\\Oracle]\n\"TS_INDICE\"=\"IDX\"\n"));
    EXPECT_EQ(Executa({"", cam("inst/bib.cfg"), "2"}).codigo, 0);
    const auto cfg = LeConfig("inst/bib.cfg");
    EXPECT_EQ(cfg->LeValor("BD", "TipoBase"), "1") << c.net;
    EXPECT_EQ(cfg->LeValor("BD", "NET"), c.netEsperado) << c.net;
    EXPECT_EQ(cfg->LeValor("BD", "IP"), c.ip) << c.net;
    EXPECT_EQ(cfg->LeValor("BD", "PortaOra"), c.porta) << c.net;
    EXPECT_EQ(cfg->LeValor("BD", "Nome"), c.nome) << c.net;
    EXPECT_EQ(cfg->LeValor("BD", "TSINDICE"), "IDX");
    EXPECT_EQ(cfg->LeValor("BD", "TSTEMP"), "");
  }
}

// A value of a type its setting cannot take stops the import: nothing is
// written, and one line says why.
TEST_F(Tolvane, ANumberWhereTextIsExpectedWritesNothing) {
  teste::Grava(dir("registro.reg"),
               Registro("Biblioteca", "[]\n\"IP\"=\"10.0.0.1\"\n\"Porta\"=dword:00001f98\n"));
  const auto s = Executa({"", cam("inst/bib.cfg"), "2"});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.erro, NadaImportado("não foi possível importar o registro (Invalid data type for 'Porta')",
                                  cam("inst/bib.cfg"), false));
  EXPECT_FALSE(fs::exists(dir("inst/bib.cfg")));
  EXPECT_FALSE(fs::exists(dir("bin/Tolvane.ini")));
}

// --- SQL Server version (operation 5) -----------------------------------------------

TEST_F(Tolvane, VersionCheckAgainstAClosedPortWritesTheErrorButNoPassword) {
  const std::string maquina = "127.0.0.1," + std::to_string(teste::PortaFechada());

  const std::string senha = "Segr3do;{x\"'";
  EXPECT_EQ(Executa({" " + maquina + " ", " MsSqlServer ", "5", senha, cam("sql.ini")}).codigo, 0);
  const std::string texto = teste::Le(dir("sql.ini"));
  EXPECT_EQ(texto.rfind("[SQLSERVER]\r\nVERSAO=ERRO\r\nMAQUINA=" + maquina + "\r\nINSTANCIA=\r\nSERVER=" +
                            maquina + "\r\nCOMMAND=SELECT LTRIM(RTRIM(SUBSTRING(@@VERSION, 21, 6)))\r\nERRO=",
                        0),
            0u)
      << texto;
  EXPECT_GT(texto.size(), texto.find("ERRO=[") + 10) << texto;  // the driver's message
  EXPECT_EQ(texto.find("Segr3do"), std::string::npos);
  EXPECT_EQ(Modo(dir("sql.ini")), 0600u);
}

// Through the real driver against a loopback stand-in of SQL Server: the
// version is the answer to the query, and a password holding ";", "{", "}",
// "=" and blanks reaches the login as it was given.
TEST_F(Tolvane, VersionCheckThroughTheDriverWritesTheVersion) {
  const teste::RespondedorTds servidor({kConsultaVersaoSQLServer, "2008"});
  const std::string maquina = "127.0.0.1," + std::to_string(servidor.Porta());
  const std::string senha = "p; {w}=d x}";
  const auto s = Executa({maquina, "MSSQLSERVER", "5", senha, cam("sql.ini")});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(teste::Le(dir("sql.ini")), "[SQLSERVER]\r\nVERSAO=2008\r\n");
  const auto logins = servidor.Logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].usuario, "sa");
  EXPECT_EQ(logins[0].senha, senha);
  EXPECT_EQ(servidor.Lotes(), std::vector<std::string>{kConsultaVersaoSQLServer});
}

// A refused login: "ERRO" holds the server's message as the driver gives it,
// the same whatever the password (nothing is masked in it), and the password
// shows nowhere, neither in the result file nor on the program's output.
TEST_F(Tolvane, VersionCheckWithARefusedLoginWritesTheServersMessageAndNoPassword) {
  const teste::RespondedorTds servidor({kConsultaVersaoSQLServer, "2008", "Login failed for user 'sa'."});
  const std::string maquina = "127.0.0.1," + std::to_string(servidor.Porta());
  std::vector<std::string> erros;
  for (const std::string senha : {"Segr3do; {x}=y", "e"}) {
    fs::remove(dir("sql.ini"));
    const auto s = Executa({maquina, "mssqlserver", "5", senha, cam("sql.ini")});
    EXPECT_EQ(s.codigo, 0);
    const std::string texto = teste::Le(dir("sql.ini"));
    const std::string inicio = "[SQLSERVER]\r\nVERSAO=ERRO\r\nMAQUINA=" + maquina +
                               "\r\nINSTANCIA=\r\nSERVER=" + maquina +
                               "\r\nCOMMAND=" + kConsultaVersaoSQLServer + "\r\nERRO=";
    ASSERT_EQ(texto.rfind(inicio, 0), 0u) << texto;
    const std::string erro = texto.substr(inicio.size(), texto.size() - inicio.size() - 2);
    EXPECT_NE(erro.find("[SQL Server]Login failed for user 'sa'."), std::string::npos) << erro;
    if (senha != "e") {
      for (const std::string& saida : {texto, s.saida, s.erro})
        EXPECT_EQ(saida.find("Segr3do"), std::string::npos);
    }
    erros.push_back(erro);
  }
  EXPECT_EQ(erros[0], erros[1]);
  const auto logins = servidor.Logins();
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0].senha, "Segr3do; {x}=y");
  EXPECT_EQ(logins[1].senha, "e");
}

TEST_F(Tolvane, VersionCheckWithBlankArgumentsStillRunsAndCannotWriteANamelessFile) {
  const auto s = Executa({"", " ", "5"});
  EXPECT_EQ(s.codigo, 1);
  EXPECT_EQ(s.erro, "Unable to write to \n");
  EXPECT_TRUE(fs::is_empty(dir("cwd")));
}

// A configuration file whose name takes all the 255 bytes a name may have is
// created, imported into and exported from like any other: the save's hidden
// file takes a cut name, the file is replaced (a reader of the old one keeps
// it) rather than rewritten in place, and nothing stays behind.
TEST_F(Tolvane, AConfigurationWithANameOfTheLongestLengthIsCreatedImportedAndExported) {
  std::string acentuado = "configuração-";
  while (acentuado.size() + 2 <= 251) acentuado += "ç";
  acentuado.resize(251, 'x');
  acentuado += ".cfg";
  for (const std::string& nome : {std::string(251, 'c') + ".cfg", acentuado}) {
    SCOPED_TRACE(nome);
    ASSERT_EQ(nome.size(), 255u);
    const std::string cfg = cam("inst/" + nome);
    teste::Grava(dir("troca.ini"), "[BD]\r\nIP=10.0.0.5\r\n");
    auto s = Executa({cam("troca.ini"), cfg, "1"});
    EXPECT_EQ(s.codigo, 0);
    EXPECT_EQ(s.erro, "");
    EXPECT_EQ(LeConfig("inst/" + nome)->LeValor("BD", "IP"), "10.0.0.5");

    const std::string antes = teste::Le(cfg);
    std::ifstream leitor(cfg, std::ios::binary);
    teste::Grava(dir("troca.ini"), "[BD]\r\nIP=10.0.0.6\r\n");
    s = Executa({cam("troca.ini"), cfg, "1"});
    EXPECT_EQ(s.codigo, 0);
    EXPECT_EQ(s.erro, "");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(leitor), {}), antes);
    EXPECT_EQ(LeConfig("inst/" + nome)->LeValor("BD", "IP"), "10.0.0.6");

    s = Executa({cam("saida.ini"), cfg, "0"});
    EXPECT_EQ(s.codigo, 0);
    EXPECT_EQ(s.erro, "");
    EXPECT_NE(teste::Le(dir("saida.ini")).find("\r\nIP=10.0.0.6\r\n"), std::string::npos);

    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(dir("inst"))) nomes.push_back(e.path().filename().string());
    EXPECT_EQ(nomes, std::vector<std::string>{nome});
    fs::remove(cfg);
    fs::remove(dir("saida.ini"));
  }
}

}  // namespace
}  // namespace tarvex
