// An HTTP server played by hand, for the answers no well-behaved server
// gives: it accepts connections on 127.0.0.1, reads the head of each request,
// records its request line byte for byte and hands the connection to the
// test's script, which writes whatever it likes. Scripts that go on for ever
// (a silent server, an endless body) end when Parando() turns true.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tarvex::teste {

class ServidorHttpCru {
 public:
  // Answers one request on the connection fd; true keeps the connection for
  // the next request.
  using Roteiro = std::function<bool(ServidorHttpCru& servidor, int fd, const std::string& linhaPedido)>;

  explicit ServidorHttpCru(Roteiro roteiro) : roteiro_(std::move(roteiro)) {
    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int sim = 1;
    ::setsockopt(escuta_, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(escuta_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(escuta_, 16);
    socklen_t n = sizeof a;
    ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&a), &n);
    porta_ = ntohs(a.sin_port);
    aceita_ = std::thread([this] { Aceita(); });
  }

  ~ServidorHttpCru() {
    parando_ = true;
    ::shutdown(escuta_, SHUT_RDWR);
    aceita_.join();
    {
      std::lock_guard trava(mutex_);
      for (int fd : abertas_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : conexoes_) t.join();
    for (int fd : abertas_) ::close(fd);
    ::close(escuta_);
  }
  ServidorHttpCru(const ServidorHttpCru&) = delete;
  ServidorHttpCru& operator=(const ServidorHttpCru&) = delete;

  int Porta() const { return porta_; }
  std::string Url(const std::string& alvo = "") const {
    return "http://127.0.0.1:" + std::to_string(porta_) + "/" + alvo;
  }
  bool Parando() const { return parando_; }
  int Conexoes() const { return conexoesAceitas_; }
  std::vector<std::string> Pedidos() const {
    std::lock_guard trava(mutex_);
    return pedidos_;
  }

  // Writes all the bytes; false once the peer is gone.
  static bool Envia(int fd, std::string_view dados) {
    while (!dados.empty()) {
      const ssize_t n = ::send(fd, dados.data(), dados.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      dados.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // Waits until the server is told to stop (a server gone quiet).
  void EsperaParar() const {
    while (!parando_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

 private:
  void Aceita() {
    for (;;) {
      const int fd = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      ++conexoesAceitas_;
      std::lock_guard trava(mutex_);
      abertas_.push_back(fd);
      conexoes_.emplace_back([this, fd] { Atende(fd); });
    }
  }

  void Atende(int fd) {
    std::string recebido;
    for (bool continua = true; continua && !parando_;) {
      std::size_t fim;
      while ((fim = recebido.find("\r\n\r\n")) == std::string::npos) {
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
          continua = false;
          break;
        }
        recebido.append(buf, static_cast<std::size_t>(n));
      }
      if (!continua) break;
      const std::string linha = recebido.substr(0, recebido.find("\r\n"));
      recebido.erase(0, fim + 4);
      {
        std::lock_guard trava(mutex_);
        pedidos_.push_back(linha);
      }
      continua = roteiro_(*this, fd, linha);
    }
    ::shutdown(fd, SHUT_RDWR);
  }

  Roteiro roteiro_;
  int escuta_ = -1;
  int porta_ = 0;
  std::atomic<bool> parando_{false};
  std::atomic<int> conexoesAceitas_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> pedidos_;
  std::vector<int> abertas_;
  std::list<std::thread> conexoes_;
  std::thread aceita_;
};

}  // namespace tarvex::teste
