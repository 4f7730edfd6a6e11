// An HTTP server played by hand, for the answers no well-behaved server
// gives: it reads the head of each request, records its request line byte for
// byte and hands the connection to the test's script, which writes whatever
// it likes. Scripts that go on for ever (a silent server, an endless body)
// end when Parando() turns true.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/system/tests/ServidorTcpTeste.h"

namespace tarvex::teste {

class ServidorHttpCru {
 public:
  // Answers one request on the connection fd; true keeps the connection for
  // the next request.
  using Roteiro = std::function<bool(ServidorHttpCru& servidor, int fd, const std::string& linhaPedido)>;

  explicit ServidorHttpCru(Roteiro roteiro)
      : roteiro_(std::move(roteiro)), tcp_([this](ServidorTcpTeste&, int fd) { Atende(fd); }) {}

  int Porta() const { return tcp_.Porta(); }
  std::string Url(const std::string& alvo = "") const {
    return "http://127.0.0.1:" + std::to_string(Porta()) + "/" + alvo;
  }
  bool Parando() const { return tcp_.Parando(); }
  void EsperaParar() const { tcp_.EsperaParar(); }
  int Conexoes() const { return tcp_.Conexoes(); }
  std::vector<std::string> Pedidos() const {
    std::lock_guard trava(mutex_);
    return pedidos_;
  }
  static bool Envia(int fd, std::string_view dados) { return ServidorTcpTeste::Envia(fd, dados); }
  // A script's answer: a body without a length, sent until the client stops
  // reading or the server stops (at most `blocos` blocks of 64 KiB when
  // given); then the connection closes.
  static bool CorpoSemFim(ServidorHttpCru& servidor, int fd, int blocos = -1) {
    Envia(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string bloco(64 * 1024, 'z');
    for (int i = 0; i != blocos && !servidor.Parando() && Envia(fd, bloco); ++i) {
    }
    return false;
  }

 private:
  void Atende(int fd) {
    std::string recebido;
    for (bool continua = true; continua && !Parando();) {
      std::size_t fim;
      while ((fim = recebido.find("\r\n\r\n")) == std::string::npos) {
        const std::string parte = ServidorTcpTeste::Recebe(fd);
        if (parte.empty()) return;
        recebido += parte;
      }
      const std::string linha = recebido.substr(0, recebido.find("\r\n"));
      recebido.erase(0, fim + 4);
      {
        std::lock_guard trava(mutex_);
        pedidos_.push_back(linha);
      }
      continua = roteiro_(*this, fd, linha);
    }
  }

  Roteiro roteiro_;
  mutable std::mutex mutex_;
  std::vector<std::string> pedidos_;
  ServidorTcpTeste tcp_;  // last: its threads stop before the members above go
};

}  // namespace tarvex::teste
