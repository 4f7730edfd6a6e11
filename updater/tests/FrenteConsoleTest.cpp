// The console front end: the access question on a terminal, its checks, and
// what it does without one.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/system/tests/PastaTemporaria.h"
#include "updater/Acesso.h"
#include "updater/FrenteConsole.h"

namespace tarvex {
namespace {

class FrenteConsoleTest : public ::testing::Test {
 protected:
  std::string Dir() const { return pasta_.path().string() + "/"; }
  PastaTemporaria pasta_;
  std::ostringstream saida_;
};

TEST_F(FrenteConsoleTest, OnATerminalItAsksUntilTheAddressPassesTheChecks) {
  // An empty IP, then a port that is not a whole number, then a good address.
  std::istringstream entrada("\n8088\nservidor\n80a\n 10.0.0.2 \n8099\n");
  FrenteConsole frente(entrada, saida_, true);
  const Acesso acesso(frente.Caixas(), Dir(), 1);
  const auto endereco = frente.PerguntaAcesso(acesso);
  ASSERT_TRUE(endereco.has_value());
  EXPECT_EQ(endereco->ip, " 10.0.0.2 ");  // as typed: the run stores it trimmed
  EXPECT_EQ(endereco->porta, "8099");
  const std::string texto = saida_.str();
  EXPECT_EQ(texto.rfind("Acesso ao sistema - Módulo de Aquisições\n", 0), 0u) << texto;
  EXPECT_NE(texto.find("[Erro] Preencha o IP!\n"), std::string::npos) << texto;
  EXPECT_NE(texto.find("[Erro] '80a' is not a valid integer value\n"), std::string::npos) << texto;
}

TEST_F(FrenteConsoleTest, EndOfInputCancels) {
  std::istringstream entrada("servidor\n");
  FrenteConsole frente(entrada, saida_, true);
  const Acesso acesso(frente.Caixas(), Dir(), 0);
  EXPECT_FALSE(frente.PerguntaAcesso(acesso).has_value());
}

TEST_F(FrenteConsoleTest, WithoutATerminalTheQuestionCountsAsCancelled) {
  std::istringstream entrada("servidor\n8088\n");
  FrenteConsole frente(entrada, saida_, false);
  const Acesso acesso(frente.Caixas(), Dir(), 0);
  EXPECT_FALSE(frente.PerguntaAcesso(acesso).has_value());
  EXPECT_TRUE(saida_.str().empty());
  EXPECT_EQ(entrada.tellg(), 0);  // nothing was read
}

}  // namespace
}  // namespace tarvex
