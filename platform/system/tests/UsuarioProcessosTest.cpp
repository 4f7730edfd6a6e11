#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>

#include "platform/system/ArquivosSistema.h"
#include "platform/system/Processos.h"
#include "platform/system/Usuario.h"

namespace tarvex {
namespace {

TEST(Processos, TheWalkFindsThisProcessOnce) {
  const std::string eu = CaminhoExecutavel();
  const auto todos = ExecutaveisEmExecucao();
  EXPECT_EQ(std::count(todos.begin(), todos.end(), eu), 1);
  EXPECT_GT(todos.size(), 1u);  // at least the process that started this one
}

TEST(Usuario, NamesTheEffectiveUserAndTheShortHostName) {
  const passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(NomeUsuarioEfetivo(), pw->pw_name);
  const std::string maquina = NomeMaquinaCurto();
  EXPECT_FALSE(maquina.empty());
  EXPECT_EQ(maquina.find('.'), std::string::npos);
  char completo[256] = {};
  gethostname(completo, sizeof completo - 1);
  EXPECT_EQ(std::string(completo).rfind(maquina, 0), 0u);
}

}  // namespace
}  // namespace tarvex
