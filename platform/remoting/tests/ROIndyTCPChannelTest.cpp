#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/remoting/ROIndyTCPChannel.h"
#include "platform/system/tests/EscutaTeste.h"

namespace tarvex {
namespace {

using teste::Escuta;

void Pedido(TROIndyTCPChannel& canal, TROBinMessage& m) {
  m.Initialize(canal, "Lib", "srv", "Op");
  m.WriteInteger("x", 1);
  m.Finalize();
}

TEST(TROIndyTCPChannel, RespostaQueNaoChegaEstouraOTempo) {
  Escuta escuta;  // accepts (through the backlog) but never answers
  TROIndyTCPChannel canal;
  EXPECT_EQ(canal.ReadTimeout, 10000);
  canal.Port = escuta.porta;
  canal.ReadTimeout = 200;
  TROBinMessage m;
  Pedido(canal, m);
  try {
    canal.Dispatch(m);
    FAIL();
  } catch (const EROChannelError& e) {
    EXPECT_STREQ(e.what(), "Read timed out.");
  }
}

TEST(TROIndyTCPChannel, RespostaGotejadaNaoPassaDoPrazo) {
  // Each byte of the reply well within the time-out, the whole reply not.
  Escuta escuta;
  std::atomic<bool> parar{false};
  std::thread servidor([&] {
    int c = ::accept(escuta.fd, nullptr, nullptr);
    auto q = RecebeQuadro(c, 2000);
    TROBinMessage resposta;
    resposta.InitializeReply("srv", "Op");
    resposta.WriteInteger("Result", 42);
    resposta.Finalize();
    std::vector<uint8_t> quadro;
    TROEscritor(quadro).U32(static_cast<uint32_t>(resposta.WireBytes().size()));
    quadro.insert(quadro.end(), resposta.WireBytes().begin(), resposta.WireBytes().end());
    for (uint8_t b : quadro) {
      if (parar) break;
      ::send(c, &b, 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    ::close(c);
  });
  TROIndyTCPChannel canal;
  canal.Port = escuta.porta;
  canal.ReadTimeout = 500;
  TROBinMessage m;
  Pedido(canal, m);
  try {
    canal.Dispatch(m);
    ADD_FAILURE() << "the trickled reply was taken";
  } catch (const EROChannelError& e) {
    EXPECT_STREQ(e.what(), "Read timed out.");
  }
  parar = true;
  servidor.join();
}

TEST(TROIndyTCPChannel, ConexaoRecusada) {
  TROIndyTCPChannel canal;
  canal.Port = teste::PortaFechada();
  TROBinMessage m;
  Pedido(canal, m);
  EXPECT_THROW(canal.Dispatch(m), EROChannelError);
}

TEST(TROIndyTCPChannel, QuadroAnunciadoEnormeERecusadoSemAlocar) {
  Escuta escuta;
  std::thread servidor([&] {
    int c = ::accept(escuta.fd, nullptr, nullptr);
    RecebeQuadro(c, 2000);
    const uint8_t cab[4] = {0xFF, 0xFF, 0xFF, 0x7F};
    ::send(c, cab, 4, MSG_NOSIGNAL);
    ::close(c);
  });
  TROIndyTCPChannel canal;
  canal.Port = escuta.porta;
  TROBinMessage m;
  Pedido(canal, m);
  EXPECT_THROW(canal.Dispatch(m), EROChannelError);
  servidor.join();
}

TEST(TROIndyTCPChannel, IdaEVoltaDeUmQuadro) {
  Escuta escuta;
  std::string operacaoRecebida;
  std::thread servidor([&] {
    int c = ::accept(escuta.fd, nullptr, nullptr);
    auto q = RecebeQuadro(c, 2000);
    TROBinMessage pedido;
    pedido.LoadFromWire(*q);
    operacaoRecebida = pedido.MessageName();
    TROBinMessage resposta;
    resposta.InitializeReply(pedido.InterfaceName(), pedido.MessageName());
    resposta.WriteInteger("Result", pedido.ReadInteger("x") + 41);
    resposta.Finalize();
    EnviaQuadro(c, resposta.WireBytes(), 2000);
    ::close(c);
  });
  TROIndyTCPChannel canal;
  canal.Port = escuta.porta;
  TROBinMessage m;
  Pedido(canal, m);
  canal.Dispatch(m);
  servidor.join();
  EXPECT_EQ(operacaoRecebida, "Op");
  EXPECT_EQ(m.ReadInteger("Result"), 42);
}

}  // namespace
}  // namespace tarvex
