#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tools/tsigen/Tsi.h"

namespace tarvex::tsi {
namespace {

std::string LeArquivo(const std::string& caminho) {
  std::ifstream in(caminho, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kFixtures = std::string(TARVEX_SOURCE_DIR) + "/tools/tsigen/tests/fixtures/";

// The fault message of a description, or "" when it is accepted.
std::string Erro(const std::vector<Fonte>& fontes) {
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

struct CasoErro {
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
  };
  for (const auto& c : casos) EXPECT_EQ(Erro({{"a.tsi", c.Texto}}), c.Esperado) << c.Nome;
}

TEST(Tsi, TiposDeOutroArquivoEFaltaDeServicosSaoAceitos) {
  // A structure may use a type of a later file; a registered proxy whose
  // service is not declared (its file not written yet) keeps its place.
  Modelo m = Analisa({{"a.tsi",
                       "struct A\n  b: B\nend\nregister class A\nregister class B\n"
                       "register proxy TFalta_Proxy\n"},
                      {"b.tsi", "struct B\n  x: Integer   # trailing comment\nend\n"}});
  EXPECT_EQ(m.Tipos.size(), 2u);
  EXPECT_EQ(m.OrdemProxies, (std::vector<std::string>{"TFalta_Proxy"}));
  EXPECT_EQ(Erro({{"a.tsi", "extern struct A\n  x: Integer\nend\nstruct B\n  a: A\nend\n"}}), "");
}

TEST(Tsi, SaidaDaDescricaoDeTesteIgualAEsperada) {
  Modelo m = Analisa({{"teste.tsi", LeArquivo(kFixtures + "teste.tsi")}});
  Opcoes o;
  o.Base = "TsiTeste";
  o.Namespace = "tarvex::tsiteste";
  o.IncluiCabecalho = "service-client/services/TsiTeste.h";
  Saida s = Gera(m, o);
  EXPECT_EQ(s.Cabecalho, LeArquivo(kFixtures + "TsiTeste.h.esperado"));
  EXPECT_EQ(s.Fonte, LeArquivo(kFixtures + "TsiTeste.cpp.esperado"));
  EXPECT_EQ(s.RespostasCabecalho, LeArquivo(kFixtures + "TsiTeste_Respostas.h.esperado"));
  EXPECT_EQ(s.Respostas, LeArquivo(kFixtures + "TsiTeste_Respostas.cpp.esperado"));
}

}  // namespace
}  // namespace tarvex::tsi
