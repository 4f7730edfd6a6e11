/*
 * Checks the reader and the emitter from outside, through Analisa, Gera, GeraUnidade and
 * GeraAgregado. Faulty descriptions are written inline and their whole message is compared, file
 * and line included. Accepted ones are read from the fixtures folder, and the generated texts are
 * compared with stored files character by character, so a deliberate change of the output needs
 * those files updated too. The last part repeats this with one unit per file and adds the refusal
 * of files that need each other.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/tsigen/Tsi.h"

namespace tarvex::tsi {
namespace {

// A file that cannot be opened gives "" and no error, so a missing expected file shows up as a
// failed comparison against an empty text. Binary mode keeps line ends as stored.
std::string LeArquivo(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The build must define TARVEX_SOURCE_DIR as a string literal. The final slash is needed because
// file names are appended directly. kUnidades is built from this constant, so it has to stay below
// it in the file.
const std::string kFixtures = std::string(TARVEX_SOURCE_DIR) + "/tools/tsigen/tests/fixtures/";

// The fault message of a description, or "" when it is accepted.
std::string Erro(const std::vector<Fonte>& fontes) {
  // Only ErroTsi is turned into text. Another exception goes on to the test framework and fails
  // the test, so it cannot pass for a description's fault.
  try {
    Analisa(fontes);
  } catch (const ErroTsi& e) {
    return e.what();
  }
  return "";
}

const char* const kServico =
    "service S\n"
    "  proxy TS_Proxy\n"
    "  base RO\n"
    "  id {00000000-0000-0000-0000-000000000001}\n";

// Texto is a std::string, unlike its neighbours, so that a case can join kServico with its own
// lines.
struct CasoErro {
  // Printed only when the case fails, to tell which one it was.
  const char* Nome;
  std::string Texto;
  const char* Esperado;  // the whole message, file and line included
};

TEST(Tsi, ErrosComArquivoELinha) {
  const CasoErro casos[] = {
      {"tipo desconhecido", "struct A\n  x: Integer\n  y: TNada\nend\n", "a.tsi:3: unknown type TNada"},
      {"tipo de parametro desconhecido", std::string(kServico) + "  op F(in x: TNada)\nend\n",
       "a.tsi:5: unknown type TNada"},
      {"resultado desconhecido", std::string(kServico) + "\n  op F(): Inteiro\nend\n",
       "a.tsi:6: unknown type Inteiro"},
      {"elemento desconhecido", "array aX of TNada\n",
       "a.tsi:1: unknown type TNada (an array holds structures or "
       "plain values)"},
      {"nome duplicado", "enum E: a, b\n# comment\nstruct E\n  x: Integer\nend\n",
       "a.tsi:3: duplicate name E (first declared at a.tsi:1)"},
      {"membro duplicado", "struct A\n  x: Integer\n  x: String\nend\n", "a.tsi:3: duplicate member x in A"},
      {"valor duplicado", "enum E: a, b, a\n", "a.tsi:1: duplicate name a in enumeration E"},
      {"palavra da interface", "struct String\n  x: Integer\nend\n",
       "a.tsi:1: duplicate name String (a wire word)"},
      {"direcao errada", std::string(kServico) + "  op F(in x: Integer, ref y: String)\nend\n",
       "a.tsi:5: bad direction \"ref\" (in, inout or out)"},
      {"parametro duplicado", std::string(kServico) + "  op F(in x: Integer, out x: String)\nend\n",
       "a.tsi:5: duplicate parameter x in F"},
      {"operacao duplicada", std::string(kServico) + "  op F()\n  op F()\nend\n",
       "a.tsi:6: duplicate operation F in S"},
      {"operacao reservada", std::string(kServico) + "  op GetSchema()\nend\n",
       "a.tsi:5: operation name GetSchema is reserved"},
      {"servico sem id", "service S\n  proxy TS_Proxy\n  base RO\nend\n",
       "a.tsi:4: service S has no id line"},
      {"id mal formado", "service S\n  id {1234}\nend\n", "a.tsi:2: bad interface identifier {1234}"},
      {"base desconhecida", "service S\n  base COM\nend\n", "a.tsi:2: base must be DataAbstract or RO"},
      {"estrutura sem fim", "struct A\n  x: Integer\n", "a.tsi:2: structure A has no \"end\""},
      {"declaracao desconhecida", "\n\nunion U\n", "a.tsi:3: unknown declaration \"union\""},
      {"membro Binary", "struct A\n  b: Binary\nend\n",
       "a.tsi:2: structure member b of kind Binary is not supported"},
      {"nocreate em valor", "struct A\n  b: Integer nocreate\nend\n",
       "a.tsi:2: nocreate is only for structure and array members"},
      {"membro reservado", "struct A\n  Assign: Integer\nend\n", "a.tsi:2: member name Assign is reserved"},
      {"classe fora da ordem", "struct A\n  x: Integer\nend\nstruct B\n  x: Integer\nend\nregister class A\n",
       "a.tsi:4: class B is missing from the registration order"},
      {"classe registrada nao declarada", "register class A\nregister class Z\n",
       "a.tsi:1: registered class A is not declared"},
      {"registro duplicado", "register proxy P\nregister proxy P\n", "a.tsi:2: duplicate registration of P"},
      {"servico fora da ordem", std::string(kServico) + "end\nregister proxy TOutro_Proxy\n",
       "a.tsi:1: proxy TS_Proxy is missing from the registration order"},
      {"getter em valor", "struct A\n  b: Integer getter GetB\nend\n",
       "a.tsi:2: getter is only for structure and array members"},
      {"getter sem nome", "struct A\n  b: A getter\nend\n", "a.tsi:2: getter needs a name"},
      {"getter com nome de membro", "struct A\n  x: Integer\n  b: A getter x\nend\n",
       "a.tsi:3: duplicate name x in A"},
      {"membro com nome de getter", "struct A\n  b: A getter GetB\n  GetB: Integer\nend\n",
       "a.tsi:3: duplicate name GetB in A"},
      {"membro com nome de setter", "struct A\n  b: Integer\n  Setb: Integer\nend\n",
       "a.tsi:3: duplicate name Setb in A"},
      {"getter reservado", "struct A\n  b: A getter Assign\nend\n",
       "a.tsi:2: getter name Assign is reserved"},
      {"opcao de membro desconhecida", "struct A\n  b: A readonly\nend\n",
       "a.tsi:2: unknown member option \"readonly\" (nocreate, getter <Name>)"},
      {"biblioteca duplicada", "library A_Lib\n\nlibrary B_Lib\n",
       "a.tsi:3: duplicate library declaration (first at a.tsi:1)"},
      {"biblioteca sem nome", "library\n", "a.tsi:1: library needs a name"},
      {"servico sem biblioteca", std::string(kServico) + "end\n",
       "a.tsi:1: service S needs a library declaration (library <Name>)"},
      {"registro em duas listas", "register class P\nregister proxy P\n",
       "a.tsi:2: duplicate registration of P"},
      {"extern ja nao existe", "extern struct A\n  x: Integer\nend\n",
       "a.tsi:1: unknown declaration \"extern\""},
  };
  // Each text is read alone, as a.tsi, into a new model, so cases cannot disturb each other.
  // EXPECT_EQ lets the remaining cases run after a failure. A description wrongly accepted gives
  // "", which matches no expected message.
  for (const auto& c : casos) EXPECT_EQ(Erro({{"a.tsi", c.Texto}}), c.Esperado) << c.Nome;
}

// Both allowances depend on Verifica running after the last file: B is used and registered in
// a.tsi before b.tsi declares it. No service is declared, so no library is needed either.
TEST(Tsi, TiposDeOutroArquivoEFaltaDeServicosSaoAceitos) {
  // A structure may use a type of a later file; a registered proxy whose
  // service is not declared (its file not written yet) keeps its place.
  Modelo m = Analisa({{"a.tsi",
                       "struct A\n  b: B\nend\nregister class A\nregister class B\n"
                       "register proxy TFalta_Proxy\n"},
                      {"b.tsi", "struct B\n  x: Integer   # trailing comment\nend\n"}});
  // Two types, not three: naming B as a member's type or in a "register" line declares nothing.
  // Reaching this line at all shows that the comment after a member was dropped.
  EXPECT_EQ(m.Tipos.size(), 2u);
  // The proxy's name stays in the order although no service claims it.
  EXPECT_EQ(m.OrdemProxies, (std::vector<std::string>{"TFalta_Proxy"}));
}

TEST(Tsi, SaidaDaDescricaoDeTesteIgualAEsperada) {
  // The name is given without its folder because generated files begin with the names they came
  // from; a full path would differ from one machine to the next and break the comparison.
  Modelo m = Analisa({{"teste.tsi", LeArquivo(kFixtures + "teste.tsi")}});
  Opcoes o;
  o.Base = "TsiTeste";
  o.Namespace = "tarvex::tsiteste";
  o.IncluiCabecalho = "service-client/services/TsiTeste.h";
  // Base, Namespace and IncluiCabecalho belong to the expected texts: changing one of them here
  // means changing the stored files as well.
  Saida s = Gera(m, o);
  EXPECT_EQ(s.Cabecalho, LeArquivo(kFixtures + "TsiTeste.h.esperado"));
  EXPECT_EQ(s.Fonte, LeArquivo(kFixtures + "TsiTeste.cpp.esperado"));
  EXPECT_EQ(s.RespostasCabecalho, LeArquivo(kFixtures + "TsiTeste_Respostas.h.esperado"));
  EXPECT_EQ(s.Respostas, LeArquivo(kFixtures + "TsiTeste_Respostas.cpp.esperado"));
}

// ---- One unit per file.

const std::string kUnidades = kFixtures + "unidades/";

// A small description in four files: types, the interface unit (library,
// named getters, a service without default answers), another service, and
// the registration orders.
Modelo DescricaoEmUnidades() {
  // The order of this list becomes the order of the files in the model. ordem.tsi can stand
  // anywhere in it as far as the checks go, since registrations are compared with declarations
  // only at the end.
  std::vector<Fonte> fontes;
  for (const char* n : {"tipos.tsi", "lote.tsi", "outro.tsi", "ordem.tsi"})
    fontes.push_back({n, LeArquivo(kUnidades + n)});
  return Analisa(fontes);
}

// The keys of Unidades and the names in SemRespostas must be the file names that
// DescricaoEmUnidades gives to Analisa, because files are matched by that text.
Opcoes OpcoesEmUnidades() {
  Opcoes o;
  o.Namespace = "tarvex::unidades";
  o.Unidades = {{"tipos.tsi", "teste/Tipos"},
                {"lote.tsi", "teste/Intf"},
                {"outro.tsi", "outros/Outro"},
                {"ordem.tsi", "teste/Ordem"}};
  // Leaves the unit of lote.tsi without default answers though it has a service, while outro.tsi
  // keeps its own, so both outcomes are covered.
  o.SemRespostas = {"lote.tsi"};
  return o;
}

// The four texts of a unit in one golden file.
std::string Junta(const Saida& s) {
  // The marker lines keep the four texts apart, so text that moved from one output to another
  // still makes a difference.
  return "==== .h\n" + s.Cabecalho + "==== .cpp\n" + s.Fonte + "==== _Respostas.h\n" + s.RespostasCabecalho +
         "==== _Respostas.cpp\n" + s.Respostas;
}

// All the units come from one model and one set of options, both const, so emitting one cannot
// alter the next.
TEST(TsiUnidades, CadaArquivoESuaUnidadeIguaisAsEsperadas) {
  const Modelo m = DescricaoEmUnidades();
  const Opcoes o = OpcoesEmUnidades();
  // The second name is that of the stored file, not of the unit's path: lote.tsi is emitted as
  // teste/Intf and compared with Intf.esperado.
  const std::pair<const char*, const char*> casos[] = {
      {"tipos.tsi", "Tipos"}, {"lote.tsi", "Intf"}, {"outro.tsi", "Outro"}, {"ordem.tsi", "Ordem"}};
  for (const auto& [arquivo, esperado] : casos)
    EXPECT_EQ(Junta(GeraUnidade(m, o, arquivo)), LeArquivo(kUnidades + esperado + ".esperado")) << arquivo;
  // The aggregate has no description file of its own, so its path is passed directly and does not
  // appear in Unidades.
  EXPECT_EQ(Junta(GeraAgregado(m, o, "outros/Tudo")), LeArquivo(kUnidades + "Tudo.esperado"));
}

// The cycle is between files, not structures: A holds B and C holds A, which can be declared in
// the order B, A, C. Only the split into a.tsi and b.tsi makes each unit need the other.
TEST(TsiUnidades, ArquivosQueSeUsamMutuamenteSaoRecusados) {
  // Each file's unit would have to include the other's header first.
  Modelo m = Analisa({{"a.tsi", "struct A\n  x: Integer\n  b: B\nend\n"},
                      {"b.tsi", "struct B\n  x: Integer\nend\nstruct C\n  a: A\nend\n"}});
  Opcoes o;
  // Used by the last check alone, where Gera emits everything as one unit.
  o.Base = "Tudo";
  o.Unidades = {{"a.tsi", "A"}, {"b.tsi", "B"}};
  std::string erro;
  try {
    // The result is dropped. If nothing is thrown, erro stays empty and the comparison below
    // fails.
    GeraUnidade(m, o, "a.tsi");
  } catch (const ErroTsi& e) {
    erro = e.what();
  }
  EXPECT_EQ(erro, "a.tsi:3: the units of a.tsi and b.tsi need each other's declarations");
  // The aggregate joins the same units, so it has to refuse them as well.
  EXPECT_THROW(GeraAgregado(m, o, "Tudo"), ErroTsi);
  // One file on its own is emitted as one unit.
  EXPECT_NO_THROW(Gera(m, o));
}

}  // namespace
}  // namespace tarvex::tsi
