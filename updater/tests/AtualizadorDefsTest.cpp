/*
 * Pins ListaSistemas to literal texts, row by row and character for character. Rows are reached by
 * index, so moving or inserting one fails here even if its contents are intact.
 */
#include <gtest/gtest.h>

#include "updater/core/AtualizadorDefs.h"

namespace tarvex {
namespace {

// Adjacent literals join with nothing between them: "rbIDE." and "ptb," give "rbIDE.ptb,". Neither
// end has a comma, so each use adds its own.
const char* const kRelatorios =
    "rbDADE.eng,rbIDE.eng,rbPrint.eng,rbRAP.eng,rbDADE.esp,rbIDE.esp,rbPrint.esp,rbRAP.esp,rbDADE.ptb,rbIDE."
    "ptb,"
    "rbPrint.ptb,rbRAP.ptb";

TEST(ListaSistemas, LinhasDoQuadro) {
  struct Caso {
    int linha;
    const char *nome, *executavel;
  };
  // The first number is the index into the table; 3 is left out because that row is blank.
  const Caso casos[] = {{0, "Gerenciador", "Bibliote.exe"}, {1, "Módulo de Aquisições", "Aquisicoes.exe"},
                        {2, "Portaria", "Portaria.exe"},    {4, "Autoatendimento", "Auto_Atend.exe"},
                        {5, "Monitor", "Monitor.exe"},      {6, "Servidor SIP", "srvSIP.exe"}};
  for (const auto& c : casos) {
    const TLista& l = ListaSistemas[c.linha];
    EXPECT_EQ(l.Nome, c.nome);
    EXPECT_EQ(l.Executavel, c.executavel);
    EXPECT_EQ(l.Servidor, "SrvTarvex");
    EXPECT_EQ(l.MensagemServidor, "O Servidor Tarvex não foi encontrado!");
  }
}

TEST(ListaSistemas, Linha3VaziaEmTodosOsCampos) {
  const TLista& l = ListaSistemas[3];
  // The joined text is empty only if all five fields are.
  EXPECT_EQ(l.Nome + l.Servidor + l.Executavel + l.Arquivos + l.MensagemServidor, "");
}

TEST(ListaSistemas, ArquivosDosProgramas) {
  // std::string makes + concatenate; two char pointers cannot be added.
  EXPECT_EQ(
      ListaSistemas[0].Arquivos,
      std::string("NBSP2Por.dll,NBioBSP.dll,libeay32.dll,ssleay32.dll,mp2032.dll,SiUSBXp.dll,hwinterface.sys,"
                  "DarumaFrameWork.dll,Daruma32.dll,") +
          kRelatorios + ",midas.dll,TARVEX_IMG.dll");
  EXPECT_EQ(ListaSistemas[1].Arquivos, std::string(kRelatorios) + ",TARVEX_IMG.dll");
  // Relies on the check of row 1 just above.
  EXPECT_EQ(ListaSistemas[2].Arquivos, ListaSistemas[1].Arquivos);
  EXPECT_EQ(
      ListaSistemas[4].Arquivos,
      std::string("inpout32.dll,mp2032.dll,SiUSBXp.dll,hwinterface.sys,DarumaFrameWork.dll,Daruma32.dll,") +
          kRelatorios + ",TARVEX_IMG.dll");
  // Rows 5 and 6 have an executable but list no files.
  EXPECT_EQ(ListaSistemas[5].Arquivos, "");
  EXPECT_EQ(ListaSistemas[6].Arquivos, "");
}

}  // namespace
}  // namespace tarvex
