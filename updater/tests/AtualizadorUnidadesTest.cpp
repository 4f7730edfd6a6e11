// The updater's small decisions by tables: the first line of "Icon.bat", the
// path of the copy a self-update leaves behind, and the data-centre folder
// read from "config.ini".
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/system/tests/PastaTemporaria.h"
#include "updater/core/Atualizador.h"
#include "updater/core/DataCenter.h"
#include "updater/core/PrincipalDM.h"

namespace tarvex {
namespace {

TEST(PrimeiraLinhaIconBatTest, PorVersaoEIdiomaDoSistema) {
  const std::string recente = "cd %userprofile%\\AppData\\Local";
  // The OEM code page 850 bytes of "çõ" and "ó", which the command interpreter reads.
  const std::string portugues =
      "cd %UserProfile%\\Configura\x87\xE5"
      "es locais\\Dados de aplicativos";
  const std::string espanhol =
      "cd %UserProfile%\\Configuraci\xA2"
      "n local\\Datos de programa";
  const std::string ingles = "cd %UserProfile%\\Local Settings\\Application Data";
  struct Caso {
    int versao;
    int idioma;
    std::string linha;
  };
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
    if (c.config != "-") std::ofstream(pasta / "config.ini", std::ios::binary) << c.config;
    std::string obtida = "sobra de antes";
    EXPECT_EQ(DiretorioDataCenter(obtida, pasta.path().string() + "/"), c.resultado);
    EXPECT_EQ(obtida, c.pasta);
  }
}

}  // namespace
}  // namespace tarvex
