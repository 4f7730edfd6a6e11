// The console front end: the access question on a terminal, its checks, and
// what it does without one.
#include <gtest/gtest.h>

#include <sstream>

#include "common/apl/QZ_AplicatCaixas.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "updater/console/DialogosConsole.h"
#include "updater/console/FrenteConsole.h"
#include "updater/core/Acesso.h"

namespace tarvex {
namespace {

class FrenteConsoleTest : public ::testing::Test {
 protected:
  std::string Dir() const { return pasta_.path().string() + "/"; }
  PastaTemporaria pasta_;
  std::ostringstream saida_;
};

TEST_F(FrenteConsoleTest, OnATerminalItAsksAsTheWindowChecks) {
  // The IP until it is filled, then the port, the IP kept, until it passes.
  std::istringstream entrada("\n 10.0.0.2 \n\n80a\n8099\n");
  FrenteConsole frente(entrada, saida_, true);
  const Acesso acesso(frente.Caixas(), Dir(), 1);
  const auto endereco = frente.PerguntaAcesso(acesso);
  ASSERT_TRUE(endereco.has_value());
  EXPECT_EQ(endereco->ip, " 10.0.0.2 ");  // as typed: the run stores it trimmed
  EXPECT_EQ(endereco->porta, "8099");
  EXPECT_EQ(saida_.str(),
            "Acesso ao sistema - Módulo de Aquisições (Ctrl+D cancela)\n"
            "IP: [Erro] Preencha o IP!\n"
            "IP: Porta: [Erro] Preencha a Porta!\n"
            "Porta: [Erro] '80a' is not a valid integer value\n"
            "Porta: ");
}

// Ctrl+D at either question cancels, and ends the line it left open.
TEST_F(FrenteConsoleTest, EndOfInputCancelsAndEndsTheLine) {
  const struct {
    const char* entrada;
    const char* fim;
  } casos[] = {
      {"", "\nIP: \n"},
      {"\n", "IP: [Erro] Preencha o IP!\nIP: \n"},
      {"servidor\n", "\nIP: Porta: \n"},
      {"servidor\nx\n", "Porta: [Erro] 'x' is not a valid integer value\nPorta: \n"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.entrada);
    std::istringstream entrada(caso.entrada);
    std::ostringstream saida;
    FrenteConsole frente(entrada, saida, true);
    const Acesso acesso(frente.Caixas(), Dir(), 0);
    EXPECT_FALSE(frente.PerguntaAcesso(acesso).has_value());
    const std::string texto = saida.str();
    ASSERT_GE(texto.size(), std::string(caso.fim).size());
    EXPECT_EQ(texto.substr(texto.size() - std::string(caso.fim).size()), caso.fim) << texto;
  }
}

TEST_F(FrenteConsoleTest, WithoutATerminalTheQuestionCountsAsCancelled) {
  std::istringstream entrada("servidor\n8088\n");
  FrenteConsole frente(entrada, saida_, false);
  const Acesso acesso(frente.Caixas(), Dir(), 0);
  EXPECT_FALSE(frente.PerguntaAcesso(acesso).has_value());
  EXPECT_TRUE(saida_.str().empty());
  EXPECT_EQ(entrada.tellg(), 0);  // nothing was read
}

TEST(DialogosConsole, PrintsTheBoxAndAnswersNo) {
  std::ostringstream saida;
  DialogosConsole console(saida);
  EXPECT_FALSE(Pergunta(console, "Linha 1\rLinha 2", "", kIconePergunta, 0));
  MostraErro(console, "O sistema já foi inicializado!");
  EXPECT_EQ(saida.str(), "[Atenção] Linha 1\nLinha 2 [Sim/Não] Não\n[Erro] O sistema já foi inicializado!\n");
}

// A message written on lines prints on as many lines of the console, its tabs
// kept, whichever line break it uses; an escape sequence arrives made visible
// and is printed as such.
TEST(DialogosConsole, PrintsTheLinesOfTheText) {
  const struct {
    const char* texto;
    const char* impresso;
  } casos[] = {
      {"Sistema em manutenção.\r\nTente mais tarde.\tRamal 21",
       "[Erro] Sistema em manutenção.\nTente mais tarde.\tRamal 21\n"},
      {"Sistema em manutenção.\nTente mais tarde.", "[Erro] Sistema em manutenção.\nTente mais tarde.\n"},
      {"Sistema em manutenção.\rTente mais tarde.", "[Erro] Sistema em manutenção.\nTente mais tarde.\n"},
      {"a\r\n\r\nb", "[Erro] a\n\nb\n"},
      {"Tente mais tarde.\\x1B[2J", "[Erro] Tente mais tarde.\\x1B[2J\n"},
  };
  for (const auto& caso : casos) {
    std::ostringstream saida;
    DialogosConsole console(saida);
    MostraErro(console, caso.texto);
    EXPECT_EQ(saida.str(), caso.impresso) << caso.texto;
  }
}

}  // namespace
}  // namespace tarvex
