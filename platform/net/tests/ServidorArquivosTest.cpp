#include "platform/net/ServidorArquivos.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(CaminhoSobRaiz, RefusesEscapingNames) {
  const std::filesystem::path raiz = "/srv/publica";
  for (const char* nome : {"", "/etc/passwd", "../x", "a/../../x", "a\\..\\..\\x", "..", "C:/x", "\\x"}) {
    EXPECT_FALSE(CaminhoSobRaiz(raiz, nome)) << nome;
  }
  EXPECT_EQ(*CaminhoSobRaiz(raiz, "a\\b.txt"), "/srv/publica/a/b.txt");
  EXPECT_EQ(*CaminhoSobRaiz(raiz, "a//./b.txt"), "/srv/publica/a/b.txt");
}

}  // namespace
}  // namespace tarvex
