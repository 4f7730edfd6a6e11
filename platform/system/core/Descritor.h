// A file or socket descriptor closed when it leaves scope, the writing of a
// whole text to one, the reading of a range of a file and of a whole file.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// The bytes of the file named caminho; nullopt when it cannot be opened or
// read. erro: 0 when it was read, else the system's error number (ENOENT for
// no file of that name or an empty name, EISDIR for a folder).
inline std::optional<std::string> LeArquivoInteiro(const std::string& caminho, int& erro) {
  erro = ENOENT;
  if (caminho.empty()) return std::nullopt;
  const Descritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.fd() < 0) {
    erro = errno;
    return std::nullopt;
  }
  std::string dados;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.fd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      erro = errno;
      return std::nullopt;
    }
    if (n == 0) break;
    dados.append(buf, static_cast<std::size_t>(n));
  }
  erro = 0;
  return dados;
}

}  // namespace tarvex
