#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include "platform/net/client/ClienteHttp.h"
#include "platform/net/client/ClienteTftp.h"
#include "platform/net/client/PacoteTftp.h"
#include "platform/net/client/Udp.h"
#include "platform/net/server/ServidorArquivos.h"
#include "platform/net/tests/Ajuda.h"

namespace tarvex {
namespace {

using namespace teste;
using namespace std::chrono_literals;

TEST(CaminhoSobRaiz, RefusesEscapingNames) {
  const fs::path raiz = "/srv/publica";
  for (const char* nome :
       {"", "/etc/passwd", "../x", "a/../../x", "a\\..\\..\\x", "..", "a/..", "C:/x", "\\x", "."}) {
    EXPECT_FALSE(CaminhoSobRaiz(raiz, nome)) << nome;
  }
  EXPECT_EQ(*CaminhoSobRaiz(raiz, "a\\b.txt"), "/srv/publica/a/b.txt");
  EXPECT_EQ(*CaminhoSobRaiz(raiz, "a//./b.txt"), "/srv/publica/a/b.txt");
  EXPECT_EQ(*CaminhoSobRaiz("/srv/publica/", "b.txt"), "/srv/publica/b.txt");
  // Code page 1252 bytes (what the clients send) and UTF-8 name the same file.
  EXPECT_EQ(*CaminhoSobRaiz(raiz, "a\xE7\xE3o.txt"), "/srv/publica/ação.txt");
  EXPECT_EQ(*CaminhoSobRaiz(raiz, "ação.txt"), "/srv/publica/ação.txt");
}

class ServidorArquivosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raiz_ = pasta_.path() / "publica";
    Grava(raiz_ / "sub" / "a.txt", "dentro");
    Grava(pasta_.path() / "segredo.txt", "fora da raiz");
    fs::create_symlink(pasta_.path() / "segredo.txt", raiz_ / "atalho.txt");
  }
  PastaTemporaria pasta_;
  fs::path raiz_;
};

TEST_F(ServidorArquivosTest, HttpServesUnderTheRootOnly) {
  Grava(raiz_ / "a%20b.txt", "nome com %20");
  Grava(raiz_ / "Relatório_ação.txt", "acentos");
  ServidorHttpArquivos servidor(raiz_);
  ASSERT_GT(servidor.Porta(), 0);
  ClienteHttp cliente;
  const std::string base = "http://127.0.0.1:" + std::to_string(servidor.Porta()) + "/";
  struct Caso {
    const char* nome;
    int status;
    const char* corpo;
  };
  for (const Caso c :
       {Caso{"sub/a.txt", 200, "dentro"}, Caso{"sub\\a.txt", 200, "dentro"},
        Caso{"sub", 404, "404 Not Found\n"}, Caso{"../segredo.txt", 403, "403 Forbidden\n"},
        Caso{"sub/../../segredo.txt", 403, "403 Forbidden\n"},
        // Nothing is decoded: "%2e%2e" is a name like any other, not a way out.
        Caso{"%2e%2e/segredo.txt", 404, "404 Not Found\n"}, Caso{"atalho.txt", 403, "403 Forbidden\n"},
        Caso{"a%20b.txt", 200, "nome com %20"}, Caso{"Relatório_ação.txt", 200, "acentos"}}) {
    SCOPED_TRACE(c.nome);
    const fs::path destino = pasta_.path() / "r.txt";
    const auto r = cliente.Baixa(base + c.nome, destino);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(Le(destino), c.corpo);
  }
}

// Requests on a kept-alive connection are each answered whole, one after
// the other on the same connection. (That they are answered at once, the body
// not waiting for the client to acknowledge the head, is measured by the
// network benchmarks' kept-alive requests.)
TEST_F(ServidorArquivosTest, HttpAnswersEveryKeptAliveRequest) {
  ServidorHttpArquivos servidor(raiz_);
  httplib::Client cliente("127.0.0.1", servidor.Porta());
  cliente.set_keep_alive(true);
  constexpr int kPedidos = 100;
  for (int i = 0; i < kPedidos; ++i) {
    const auto r = cliente.Get("/sub/a.txt");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    ASSERT_EQ(r->body, "dentro");
  }
}

TEST_F(ServidorArquivosTest, TftpRefusesTheSymbolicLinkOut) {
  ServidorTftpArquivos servidor(raiz_);
  ClienteTftp cliente(1000ms);
  EXPECT_THROW(
      static_cast<void>(cliente.Baixa("127.0.0.1", servidor.Porta(), "atalho.txt", pasta_.path() / "r.txt")),
      ETftpServerError);
}

TEST_F(ServidorArquivosTest, TftpWithoutOptionsSends512ByteBlocksFromItsOwnPort) {
  const std::string conteudo = Conteudo(700);
  Grava(raiz_ / "b.bin", conteudo);
  ServidorTftpArquivos servidor(raiz_);
  const auto endereco = udp::Resolve("127.0.0.1", servidor.Porta());
  const auto socket = udp::Socket::Abre(endereco.Familia());
  socket.Envia(tftp::MontaPedido(tftp::kRRQ, "b.bin", "octet", {}), endereco);
  std::string recebido;
  char buffer[2048];
  for (std::uint16_t bloco = 1; bloco <= 2; ++bloco) {
    ASSERT_TRUE(socket.Espera(2000));
    udp::Endereco origem;
    const long n = socket.Recebe(buffer, sizeof buffer, origem);
    ASSERT_GE(n, 4);
    EXPECT_TRUE(origem.MesmoHost(endereco));
    EXPECT_NE(origem.Porta(), servidor.Porta());
    const auto p = tftp::LePacote(std::string_view(buffer, static_cast<std::size_t>(n)));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->op, tftp::kDATA);
    EXPECT_EQ(p->bloco, bloco);
    EXPECT_EQ(p->dados.size(), bloco == 1 ? 512u : 188u);
    recebido += p->dados;
    socket.Envia(tftp::MontaAck(bloco), origem);
  }
  EXPECT_EQ(recebido, conteudo);
}

