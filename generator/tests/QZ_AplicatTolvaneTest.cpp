/*
 * Checks the generator's helpers for names, text cutting, locking and service command lines. The
 * first three tests work in memory alone. The others share a fixture that points TARVEX_SERVICES
 * at a temporary folder, install a service there, run the helper and read the stored line back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "generator/QZ_AplicatTolvane.h"
#include "platform/system/core/TabelaServicos.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

TEST(NomeValido, AcceptsDigitsUnderscoreAndAsciiLetters) {
  struct Caso {
    const char* texto;
    bool valido;
  };
  // The empty text counts as valid, while letters beyond ASCII are refused even when they are
  // ordinary Portuguese ones.
  const Caso casos[] = {
      {"Srv_01", true}, {"SRV_x", true}, {"", true},     {"abcXYZ0189_", true}, {"Srv-01", false},
      {"ação", false},  {"a b", false},  {"x.y", false}, {"é", false},          {"Ç", false},
      {"日", false},    {"a\tb", false}, {"ÿ", false},   {"$", false},
  };
  for (const auto& c : casos) EXPECT_EQ(NomeValido(c.texto), c.valido) << c.texto;
}

TEST(TextoAntes, CutsBeforeTheFirstMarkerAndTrims) {
  EXPECT_EQ(TextoAntes("\\", "SRV01\\SQL2005"), "SRV01");
  EXPECT_EQ(TextoAntes(":", " 10.1.1.1 :1521:ORCL"), "10.1.1.1");
  // Without the marker the text comes back whole, blanks included; only a cut result is trimmed.
  EXPECT_EQ(TextoAntes(":", " sem marca "), " sem marca ");
  EXPECT_EQ(TextoAntes("", "abc"), "abc");
  EXPECT_EQ(TextoAntes(":", ":x"), "");
}

TEST(SecaoCritica, WaitsForTheThreadInside) {
  TSecaoCritica secao;
  std::atomic<bool> dentro{false};
  EntraSecaoCritica(secao, 1);
  EntraSecaoCritica(secao, 1);  // the thread inside may enter again
  std::thread outra([&] {
    EntraSecaoCritica(secao, 1);
    dentro = true;
    SaiSecaoCritica(secao);
  });
  // Gives the other thread time to reach the lock. If it starts late the check below still passes,
  // so a slow machine causes no false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(dentro.load());
  // Each entry needs its own exit: after the first one this thread is still inside, and join would
  // wait forever without the second.
  SaiSecaoCritica(secao);
  SaiSecaoCritica(secao);
  outra.join();
  EXPECT_TRUE(dentro.load());
}

class AdicionaParametro : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TARVEX_SERVICES", pasta_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("TARVEX_SERVICES"); }
  void Instala(const std::string& nome, const std::string& linha) {
    auto tabela = TabelaServicos::AbrePasta(pasta_.path().string(), AcessoServicos::Total);
    ASSERT_TRUE(tabela);
    ASSERT_TRUE(tabela->Grava({nome, linha, EstadoServico::Parado}));
  }
  // The lookup result is dereferenced unchecked, so nome must already be installed.
  std::string Linha(const std::string& nome) {
    return TabelaServicos::AbrePasta(pasta_.path().string())->Consulta(nome)->linhaComando;
  }
  PastaTemporaria pasta_;
};

TEST_F(AdicionaParametro, AppendsTheSwitchOnlyWhenNoTextHoldsIt) {
  struct Caso {
    const char* linha;
    bool muda;
    const char* depois;
  };
  // The switch is sought as a plain, case-sensitive substring: "-runservices" and a folder named
  // "-runservice" both count as holding it, "-RunService" does not.
  const Caso casos[] = {
      {"C:\\Tarvex\\ServBib.exe", true, "C:\\Tarvex\\ServBib.exe -runservice"},
      {"C:\\Tarvex\\ServBib.exe -runservice", false, "C:\\Tarvex\\ServBib.exe -runservice"},
      {"C:\\Tarvex\\ServBib.exe -runservices", false, "C:\\Tarvex\\ServBib.exe -runservices"},
      {"C:\\-runservice\\ServBib.exe", false, "C:\\-runservice\\ServBib.exe"},
      {"C:\\Tarvex\\ServBib.exe -RunService", true, "C:\\Tarvex\\ServBib.exe -RunService -runservice"},
  };
  for (const auto& c : casos) {
    Instala("ServBib", c.linha);
    // Installed as "ServBib" but asked for as "servbib", so this also checks that the service
    // lookup ignores case.
    EXPECT_EQ(AdicionaParametroServico("servbib", "-runservice"), c.muda) << c.linha;
    EXPECT_EQ(Linha("ServBib"), c.depois);
  }
  EXPECT_FALSE(AdicionaParametroServico("ServBib", "-runservice"));  // a second run changes nothing
  EXPECT_FALSE(AdicionaParametroServico("Outro", "-runservice"));
}

TEST_F(AdicionaParametro, NoServiceManagerMeansNoChange) {
  ::setenv("TARVEX_SERVICES", (pasta_.path() / "falta").c_str(), 1);
  EXPECT_FALSE(AdicionaParametroServico("ServBib", "-runservice"));
}

}  // namespace
}  // namespace tarvex
