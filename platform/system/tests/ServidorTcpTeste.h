// A TCP server for tests that play a peer by hand: it accepts connections on
// 127.0.0.1 (a port chosen by the system) and hands each one, on a thread of
// its own, to the test's function, which reads and writes as it likes.
// Functions that go on for ever (a peer gone quiet, an endless stream) end
// when Parando() turns true; the destructor says so and waits for them.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/system/tests/EscutaTeste.h"

namespace tarvex::teste {

class ServidorTcpTeste {
 public:
  using Atendimento = std::function<void(ServidorTcpTeste& servidor, int fd)>;

  explicit ServidorTcpTeste(Atendimento atendimento)
      : atendimento_(std::move(atendimento)), aceita_([this] { Aceita(); }) {}

  ~ServidorTcpTeste() {
    parando_ = true;
    ::shutdown(escuta_.fd, SHUT_RDWR);
    aceita_.join();
    {
      std::lock_guard trava(mutex_);
      for (int fd : abertas_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : conexoes_) t.join();
  }
  ServidorTcpTeste(const ServidorTcpTeste&) = delete;
  ServidorTcpTeste& operator=(const ServidorTcpTeste&) = delete;

  int Porta() const { return escuta_.porta; }
  bool Parando() const { return parando_; }
  int Conexoes() const { return conexoesAceitas_; }
  // Waits until the server is told to stop (a peer gone quiet).
  void EsperaParar() const {
    while (!parando_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
  static bool Envia(int fd, const std::vector<std::uint8_t>& dados) {
    return Envia(fd, std::string_view(reinterpret_cast<const char*>(dados.data()), dados.size()));
  }
  // Reads what is there (up to n bytes); empty once the peer is gone.
  static std::string Recebe(int fd, std::size_t n = 4096) {
    std::string dados(n, '\0');
    const ssize_t lidos = ::recv(fd, dados.data(), n, 0);
    dados.resize(lidos > 0 ? static_cast<std::size_t>(lidos) : 0);
    return dados;
  }
  // Makes the connection end with a reset instead of an orderly close, once
  // the function returns.
  static void Corta(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  }

 private:
  void Aceita() {
    for (;;) {
      const int fd = ::accept4(escuta_.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      ++conexoesAceitas_;
      std::lock_guard trava(mutex_);
      abertas_.push_back(fd);
      conexoes_.emplace_back([this, fd] {
        atendimento_(*this, fd);
        {
          std::lock_guard fim(mutex_);
          std::erase(abertas_, fd);
        }
        ::close(fd);
      });
    }
  }

  Atendimento atendimento_;
  Escuta escuta_;
  std::atomic<bool> parando_{false};
  std::atomic<int> conexoesAceitas_{0};
  std::mutex mutex_;
  std::vector<int> abertas_;
  std::list<std::thread> conexoes_;
  std::thread aceita_;  // last: it starts once everything above is in place
};

}  // namespace tarvex::teste
