// A file or socket descriptor closed when it leaves scope, the writing of a
// whole text to one and the reading of a range of a file.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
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

// Reads up to n bytes of a file at position pos, without moving its offset,
// so that readers of one descriptor do not disturb each other. A count short
// of n means the end of the file was reached: a plain file answers short only
// at its end, so asking again would cost a call to learn nothing. -1 on an
// error (errno tells which); an interrupted read is asked again.
inline long long LeAte(int fd, void* destino, std::size_t n, std::uint64_t pos) {
  ssize_t r;
  do {
    r = ::pread(fd, destino, n, static_cast<off_t>(pos));
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace tarvex
