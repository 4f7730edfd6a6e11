// The updater's small decisions by tables: the first line of "Icon.bat", the
// path of the copy a self-update leaves behind, the data-centre folder read
// from "config.ini", and what the program body does without its own path.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/tests/PastaTemporaria.h"
#include "updater/console/FrenteConsole.h"
#include "updater/core/Atualizador.h"
#include "updater/core/DataCenter.h"
#include "updater/core/PrincipalDM.h"

namespace tarvex {
namespace {

// Each row is compared byte for byte with the whole line. From version 6 on the language plays no
// part; below it the low byte of the language number chooses the text, and a language without one
// gives an empty line.
TEST(PrimeiraLinhaIconBatTest, PorVersaoEIdiomaDoSistema) {
  const std::string recente = "cd %userprofile%\\AppData\\Local";
  // The OEM code page 850 bytes of "çõ" and "ó", which the command interpreter reads.
  const std::string portugues =
      "cd %UserProfile%\\Configura\x87\xE5"
      "es locais\\Dados de aplicativos";
  // The literal breaks after its escape like the Portuguese one, where the break is needed: the
  // "e" that follows is a hexadecimal digit and would be read as part of \xE5.
  const std::string espanhol =
      "cd %UserProfile%\\Configuraci\xA2"
      "n local\\Datos de programa";
  const std::string ingles = "cd %UserProfile%\\Local Settings\\Application Data";
  struct Caso {
    int versao;
    int idioma;
    std::string linha;
  };
  // 0x0416 and 0x0816 both end in 0x16, so they share the Portuguese line, as 0x0C0A and 0x040A
  // share the Spanish one through 0x0A. 0x0407 ends in 0x07, which has a line only from version 6
  // on. The pair 0x1609 and 0x0916 swaps the two bytes, so reading the wrong one would exchange
  // the expected texts.
  const std::vector<Caso> casos{
      {6, 0x0416, recente},
      {10, 0x0407, recente},
      {6, 0, recente},
      {5, 0x0416, portugues},
      {5, 0x0816, portugues},
      {4, 0x16, portugues},
      {5, 0x0C0A, espanhol},
      {5, 0x040A, espanhol},
      {5, 0x0409, ingles},
      {5, 0x0809, ingles},
      {5, 0x0407, ""},
      {5, 0x0000, ""},
      // Only the low byte names the language.
      {5, 0x1609, ingles},
      {5, 0x0916, portugues},
      {5, 0x1600, ""},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(PrimeiraLinhaIconBat(c.versao, c.idioma), c.linha) << c.versao << " 0x" << std::hex << c.idioma;
  }
}

TEST(CaminhoOldTest, TrocaAExtensaoDoUltimoNome) {
  // Only a dot in the last name starts an extension: "/a.b/x" gains ".old" and keeps its folder
  // whole, while "x.tar.gz" loses just ".gz". A name without a dot has the ending appended.
  const std::vector<std::pair<std::string, std::string>> casos{
      {"/a/Atualizador.exe", "/a/Atualizador.old"},
      {"/a/atualizador", "/a/atualizador.old"},
      {"/a.b/x", "/a.b/x.old"},
      {"/a/x.tar.gz", "/a/x.tar.old"},
      {"atualizador", "atualizador.old"},
      {"/opt/tarvex 1.2/bin/atualizador", "/opt/tarvex 1.2/bin/atualizador.old"},
  };
  for (const auto& [caminho, old] : casos) EXPECT_EQ(CaminhoOld(caminho), old) << caminho;
}

TEST(DiretorioDataCenterTest, PastaDeInstalacaoDoConfigIni) {
  struct Caso {
    const char* nome;
    std::string config;  // body of "config.ini"; "-" for no file at all
    bool resultado;
    std::string pasta;
  };
  // A value of blanks alone counts as a missing key. A folder that is found comes back trimmed,
  // with forward slashes and exactly one at its end, and the file's single-byte accents come back
  // as UTF-8.
  const std::vector<Caso> casos{
      {"sem arquivo", "-", false, ""},
      {"sem seção", "[OUTRA]\r\nINSTALL=/srv/dc\r\n", false, ""},
      {"sem chave", "[DATACENTER]\r\nOUTRA=/srv/dc\r\n", false, ""},
      {"só brancos", "[DATACENTER]\r\nINSTALL=   \t \r\n", false, ""},
      {"barras", "[DATACENTER]\r\nINSTALL=D:/dados/dc\r\n", true, "D:/dados/dc/"},
      {"barras invertidas", "[DATACENTER]\r\nINSTALL=D:\\dados\\dc\\\r\n", true, "D:/dados/dc/"},
      {"já termina em barra", "[DATACENTER]\r\nINSTALL=/srv/dc/\r\n", true, "/srv/dc/"},
      {"aparada", "[DATACENTER]\r\nINSTALL=  /srv/dc  \r\n", true, "/srv/dc/"},
      {"seção em outra caixa", "[DataCenter]\r\ninstall=/srv/dc\r\n", true, "/srv/dc/"},
      {"acentos do arquivo", "[DATACENTER]\r\nINSTALL=/srv/Administra\xE7\xE3o\r\n", true,
       "/srv/Administração/"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    PastaTemporaria pasta;
    // Binary mode keeps the line ends as the table writes them. The stream is a temporary, so the
    // file is closed and complete before the next statement reads it.
    if (c.config != "-") std::ofstream(pasta / "config.ini", std::ios::binary) << c.config;
    // Starts with text in it, so that the failing rows also prove the output is emptied and not
    // left as it was.
    std::string obtida = "sobra de antes";
    EXPECT_EQ(DiretorioDataCenter(obtida, pasta.path().string() + "/"), c.resultado);
    EXPECT_EQ(obtida, c.pasta);
  }
}

// An updater that cannot find its own file has no folder for its files and
// its log: it says so and ends, before it reads, writes, starts or calls
// anything (a relative path would lead into the caller's working folder).
TEST(ExecutaAtualizadorTest, WithoutItsOwnPathItSaysSoAndEnds) {
  // Both calls raise one counter, so even naming the server without sending it a message would
  // fail the test.
  class CanalGravado final : public CanalServidor {
   public:
    void DefineServidor(const std::string&, int) override { ++usos; }
    void Dispatch(TROBinMessage&) override { ++usos; }
    int usos = 0;
  };
  // Keeps the names in call order, so that a failure prints which steps were reached.
  std::vector<std::string> tocados;
  const auto toca = [&](const char* passo) { tocados.push_back(passo); };
  SistemaAtualizador sistema;
  // The comma operator records the step and then yields the result. Most hooks report success, so
  // a body that went on would not be stopped early by a failing step.
  sistema.executa = [&](const std::string&, const std::string&, JanelaShell) {
    return toca("executa"), true;
  };
  sistema.vincula = [&](const std::string&, const std::string&) {
    return toca("vincula"), std::error_code();
  };
  sistema.copia = [&](const std::string&, const std::string&) { return toca("copia"), std::error_code(); };
  sistema.renomeia = [&](const std::string&, const std::string&) {
    return toca("renomeia"), std::error_code();
  };
  sistema.remove = [&](const std::string&) { toca("remove"); };
  sistema.permissoes = [&](const std::string&) { return toca("permissoes"), std::optional<unsigned>(); };
  sistema.definePermissoes = [&](const std::string&, unsigned) { return toca("definePermissoes"), true; };
  sistema.lista = [&](const std::string&) { return toca("lista"), std::vector<std::string>(); };
  sistema.grava = [&](const std::string&, std::string_view) { return toca("grava"), std::error_code(); };
  sistema.existe = [&](const std::string&) { return toca("existe"), true; };
  sistema.reservaInstancia = [&](const std::string&) { return toca("reservaInstancia"), true; };
  sistema.assumeInstancia = [&](const std::string&) { toca("assumeInstancia"); };
  sistema.aguardaSucessor = [&](const std::string&) { toca("aguardaSucessor"); };
  sistema.pausa = [&](std::chrono::milliseconds) { toca("pausa"); };

  std::istringstream entrada;
  std::ostringstream saida;
  FrenteConsole frente(entrada, saida, true);
  CanalGravado canal;
  // Its executable path is left unset, which is the condition under test.
  AmbienteLog processo;
  processo.argumentos = {"0"};
  const AmbienteAtualizador ambiente{processo, frente, canal, sistema, {}};
  // The run ends with 0 even here, so the message is the only sign of the failure.
  EXPECT_EQ(ExecutaAtualizador(ambiente), 0);
  // The whole output is compared, so a further line or prompt would fail too.
  EXPECT_EQ(saida.str(), "[Erro] Não foi possível localizar o diretório do atualizador.\n");
  EXPECT_EQ(tocados, std::vector<std::string>{});
  EXPECT_EQ(canal.usos, 0);
}

}  // namespace
}  // namespace tarvex
