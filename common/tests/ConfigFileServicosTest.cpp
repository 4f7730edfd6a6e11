#include <gtest/gtest.h>

#include "common/apl/ConfigFileServicos.h"
#include "common/config/BibConfigFile.h"
#include "platform/system/core/Erros.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

// Records what the edition starts and how long it waits.
struct SistemaGravado {
  std::vector<std::string> executados;
  int pausas = 0;
  std::function<bool(const std::string&)> parado = [](const std::string&) { return true; };

  TServicosConfig::Sistema Sistema() {
    TServicosConfig::Sistema s;
    s.executa = [this](const std::string& p, const std::string& a) { executados.push_back(p + a); };
    s.parado = [this](const std::string& n) { return parado(n); };
    s.pausa = [this](std::chrono::milliseconds) { ++pausas; };
    s.esperaMaxima = std::chrono::milliseconds(5000);
    return s;
  }
};

class ConfigFileServicosTest : public ::testing::Test {
 protected:
  std::unique_ptr<TBibConfigFile> Config(const std::string& arquivo) {
    return std::make_unique<TBibConfigFile>(EsquemaAtualizador(), arquivo,
                                            std::make_unique<TServicosConfig>(sistema.Sistema()));
  }
  std::string Arquivo() const { return (pasta / "acesso.cfg").string(); }

  // A file holding every default, saved without the edition.
  void GravaPadrao(const std::function<void(TBibConfigFile&)>& altera = {}) {
    TBibConfigFile cfg(EsquemaAtualizador());
    if (altera) altera(cfg);
    ASSERT_TRUE(cfg.SalvaArquivo(Arquivo()));
  }

  PastaTemporaria pasta;
  SistemaGravado sistema;
};

TEST_F(ConfigFileServicosTest, SavingAnUnchangedStoreRunsNothing) {
  GravaPadrao();
  auto cfg = Config(Arquivo());
  cfg->DefineValor("SrvTarvex", "IP", "10.0.0.1");  // the updater only changes the address
  ASSERT_TRUE(cfg->SalvaArquivo(Arquivo()));
  EXPECT_TRUE(sistema.executados.empty());
}

TEST_F(ConfigFileServicosTest, ChangesReinstallExactlyTheServicesConcerned) {
  struct Caso {
    const char* secao;
    const char* chave;
    const char* valor;
    std::vector<std::string> esperado;
  };
  const Caso casos[] = {
      {"SrvTarvex",
       "SrvID",
       "2",
       {"NET STOP \"SrvTarvexBib\"", "sc DELETE \"SrvTarvexBib\"", "SrvTarvexBib.exe /INSTALL /SILENT",
        "NET START \"SrvTarvexBib_2\""}},
      {"ServBib", "SrvWin", "0", {"NET STOP \"ServBib\"", "sc DELETE \"ServBib\""}},
      // No flag key: the new service is installed without a flag test.
      {"SrvServicosBib",
       "SrvID",
       "7",
       {"NET STOP \"SrvServicosBib\"", "sc DELETE \"SrvServicosBib\"", "SrvServicosBib.exe /INSTALL /SILENT",
        "NET START \"SrvServicosBib_7\""}},
      // The SIP server's flag is "SRVSIP" and its identifier "SIPID".
      {"SIP",
       "SIPID",
       "a b\"c",
       {"NET STOP \"srvSIP\"", "sc DELETE \"srvSIP\"", "srvSIP.exe /INSTALL /SILENT",
        "NET START \"srvSIP_a b\"\"c\""}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.secao) + "/" + c.chave);
    GravaPadrao();
    sistema.executados.clear();
    auto cfg = Config(Arquivo());
    cfg->DefineValor(c.secao, c.chave, c.valor);
    ASSERT_TRUE(cfg->SalvaArquivo(Arquivo()));
    EXPECT_EQ(sistema.executados, c.esperado);
    // The save took the new settings as the state: a second save runs nothing.
    sistema.executados.clear();
    ASSERT_TRUE(cfg->SalvaArquivo(Arquivo()));
    EXPECT_TRUE(sistema.executados.empty());
  }
}

TEST_F(ConfigFileServicosTest, ADefaultAddedByNormalisingCountsAsAChange) {
  // A file without the ServBib section: the load records no flag, the
  // normalisation adds "1", and the save re-installs ServBib.
  GravaPadrao([](TBibConfigFile& cfg) { cfg.Secoes().Delete(cfg.Secoes().IndexOfName("ServBib")); });
  auto cfg = Config(Arquivo());
  ASSERT_TRUE(cfg->SalvaArquivo(Arquivo()));
  EXPECT_EQ(sistema.executados,
            (std::vector<std::string>{"NET STOP \"ServBib\"", "sc DELETE \"ServBib\"",
                                      "ServBib.exe /INSTALL /SILENT", "NET START \"ServBib\""}));
}

TEST_F(ConfigFileServicosTest, AStoreNeverLoadedTreatsEveryConfiguredServerAsChanged) {
  TBibConfigFile cfg(EsquemaAtualizador(), std::make_unique<TServicosConfig>(sistema.Sistema()));
  ASSERT_TRUE(cfg.SalvaArquivo(Arquivo()));
  // Flag "1" for SrvTarvex, ServBib, Monitor, SIP and txt2bib: each installed;
  // SrvServicosBib has neither flag nor identifier and counts as unchanged.
  int instalados = 0;
  for (const auto& e : sistema.executados) instalados += e.find("/INSTALL") != std::string::npos;
  EXPECT_EQ(instalados, 5);
  EXPECT_EQ(sistema.executados.front(), "NET STOP \"SrvTarvexBib\"");
}

TEST_F(ConfigFileServicosTest, StoppingWaitsWhileTheServiceRunsButNotForever) {
  GravaPadrao();
  // A service that does not exist counts as stopped at once: one pause of
  // the stop, one before the start.
  auto cfg = Config(Arquivo());
  cfg->DefineValor("Monitor", "SrvID", "1");
  ASSERT_TRUE(cfg->SalvaArquivo(Arquivo()));
  EXPECT_EQ(sistema.pausas, 2);

  int consultas = 0;
  sistema.parado = [&](const std::string&) { return ++consultas > 3; };
  sistema.pausas = 0;
  cfg->DefineValor("Monitor", "SrvID", "2");
  ASSERT_TRUE(cfg->SalvaArquivo(Arquivo()));
  EXPECT_EQ(sistema.pausas, 1 + 3 + 1);

  sistema.parado = [](const std::string&) { return false; };  // never stops
  sistema.pausas = 0;
  cfg->DefineValor("Monitor", "SrvID", "3");
  ASSERT_TRUE(cfg->SalvaArquivo(Arquivo()));
  EXPECT_EQ(sistema.pausas, 5000 / 500 + 1);
}

TEST_F(ConfigFileServicosTest, AFlagThatIsNotANumberStopsTheRowsAfterIt) {
  GravaPadrao();
  auto cfg = Config(Arquivo());
  cfg->DefineValor("SrvTarvex", "SrvWin", "x");
  cfg->DefineValor("txt2bib", "SrvID", "9");
  EXPECT_THROW(static_cast<void>(cfg->SalvaArquivo(Arquivo())), EConvertError);
  for (const auto& e : sistema.executados) EXPECT_EQ(e.find("txt2bib"), std::string::npos) << e;
  // The file work was done before the services were looked at.
  EXPECT_EQ(TBibConfigFile(EsquemaAtualizador(), Arquivo()).LeValor("SrvTarvex", "SrvWin"), "x");
}

}  // namespace
}  // namespace tarvex
