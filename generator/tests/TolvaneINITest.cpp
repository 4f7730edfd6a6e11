// The INI exchange's work on the exchange file: one read, and for an export
// one write, whatever the number of keys.
#include <gtest/gtest.h>

#include "generator/AtualizaServicos.h"
#include "generator/TolvaneINI.h"
#include "platform/system/tests/AberturasTeste.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

TEST(TrocaIni, ExportImportAndServiceUpdateEachReadTheExchangeFileOnce) {
  const PastaTemporaria pasta;
  const std::string ini = (pasta / "troca.ini").string();
  // The old IP makes the export merge into existing content, so it has to read the file before
  // writing it.
  teste::Grava(ini, "[Outra]\r\nK=v\r\n[BD]\r\nIP=velho\r\n");
  TBibConfigFile config(EsquemaTolvane());
  config.DefineValor("BD", "IP", "10.0.0.5");

  const auto exporta = teste::ContaAberturas(ini, [&] { EXPECT_TRUE(ExportaIni(config, ini)); });
  // One opening to read plus one to write; only the latter is closed after writing.
  EXPECT_EQ(exporta.abertas, 2);
  EXPECT_EQ(exporta.fechadasEscrita, 1);

  TBibConfigFile importada(EsquemaTolvane());
  const auto importa = teste::ContaAberturas(ini, [&] { EXPECT_TRUE(ImportaIni(importada, ini)); });
  EXPECT_EQ(importa.abertas, 1);
  EXPECT_EQ(importa.fechadasEscrita, 0);
  EXPECT_EQ(importada.LeValor("BD", "IP"), "10.0.0.5");

  // Empty files are enough for the servers to count as installed beside bib.cfg, so the single
  // opening is measured with the whole service list in play.
  for (const auto& s : ListaServicos) teste::Grava(pasta / (std::string(s.Executavel) + ".exe"), "");
  const auto servicos =
      teste::ContaAberturas(ini, [&] { AtualizaLinhaServicos(ini, (pasta / "bib.cfg").string()); });
  EXPECT_EQ(servicos.abertas, 1);
}

}  // namespace
}  // namespace tarvex
