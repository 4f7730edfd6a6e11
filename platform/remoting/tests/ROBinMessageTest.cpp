/*
 * Exercises the binary message in both directions. Replies written by TROBinMessage, or put
 * together by hand where the writer would never produce them, are read back and compared, or must
 * fail with an exact error text. Most cases go through LeRespostaTeste, which reads Result, Dados
 * and Valor in that order, so the builders write the values in the same order. The hand-made bytes
 * depend on the layout of the header and on the wire order of TTudo's members, and must follow any
 * change to either.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/remoting/ROBinMessage.h"
#include "platform/remoting/tests/CorpoComprimido.h"
#include "platform/remoting/tests/EstruturasTeste.h"

namespace tarvex {
namespace {

using namespace teste;

class ROBinMessageTest : public ::testing::Test {
 protected:
  // Runs before each test on the process-wide registry; registering the same class again does
  // nothing, so the repetition is harmless.
  void SetUp() override { RegistraEstruturasTeste(RegistroClassesRO()); }
};

// A reply built byte by byte, for the cases the layer itself would never write.
std::vector<uint8_t> Monta(const std::function<void(TROEscritor&)>& valores) {
  // Eight header bytes: the mark TRVX, version 1, kind 2 (reply), compression flag 0 and a final
  // 0. The writer then appends the body to the same vector.
  std::vector<uint8_t> v = {'T', 'R', 'V', 'X', 1, 2, 0, 0};
  TROEscritor e(v);
  e.TextoCru("I");
  e.TextoCru("O");
  valores(e);
  return v;
}

// Answers the text of the layer's error, or an empty string when the message reads to the end. Any
// other exception type passes through and fails the test.
std::string ErroAoLer(const std::vector<uint8_t>& bytes) {
  try {
    LeRespostaTeste(bytes);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// Covers the awkward values: text outside ASCII, a number beyond 32 bits, an absent element, a
// derived element and an empty string. Folha is left unset, so a null member travels as well.
std::unique_ptr<TTudo> UmTudo() {
  auto t = std::make_unique<TTudo>();
  t->Texto = "Módulo de Aquisições";
  t->Largo = u"ação ∑";
  t->Inteiro = -5;
  t->Grande = -(int64_t(1) << 40);
  t->Real = 3.25;
  t->Dinheiro = 123456789;  // 12345.6789
  t->Quando = 46000.5;
  t->Sim = true;
  t->Cor = TCor::Azul;
  t->Qualquer = std::string("variante");
  t->Folhas = std::make_unique<TFolhas>();
  t->Folhas->Resize(3);
  t->Folhas->GetItem(0)->Valor = 1;
  t->Folhas->SetItem(1, nullptr);  // travels as absent
  auto derivada = std::make_unique<TFolhaDerivada>();
  derivada->Rotulo = "derivada";
  t->Folhas->SetItem(2, std::move(derivada));
  t->Textos = std::make_unique<TTextos>();
  t->Textos->Resize(2);
  t->Textos->SetItem(1, "dois");
  return t;
}

// The flag only permits compression: a body under the 4096-byte threshold still travels
// uncompressed.
std::vector<uint8_t> RespostaComTudo(const TTudo* t, bool comprimir = true) {
  TROBinMessage m;
  m.UseCompression = comprimir;
  m.InitializeReply("I", "O");
  m.WriteStruct("Result", t);
  TROBinaryMemoryStream bin({1, 2, 3});
  m.WriteBinary("Dados", &bin);
  m.WriteVariant("Valor", TROVariante(int64_t(7)));
  m.Finalize();
  return m.WireBytes();
}

TEST_F(ROBinMessageTest, TodosOsTiposIdaEVolta) {
  auto original = UmTudo();
  // Compression is off so that the text can be searched for directly in the bytes.
  const auto bytes = RespostaComTudo(original.get(), false);
  // Strings travel as code page 1252: "ó" is one byte 0xF3.
  const std::string wire(bytes.begin(), bytes.end());
  // The literal is split because a hex escape takes every hex digit that follows: without the
  // breaks, the "d" of "dulo" and the "e" of "es" would become part of the escapes.
  EXPECT_NE(wire.find("M\xF3"
                      "dulo de Aquisi\xE7\xF5"
                      "es"),
            std::string::npos);

  TROBinMessage m;
  m.LoadFromWire(bytes);
  EXPECT_EQ(m.Kind(), TROTipoMensagem::Resposta);
  EXPECT_EQ(m.InterfaceName(), "I");
  EXPECT_EQ(m.MessageName(), "O");
  auto t = m.ReadStruct<TTudo>("Result");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Texto, original->Texto);
  EXPECT_EQ(t->Largo, original->Largo);
  EXPECT_EQ(t->Inteiro, -5);
  EXPECT_EQ(t->Grande, original->Grande);
  EXPECT_EQ(t->Real, 3.25);
  EXPECT_EQ(t->Dinheiro, 123456789);
  EXPECT_EQ(t->Quando, 46000.5);
  EXPECT_TRUE(t->Sim);
  EXPECT_EQ(t->Cor, TCor::Azul);
  EXPECT_EQ(std::get<std::string>(t->Qualquer), "variante");
  EXPECT_EQ(t->Folha, nullptr);
  ASSERT_EQ(t->Folhas->GetCount(), 3);
  EXPECT_EQ(t->Folhas->GetItem(0)->Valor, 1);
  EXPECT_EQ(t->Folhas->GetItem(1), nullptr);
  // Class descriptions are single static objects, so comparing addresses proves that the element
  // came back as the derived class and not as its base.
  EXPECT_EQ(&t->Folhas->GetItem(2)->Classe(), &TFolhaDerivada::ClassInfo());
  EXPECT_EQ(t->Textos->GetItem(1), "dois");
  EXPECT_EQ(m.ReadBinary("Dados")->Bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::get<int64_t>(m.ReadVariant("Valor")), 7);
  // True only once the three values have been consumed, so nothing is left over in the body.
  EXPECT_TRUE(m.FimDosValores());
  m.FreeStream();
  EXPECT_FALSE(m.TemStream());
}

TEST_F(ROBinMessageTest, CompressaoAPartirDe4096BytesDeCorpo) {
  // Body: two names of one character (10 bytes) and a String value (5 + n).
  struct Caso {
    size_t n;
    bool usa, comprimida;
  };
  // With n = 4080 the body has 10 + 5 + 4080 = 4095 bytes and stays uncompressed; one more
  // character makes 4096 and compresses it. The threshold is therefore inclusive.
  for (const Caso c : {Caso{4080, true, false}, Caso{4081, true, true}, Caso{50000, true, true},
                       Caso{50000, false, false}}) {
    TROBinMessage m;
    EXPECT_EQ(m.MinSizeForCompression, 4096);
    EXPECT_EQ(m.CompressionBufferSize, 262144);
    m.UseCompression = c.usa;
    m.InitializeReply("I", "O");
    m.WriteString("S", std::string(c.n, 'x'));
    m.Finalize();
    EXPECT_EQ(m.Comprimida(), c.comprimida) << c.n;
    EXPECT_EQ(m.WireBytes()[6], c.comprimida ? 1 : 0);
    if (!c.comprimida) {
      // Header of 8, names and value prefix of 15, then the text: 4103 bytes for n = 4080.
      EXPECT_EQ(m.WireBytes().size(), 8 + 15 + c.n);
    }
    TROBinMessage r;
    r.LoadFromWire(m.WireBytes());
    EXPECT_EQ(r.Comprimida(), c.comprimida);
    EXPECT_EQ(r.ReadString("S"), std::string(c.n, 'x'));
  }
}

TEST_F(ROBinMessageTest, MensagemTruncadaEmQualquerPontoFalha) {
  auto t = UmTudo();
  for (bool comprimir : {false, true}) {
    auto bytes = RespostaComTudo(t.get(), comprimir);
    if (comprimir) {  // make it large enough to be compressed
      t->Texto = std::string(5000, 'z');
      bytes = RespostaComTudo(t.get(), true);
    }
    // The whole message must read without error first; otherwise the failures below would prove
    // nothing about truncation.
    ASSERT_EQ(ErroAoLer(bytes), "");
    // Runs from the empty message to one byte short. The reader consumes the values up to the last
    // one, so even a single missing byte at the end must be noticed.
    for (size_t n = 0; n < bytes.size(); ++n) {
      std::vector<uint8_t> parte(bytes.begin(), bytes.begin() + n);
      EXPECT_NE(ErroAoLer(parte), "") << n;
    }
  }
}

TEST_F(ROBinMessageTest, QualquerByteTrocadoDaErroOuValor) {
  const auto bytes = RespostaComTudo(UmTudo().get(), false);
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The masks flip the lowest bit, the highest bit and all eight. At offset 6, for example, 0x01
    // turns on the compression flag over a body that is not compressed. The outcome may be a value
    // or a layer error; only another exception or a crash fails the test.
    for (uint8_t x : {0x01, 0x80, 0xFF}) {
      auto b = bytes;
      b[i] ^= x;
      try {
        LeRespostaTeste(b);
      } catch (const Exception&) {
      }
    }
  }
}

TEST_F(ROBinMessageTest, RespostasHostisDaoOErroDaCamada) {
  struct Caso {
    const char* nome;
    std::vector<uint8_t> bytes;
    std::string erro;
  };
  // Each message is wrong in one place, and the exact text shows which check stopped it. In the
  // compression bomb the four length bytes, lowest first, declare 0x10000000 = 268435456 bytes,
  // followed by a stream of just two.
  const Caso casos[] = {
      {"marca", {'X', 'R', 'V', 'X', 1, 2, 0, 0}, "Invalid message: not a Tarvex binary message"},
      {"classe desconhecida", Monta([](TROEscritor& e) {
         e.U8(0x0C);
         e.TextoCru("TNada");
       }),
       "Unknown class \"TNada\" found in stream."},
      {"classe inesperada", Monta([](TROEscritor& e) {
         TFolha f;
         e.Structure(&f);
       }),
       "Unexpected class found in stream; class \"TFolha\" does not descend from \"TTudo\"."},
      {"tipo errado", Monta([](TROEscritor& e) { e.Integer(3); }),
       "Unexpected value kind in message: expected Structure, found Integer"},
      {"tipo inexistente", Monta([](TROEscritor& e) { e.U8(0x77); }), "Unknown value kind 119 in message"},
      {"texto enorme", Monta([](TROEscritor& e) {
         // A structure begins with 0x0C and its class name; here the name's length is close to the
         // 32-bit maximum, so a bounds check that adds it to a position in 32 bits could wrap
         // around.
         e.U8(0x0C);
         e.U32(0xFFFFFFF0u);
       }),
       "Unexpected end of message"},
      {"contagem enorme", Monta([](TROEscritor& e) {
         e.U8(0x0C);
         e.TextoCru("TTudo");
         // Members follow in wire order, not declaration order: Cor, Dinheiro, Folha, Folhas. The
         // values before the array must be valid for the reader to get as far as its count.
         e.Enumeration(0);
         e.Currency(0);
         e.U8(0);     // Folha absent
         e.U8(0x0D);  // Folhas
         e.U32(0x7FFFFFFF);
       }),
       "Array count 2147483647 exceeds the message"},
      {"enumeracao fora", Monta([](TROEscritor& e) {
         e.U8(0x0C);
         e.TextoCru("TTudo");
         // TCor has three values, 0 to 2, so 3 is the first ordinal out of range.
         e.Enumeration(3);
       }),
       "Invalid enumeration ordinal 3 in message"},
      {"bomba de compressao",
       {'T', 'R', 'V', 'X', 1, 2, 1, 0, 0, 0, 0, 0x10, 0x78, 0x9C},
       "Compressed message declares an impossible size"},
      {"versao", {'T', 'R', 'V', 'X', 9, 2, 0, 0}, "Unsupported message version 9"},
  };
  for (const auto& c : casos) EXPECT_EQ(ErroAoLer(c.bytes), c.erro) << c.nome;
}

// The body of a reply to "I"."O" up to its first value.
std::vector<uint8_t> NomesDaResposta() {
  // Two names of one character, each after a four-byte length: 10 bytes. There is no header,
  // because MensagemComprimida adds its own in front of the compressed body.
  std::vector<uint8_t> v;
  TROEscritor e(v);
  e.TextoCru("I");
  e.TextoCru("O");
  return v;
}

// The limit on a body holds whether it travels compressed or not, and a
// compressed body must yield exactly what it declares and end the message.
TEST_F(ROBinMessageTest, CorpoAlemDoLimiteOuDoDeclaradoERecusado) {
  const std::vector<uint8_t> nomes = NomesDaResposta();
  const uint8_t zero[1] = {0};
  const std::vector<uint8_t> nada;
  // Inflates to 10 + 1000 = 1010 bytes. The cases below reuse this valid stream and change only
  // the declared length, to 20 or 5010, or append a byte after its end.
  const std::vector<uint8_t> dentro = ComprimeRepetido(nomes, zero, 1000, nada);
  auto comLixo = MensagemComprimida(2, static_cast<uint32_t>(nomes.size() + 1000), dentro);
  comLixo.push_back(0x55);
  std::vector<uint8_t> cruGrande = {'T', 'R', 'V', 'X', 1, 2, 0, 0};
  cruGrande.insert(cruGrande.end(), nomes.begin(), nomes.end());
  // The 8 header bytes do not count towards the limit, so this body is exactly one byte too long.
  cruGrande.resize(8 + size_t(kTamanhoMaximoCorpo) + 1, 0);
  struct Caso {
    const char* nome;
    std::vector<uint8_t> bytes;
    std::string erro;
  };
  const Caso casos[] = {
      // Well within zlib's ratio, but past the body limit.
      {"comprimido acima do limite",
       MensagemComprimida(2, kTamanhoMaximoCorpo + 1,
                          ComprimeRepetido(nomes, zero, kTamanhoMaximoCorpo + 1 - nomes.size(), nada)),
       "Compressed message declares an impossible size"},
      {"cru acima do limite", cruGrande, "Message body exceeds the limit"},
      {"rende mais que o declarado", MensagemComprimida(2, static_cast<uint32_t>(nomes.size() + 10), dentro),
       "Corrupt compressed message"},
      {"rende menos que o declarado",
       MensagemComprimida(2, static_cast<uint32_t>(nomes.size() + 5000), dentro),
       "Corrupt compressed message"},
      {"bytes depois do fluxo", comLixo, "Corrupt compressed message"},
  };
  for (const auto& c : casos) EXPECT_EQ(ErroAoLer(c.bytes), c.erro) << c.nome;

  TROBinMessage m;
  // The same stream with the true length, 1010, loads, which shows that the refusals above come
  // from the mismatch and not from the stream.
  m.LoadFromWire(MensagemComprimida(2, static_cast<uint32_t>(nomes.size() + 1000), dentro));
  EXPECT_EQ(m.MessageName(), "O");
}

TEST_F(ROBinMessageTest, ElementoAusenteNaoCriaObjetoAlgum) {
  // 100 000 absent elements around one present one.
  constexpr int kQuantos = 100001;
  auto t = std::make_unique<TTudo>();
  t->Folhas = std::make_unique<TFolhas>();
  // Resize creates an object for each element, so the loop has to clear all but number 5000.
  t->Folhas->Resize(kQuantos);
  for (int i = 0; i < kQuantos; ++i) {
    if (i != 5000) t->Folhas->SetItem(i, nullptr);
  }
  t->Folhas->GetItem(5000)->Valor = 7;
  const auto bytes = RespostaComTudo(t.get());
  t.reset();

  // Criadas counts constructions and never goes down, so it is sampled after the original was
  // built and written; the difference then covers the reading alone.
  const long antes = TFolha::Criadas;
  TROBinMessage m;
  m.LoadFromWire(bytes);
  const auto lido = m.ReadStruct<TTudo>("Result");
  EXPECT_EQ(TFolha::Criadas - antes, 1);  // the present element, and nothing for the absent ones
  ASSERT_EQ(lido->Folhas->GetCount(), kQuantos);
  EXPECT_EQ(lido->Folhas->GetItem(4999), nullptr);
  EXPECT_EQ(lido->Folhas->GetItem(5000)->Valor, 7);
  EXPECT_EQ(lido->Folhas->GetItem(kQuantos - 1), nullptr);
  EXPECT_EQ(LeRespostaTeste(bytes), 1);
}

// Derives from the general server error, so a handler for that type catches it too; the
// dynamic_cast below is what tells the two apart.
class ExcecaoRegistrada : public EROServerException {
 public:
  using EROServerException::EROServerException;
};

TEST_F(ROBinMessageTest, ExcecaoDoServidor) {
  TROBinMessage servidor;
  servidor.InitializeException("I", "O", "EDatabaseError", "tabela ausente");
  servidor.Finalize();
  TROBinMessage cliente;
  try {
    // Loading an exception message raises it at once, without any value being read. While no
    // thrower is registered for the server's class name, the general type is raised.
    cliente.LoadFromWire(servidor.WireBytes());
    FAIL();
  } catch (const EROServerException& e) {
    EXPECT_STREQ(e.what(), "An exception was raised on the server: tabela ausente");
    EXPECT_EQ(e.ClasseServidor(), "EDatabaseError");
    EXPECT_EQ(dynamic_cast<const ExcecaoRegistrada*>(&e), nullptr);
  }
  // The registration is global to the process, hence the removal at the end. EXPECT_THROW does not
  // leave the test when it fails, so the removal is still reached.
  RegisterExceptionClass("EDatabaseError",
                         [](const std::string& c, const std::string& m) { throw ExcecaoRegistrada(c, m); });
  EXPECT_THROW(cliente.LoadFromWire(servidor.WireBytes()), ExcecaoRegistrada);
  UnregisterExceptionClass("EDatabaseError");
}

}  // namespace
}  // namespace tarvex
