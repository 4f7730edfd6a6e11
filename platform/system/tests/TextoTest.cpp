/*
 * Checks the text helpers: conversion between UTF-8, code page 1252 and UTF-16, letter case,
 * trimming, reading whole numbers, cutting at a byte limit and showing control characters. The
 * functions share no state here, so most tests are tables of inputs and expected results, and a
 * new rule is usually one more row. Expected bytes are written as escapes where the encoding
 * itself is the point.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <utility>

#include "platform/system/core/Erros.h"
#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

TEST(Cp1252, ConvertsBothWaysOverTheWholeCodePage) {
  std::string todos;
  // Code page 1252 leaves five bytes unassigned, such as 0x81; they too must become some character
  // that converts back to the same byte.
  for (int b = 1; b < 256; ++b) todos += static_cast<char>(b);
  EXPECT_EQ(ParaCp1252(DeCp1252(todos)), todos);
}

TEST(Cp1252, MapsKnownCharacters) {
  struct Caso {
    const char* utf8;
    const char* cp1252;
  };
  // A well-formed character outside the page costs one question mark, however many bytes it has:
  // 日本 is six bytes and gives two. Malformed input costs one for each byte, so the three bytes of
  // the encoded surrogate give three.
  const Caso casos[] = {
      {"Atenção", "Aten\xE7\xE3o"},
      {"€", "\x80"},
      {"Œuvre š", "\x8Cuvre \x9A"},
      {"ÿŸ", "\xFF\x9F"},
      {"“x”", "\x93x\x94"},
      {"日本", "??"},           // outside the code page
      {"a\xC3", "a?"},          // truncated sequence
      {"\xED\xA0\x80", "???"},  // encoded surrogate
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ParaCp1252(c.utf8), c.cp1252) << c.utf8;
  }
  EXPECT_EQ(DeCp1252("Aten\xE7\xE3o"), "Atenção");
}

TEST(Cp1252, TellsWhetherEveryCharacterFits) {
  std::string todos;
  for (int b = 0; b < 256; ++b) todos += static_cast<char>(b);
  EXPECT_TRUE(CabeEmCp1252(DeCp1252(todos)));
  // Malformed UTF-8 counts as not fitting, so text already in code page 1252 is not mistaken for
  // text that can be converted to it.
  const std::pair<const char*, bool> casos[] = {
      {"", true},
      {"Atenção € Œ ÿŸ “x”", true},
      {"日本", false},
      {"Łódź", false},
      {"😀", false},
      {"a\xC3", false},  // truncated sequence
      {"\xE7", false},   // a code page 1252 byte is no UTF-8
      {"\xED\xA0\x80", false},
  };
  for (const auto& [texto, cabe] : casos) EXPECT_EQ(CabeEmCp1252(texto), cabe) << texto;
}

TEST(Caixa, CoversAccentedLettersOfTheCodePage) {
  EXPECT_EQ(Maiusculas("Atenção"), "ATENÇÃO");
  EXPECT_EQ(Minusculas("INFORMAÇÃO É"), "informação é");
  // ÿ is 0xFF and its capital Ÿ is 0x9F, so the usual distance of 0x20 does not hold. ß and µ stay
  // because the page has no capital for them, and ÷ stays because it is no letter, though × lies
  // 0x20 below it.
  EXPECT_EQ(Maiusculas("œšžÿ ß µ ÷"), "ŒŠŽŸ ß µ ÷");
  EXPECT_EQ(Minusculas("ŒŠŽŸ ×"), "œšžÿ ×");
  EXPECT_EQ(MaiusculasAscii("atenção.exe"), "ATENçãO.EXE");
  EXPECT_TRUE(IguaisSemCaixa("srvtarvex", "SrvTarvex"));
  EXPECT_TRUE(IguaisSemCaixa("Autenticação", "AUTENTICAÇÃO"));
  EXPECT_FALSE(IguaisSemCaixa("BD", "BD "));
  // These brackets are 0x5B and 0x7B, exactly 0x20 apart like a letter and its capital, so
  // comparing with that bit masked off would wrongly match them.
  EXPECT_FALSE(IguaisSemCaixa("A[", "a{"));  // only letters differ by case
  EXPECT_FALSE(IguaisSemCaixa("Autenticacao", "AUTENTICAÇÃO"));
}

TEST(Apara, RemovesBlanksAndControlCharactersOnly) {
  EXPECT_EQ(Apara(" \t\r\n a b \x01"), "a b");
  EXPECT_EQ(AparaInicio("  a "), "a ");
  EXPECT_EQ(AparaFim("  a "), "  a");
  // Only the space and the bytes below it are trimmed; 0x7F stays although it is a control
  // character.
  EXPECT_EQ(Apara("\x7F"), "\x7F");
  EXPECT_EQ(Apara("   "), "");
}

TEST(LeInteiro, ReadsThePlatformsWholeNumbers) {
  struct Caso {
    const char* texto;
    std::optional<int> valor;
  };
  // Hexadecimal may fill all 32 bits and is then taken as signed, so $FFFFFFFF is -1, while
  // $100000000 needs a 33rd bit and fails. Decimal must fit the signed range, so 2147483648 fails.
  // Leading zeros do not mean octal, and a sign or prefix without digits is no number.
  const Caso casos[] = {
      {"3", 3},
      {"+3", 3},
      {"$3", 3},
      {"0x3", 3},
      {"0X1f", 31},
      {"x10", 16},
      {"X10", 16},
      {"-1", -1},
      {"-$A", -10},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"3.0", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {" 3", std::nullopt},
      {"3 ", std::nullopt},
      {"1e2", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(LeInteiro(c.texto), c.valor) << c.texto;
}

TEST(ParaInteiro, SkipsLeadingBlanksOnlyAndRaisesOtherwise) {
  EXPECT_EQ(ParaInteiro("  8088"), 8088);
  EXPECT_EQ(ParaInteiro("$1F"), 31);
  try {
    ParaInteiro("8088 ");
    // Reached only when nothing was thrown.
    FAIL();
  } catch (const EConvertError& e) {
    // The message quotes the text as given, with its trailing blank.
    EXPECT_STREQ(e.what(), "'8088 ' is not a valid integer value");
  }
  EXPECT_THROW(ParaInteiro(""), EConvertError);
  // A tab is not among the leading blanks skipped; only spaces are.
  EXPECT_THROW(ParaInteiro("\t1"), EConvertError);
}

TEST(CodificaUtf8, WritesOneToFourBytesAtEachBoundary) {
  // The rows pair the last code point of each length with the first of the next: 0x7FF still takes
  // two bytes, 0x800 takes three.
  const std::pair<char32_t, std::string> casos[] = {
      {U'\0', std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [cp, esperado] : casos) {
    // Starting with a letter shows that the bytes are appended and what was there is kept.
    std::string out = "a";
    CodificaUtf8(cp, out);
    EXPECT_EQ(out, "a" + esperado) << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(Utf16, ConvertsBothWaysWithSurrogatePairs) {
  const std::pair<std::string, std::u16string> casos[] = {
      {"", u""},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"ação €", u"ação €"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const auto& [utf8, utf16] : casos) {
    EXPECT_EQ(ParaUtf16(utf8), utf16) << utf8;
    EXPECT_EQ(DeUtf16(utf16), utf8) << utf8;
  }
  // The literal is split because b is a hexadecimal digit and would otherwise join the \xFF
  // escape.
  EXPECT_EQ(ParaUtf16("a\xFF"
                      "b"),
            u"a\uFFFDb");                                                   // a malformed byte
  EXPECT_EQ(DeUtf16(std::u16string(1, char16_t(0xD800))), "\xED\xA0\x80");  // a lone surrogate stays
}

TEST(CorteUtf8, NeverEndsInsideACharacter) {
  // The result is a count of bytes, never above the limit or the text's length. In "açb" the ç
  // takes bytes 2 and 3, so a limit of 2 falls back to 1; "…" takes three bytes, so a limit of 2
  // leaves nothing.
  const struct {
    std::string_view texto;
    std::size_t limite, corte;
  } casos[] = {
      {"abc", 5, 3}, {"abc", 3, 3}, {"abc", 2, 2}, {"açb", 2, 1},  // "ç" does not fit whole
      {"açb", 3, 3},                                               // it does
      {"…", 2, 0},   {"", 0, 0},    {"abc", 0, 0},
  };
  for (const auto& c : casos) EXPECT_EQ(CorteUtf8(c.texto, c.limite), c.corte) << c.texto << " " << c.limite;
}

// Each text as a log line shows it (every control byte escaped) and as a box
// shows it (CR, LF and TAB kept as layout, every other control escaped).
TEST(TextoVisivel, ShowsControlBytesAndLeavesTheRestAlone) {
  using namespace std::string_literals;
  const struct {
    std::string texto, escapado, mantido;
  } casos[] = {
      {"", "", ""},
      {"Relatório Ação.dll", "Relatório Ação.dll", "Relatório Ação.dll"},
      {"pasta\\a b/c.dll", "pasta\\a b/c.dll", "pasta\\a b/c.dll"},
      {"a\0b"s, "a\\x00b", "a\\x00b"},
      {"a\r\nRotina/Tabela: forjado", "a\\x0D\\x0ARotina/Tabela: forjado", "a\r\nRotina/Tabela: forjado"},
      {"\x1B[2J\x1B]0;t\x07", "\\x1B[2J\\x1B]0;t\\x07", "\\x1B[2J\\x1B]0;t\\x07"},
      {"\t\x1F\x7F ~", "\\x09\\x1F\\x7F ~", "\t\\x1F\\x7F ~"},
      {"Sistema em manutenção.\r\nTente mais tarde.\tRamal 21",
       "Sistema em manutenção.\\x0D\\x0ATente mais tarde.\\x09Ramal 21",
       "Sistema em manutenção.\r\nTente mais tarde.\tRamal 21"},
      {"a\rb\nc", "a\\x0Db\\x0Ac", "a\rb\nc"},
      // Vertical tab, form feed, backspace and the zero byte are no layout of a box.
      {"a\x0B\x0C\x08\0"s, "a\\x0B\\x0C\\x08\\x00", "a\\x0B\\x0C\\x08\\x00"},
      // C1 controls as UTF-8: U+009B (a terminal's CSI) and U+0080; U+00A0 and U+00C7 stay.
      {"a\xC2\x9B"
       "2Jb\xC2\x80",
       "a\\u009B2Jb\\u0080", "a\\u009B2Jb\\u0080"},
      {"\xC2\xA0\xC3\x87", "\xC2\xA0\xC3\x87", "\xC2\xA0\xC3\x87"},
      {"\xC2", "\xC2", "\xC2"},  // a lone lead byte at the end
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TextoVisivel(c.texto), c.escapado) << c.escapado;
    // A backslash is not escaped itself, which is why a second pass changes nothing.
    EXPECT_EQ(TextoVisivel(c.escapado), c.escapado) << c.escapado;  // nothing left to show
    // Leiaute::Escapado is what the call without a second argument uses.
    EXPECT_EQ(TextoVisivel(c.texto, Leiaute::Escapado), c.escapado) << c.escapado;
    EXPECT_EQ(TextoVisivel(c.texto, Leiaute::Mantido), c.mantido) << c.escapado;
    EXPECT_EQ(TextoVisivel(c.mantido, Leiaute::Mantido), c.mantido) << c.escapado;
  }
  EXPECT_TRUE(TemByteDeControle("a\0b"s));
  EXPECT_TRUE(TemByteDeControle("\x7F"));
  EXPECT_TRUE(TemByteDeControle("\x1F"));
  // This looks at single bytes below 0x20 and at 0x7F. The pair C2 9B passes as false although
  // TextoVisivel escapes it, so false does not mean that TextoVisivel would leave the text
  // unchanged.
  EXPECT_FALSE(TemByteDeControle(" ~\xC2\x9B\xFF"));
}

}  // namespace
}  // namespace tarvex
