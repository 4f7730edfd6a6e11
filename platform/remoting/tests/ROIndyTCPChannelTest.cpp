/*
 * Runs the channel against real local sockets whose other end is silent, slow, closed, misleading
 * or correct. Each test builds a finished request, and Dispatch sends it and loads the reply into
 * the same message object, from which the result is then read. Failures of the connection or of
 * the reading must surface as EROChannelError.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/remoting/ROIndyTCPChannel.h"
#include "platform/remoting/tests/ServidorRemotoCru.h"
#include "platform/system/tests/EscutaTeste.h"

namespace tarvex {
namespace {

using teste::Escuta;

void Pedido(TROIndyTCPChannel& canal, TROBinMessage& m) {
  m.Initialize(canal, "Lib", "srv", "Op");
  m.WriteInteger("x", 1);
  // The request must be finalized before it is handed to Dispatch.
  m.Finalize();
}

// The channel's error for one call to the port with that read time-out;
// empty when the call succeeds.
std::string ErroDaChamada(int porta, int tempoLeitura) {
  TROIndyTCPChannel canal;
  canal.Port = porta;
  canal.ReadTimeout = tempoLeitura;
  TROBinMessage m;
  Pedido(canal, m);
  try {
    canal.Dispatch(m);
  } catch (const EROChannelError& e) {
    return e.what();
  }
  return "";
}

TEST(TROIndyTCPChannel, RespostaQueNaoChegaEstouraOTempo) {
  EXPECT_EQ(TROIndyTCPChannel().ReadTimeout, 10000);
  Escuta escuta;  // accepts (through the backlog) but never answers
  // The connection itself succeeds, so the 200 ms can only run out while waiting for the reply.
  EXPECT_EQ(ErroDaChamada(escuta.porta, 200), "Read timed out.");
}

TEST(TROIndyTCPChannel, RespostaGotejadaNaoPassaDoPrazo) {
  // Each byte of the reply well within the time-out, the whole reply not.
  teste::ServidorRemotoCru servidor([](teste::ServidorRemotoCru& s, int fd, const std::string&) {
    TROBinMessage resposta;
    resposta.InitializeReply("srv", "Op");
    resposta.WriteInteger("Result", 42);
    resposta.Finalize();
    // The message alone has over 21 bytes: 8 of header and 13 for the two names. At 60 ms each
    // that takes more than 1260 ms, far past the 500 ms allowed, so a time-out restarted at each
    // byte would never fire.
    for (uint8_t b : teste::ServidorRemotoCru::Quadro(resposta.WireBytes())) {
      // Stops when the server is shutting down or the client has gone.
      if (s.Parando() || !teste::ServidorRemotoCru::Envia(fd, {b})) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    return false;
  });
  EXPECT_EQ(ErroDaChamada(servidor.Porta(), 500), "Read timed out.");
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
    // The request is read first because closing a socket with unread data can reset the connection
    // and discard the header just sent.
    RecebeQuadro(c, 2000);
    // Lowest byte first, this announces 2147483647 bytes, of which none follow.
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
    // The request carries x = 1, so 42 comes back only if the value really travelled both ways.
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
  // Joining first makes the server thread's write to operacaoRecebida visible here and avoids a
  // data race.
  servidor.join();
  EXPECT_EQ(operacaoRecebida, "Op");
  EXPECT_EQ(m.ReadInteger("Result"), 42);
}

}  // namespace
}  // namespace tarvex