// A rate limit paces both services, so that a person can watch a small file
// arrive: 60 000 bytes at 100 000 bytes per second cannot arrive in much less
// than six tenths of a second (unpaced, they take a millisecond), and arrive
// whole.
TEST_F(ServidorArquivosTest, ARateLimitPacesBothServices) {
  const std::string conteudo = Conteudo(60000);
  Grava(raiz_ / "lento.bin", conteudo);
  ServidorHttpArquivos http(raiz_);
  ServidorTftpArquivos tftp(raiz_);
  http.DefineTaxaMaxima(100000);
  tftp.DefineTaxaMaxima(100000);
  const fs::path destino = pasta_.path() / "lento.bin";
  for (const bool usaHttp : {true, false}) {
    SCOPED_TRACE(usaHttp ? "HTTP" : "TFTP");
    const auto inicio = std::chrono::steady_clock::now();
    if (usaHttp) {
      ClienteHttp cliente;
      static_cast<void>(
          cliente.Baixa("http://127.0.0.1:" + std::to_string(http.Porta()) + "/lento.bin", destino.string()));
    } else {
      ClienteTftp cliente;
      static_cast<void>(cliente.Baixa("127.0.0.1", tftp.Porta(), "lento.bin", destino));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, 450ms);
    EXPECT_TRUE(Le(destino) == conteudo);
  }
  // Stopping does not wait for a paced answer to finish: once the answer's
  // first bytes have arrived, a stop ends it.
  http.DefineTaxaMaxima(1);
  std::promise<void> chegou;
  Gravador gravador;
  gravador.aoTrabalho = [&, avisado = false](const ProgressoTransferencia&) mutable {
    if (!std::exchange(avisado, true)) chegou.set_value();
  };
  std::thread cliente([&] {
    try {
      ClienteHttp c(2s);
      static_cast<void>(c.Baixa("http://127.0.0.1:" + std::to_string(http.Porta()) + "/lento.bin",
                                (pasta_.path() / "parado.bin").string(), &gravador));
    } catch (const std::exception&) {
    }
  });
  const bool emCurso = chegou.get_future().wait_for(20s) == std::future_status::ready;
  EXPECT_TRUE(emCurso) << "no byte of the paced answer arrived";
  const auto parada = std::chrono::steady_clock::now();
  http.Para();
  EXPECT_LT(std::chrono::steady_clock::now() - parada, 10s);
  cliente.join();
}

// A client that never acknowledges gets the packet again at the server's
// interval, as many times as the give-up time holds, and then nothing more.
TEST_F(ServidorArquivosTest, TftpSendsAgainAtItsIntervalAndGivesUpAfterItsTime) {
  Grava(raiz_ / "b.bin", "um bloco");
  ServidorTftpArquivos servidor(raiz_);
  servidor.DefineTempos({.retransmissao = 50ms, .desistencia = 180ms});  // rounded up: four sends
  const auto endereco = udp::Resolve("127.0.0.1", servidor.Porta());
  const auto socket = udp::Socket::Abre(endereco.Familia());
  socket.Envia(tftp::MontaPedido(tftp::kRRQ, "b.bin", "octet", {}), endereco);
  int copias = 0;
  char buffer[2048];
  // A copy comes every 50 ms while the server waits; a silence of ten
  // intervals means it gave up.
  while (socket.Espera(500)) {
    udp::Endereco origem;
    const long n = socket.Recebe(buffer, sizeof buffer, origem);
    ASSERT_GE(n, 4);
    const auto p = tftp::LePacote(std::string_view(buffer, static_cast<std::size_t>(n)));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->op, tftp::kDATA);
    EXPECT_EQ(p->bloco, 1);
    EXPECT_EQ(p->dados, "um bloco");
    ++copias;
  }
  EXPECT_EQ(copias, 4);
}

TEST_F(ServidorArquivosTest, TftpTimesMustBeAboveZero) {
  ServidorTftpArquivos servidor(raiz_);
  for (const TemposTftp t : {TemposTftp{0ms, 5000ms}, TemposTftp{1000ms, 0ms}, TemposTftp{-1ms, 5000ms}}) {
    EXPECT_THROW(servidor.DefineTempos(t), ENetError);
  }
  EXPECT_NO_THROW(servidor.DefineTempos({1ms, 1ms}));
}

TEST_F(ServidorArquivosTest, StopTwiceAndPortInUse) {
  ServidorHttpArquivos http(raiz_);
  ServidorTftpArquivos tftp(raiz_);
  EXPECT_THROW(ServidorHttpArquivos(raiz_, http.Porta()), ENetError);
  EXPECT_THROW(ServidorTftpArquivos(raiz_, tftp.Porta()), ENetError);
  http.Para();
  http.Para();
  tftp.Para();
  tftp.Para();
}

}  // namespace
}  // namespace tarvex
