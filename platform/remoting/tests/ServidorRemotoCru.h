// A remote-call server played by hand, for replies no well-behaved server
// sends: it reads each request frame, records the operation it names and
// hands the connection to the test's script, which answers as it likes (a
// message of its own making, a trickle, a reset, nothing at all).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/remoting/ROBinMessage.h"
#include "platform/remoting/ROIndyTCPChannel.h"
#include "platform/system/tests/ServidorTcpTeste.h"

namespace tarvex::teste {

class ServidorRemotoCru {
 public:
  // Answers one call on the connection fd; true keeps the connection for
  // the next call.
  using Roteiro = std::function<bool(ServidorRemotoCru& servidor, int fd, const std::string& operacao)>;

  explicit ServidorRemotoCru(Roteiro roteiro)
      : roteiro_(std::move(roteiro)), tcp_([this](ServidorTcpTeste&, int fd) { Atende(fd); }) {}

  int Porta() const { return tcp_.Porta(); }
  bool Parando() const { return tcp_.Parando(); }
  void EsperaParar() const { tcp_.EsperaParar(); }
  // The operations called so far, in order.
  std::vector<std::string> Chamadas() const {
    std::lock_guard trava(mutex_);
    return chamadas_;
  }

  // A whole message in its frame.
  static void Responde(int fd, const std::vector<uint8_t>& mensagem) { EnviaQuadro(fd, mensagem, 5000); }
  // The bytes as they are, frame and all.
  static bool Envia(int fd, const std::vector<uint8_t>& bytes) { return ServidorTcpTeste::Envia(fd, bytes); }
  // A message's frame as it travels: its length, then the message.
  static std::vector<uint8_t> Quadro(const std::vector<uint8_t>& mensagem) {
    std::vector<uint8_t> quadro;
    TROEscritor(quadro).U32(static_cast<uint32_t>(mensagem.size()));
    quadro.insert(quadro.end(), mensagem.begin(), mensagem.end());
    return quadro;
  }
  static void Corta(int fd) { ServidorTcpTeste::Corta(fd); }

 private:
  void Atende(int fd) {
    try {
      for (bool continua = true; continua && !Parando();) {
        const auto quadro = RecebeQuadro(fd, 10000);
        if (!quadro) return;
        TROBinMessage pedido;
        pedido.LoadFromWire(*quadro);
        {
          std::lock_guard trava(mutex_);
          chamadas_.push_back(pedido.MessageName());
        }
        continua = roteiro_(*this, fd, pedido.MessageName());
      }
    } catch (const Exception&) {
      // The client went away or sent something else: the connection ends.
    }
  }

  Roteiro roteiro_;
  mutable std::mutex mutex_;
  std::vector<std::string> chamadas_;
  ServidorTcpTeste tcp_;  // last: its threads stop before the members above go
};

}  // namespace tarvex::teste
