#include "platform/system/Texto.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(Cp1252, ConvertsBothWaysOverTheWholeCodePage) {
  std::string todos;
  for (int b = 1; b < 256; ++b) todos += static_cast<char>(b);
  EXPECT_EQ(ParaCp1252(DeCp1252(todos)), todos);
}

TEST(Cp1252, MapsKnownCharacters) {
  struct Caso {
    const char* utf8;
    const char* cp1252;
  };
  const Caso casos[] = {
      {"Atenção", "Aten\xE7\xE3o"},
      {"€", "\x80"},
      {"Œuvre š", "\x8Cuvre \x9A"},
      {"ÿŸ", "\xFF\x9F"},
      {"“x”", "\x93x\x94"},
      {"日本", "??"},      // outside the code page
      {"a\xC3", "a?"},     // truncated sequence
      {"\xED\xA0\x80", "???"},  // encoded surrogate
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ParaCp1252(c.utf8), c.cp1252) << c.utf8;
  }
  EXPECT_EQ(DeCp1252("Aten\xE7\xE3o"), "Atenção");
}

TEST(Caixa, CoversAccentedLettersOfTheCodePage) {
  EXPECT_EQ(Maiusculas("Atenção"), "ATENÇÃO");
  EXPECT_EQ(Minusculas("INFORMAÇÃO É"), "informação é");
  EXPECT_EQ(Maiusculas("œšžÿ ß µ ÷"), "ŒŠŽŸ ß µ ÷");
  EXPECT_EQ(Minusculas("ŒŠŽŸ ×"), "œšžÿ ×");
  EXPECT_EQ(MaiusculasAscii("atenção.exe"), "ATENçãO.EXE");
  EXPECT_TRUE(IguaisSemCaixa("srvtarvex", "SrvTarvex"));
  EXPECT_TRUE(IguaisSemCaixa("Autenticação", "AUTENTICAÇÃO"));
  EXPECT_FALSE(IguaisSemCaixa("BD", "BD "));
}

TEST(Apara, RemovesBlanksAndControlCharactersOnly) {
  EXPECT_EQ(Apara(" \t\r\n a b \x01"), "a b");
  EXPECT_EQ(AparaInicio("  a "), "a ");
  EXPECT_EQ(AparaFim("  a "), "  a");
  EXPECT_EQ(Apara("\x7F"), "\x7F");
  EXPECT_EQ(Apara("   "), "");
}

}  // namespace
}  // namespace tarvex
