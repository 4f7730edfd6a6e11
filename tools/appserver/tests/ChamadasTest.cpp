// Generated proxies against the stand-in server's generated answers over
// loopback, for every direction of every kind of parameter (the small test
// description tools/tsigen/tests/fixtures/teste.tsi), and the real services'
// answers in process.
#include <gtest/gtest.h>

#include <filesystem>

#include "service-client/services/SrvTarvexBib_Lib_Completa.h"
#include "service-client/services/SrvTarvexBib_Lib_Servicos_Respostas.h"
#include "service-client/services/TsiTeste.h"
#include "service-client/services/TsiTeste_Respostas.h"

namespace tarvex {
namespace {

using namespace tsiteste;

// Each test makes a proxy call through `remoto` to a server running in the same process, then
// checks both ends: what the call left in the caller's variables, and the line the server logged
// for it. The fixture owns the whole chain, so a test only asks `Como` for an interface. The log
// is read after each call because `UltimaChamada` sees just the newest line. The last test works
// without fixture or socket, handing request bytes directly to `Responde`.
class Chamadas : public ::testing::Test {
 protected:
  // The order matters: the handlers are registered before `Inicia`, and the port is read after it,
  // because the configured port 0 lets the system choose one.
  void SetUp() override {
    Adiciona_TsiTeste(tabela);
    tabela.Inicializa(RegistroClassesRO(), proxies);
    ConfigServidor config;
    // `Inicia` raises an error for a publish folder that does not exist, so an existing one is
    // given even though these tests ask for no published file.
    config.Publicacao = std::filesystem::temp_directory_path();
    servidor = std::make_unique<ServidorAplicacao>(config);
    RegistraRespostas_TsiTeste(*servidor);
    servidor->Inicia();
    canal.Port = servidor->Porta();
    remoto = std::make_unique<TRORemoteService>(mensagem, canal, proxies);
  }
  void TearDown() override {
    servidor->Para();
    tabela.Finaliza(RegistroClassesRO(), proxies);
  }
  // Needs at least one call received before it: `back()` on an empty list is undefined.
  std::string UltimaChamada() const { return servidor->Chamadas().back(); }

  TTabelaRegistroInterface tabela;
  TROProxyRegistry proxies;
  std::unique_ptr<ServidorAplicacao> servidor;
  TROIndyTCPChannel canal;
  TROBinMessage mensagem;
  // Declared last, so it is destroyed before the message, channel and proxy registry it was built
  // on.
  std::unique_ptr<TRORemoteService> remoto;
};

TEST_F(Chamadas, RegistroPelaOrdemComLacunas) {
  // "TAusente_Proxy" is listed but not declared: the others keep their places.
  std::vector<std::string> nomes;
  for (const auto& [iid, info] : tabela.Proxies()) nomes.push_back(info->Nome);
  EXPECT_EQ(nomes, (std::vector<std::string>{"TSimples_Proxy", "TsrvTeste_Proxy"}));
  EXPECT_EQ(tabela.Classes().size(), 4u);
}

TEST_F(Chamadas, SemParametrosEBaseRO) {
  auto s = remoto->Como<IsrvTeste>();
  s->Nada();
  EXPECT_EQ(UltimaChamada(), "srvTeste.Nada()");
  auto simples = remoto->Como<ISimples>();
  EXPECT_EQ(simples->Soma(2, 3), 0);  // the default answer
  EXPECT_EQ(UltimaChamada(), "Simples.Soma(2, 3)");
  // A proxy offers the base interface its service descends from: `srvTeste` can be cast to
  // `IDataAbstractService`, `Simples` cannot.
  EXPECT_EQ(std::dynamic_pointer_cast<IDataAbstractService>(simples), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<IDataAbstractService>(s), nullptr);
}

TEST_F(Chamadas, TextosInteirosEDatas) {
  auto s = remoto->Como<IsrvTeste>();
  // `c` starts with a text so that its being emptied shows. Being output only, it is also absent
  // from the logged arguments.
  std::string b = "ida", c = "anterior";
  EXPECT_EQ(s->Textos("entrada ç", b, c), "");
  EXPECT_EQ(b, "ida");  // answered with the value received
  EXPECT_EQ(c, "");
  EXPECT_EQ(UltimaChamada(), "srvTeste.Textos(entrada ç, ida)");

  int32_t ib = -7, ic = 99;
  EXPECT_EQ(s->Inteiros(41, ib, ic), 0);
  EXPECT_EQ(ib, -7);
  EXPECT_EQ(ic, 0);
  EXPECT_EQ(UltimaChamada(), "srvTeste.Inteiros(41, -7)");

  // These fractions (.75 and .5) are exact in binary, so the values can be compared for equality
  // after the round trip.
  double db = 45123.75, dc = 1;
  EXPECT_EQ(s->Datas(45000.5, db, dc), 0);
  EXPECT_EQ(db, 45123.75);
  EXPECT_EQ(dc, 0);
  EXPECT_EQ(UltimaChamada(), "srvTeste.Datas(45000.5, 45123.75)");
}

TEST_F(Chamadas, EstruturasEmEntradaEntradaSaidaESaida) {
  auto s = remoto->Como<IsrvTeste>();
  TItem a;
  a.SetsNome("a");
  auto b = std::make_shared<TItem>();
  b->SetsNome("volta");
  b->SetiValor(12);
  // Holding this handle also keeps the old object alive, so a new one cannot reuse its address and
  // the pointer comparison below is conclusive.
  std::shared_ptr<TItem> antigo = b;  // the caller's own handle on the object passed in
  auto c = std::make_unique<TItem>();
  auto r = s->Itens(&a, b, c);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->sNome(), "");
  // The in/out object is replaced by a new one read from the answer; the
  // object passed in is untouched and still the caller's.
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, antigo);
  EXPECT_EQ(b->sNome(), "volta");
  EXPECT_EQ(b->iValor(), 12);
  EXPECT_EQ(antigo->sNome(), "volta");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->sNome(), "");
  EXPECT_EQ(UltimaChamada(), "srvTeste.Itens(TItem, TItem)");

  // A null in/out object travels as nil and comes back null; no empty object is made in its place.
  std::shared_ptr<TItem> nenhum;
  s->Itens(nullptr, nenhum, c);
  EXPECT_EQ(nenhum, nullptr);
  EXPECT_EQ(UltimaChamada(), "srvTeste.Itens(nil, nil)");
}

