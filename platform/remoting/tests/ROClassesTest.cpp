/*
 * Checks the class descriptions, the two registries and the operations driven by the descriptions:
 * wire order, deep copy and arrays of values. The registries are local to each test, so the
 * process-wide one is not touched. Lookups are compared by address, because a registry hands back
 * the very description that was registered and not a copy.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/remoting/ROClasses.h"
#include "platform/remoting/ROProxy.h"
#include "platform/remoting/tests/ApoioRemoting.h"
#include "platform/remoting/tests/EstruturasTeste.h"

namespace tarvex {
namespace {

using namespace teste;

TEST(OrdemWire, SegueARegraDosNomes) {
  struct Caso {
    std::vector<std::string> entrada, esperado;
  };
  // In the mixed case the first letters tie and the second characters decide: 1, b, Z, _. That is
  // the ASCII order of the names in upper case (0x31, 0x42, 0x5A, 0x5F); comparing in lower case
  // would put the underscore before the letters. When one name is the beginning of another, the
  // shorter goes first.
  const Caso casos[] = {
      {{"sNomeInst", "sNome", "sNomeBib"}, {"sNome", "sNomeBib", "sNomeInst"}},
      {{"dDataDoc_Ini", "dDataDoc_Fim"}, {"dDataDoc_Fim", "dDataDoc_Ini"}},
      {{"Major", "Minor", "Release", "Build"}, {"Build", "Major", "Minor", "Release"}},
      // digits before letters, "_" after every letter, letters without case
      {{"a_b", "aZ", "a1", "Ab"}, {"a1", "Ab", "aZ", "a_b"}},
      {{"NOMEx", "nome", "Nom"}, {"Nom", "nome", "NOMEx"}},
  };
  for (const auto& c : casos) {
    std::vector<std::string> r;
    // OrdemWire answers positions in the input, not names.
    for (size_t i : OrdemWire(c.entrada)) r.push_back(c.entrada[i]);
    EXPECT_EQ(r, c.esperado);
  }
}

TEST(OrdemWire, CalculadaNaDescricaoDaClasse) {
  // TFolha declares Valor first, yet Rotulo travels first: declaration order has no effect on the
  // wire, while renaming a member can move it.
  EXPECT_EQ(NomesEmOrdemWire(TFolha::ClassInfo()), (std::vector<std::string>{"Rotulo", "Valor"}));
  EXPECT_EQ(NomesEmOrdemWire(TTudo::ClassInfo()),
            (std::vector<std::string>{"Cor", "Dinheiro", "Folha", "Folhas", "Grande", "Inteiro", "Largo",
                                      "Qualquer", "Quando", "Real", "Sim", "Texto", "Textos"}));
}

TEST(RegistroClasses, BuscaSemCaixaERegrasDeDuplicidade) {
  TROClassRegistry r;
  r.Registra(TFolha::ClassInfo());
  r.Registra(TFolhas::ClassInfo());
  r.Registra(TFolha::ClassInfo());  // the same class again: nothing happens
  EXPECT_EQ(r.Quantidade(), 2u);
  EXPECT_EQ(r.Procura("tfolha"), &TFolha::ClassInfo());
  EXPECT_EQ(r.Procura("TFOLHAS"), &TFolhas::ClassInfo());
  // A mere beginning of a registered name does not match.
  EXPECT_EQ(r.Procura("TFolh"), nullptr);

  // A different class under a name already taken is refused.
  static const TROClassInfo impostor("TFolha", &TROComplexType::ClassInfo(), nullptr);
  try {
    // Same name with the same spelling but another description, which is an error; names that
    // differ only in case may coexist, as the next test shows.
    r.Registra(impostor);
    FAIL();
  } catch (const EROException& e) {
    EXPECT_STREQ(e.what(), "Class \"TFolha\" is already registered");
  }
  r.Remove(TTudo::ClassInfo());  // not there: ignored
  r.Remove(TFolha::ClassInfo());
  EXPECT_EQ(r.Procura("TFolha"), nullptr);
  EXPECT_EQ(r.Quantidade(), 1u);
}

// Names that differ only in case (accented letters of code page 1252
// included) all find the first of their classes in registration order, also
// after removals and registrations in between.
TEST(RegistroClasses, NomesQueSoDiferemNaCaixaAchamOPrimeiroRegistrado) {
  static const TROClassInfo a("TCASO", &TROComplexType::ClassInfo(), nullptr);
  static const TROClassInfo b("TCaso", &TROComplexType::ClassInfo(), nullptr);
  static const TROClassInfo c("tcaso", &TROComplexType::ClassInfo(), nullptr);
  static const TROClassInfo acento("TInformação", &TROComplexType::ClassInfo(), nullptr);
  TROClassRegistry r;
  for (const TROClassInfo* k : {&a, &b, &c, &acento}) r.Registra(*k);
  // The steps build on each other, and each removes before it registers. The list goes from a, b,
  // c to b, c; then b, c, a; then c, a; then a; then empty, and the expected class is the head
  // each time.
  const struct {
    std::vector<const TROClassInfo*> remove, registra;  // before looking up
    const TROClassInfo* esperado;
  } passos[] = {
      {{}, {}, &a},   {{&a}, {}, &b}, {{}, {&a}, &b},  // back at the end of the list
      {{&b}, {}, &c}, {{&c}, {}, &a}, {{&a}, {}, nullptr},
  };
  for (const auto& passo : passos) {
    for (const TROClassInfo* k : passo.remove) r.Remove(*k);
    for (const TROClassInfo* k : passo.registra) r.Registra(*k);
    // Exact spelling gives no preference: in the third step TCASO is registered again, but looking
    // it up still finds TCaso, which is now ahead of it.
    for (const char* nome : {"TCASO", "TCaso", "tcaso", "tCaSo"}) {
      EXPECT_EQ(r.Procura(nome), passo.esperado) << nome;
    }
  }
  EXPECT_EQ(r.Procura("TINFORMAÇÃO"), &acento);
  EXPECT_EQ(r.Procura("tinformação"), &acento);
  // Case is folded but accents are kept, so plain letters do not find the accented name.
  EXPECT_EQ(r.Procura("TInformacao"), nullptr);
}

TEST(RegistroProxies, PrimeiroRegistroFicaEBuscaPeloTexto) {
  static const TROProxyClassInfo a{"A", nullptr}, b{"B", nullptr};
  TROProxyRegistry r;
  r.Registra("{9cbbc2aa-a1e4-47b9-bb40-91a030405fbb}", a);
  // The same identifier in upper case counts as a duplicate. Unlike a class name taken by another
  // class, it is ignored without an error and the first proxy stays.
  r.Registra("{9CBBC2AA-A1E4-47B9-BB40-91A030405FBB}", b);
  EXPECT_EQ(r.Quantidade(), 1u);
  EXPECT_EQ(r.Procura("{9CBBC2AA-A1E4-47B9-BB40-91A030405FBB}"), &a);
  EXPECT_EQ(r.Procura("{00000000-0000-0000-0000-000000000000}"), nullptr);
  r.Remove("{00000000-0000-0000-0000-000000000000}");
  r.Remove("{9CBBC2AA-A1E4-47B9-BB40-91A030405FBB}");
  // Zero here also shows that the refused proxy was not kept behind the first.
  EXPECT_EQ(r.Quantidade(), 0u);
}

TEST(Assign, CopiaProfundaPeloDescritor) {
  TTudo a;
  a.Texto = "ação";
  a.Cor = TCor::Azul;
  a.Folhas = std::make_unique<TFolhas>();
  a.Folhas->Add()->Rotulo = "um";
  TTudo b;
  b.Assign(&a);
  EXPECT_EQ(b.Texto, "ação");
  EXPECT_EQ(b.Cor, TCor::Azul);
  EXPECT_EQ(b.Folha, nullptr);  // a member without a creating getter stays absent
  ASSERT_NE(b.Folhas, nullptr);
  ASSERT_EQ(b.Folhas->GetCount(), 1);
  // Different addresses mean that the element was cloned and not shared, so the change below
  // cannot reach the source.
  EXPECT_NE(b.Folhas->GetItem(0), a.Folhas->GetItem(0));
  b.Folhas->GetItem(0)->Rotulo = "outro";
  EXPECT_EQ(a.Folhas->GetItem(0)->Rotulo, "um");
  // The source has no Textos, yet the copy gets an array: this member creates its object on
  // access, whereas Folha is described with false and stays null.
  EXPECT_NE(b.Textos, nullptr);  // created through its getter's rule
}

TEST(Assign, FonteDeOutraClasseOuAusente) {
  TFolha folha;
  folha.Valor = 7;
  TTudo tudo;
  struct Caso {
    TROComplexType* alvo;
    const TROComplexType* fonte;
    const char* mensagem;
  };
  const Caso casos[] = {
      {&tudo, &folha, "Cannot assign a TFolha to a TTudo"},
      {&tudo, nullptr, "Cannot assign a nil to a TTudo"},
      {&folha, &tudo, "Cannot assign a TTudo to a TFolha"},
  };
  for (const auto& c : casos) {
    try {
      c.alvo->Assign(c.fonte);
      ADD_FAILURE() << c.mensagem;
    } catch (const EAssignError& e) {
      EXPECT_STREQ(e.what(), c.mensagem);
    }
  }
  // The refused assignment left the target's value as it was.
  EXPECT_EQ(folha.Valor, 7);
  // A source of a derived class is accepted.
  TFolhaDerivada derivada;
  derivada.Valor = 9;
  folha.Assign(&derivada);
  EXPECT_EQ(folha.Valor, 9);
}

TEST(MatrizDeValores, OperacoesSemObjetos) {
  TTextos t;
  t.Resize(3);
  t.SetItem(0, "a");
  t.SetItem(2, "c");
  // Closes the gap: "c" moves from index 2 to index 1.
  t.Delete(1);
  ASSERT_EQ(t.GetCount(), 2);
  EXPECT_EQ(t.GetItem(1), "c");
  EXPECT_EQ(t.ItemClass(), nullptr);
  TTextos copia;
  copia.Assign(&t);
  EXPECT_EQ(copia.GetItem(0), "a");
  // With two elements, index 2 is the first one out of range.
  EXPECT_THROW(t.GetItem(2), EROException);
  EXPECT_THROW(t.Resize(-1), EROException);
  // The refused Resize must not have changed the array.
  EXPECT_EQ(t.GetCount(), 2);
}

}  // namespace
}  // namespace tarvex
