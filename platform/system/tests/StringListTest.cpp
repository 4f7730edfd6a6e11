#include <gtest/gtest.h>

#include "platform/system/core/StringList.h"

namespace tarvex {
namespace {

TStringList Lista(std::initializer_list<std::string> itens) {
  TStringList l;
  for (const auto& i : itens) l.Add(i);
  return l;
}

TEST(CommaText, WritingQuotesOnlyWhatNeedsIt) {
  struct Caso {
    std::vector<std::string> itens;
    std::string texto;
  };
  const Caso casos[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"a", "", "b"}, "a,,b"},
      {{"IP=127.0.0.1", "Porta=8088"}, "IP=127.0.0.1,Porta=8088"},
      {{"SrvTarvex=IP=127.0.0.1,Porta=8088"}, "\"SrvTarvex=IP=127.0.0.1,Porta=8088\""},
      {{"a b"}, "\"a b\""},
      {{"diz \"oi\""}, "\"diz \"\"oi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"x=Atenção"}, "x=Atenção"},
      {{std::string("a\0 b", 4)}, std::string("a\0 b", 4)},  // the scan stops at the zero
  };
  for (const auto& c : casos) {
    TStringList l;
    for (const auto& i : c.itens) l.Add(i);
    EXPECT_EQ(l.CommaText(), c.texto);
  }
}

TEST(CommaText, ReadingFollowsThePlatformRules) {
  struct Caso {
    std::string texto;
    std::vector<std::string> itens;
  };
  const Caso casos[] = {
      {"", {}},
      {"  \t ", {}},
      {"a,b", {"a", "b"}},
      {"a,", {"a", ""}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a b", {"a", "b"}},  // a blank splits items
      {"  a , b  ", {"a", "b"}},
      {"\"a b\",c", {"a b", "c"}},
      {"\"diz \"\"oi\"\"\"", {"diz \"oi\""}},
      {"\"\"", {""}},
      {"\"aberto sem fim", {"aberto sem fi"}},  // no closing quote: rest less its last character
      {"\"Nome=Jos\xC3\xA9", {"Nome=Jos"}},     // ... a whole character, not a byte of one
      {"\"x\xE2\x82\xAC", {"x"}},               // (the euro sign is one character too)
      {"\"\xE7\xE3", {"\xE7"}},                 // a stray byte counts as one character
      {"\"a\xA9", {"a"}},
      {"\"x\"y", {"x", "y"}},                   // any other character starts the next item
      {std::string("a,b\0,c", 6), {"a", "b"}},  // the text ends at its first zero
      {"\xE7\xE3,\x81", {"\xE7\xE3", "\x81"}},  // bytes above 127 are ordinary characters
  };
  for (const auto& c : casos) {
    TStringList l;
    l.Add("old");
    l.SetCommaText(c.texto);
    EXPECT_EQ(l.Items(), c.itens) << c.texto;
  }
}

TEST(CommaText, RoundTripsAnyItems) {
  const TStringList l = Lista({"a b", "", "x=\"y\"", ",", "k=v=w", "=", " lead", "trail\n"});
  TStringList volta;
  volta.SetCommaText(l.CommaText());
  EXPECT_EQ(volta.Items(), l.Items());
}

TEST(NameValue, LooksUpCaseInsensitivelyAndSetsWithCallersSpelling) {
  TStringList l = Lista({"semnome", "IP=127.0.0.1", "Porta=8088", "Ação=x=y"});
  EXPECT_EQ(l.IndexOfName("ip"), 1);
  EXPECT_EQ(l.Value("PORTA"), "8088");
  EXPECT_EQ(l.Value("AÇÃO"), "x=y");
  EXPECT_EQ(l.Value("ausente"), "");
  EXPECT_EQ(l.IndexOfName(""), 0);  // an item without "=" has an empty name

  l.SetValue("ip", "10.0.0.1");
  EXPECT_EQ(l[1], "ip=10.0.0.1");
  l.SetValue("Novo", "1");
  EXPECT_EQ(l[4], "Novo=1");
  l.SetValue("PORTA", "");
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"semnome", "ip=10.0.0.1", "Ação=x=y", "Novo=1"}));
  l.SetValue("inexistente", "");
  EXPECT_EQ(l.Count(), 4);
}

}  // namespace
}  // namespace tarvex