TEST_F(Chamadas, EntradaSaidaSemObjetoNaRespostaMantemODoChamador) {
  // A server that answers without the in/out structure.
  servidor->RegistraOperacao(
      "srvTeste", "Itens", [](TROBinMessage& p, TROBinMessage& r, const FalhasServidor&, std::string& args) {
        p.ReadStruct<TItem>("a");
        p.ReadStruct<TItem>("b");
        args = "sem b";
        TItem resultado;
        // Only the result carries an object; both `b` and `c` are answered as nil, which the proxy
        // treats differently: `b` keeps the caller's object, `c` ends null.
        r.WriteStruct("Result", &resultado);
        r.WriteStruct("b", nullptr);
        r.WriteStruct("c", nullptr);
      });
  auto s = remoto->Como<IsrvTeste>();
  auto b = std::make_shared<TItem>();
  b->SetsNome("enviado");
  const TItem* enviado = b.get();
  std::unique_ptr<TItem> c;
  s->Itens(nullptr, b, c);
  ASSERT_EQ(b.get(), enviado);
  // The address alone would not prove it: a replaced object is freed, and a new one could land in
  // the same place.
  EXPECT_EQ(b->sNome(), "enviado");
  EXPECT_EQ(c, nullptr);
}

TEST_F(Chamadas, MatrizesEBinarios) {
  auto s = remoto->Como<IsrvTeste>();
  aTextos a;
  // Only the second item is set, yet the log shows `aTextos[2]`: it gives the item count, not the
  // contents.
  a.Resize(2);
  a.SetItem(1, "dois");
  auto b = std::make_shared<aTextos>();
  b->Resize(3);
  b->SetItem(2, "tres");
  std::unique_ptr<aTextos> c;
  auto r = s->Listas(&a, b, c);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetCount(), 0);
  ASSERT_EQ(b->GetCount(), 3);
  EXPECT_EQ(b->GetItem(2), "tres");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetCount(), 0);
  EXPECT_EQ(UltimaChamada(), "srvTeste.Listas(aTextos[2], aTextos[3])");

  TROBinaryMemoryStream ba({1, 2, 3});
  auto bb = std::make_shared<TROBinaryMemoryStream>(std::vector<uint8_t>{9, 8});
  // Starts with one byte, so the empty stream found afterwards must have come from the answer.
  auto bc = std::make_unique<TROBinaryMemoryStream>(std::vector<uint8_t>{7});
  auto br = s->Binarios(&ba, bb, bc);
  ASSERT_NE(br, nullptr);
  EXPECT_TRUE(br->Bytes.empty());
  EXPECT_EQ(bb->Bytes, (std::vector<uint8_t>{9, 8}));
  ASSERT_NE(bc, nullptr);
  EXPECT_TRUE(bc->Bytes.empty());
  EXPECT_EQ(UltimaChamada(), "srvTeste.Binarios((Binary 3), (Binary 2))");
}

