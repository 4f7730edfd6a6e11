/*
 * Checks that the translation lookup falls back to its default text and applies the case option,
 * that the caption constants pair the right number and text, and that the numeric key set holds
 * the expected characters. The translation tests share the global TextosTraduzidos: the first
 * requires it empty, and the second fills it and clears it at its end.
 */
#include <gtest/gtest.h>

#include "common/apl/Traducao_Utils.h"
#include "common/defs/Definicoes.h"
#include "common/defs/Definicoes_Super.h"

namespace tarvex {
namespace {

TEST(Traduz, TheEmptyTableGivesTheDefaultText) {
  ASSERT_TRUE(TextosTraduzidos.empty());
  struct Caso {
    int indice;
    const char* padrao;
    int caixa;
    const char* esperado;
  };
  // Option 1 gives upper case and 2 lower case, accented letters included; 0 and 3 leave the text
  // as it is.
  const Caso casos[] = {
      {1394, "Atenção", 0, "Atenção"}, {1394, "Atenção", 1, "ATENÇÃO"}, {361, "Informação", 2, "informação"},
      {395, "Erro", 3, "Erro"},        {-1, "Ação É", 2, "ação é"},     {0, "", 1, ""},
  };
  for (const auto& c : casos) EXPECT_EQ(Traduz(c.indice, c.padrao, c.caixa), c.esperado) << c.indice;
}

TEST(Traduz, AFilledEntryWinsAndAnEmptyOneCountsAsMissing) {
  TextosTraduzidos = {"", "Aviso", "Questão"};
  EXPECT_EQ(Traduz(0, "Padrão"), "Padrão");
  EXPECT_EQ(Traduz(1, "Padrão"), "Aviso");
  EXPECT_EQ(Traduz(2, "Padrão", 1), "QUESTÃO");
  EXPECT_EQ(Traduz(3, "Padrão"), "Padrão");
  EXPECT_EQ(Traduz(-1, "Padrão"), "Padrão");
  // EXPECT checks carry on after a failure, so this line is still reached and later tests find the
  // table empty.
  TextosTraduzidos.clear();
}

TEST(Definicoes, CaptionTextNumbers) {
  EXPECT_EQ(kTituloErro.numero, 395);
  EXPECT_STREQ(kTituloErro.padrao, "Erro");
  EXPECT_EQ(kTituloInformacao.numero, 361);
  EXPECT_STREQ(kTituloInformacao.padrao, "Informação");
  EXPECT_EQ(kTituloAtencao.numero, 1394);
  EXPECT_STREQ(kTituloAtencao.padrao, "Atenção");
}

TEST(TeclasNumericas, ControlKeysDigitsAndTheDecimalSeparator) {
  const auto virgula = MontaTeclasNumericas(",");
  // Six control codes, ten digits and the separator make 17; a separator that cannot be
  // represented leaves 16.
  EXPECT_EQ(virgula.count(), 17u);
  for (int c : std::initializer_list<int>{3, 8, 10, 13, 22, 24, ',', '0', '5', '9'})
    EXPECT_TRUE(virgula.test(c)) << c;
  for (int c : std::initializer_list<int>{0, 9, '.', '-', 'a', '/', ':'}) EXPECT_FALSE(virgula.test(c)) << c;
  EXPECT_TRUE(MontaTeclasNumericas(".").test('.'));
  EXPECT_EQ(MontaTeclasNumericas("٫").count(), 16u);  // outside code page 1252
  EXPECT_EQ(MontaTeclasNumericas("·").count(), 17u);  // 0xB7 in code page 1252
  EXPECT_TRUE(MontaTeclasNumericas("·").test(0xB7));

  const auto& locais = TeclasNumericas();
  EXPECT_EQ(&locais, &TeclasNumericas());
  EXPECT_EQ(locais, MontaTeclasNumericas(SeparadorDecimalLocal()));
}

}  // namespace
}  // namespace tarvex
