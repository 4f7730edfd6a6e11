/*
 * Checks the update service's value types, their registration and its proxy without a network. In
 * the proxy tests a proxy writes its request into a message, a channel in the test turns that
 * message into an answer, and the proxy reads the result back from the same message. Proxies and
 * answer classes are looked up in process-wide registries, so tests that need them run between
 * start-up and shutdown of the interface unit. Ownership is checked through
 * TROComplexType::Vivos(), a process-wide count of living objects, which is why those tests
 * compare against a value taken at their own start.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/remoting/tests/ApoioRemoting.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"

namespace tarvex {
namespace {

using teste::Erro;
using teste::NomesEmOrdemWire;

// A channel that keeps the request and answers from a function, in process.
class CanalMemoria : public TROTransportChannel {
 public:
  // May stay empty: the answer then carries no values, which is enough for operations that return
  // nothing.
  std::function<void(TROBinMessage& pedido, TROBinMessage& resposta)> Servidor;
  std::vector<uint8_t> UltimoPedido;
  int Chamadas = 0;

  // The request is parsed again from its bytes, so the server function sees only what really
  // travelled. The message passed in serves both ways: on return it holds the answer in place of
  // the request.
  void Dispatch(TROBinMessage& m) override {
    ++Chamadas;
    // Copied now because loading the answer at the end overwrites what m holds.
    UltimoPedido = m.WireBytes();
    TROBinMessage pedido, resposta;
    pedido.LoadFromWire(UltimoPedido);
    resposta.InitializeReply(pedido.InterfaceName(), pedido.MessageName());
    if (Servidor) Servidor(pedido, resposta);
    // Comes after the server function has written its values and before the bytes are taken.
    resposta.Finalize();
    m.LoadFromWire(resposta.WireBytes());
  }
};

// Keeps the start-up count at one while a test body runs and brings it back to zero afterwards, so
// no registration leaks into the tests that expect empty registries.
class Interface : public ::testing::Test {
 protected:
  void SetUp() override { InicializaSrvTarvexBib_Lib_Intf(); }
  void TearDown() override { FinalizaSrvTarvexBib_Lib_Intf(); }
};

// Members travel sorted by name, not in declaration order: TVersaoArquivo declares Major first,
// yet Build goes first. Renaming a member can therefore move it on the wire, and both ends must
// agree on the order.
TEST(TiposAtualizador, OrdemWireDosMembros) {
  EXPECT_EQ(NomesEmOrdemWire(TInfoArquivo::ClassInfo()),
            (std::vector<std::string>{"Data", "Existe", "MD5", "Nome", "Tamanho", "Versao"}));
  EXPECT_EQ(NomesEmOrdemWire(TInfoAtualizador::ClassInfo()),
            (std::vector<std::string>{"Arquivos", "MensagemErro", "Modulo", "PortaHTTP", "Protocolo"}));
  EXPECT_EQ(NomesEmOrdemWire(TVersaoArquivo::ClassInfo()),
            (std::vector<std::string>{"Build", "Major", "Minor", "Release"}));
}

TEST(TiposAtualizador, ObjetosAninhadosCriadosNaPrimeiraLeitura) {
  TInfoArquivo a;
  TVersaoArquivo* v = a.GetVersao();
  EXPECT_EQ(v->Major() + v->Minor() + v->Release() + v->Build(), 0);
  EXPECT_EQ(a.GetVersao(), v);
  TInfoAtualizador i;
  EXPECT_EQ(i.GetArquivos()->GetCount(), 0);
  EXPECT_EQ(i.GetArquivos(), i.Arquivos());
}

TEST(TiposAtualizador, DestruirARespostaLiberaTudo) {
  const long antes = TROComplexType::Vivos();
  {
    auto r = std::make_unique<TInfoAtualizador>();
    r->GetArquivos()->Resize(3);
    // Reading a version is what creates it. Without this loop the count would be 5: the answer,
    // its list and three files.
    for (int i = 0; i < 3; ++i) r->GetArquivos()->GetItem(i)->GetVersao()->SetBuild(i);
    // answer + list + 3 files + 3 versions
    EXPECT_EQ(TROComplexType::Vivos() - antes, 8);
  }
  EXPECT_EQ(TROComplexType::Vivos(), antes);
}

TEST(TiposAtualizador, SetterDeObjetoAninhadoLiberaOAnterior) {
  const long antes = TROComplexType::Vivos();
  TInfoArquivo a;
  a.GetVersao()->SetMajor(1);
  a.SetVersao(std::make_unique<TVersaoArquivo>());  // the old version is freed
  // The file itself and its new version; the replaced one is already gone.
  EXPECT_EQ(TROComplexType::Vivos() - antes, 2);
  EXPECT_EQ(a.GetVersao()->Major(), 0);
  TVersaoArquivo* mesma = a.GetVersao();
  // For a moment two unique_ptrs claim the same object. This works only because SetVersao
  // recognises the object it already holds; freeing it first would leave a dangling pointer.
  a.SetVersao(std::unique_ptr<TVersaoArquivo>(mesma));  // the same object: nothing freed
  EXPECT_EQ(a.GetVersao(), mesma);
  EXPECT_EQ(TROComplexType::Vivos() - antes, 2);
  TInfoAtualizador i;
  i.GetArquivos()->Resize(2);
  i.SetArquivos(std::make_unique<TInfoArquivos>());
  // The file, its version, the answer and the new list. The old list took its two elements with
  // it.
  EXPECT_EQ(TROComplexType::Vivos() - antes, 4);
  // Null is accepted and drops the version, leaving the file, the answer and its list.
  a.SetVersao(nullptr);
  EXPECT_EQ(TROComplexType::Vivos() - antes, 3);
}

TEST(TInfoArquivos, ErrosDeIndiceComOsTextosExatos) {
  TInfoArquivos vazia, tres;
  tres.Resize(3);
  struct Caso {
    std::function<void()> f;
    const char* mensagem;
  };
  // Element access and Delete report a bad index with different texts, and only the first ends in
  // a full stop. SetItemRef checks the index even when there is nothing to store.
  const Caso casos[] = {
      {[&] { vazia.GetItem(0); }, "Array index out of bounds (0)."},
      {[&] { vazia.GetItem(-1); }, "Array index out of bounds (-1)."},
      {[&] { tres.GetItemRef(3); }, "Array index out of bounds (3)."},
      {[&] { tres.SetItemRef(5, nullptr); }, "Array index out of bounds (5)."},
      {[&] { tres.Delete(3); }, "Invalid index 3"},
      {[&] { tres.Delete(-1); }, "Invalid index -1"},
  };
  for (const auto& c : casos) EXPECT_EQ(Erro(c.f), c.mensagem);
  // The refused calls must leave both lists as they were.
  EXPECT_EQ(tres.GetCount(), 3);
  EXPECT_EQ(vazia.GetCount(), 0);
}

TEST(TInfoArquivos, DeleteResizeESetItemRefLiberamElementos) {
  const long antes = TROComplexType::Vivos();
  TInfoArquivos l;
  l.Resize(3);
  for (int i = 0; i < 3; ++i) l.GetItem(i)->SetNome(std::to_string(i));
  // The list counts as a living object too: 1 + 3 files. No versions are included, since none was
  // read.
  EXPECT_EQ(TROComplexType::Vivos() - antes, 4);
  // Frees the first element and moves the others down, so "1" is now at index 0. Capacity shrinks
  // along with the count, from 3 to 2.
  l.Delete(0);
  EXPECT_EQ(TROComplexType::Vivos() - antes, 3);
  ASSERT_EQ(l.GetCount(), 2);
  EXPECT_EQ(l.GetItem(0)->Nome(), "1");
  EXPECT_EQ(l.GetItem(1)->Nome(), "2");
  EXPECT_EQ(l.Capacidade(), 2);

  // Growing keeps the two elements and adds three empty ones, giving 1 + 5 = 6 living objects.
  // Shrinking to 1 afterwards frees the four at the end.
  l.Resize(5);
  EXPECT_EQ(l.GetItem(1)->Nome(), "2");
  EXPECT_EQ(l.GetItem(4)->Nome(), "");
  EXPECT_EQ(TROComplexType::Vivos() - antes, 6);
  l.Resize(1);
  EXPECT_EQ(TROComplexType::Vivos() - antes, 2);

  TInfoArquivo* primeiro = l.GetItem(0);
  l.SetItemRef(0, std::unique_ptr<TROComplexType>(primeiro));  // already there: frees nothing
  EXPECT_EQ(l.GetItem(0), primeiro);
  EXPECT_EQ(TROComplexType::Vivos() - antes, 2);
  // A different object replaces the old one, so one is created and one freed and the total stays
  // at 2.
  l.SetItemRef(0, std::make_unique<TInfoArquivo>());
  EXPECT_EQ(TROComplexType::Vivos() - antes, 2);
  // A negative size is refused before the list changes, so the remaining element survives.
  EXPECT_THROW(l.Resize(-1), EROException);
  EXPECT_EQ(l.GetCount(), 1);
  l.Clear();
  EXPECT_EQ(l.GetCount(), 0);
  EXPECT_EQ(l.Capacidade(), 0);
  EXPECT_EQ(TROComplexType::Vivos() - antes, 1);
}

TEST(TInfoArquivos, GrowAumentaACapacidade) {
  // Pairs of capacity before and after, on both sides of each change of step: 4 more up to 8, 16
  // more from 9 to 64, and a quarter more above that, rounded down. So 65 gains 16 and becomes 81,
  // while 100 gains 25.
  const std::pair<int, int> casos[] = {{0, 4}, {8, 12}, {9, 25}, {64, 80}, {65, 81}, {100, 125}};
  for (auto [de, para] : casos) {
    TInfoArquivos l;
    l.Resize(de);
    l.Grow();
    EXPECT_EQ(l.Capacidade(), para) << de;
    EXPECT_EQ(l.GetCount(), de);
  }
}

TEST(TInfoArquivos, AssignComElementoAusente) {
  TInfoArquivos fonte;
  fonte.Resize(3);
  fonte.GetItem(0)->SetNome("a.exe");
  // Leaves a slot without an element. Assign puts a new empty file there, so the copy has no null
  // at that index.
  fonte.SetItem(1, nullptr);
  fonte.GetItem(2)->GetVersao()->SetMajor(4);
  TInfoArquivos copia;
  // Starts longer than the source to show that Assign also cuts the list down to the source's
  // size.
  copia.Resize(7);
  copia.Assign(&fonte);
  ASSERT_EQ(copia.GetCount(), 3);
  ASSERT_NE(copia.GetItem(1), nullptr);
  EXPECT_EQ(copia.GetItem(1)->Nome(), "");
  EXPECT_FALSE(copia.GetItem(1)->Existe());
  EXPECT_EQ(copia.GetItem(1)->GetVersao()->Major(), 0);
  EXPECT_EQ(copia.GetItem(0)->Nome(), "a.exe");
  EXPECT_EQ(copia.GetItem(2)->GetVersao()->Major(), 4);
  // Nested objects are duplicated, not shared; with a shared version both lists would free it.
  EXPECT_NE(copia.GetItem(2)->GetVersao(), fonte.GetItem(2)->GetVersao());
}

TEST(TiposAtualizador, AssignProfundoEErros) {
  TInfoAtualizador fonte;
  fonte.SetPortaHTTP(8080);
  fonte.SetMensagemErro("x");
  fonte.SetModulo(5);
  fonte.SetProtocolo(1);
  fonte.GetArquivos()->Resize(2);
  fonte.GetArquivos()->GetItem(1)->SetNome("Bibliote.exe");
  // 2 to the power of 33 does not fit in 32 bits, so a copy that narrowed the size would lose it.
  fonte.GetArquivos()->GetItem(1)->SetTamanho(int64_t(1) << 33);
  TInfoAtualizador copia;
  copia.Assign(&fonte);
  EXPECT_EQ(copia.PortaHTTP(), 8080);
  EXPECT_EQ(copia.MensagemErro(), "x");
  EXPECT_EQ(copia.Modulo(), 5);
  EXPECT_EQ(copia.Protocolo(), 1);
  EXPECT_EQ(copia.GetArquivos()->GetItem(1)->Tamanho(), int64_t(1) << 33);
  copia.GetArquivos()->GetItem(1)->SetNome("outro");
  EXPECT_EQ(fonte.GetArquivos()->GetItem(1)->Nome(), "Bibliote.exe");

  TInfoArquivo arquivo;
  TVersaoArquivo versao;
  // The text names the source's class first and then the target's, with "nil" for a null source.
  EXPECT_EQ(Erro([&] { arquivo.Assign(&versao); }), "Cannot assign a TVersaoArquivo to a TInfoArquivo");
  EXPECT_EQ(Erro([&] { arquivo.Assign(nullptr); }), "Cannot assign a nil to a TInfoArquivo");
  EXPECT_EQ(Erro([&] { copia.GetArquivos()->Assign(&arquivo); }),
            "Cannot assign a TInfoArquivo to a TInfoArquivos");
  // A refused Assign must not have emptied the list beforehand.
  EXPECT_EQ(copia.GetArquivos()->GetCount(), 2);
}

TEST_F(Interface, RegistroAposAInicializacao) {
  // Classes are found by name whatever the case of its letters.
  EXPECT_EQ(FindROClass("tinfoarquivo"), &TInfoArquivo::ClassInfo());
  EXPECT_EQ(FindROClass("TInfoArquivos"), &TInfoArquivos::ClassInfo());
  EXPECT_EQ(FindROClass("TINFOATUALIZADOR"), &TInfoAtualizador::ClassInfo());
  EXPECT_EQ(FindProxyClass("{9CBBC2AA-A1E4-47B9-BB40-91A030405FBB}"), &TsrvAtualizador_Proxy::ClassInfo());
  EXPECT_EQ(FindProxyClass("{00000000-1111-2222-3333-444444444444}"), nullptr);

  // The table lists the classes in the interface's order.
  const auto classes = TabelaSrvTarvexBib_Lib().Classes();
  std::vector<std::string> nomes;
  for (auto* c : classes) nomes.push_back(c->Nome);
  // Follows the positions 16, 17, 33 and 37, whatever order the entries were added in.
  EXPECT_EQ(nomes, (std::vector<std::string>{"TInfoArquivo", "TInfoAtualizador", "TVersaoArquivo",
                                             "TInfoArquivos"}));

  // A second start-up registers nothing and the first shutdown after it keeps everything.
  const size_t quantas = RegistroClassesRO().Quantidade();
  InicializaSrvTarvexBib_Lib_Intf();
  EXPECT_EQ(TabelaSrvTarvexBib_Lib().Inicializacoes(), 2);
  EXPECT_EQ(RegistroClassesRO().Quantidade(), quantas);
  // Brings the count from 2 to 1, so the classes stay registered until the fixture's own shutdown.
  FinalizaSrvTarvexBib_Lib_Intf();
  EXPECT_NE(FindROClass("TInfoAtualizador"), nullptr);
}

// Runs without the fixture because it needs a start-up count of zero. The conversion then finds no
// proxy class. A proxy built directly can still send, but reading the answer fails, since the
// result's class is looked up by the name found in the stream.
TEST(Registro, AposOEncerramentoNadaFica) {
  InicializaSrvTarvexBib_Lib_Intf();
  FinalizaSrvTarvexBib_Lib_Intf();
  EXPECT_EQ(FindROClass("TInfoAtualizador"), nullptr);
  EXPECT_EQ(FindProxyClass(IsrvAtualizador::IID), nullptr);

  CanalMemoria canal;
  canal.Servidor = [](TROBinMessage&, TROBinMessage& r) {
    TInfoAtualizador resposta;
    r.WriteStruct("Result", &resposta);
  };
  TROBinMessage mensagem;
  TRORemoteService servico(mensagem, canal);
  EXPECT_EQ(Erro([&] { servico.Como<IsrvAtualizador>(); }), "Interface not supported");
  TsrvAtualizador_Proxy proxy(mensagem, canal);
  EXPECT_EQ(Erro([&] { proxy.AutoAtualiza(TSistema::GERENCIADOR); }),
            "Unknown class \"TInfoAtualizador\" found in stream.");
  // The message must let go of its stream even when reading the result throws.
  EXPECT_FALSE(mensagem.TemStream());
}

// ---- Proxy ----------------------------------------------------------------------

TEST_F(Interface, FinalizaSrvHTTPEnviaSoOsDoisNomes) {
  CanalMemoria canal;
  TROBinMessage mensagem;
  TRORemoteService servico(mensagem, canal);
  servico.Como<IsrvAtualizador>()->FinalizaSrvHTTP();
  // After the eight leading bytes come the two names, each preceded by its length in four bytes,
  // lowest first: 14 for srvAtualizador and 15 for FinalizaSrvHTTP. Nothing follows because the
  // operation has no parameters, and the library name is not among the bytes sent.
  const std::vector<uint8_t> esperado = {'T', 'R', 'V', 'X', 1,   1,   0,   0,   14,  0,   0,   0,
                                         's', 'r', 'v', 'A', 't', 'u', 'a', 'l', 'i', 'z', 'a', 'd',
                                         'o', 'r', 15,  0,   0,   0,   'F', 'i', 'n', 'a', 'l', 'i',
                                         'z', 'a', 'S', 'r', 'v', 'H', 'T', 'T', 'P'};
  EXPECT_EQ(canal.UltimoPedido, esperado);
  EXPECT_EQ(mensagem.LibraryName(), "SrvTarvexBib_Lib");
  EXPECT_FALSE(mensagem.TemStream());
}

TEST_F(Interface, ParametrosEnviadosPorOperacao) {
  CanalMemoria canal;
  std::vector<std::string> recebidos;
  canal.Servidor = [&](TROBinMessage& p, TROBinMessage& r) {
    std::string linha = p.InterfaceName() + "." + p.MessageName();
    if (p.MessageName() == "AtualizaCliente" || p.MessageName() == "AutoAtualiza") {
      linha += " " + std::to_string(p.ReadEnumerated("Sistema", kQuantosTSistema));
      TInfoAtualizador resposta;
      r.WriteStruct("Result", &resposta);
    } else if (p.MessageName().rfind("Inicia", 0) == 0) {
      linha += " " + std::to_string(p.ReadInteger("Porta"));
    }
    // Catches a proxy that sends more values than the operation declares.
    EXPECT_TRUE(p.FimDosValores());
    recebidos.push_back(linha);
  };
  TROBinMessage mensagem;
  TRORemoteService servico(mensagem, canal);
  auto srv = servico.Como<IsrvAtualizador>();
  srv->AtualizaCliente(TSistema::TARVEXADMIN);
  srv->AutoAtualiza(TSistema::SERVBIB);
  srv->IniciaSrvHTTP(8080);
  srv->IniciaSrvFTP(69);
  srv->FinalizaSrvFTP();
  // Programs arrive as their ordinals: TARVEXADMIN is 5 and SERVBIB is 7.
  EXPECT_EQ(recebidos,
            (std::vector<std::string>{"srvAtualizador.AtualizaCliente 5", "srvAtualizador.AutoAtualiza 7",
                                      "srvAtualizador.IniciaSrvHTTP 8080", "srvAtualizador.IniciaSrvFTP 69",
                                      "srvAtualizador.FinalizaSrvFTP"}));
}

TEST_F(Interface, RespostaIdaEVoltaComVersaoNuncaLida) {
  CanalMemoria canal;
  canal.Servidor = [](TROBinMessage&, TROBinMessage& r) {
    TInfoAtualizador resposta;
    resposta.SetPortaHTTP(8081);
    resposta.SetModulo(4);
    auto* a = resposta.GetArquivos()->Add();
    a->SetNome("Relatórios/rbIDE.ptb");
    a->SetExiste(true);
    // A quarter of a day, 06:00, has an exact binary form, so the test can compare the double for
    // equality.
    a->SetData(45000.25);
    a->SetMD5("d41d8cd98f00b204e9800998ecf8427e");
    // Above 4294967295, so the size must travel in more than 32 bits.
    a->SetTamanho(5000000000);
    resposta.GetArquivos()->Add();  // its version is never read before writing
    r.WriteStruct("Result", &resposta);
  };
  TROBinMessage mensagem;
  TRORemoteService servico(mensagem, canal);
  const long antes = TROComplexType::Vivos();
  {
    auto r = servico.Como<IsrvAtualizador>()->AtualizaCliente(TSistema::MONITOR);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->PortaHTTP(), 8081);
    EXPECT_EQ(r->Modulo(), 4);
    ASSERT_EQ(r->GetArquivos()->GetCount(), 2);
    const TInfoArquivo* a = r->GetArquivos()->GetItem(0);
    EXPECT_EQ(a->Nome(), "Relatórios/rbIDE.ptb");
    EXPECT_TRUE(a->Existe());
    EXPECT_EQ(a->Data(), 45000.25);
    EXPECT_EQ(a->Tamanho(), 5000000000);
    EXPECT_EQ(a->MD5(), "d41d8cd98f00b204e9800998ecf8427e");
    // the never-read version travelled as an empty 0.0.0.0, present
    EXPECT_EQ(TROComplexType::Vivos() - antes, 6);
  }
  EXPECT_EQ(TROComplexType::Vivos(), antes);
}

// A result written as null comes back as a null pointer, not as an empty object or an exception,
// so callers have to check before using it.
TEST_F(Interface, ResultadoAusenteFicaNulo) {
  CanalMemoria canal;
  canal.Servidor = [](TROBinMessage&, TROBinMessage& r) { r.WriteStruct("Result", nullptr); };
  TROBinMessage mensagem;
  TsrvAtualizador_Proxy proxy(mensagem, canal);
  EXPECT_EQ(proxy.AtualizaCliente(TSistema::GERENCIADOR), nullptr);
}

TEST_F(Interface, ExcecaoDoServidorLiberaOStream) {
  TROBinMessage mensagem;
  // Answers with an exception message where the result would be; the proxy turns it into
  // EROServerException while reading.
  struct CanalExcecao : TROTransportChannel {
    void Dispatch(TROBinMessage& m) override {
      TROBinMessage e;
      e.InitializeException(m.InterfaceName(), m.MessageName(), "Exception", "sem arquivos");
      e.Finalize();
      m.LoadFromWire(e.WireBytes());
    }
  } canal;
  TsrvAtualizador_Proxy proxy(mensagem, canal);
  std::unique_ptr<TInfoAtualizador> r;
  const long antes = TROComplexType::Vivos();
  try {
    r = proxy.AutoAtualiza(TSistema::GERENCIADOR);
    FAIL();
  } catch (const EROServerException& e) {
    // Compares only the start of the text, which is followed by details from the server.
    EXPECT_EQ(std::string(e.what()).rfind("An exception was raised on the server: ", 0), 0u);
  }
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(TROComplexType::Vivos(), antes);
  EXPECT_FALSE(mensagem.TemStream());
}

// An inherited operation is sent under the update service's interface name, but with the library
// name of the base service that declares it.
TEST_F(Interface, OperacoesHerdadasVaoComABibliotecaDataAbstract4) {
  CanalMemoria canal;
  std::string chamada;
  canal.Servidor = [&](TROBinMessage& p, TROBinMessage& r) {
    chamada = p.InterfaceName() + "." + p.MessageName() + " " + p.ReadString("aFilter");
    r.WriteString("Result", "<schema/>");
  };
  TROBinMessage mensagem;
  TRORemoteService servico(mensagem, canal);
  EXPECT_EQ(servico.Como<IsrvAtualizador>()->GetSchema("tabelas"), "<schema/>");
  EXPECT_EQ(chamada, "srvAtualizador.GetSchema tabelas");
  EXPECT_EQ(mensagem.LibraryName(), "DataAbstract4");
}

TEST_F(Interface, DuasConversoesDuasInstancias) {
  CanalMemoria canal;
  TROBinMessage mensagem;
  TRORemoteService servico(mensagem, canal);
  auto a = servico.Como<IsrvAtualizador>();
  auto b = servico.Como<IsrvAtualizador>();
  EXPECT_NE(a.get(), b.get());
  // Each conversion builds its own proxy, so releasing one must leave the other, and the message
  // and channel they share, usable.
  a.reset();
  b->FinalizaSrvFTP();
  EXPECT_EQ(canal.Chamadas, 1);
  // The interface name given at construction wins over the service's own.
  TsrvAtualizador_Proxy comNome("outroNome", mensagem, canal);
  EXPECT_EQ(comNome.NomeInterface(), "outroNome");
  EXPECT_EQ(TsrvAtualizador_Proxy(mensagem, canal).NomeInterface(), "srvAtualizador");
}

}  // namespace
}  // namespace tarvex