TEST_F(Chamadas, OutrosTipos) {
  auto s = remoto->Como<IsrvTeste>();
  bool b = true;
  int64_t c = 5;
  // Four UTF-16 units, though six bytes in UTF-8; the log's `(WideString 4)` counts the units.
  std::u16string e = u"ação";
  double del = 2.5;
  // Seven arguments go in but six are logged, as `c` is output only. The enumeration value is
  // logged as its number, 2 for `Azul`.
  EXPECT_EQ(s->Outros(TCor::Azul, b, c, 12345, e, TROVariante(std::string("v")), del), TCor::Vermelho);
  EXPECT_TRUE(b);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(e, u"ação");
  EXPECT_EQ(del, 2.5);
  EXPECT_EQ(UltimaChamada(), "srvTeste.Outros(2, True, 12345, (WideString 4), (Variant), 2.5)");
}

TEST_F(Chamadas, ExcecaoDoServidorMantemEntradaSaidaEDeixaSaidasVazias) {
  servidor->Para();
  ConfigServidor config;
  config.Publicacao = std::filesystem::temp_directory_path();
  // Set in the general faults, so both operations called below fail with it.
  config.Falhas.Excecao = "falhou";
  servidor = std::make_unique<ServidorAplicacao>(config);
  RegistraRespostas_TsiTeste(*servidor);
  servidor->Inicia();
  // The new server has its own port. `remoto` uses this same channel object, so changing the port
  // is enough and no new service is needed.
  canal.Port = servidor->Porta();
  auto s = remoto->Como<IsrvTeste>();
  std::string b = "mantido", c = "apagado";
  EXPECT_THROW(s->Textos("x", b, c), EROServerException);
  EXPECT_EQ(b, "mantido");
  // Output parameters are cleared even when the call throws, so a caller never mistakes an old
  // value for an answer.
  EXPECT_EQ(c, "");
  auto ib = std::make_shared<TItem>();
  auto antes = ib;
  auto ic = std::make_unique<TItem>();
  EXPECT_THROW(s->Itens(nullptr, ib, ic), EROServerException);
  EXPECT_EQ(ib, antes);
  EXPECT_EQ(ic, nullptr);
  // The failed calls leave no stream behind in the message shared by all calls of the fixture.
  EXPECT_FALSE(mensagem.TemStream());
}

// Every operation of every generated service answers through the real
// description's default answers, in process.
TEST(RespostasPadrao, TodaOperacaoDeclaradaTemResposta) {
  InicializaSrvTarvexBib_Lib_Completa();
  ConfigServidor config;
  config.Publicacao = std::filesystem::temp_directory_path();
  ServidorAplicacao servidor(config);
  RegistraRespostas_SrvTarvexBib_Lib_Servicos(servidor);
  size_t operacoes = 0;
  for (const auto& s : Descricao_SrvTarvexBib_Lib_Servicos().Servicos) {
    // Skipped services are not counted either, which keeps the total comparable with the log at
    // the end.
    if (s.Externo) continue;
    for (const auto& op : s.Operacoes) {
      ++operacoes;
      // A request without values: the answer must be a server exception
      // about missing values (when the operation has in parameters) or a
      // reply, never "Unknown operation".
      TROBinMessage pedido, resposta;
      // `Initialize` takes a channel, but nothing is sent through this one.
      TROIndyTCPChannel semUso;
      pedido.Initialize(semUso, kBibliotecaSrvTarvexBib, s.Wire, op);
      pedido.Finalize();
      auto bytes = servidor.Responde(pedido.WireBytes());
      ASSERT_TRUE(bytes.has_value());
      try {
        // Raises the server's exception when the bytes carry one, so both accepted outcomes pass
        // through here.
        resposta.LoadFromWire(*bytes);
      } catch (const EROServerException& e) {
        EXPECT_EQ(std::string(e.what()).find("Unknown operation"), std::string::npos) << s.Wire << "." << op;
      }
    }
  }
  // A call is logged even when it ends in an exception, so there is one line per operation tried.
  EXPECT_EQ(servidor.Chamadas().size(), operacoes);
  FinalizaSrvTarvexBib_Lib_Completa();
}

}  // namespace
}  // namespace tarvex
