// The generated structures, arrays and enumerations: wire order, a round trip
// of every declared class with values other than the defaults, Assign, and the
// members with rules of their own.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/remoting/tests/ApoioRemoting.h"
#include "service-client/services/SrvTarvexBib_Lib_Completa.h"

namespace tarvex {
namespace {

using teste::Erro;
using teste::NomesEmOrdemWire;

const TsiDescricao& Descricao() {
  return Descricao_SrvTarvexBib_Lib_Servicos();
}

// Looks the class up by exact name. An unknown name throws with that name in the message, so a
// misspelt entry in a test shows itself at once.
const TsiClasseDeclarada& Declarada(const std::string& nome) {
  for (const auto& c : Descricao().Classes)
    if (c.Nome == nome) return c;
  throw std::runtime_error("not declared: " + nome);
}

// Zero also means "not an enumeration", which ClassesComoDeclaradas relies on to tell enumeration
// words from class names.
size_t QuantosValores(const std::string& enumeracao) {
  for (const auto& e : Descricao().Enumeracoes)
    if (e.Nome == enumeracao) return e.Valores.size();
  return 0;
}

// Start-ups are counted, so each one here is paired with a shutdown. Tests that read through the
// global class registry use this fixture, while those named EstruturasGeradas work on objects and
// class descriptions directly.
class Estruturas : public ::testing::Test {
 protected:
  void SetUp() override { InicializaSrvTarvexBib_Lib_Completa(); }
  void TearDown() override { FinalizaSrvTarvexBib_Lib_Completa(); }
};

TEST(EstruturasGeradas, OrdemWire) {
  const std::map<std::string, std::vector<std::string>> casos = {
      {"TEndereco", {"sBairro", "sCep", "sCidade", "sEmail", "sEndereco", "sTelefone"}},
      {"TInfoPortal",
       {"bPerfil_Doacao", "bPerfil_EEB", "bPerfil_Permuta", "iBib", "iCodigo", "iVersao", "sID", "sNome",
        "sNomeBib", "sNomeInst", "sSenha"}},
      {"TParametrosPer",
       {"bTodos", "dDataDoc_Fim", "dDataDoc_Ini", "dDataRecAss_Fim", "dDataRecAss_Ini", "dDataRenAss_Fim",
        "dDataRenAss_Ini", "dDataTerVig_Fim", "dDataTerVig_Ini", "iRelatorio", "iTipoDataDoc",
        "iTipoDataRecAss", "iTipoDataRenAss", "iTipoDataTerVig", "sCodAssinaturas", "sCodPedidos",
        "sNotasVig"}},
      {"TConfigRelat", {"iNumAssinaturas", "sAssinatura1", "sAssinatura2", "sAssinatura3"}},
      {"TROVariant", {"roBoolean", "roFloat", "roInteger", "roString", "roTipo"}},
      {"TFiltroTitulo",
       {"Autores", "AutoresExata", "Edicao", "Editora", "EditoraExata", "FiltraAnalitica", "FiltraObra",
        "FiltraPeriodico", "ISBN", "Titulo"}},
      {"TInfoLite", {"Arquivos", "DtHrAplicacao", "iModulo", "iPortaHTTP", "sMensagemErro"}},
  };
  // The expected lists are in alphabetical order, whatever the declaration order was.
  for (const auto& [nome, esperado] : casos)
    EXPECT_EQ(NomesEmOrdemWire(*Declarada(nome).Info), esperado) << nome;
  // TInfFasciculo is declared already in wire order.
  const auto& f = Declarada("TInfFasciculo");
  // With the declared names already sorted, wire order and declaration order must coincide.
  std::vector<std::string> declaracao;
  for (const auto& [n, t] : f.Membros) declaracao.push_back(n);
  EXPECT_EQ(NomesEmOrdemWire(*f.Info), declaracao);
}

TEST(EstruturasGeradas, ClassesComoDeclaradas) {
  // Every class, the hand-written ones included, has the declared name,
  // members in declaration order and kinds.
  const std::map<std::string, TROTipo> palavras = {
      {"String", TROTipo::String},     {"WideString", TROTipo::WideString}, {"Integer", TROTipo::Integer},
      {"Int64", TROTipo::Int64},       {"Double", TROTipo::Double},         {"Currency", TROTipo::Currency},
      {"DateTime", TROTipo::DateTime}, {"Boolean", TROTipo::Boolean},       {"Variant", TROTipo::Variant}};
  // 33 structures, counted in the round-trip test below, and 9 arrays.
  EXPECT_EQ(Descricao().Classes.size(), 42u);
  for (const auto& c : Descricao().Classes) {
    ASSERT_NE(c.Info, nullptr) << c.Nome;
    EXPECT_EQ(c.Info->Nome, c.Nome);
    EXPECT_EQ(c.Info->EhMatriz, c.Matriz) << c.Nome;
    // Must stop on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(c.Info->Membros.size(), c.Membros.size()) << c.Nome;
    for (size_t i = 0; i < c.Membros.size(); ++i) {
      const auto& m = c.Info->Membros[i];
      const auto& [nome, tipo] = c.Membros[i];
      EXPECT_EQ(m.Nome, nome) << c.Nome;
      // The order of the choices matters. Declarada throws for names that are not classes, so
      // plain words, enumerations and StringArray have to be settled before it is asked.
      TROTipo esperado = palavras.count(tipo)       ? palavras.at(tipo)
                         : QuantosValores(tipo) > 0 ? TROTipo::Enumeration
                         : tipo == "StringArray"    ? TROTipo::Array
                         : Declarada(tipo).Matriz   ? TROTipo::Array
                                                    : TROTipo::Structure;
      EXPECT_EQ(m.Tipo, esperado) << c.Nome << "." << nome;
      // Members without a class description have nothing more to compare.
      if (m.Classe) {
        EXPECT_EQ(m.Classe->Nome, tipo);
      }
    }
  }
}

// A structure's bytes with a value other than the default in every member,
// varied by `semente`; arrays get two elements.
void EscreveExemplo(TROEscritor& e, const TROClassInfo& c, int semente) {
  // The kind byte and class name are written by hand because no object exists yet. The round trip
  // therefore compares the class's own writing with bytes put together from its description.
  e.U8(static_cast<uint8_t>(TROTipo::Structure));
  e.TextoCru(c.Nome);
  // Ordem holds indexes into Membros in wire order. The value depends on the declaration index, so
  // a member keeps its value wherever it travels: with semente 1, member 0 gets v = 2 and an
  // Integer of 2000.
  for (size_t i : c.Ordem) {
    const TROMembro& m = c.Membros[i];
    const int v = semente + static_cast<int>(i) + 1;
    switch (m.Tipo) {
      case TROTipo::String:
        e.String("texto " + std::to_string(v) + " çã");
        break;
      case TROTipo::WideString:
        // One to five letters, so values of v that differ by five give the same text.
        e.WideString(u"largo " + std::u16string(static_cast<size_t>(v % 5 + 1), u'é'));
        break;
      case TROTipo::Integer:
        e.Integer(1000 * v);
        break;
      case TROTipo::Int64:
        // The 64-bit one keeps the shift valid: the results run from 2^30 to 2^49, beyond what 32
        // bits hold for larger v.
        e.Int64(int64_t{1} << (30 + v % 20));
        break;
      case TROTipo::Double:
        // A quarter is exact in binary, so the value survives the round trip bit for bit.
        e.Double(v + 0.25);
        break;
      case TROTipo::Currency:
        e.Currency(12345 * v);
        break;
      case TROTipo::DateTime:
        e.DateTime(45000.5 + v);
        break;
      case TROTipo::Boolean:
        // The same for every semente, as true is the sole value other than the default.
        e.Boolean(true);
        break;
      case TROTipo::Enumeration:
        // Gives 2 for an odd semente and 1 for an even one, so the default 0 is not used.
        e.Enumeration(static_cast<uint8_t>(1 + semente % 2));
        break;
      case TROTipo::Variant:
        e.Variant(TROVariante(int32_t{v}));
        break;
      case TROTipo::Structure:
        // The nested structure takes v as its own semente, so two members of the same class hold
        // different values.
        EscreveExemplo(e, *m.Classe, v);
        break;
      case TROTipo::Array:
        e.U8(static_cast<uint8_t>(TROTipo::Array));
        e.U32(2);
        for (int k = 0; k < 2; ++k) {
          // Arrays without an element class are written as arrays of String.
          if (m.Classe->ItemClasse)
            EscreveExemplo(e, *m.Classe->ItemClasse, v + k);
          else
            e.String("item " + std::to_string(v + k));
        }
        break;
      default:
        // FAIL returns from this function, which must be void for that. Exemplo would then go on
        // with the bytes written so far.
        FAIL() << "kind not expected in " << c.Nome << "." << m.Nome;
    }
  }
}

std::vector<uint8_t> Exemplo(const TROClassInfo& c, int semente) {
  std::vector<uint8_t> b;
  TROEscritor e(b);
  EscreveExemplo(e, c, semente);
  return b;
}

// Reads one structure and expects nothing to be left over, so a member read too short is noticed
// even when the object looks right. The result can be null, which callers check where it matters.
std::unique_ptr<TROComplexType> Le(const std::vector<uint8_t>& b, const TROClassInfo& c) {
  TROLeitor l(b, RegistroClassesRO());
  auto r = l.Structure(c);
  EXPECT_TRUE(l.Fim());
  return r;
}

std::vector<uint8_t> Escreve(const TROComplexType& o) {
  std::vector<uint8_t> b;
  TROEscritor e(b);
  e.Structure(&o);
  return b;
}

TEST_F(Estruturas, TodaEstruturaFazIdaEVoltaEAssignCopiaTudo) {
  int estruturas = 0;
  for (const auto& c : Descricao().Classes) {
    if (c.Matriz) continue;
    ++estruturas;
    // Semente 1 for the source and 2 for the target below, so that the two differ before Assign.
    const auto bytes = Exemplo(*c.Info, 1);
    auto lido = Le(bytes, *c.Info);
    ASSERT_NE(lido, nullptr) << c.Nome;
    EXPECT_EQ(Escreve(*lido), bytes) << c.Nome;
    // A fresh object differs in every member from the example.
    auto novo = c.Info->Cria();
    EXPECT_NE(Escreve(*novo), bytes) << c.Nome;
    // Assign onto an object holding other values copies every member deeply.
    auto alvo = Le(Exemplo(*c.Info, 2), *c.Info);
    // Without this difference an Assign that did nothing would pass the check that follows.
    ASSERT_NE(Escreve(*alvo), bytes);
    alvo->Assign(lido.get());
    EXPECT_EQ(Escreve(*alvo), bytes) << c.Nome;
    // Destroying the source first makes a pointer shared with the copy show up in the next write.
    lido.reset();
    EXPECT_EQ(Escreve(*alvo), bytes) << c.Nome << ": the copy shares nothing with its source";
    // Any other class is refused.
    const auto& outra = Declarada(c.Nome == "TResult" ? "TMensagem" : "TResult");
    auto estranho = outra.Info->Cria();
    EXPECT_EQ(Erro([&] { alvo->Assign(estranho.get()); }),
              "Cannot assign a " + outra.Nome + " to a " + c.Nome);
    EXPECT_EQ(Erro([&] { alvo->Assign(nullptr); }), "Cannot assign a nil to a " + c.Nome);
  }
  EXPECT_EQ(estruturas, 33);
}

TEST_F(Estruturas, InfoLiteSemListaAteGuardarUma) {
  TInfoLite a;
  EXPECT_EQ(a.Arquivos(), nullptr);
  EXPECT_EQ(a.Arquivos(), nullptr);  // reading never creates one
  // Written without a list, the array (first on the wire) travels as absent.
  auto bytes = Escreve(a);
  ASSERT_GT(bytes.size(), 14u);
  // Index 14 comes after the kind byte, a four-byte length and the nine letters of TInfoLite.
  EXPECT_EQ(bytes[14], static_cast<uint8_t>(TROTipo::Nil));
  auto lido = Le(bytes, TInfoLite::ClassInfo());
  ASSERT_NE(lido, nullptr);
  EXPECT_EQ(static_cast<TInfoLite&>(*lido).Arquivos(), nullptr);
}

// Builds an object whose values all follow from modulo, so a test can tell source from target. A
// negative arquivos leaves the list absent, while 0 stores an empty one. File names join both
// numbers: modulo 1 and index 1 give "a11".
std::unique_ptr<TInfoLite> Lite(int modulo, int arquivos) {
  auto r = std::make_unique<TInfoLite>();
  r->SetiModulo(modulo);
  r->SetsMensagemErro("m" + std::to_string(modulo));
  r->SetDtHrAplicacao(45000.5 + modulo);
  r->SetiPortaHTTP(8000 + modulo);
  if (arquivos >= 0) {
    auto lista = std::make_unique<aInfoArqs>();
    for (int i = 0; i < arquivos; ++i)
      lista->Add()->SetsNome("a" + std::to_string(modulo) + std::to_string(i));
    r->SetArquivos(std::move(lista));
  }
  return r;
}

TEST(EstruturasGeradas, InfoLiteAssignConformeAListaDoAlvo) {
  struct Caso {
    const char* Nome;
    int ArquivosFonte, ArquivosAlvo;  // -1: no list
    const char* Erro;
    int ArquivosDepois;  // -1: still no list
  };
  const Caso casos[] = {
      {"nenhum tem lista", -1, -1, "", -1},
      {"so a fonte tem lista: nao copiada", 2, -1, "", -1},
      {"ambos tem lista: copiada", 2, 1, "", 2},
      {"so o alvo tem lista: erro, nada muda", -1, 3, "Cannot assign a nil to a aInfoArqs", 3},
  };
  for (const auto& c : casos) {
    auto fonte = Lite(1, c.ArquivosFonte);
    auto alvo = Lite(2, c.ArquivosAlvo);
    EXPECT_EQ(Erro([&] { alvo->Assign(fonte.get()); }), c.Erro) << c.Nome;
    // A refused Assign must leave the target's own values (2). Otherwise they are the source's
    // (1), even when its list was not copied.
    const int esperadoModulo = *c.Erro ? 2 : 1;
    EXPECT_EQ(alvo->iModulo(), esperadoModulo) << c.Nome;
    EXPECT_EQ(alvo->sMensagemErro(), "m" + std::to_string(esperadoModulo)) << c.Nome;
    EXPECT_EQ(alvo->DtHrAplicacao(), 45000.5 + esperadoModulo) << c.Nome;
    if (c.ArquivosDepois < 0) {
      EXPECT_EQ(alvo->Arquivos(), nullptr) << c.Nome;
    } else {
      ASSERT_NE(alvo->Arquivos(), nullptr) << c.Nome;
      EXPECT_EQ(alvo->Arquivos()->GetCount(), c.ArquivosDepois) << c.Nome;
      // After an error the list still holds the target's three entries, so comparing it with the
      // source makes sense only on success.
      if (!*c.Erro) {
        EXPECT_EQ(alvo->Arquivos()->GetItem(1)->sNome(), "a11");
        // Different addresses show that the elements were copied and not shared.
        EXPECT_NE(alvo->Arquivos()->GetItem(0), fonte->Arquivos()->GetItem(0));
      }
    }
  }
}

TEST(EstruturasGeradas, MembrosCriadosNaPrimeiraLeitura) {
  TFiltroTitulo f;
  StringArray* autores = f.Autores();
  ASSERT_NE(autores, nullptr);
  EXPECT_EQ(autores->GetCount(), 0);
  // The second read returns the same array, so entries added through the pointer are kept.
  EXPECT_EQ(f.Autores(), autores);
  autores->Resize(2);
  autores->SetItem(1, "Machado");
  TFiltroTitulo g;
  g.Assign(&f);
  ASSERT_EQ(g.Autores()->GetCount(), 2);
  EXPECT_EQ(g.Autores()->GetItem(1), "Machado");
  // Changing the source after Assign must not reach the copy.
  autores->SetItem(1, "outro");
  EXPECT_EQ(g.Autores()->GetItem(1), "Machado");

  // The same rule for an array of structures, where the elements themselves have to be duplicated
  // too.
  TInfoForneced a;
  a.SetiCodigo(7);
  a.aInfoTitulos()->Add()->SetiQtde(3);
  TInfoForneced b;
  b.Assign(&a);
  ASSERT_EQ(b.aInfoTitulos()->GetCount(), 1);
  EXPECT_EQ(b.aInfoTitulos()->GetItem(0)->iQtde(), 3);
  EXPECT_NE(b.aInfoTitulos()->GetItem(0), a.aInfoTitulos()->GetItem(0));
}

TEST(EstruturasGeradas, MatrizDeTextosIdiomas) {
  aIdiomas a;
  a.Resize(3);
  EXPECT_EQ(a.GetItem(0), "");
  EXPECT_EQ(a.GetItem(2), "");
  a.SetItem(1, "Português");
  EXPECT_EQ(a.GetItem(1), "Português");
  EXPECT_EQ(a.ItemType(), TROTipo::String);
  EXPECT_EQ(a.ItemClass(), nullptr);
  EXPECT_EQ(a.ItemSize(), 4);
  // With three elements the valid indexes are 0 to 2. Reading and writing report the index one
  // way, Delete in other words.
  EXPECT_EQ(Erro([&] { a.SetItem(3, "x"); }), "Array index out of bounds (3).");
  EXPECT_EQ(Erro([&] { a.GetItem(-1); }), "Array index out of bounds (-1).");
  EXPECT_EQ(Erro([&] { a.Delete(3); }), "Invalid index 3");
  a.SetItem(0, "um");
  a.SetItem(2, "tres");
  aIdiomas copia;
  copia.Assign(&a);
  copia.SetItem(0, "mudou");
  EXPECT_EQ(a.GetItem(0), "um");
  // The later elements move down by one: "Português" goes from 1 to 0 and "tres" from 2 to 1.
  a.Delete(0);
  ASSERT_EQ(a.GetCount(), 2);
  EXPECT_EQ(a.GetItem(0), "Português");
  EXPECT_EQ(a.GetItem(1), "tres");
  // Arrays of another class are refused just as structures are.
  aInfoBib outra;
  EXPECT_EQ(Erro([&] { a.Assign(&outra); }), "Cannot assign a aInfoBib to a aIdiomas");
}

TEST_F(Estruturas, Enumeracoes) {
  // Enumerations travel as their number, so inserting or reordering values would change what the
  // other side reads. The checks pin values along the list, and its last one, 30, agrees with the
  // count of 31.
  EXPECT_EQ(static_cast<int>(TRelat::RELAT19C), 30);
  EXPECT_EQ(kQuantosTRelat, 31u);
  EXPECT_EQ(static_cast<int>(TRelat::RELAT01), 3);
  EXPECT_EQ(static_cast<int>(TRelat::RELAT13S), 16);
  EXPECT_EQ(static_cast<int>(TRelat::RELAT14), 19);
  EXPECT_EQ(static_cast<int>(TTipoFiltroIntevalo::Entre), 4);
  EXPECT_EQ(static_cast<int>(TROTipos::roUNKNOWN), 4);
  EXPECT_EQ(kQuantosTTipoRecibo, 6u);
  EXPECT_EQ(kQuantosTAtualizacaoSmart, 5u);
  TParametros p;
  // The highest value makes the full trip, which would show a range check that is one short.
  p.SetRelatorio(TRelat::RELAT19C);
  auto lido = Le(Escreve(p), TParametros::ClassInfo());
  EXPECT_EQ(static_cast<TParametros&>(*lido).Relatorio(), TRelat::RELAT19C);
}

TEST_F(Estruturas, MatrizComElementoAusenteEDestruicaoLiberaTudo) {
  std::vector<uint8_t> b;
  TROEscritor e(b);
  e.U8(static_cast<uint8_t>(TROTipo::Array));
  e.U32(2);
  TBiblioteca bib;
  bib.SetCodigo(5);
  e.Structure(&bib);
  // A null structure is written as absent but still takes up a place in the count of two.
  e.Structure(nullptr);
  TROLeitor l(b, RegistroClassesRO());
  auto lida = l.Array(roBiblioteca::ClassInfo());
  auto& r = static_cast<roBiblioteca&>(*lida);
  ASSERT_EQ(r.GetCount(), 2);
  EXPECT_EQ(r.GetItem(0)->Codigo(), 5);
  EXPECT_EQ(r.GetItem(1), nullptr);

  // Taken here because bib and lida are still alive and count as well.
  const long antes = TROComplexType::Vivos();
  {
    aInfoForneced f;
    for (int i = 0; i < 3; ++i) f.Add()->aInfoTitulos()->Resize(2);
    // One outer array, then for each of the three items the item, its inner array and that array's
    // two elements: 1 + 3 * 4 = 13 objects.
    EXPECT_EQ(TROComplexType::Vivos(), antes + 1 + 3 * (1 + 1 + 2));
  }
  EXPECT_EQ(TROComplexType::Vivos(), antes);
}

}  // namespace
}  // namespace tarvex
