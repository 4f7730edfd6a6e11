// A file or socket descriptor closed when it leaves scope, and the writing
// of a whole text to one.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace tarvex {

class Descritor {
 public:
  explicit Descritor(int fd) : fd_(fd) {}
  ~Descritor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Writes every byte of conteudo, however many calls it takes; false on an
// error (errno tells which).
inline bool EscreveTudo(int fd, std::string_view conteudo) {
  std::size_t escrito = 0;
  while (escrito < conteudo.size()) {
    const ssize_t n = ::write(fd, conteudo.data() + escrito, conteudo.size() - escrito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    escrito += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace tarvex
