#include "platform/system/core/TravaNomeada.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

constexpr std::size_t kDigitosResumo = 16;

// The address of the name in the abstract namespace: a path that starts with
// a zero byte and whose length is given, not ended by another zero.
struct Endereco {
  sockaddr_un un{};
  socklen_t tamanho = 0;
};

Endereco EnderecoDe(std::string_view nome) {
  static_assert(sizeof(sockaddr_un::sun_path) == kLimiteNomeTrava + 1);
  const std::string noSistema = NomeTravaNoSistema(nome);
  Endereco e;
  e.un.sun_family = AF_UNIX;
  std::memcpy(e.un.sun_path + 1, noSistema.data(), noSistema.size());
  e.tamanho = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + noSistema.size());
  return e;
}

int Soquete() {
  return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

}  // namespace

std::string NomeTravaNoSistema(std::string_view nome) {
  if (nome.size() <= kLimiteNomeTrava) return std::string(nome);
  const std::string resumo = "~" + Hexadecimal(Fnv1a(nome), kDigitosResumo);
  std::string cortado(nome.substr(0, CorteUtf8(nome, kLimiteNomeTrava - resumo.size())));
  return cortado + resumo;
}

TravaNomeada::TravaNomeada(TravaNomeada&& outra) noexcept
    : fd_(std::exchange(outra.fd_, -1)),
      estado_(std::exchange(outra.estado_, EstadoTrava::Indisponivel)),
      erro_(outra.erro_) {}

TravaNomeada& TravaNomeada::operator=(TravaNomeada&& outra) noexcept {
  if (this != &outra) {
    Solta();
    fd_ = std::exchange(outra.fd_, -1);
    estado_ = std::exchange(outra.estado_, EstadoTrava::Indisponivel);
    erro_ = outra.erro_;
  }
  return *this;
}

TravaNomeada TravaNomeada::Toma(std::string_view nome) {
  TravaNomeada trava;
  const Endereco endereco = EnderecoDe(nome);
  const int fd = Soquete();
  if (fd < 0) {
    trava.erro_ = errno;
    return trava;
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&endereco.un), endereco.tamanho) != 0) {
    const int erro = errno;
    ::close(fd);
    trava.estado_ = erro == EADDRINUSE ? EstadoTrava::Ocupada : EstadoTrava::Indisponivel;
    trava.erro_ = erro;
    return trava;
  }
  // Listening lets others see the name held (TravaTomada) without taking it;
  // no connection is ever accepted. The bind alone holds the name.
  static_cast<void>(::listen(fd, 0));
  trava.fd_ = fd;
  trava.estado_ = EstadoTrava::Obtida;
  return trava;
}

void TravaNomeada::Solta() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (estado_ == EstadoTrava::Obtida) estado_ = EstadoTrava::Indisponivel;
}

std::optional<bool> TravaTomada(std::string_view nome) {
  const Endereco endereco = EnderecoDe(nome);
  const int fd = Soquete();
  if (fd < 0) return std::nullopt;
  const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&endereco.un), endereco.tamanho);
  const int erro = errno;
  ::close(fd);
  // A holder listens: the connection is queued, or its queue is full
  // already. Nobody bound to the name refuses it.
  if (r == 0 || erro == EAGAIN) return true;
  if (erro == ECONNREFUSED) return false;
  return std::nullopt;
}

}  // namespace tarvex
