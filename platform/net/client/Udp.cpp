/*
 * Wraps the system's datagram socket calls and socket addresses for IPv4 and IPv6. An Endereco is
 * filled by Resolve or by a receive, and keeps the address length beside the bytes because bind
 * and sendto need both. Socket owns its descriptor and closes it once. Failed system calls become
 * ENetError, except in EnviaSemFalha and for the passing conditions that Recebe reports as -1.
 */
#include "platform/net/client/Udp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/client/Transferencia.h"

namespace tarvex::udp {

// The header reserves 128 bytes aligned to 8 without seeing the system's types; this stops the
// build where the casts below would not fit.
static_assert(sizeof(sockaddr_storage) <= 128 && alignof(sockaddr_storage) <= 8,
              "Endereco must be able to hold any socket address");

// The socket address inside an Endereco.
struct AcessoEndereco {
  static sockaddr_storage& Ss(Endereco& e) noexcept { return *reinterpret_cast<sockaddr_storage*>(e.dados_); }
  static const sockaddr_storage& Ss(const Endereco& e) noexcept {
    return *reinterpret_cast<const sockaddr_storage*>(e.dados_);
  }
  static sockaddr* Sa(Endereco& e) noexcept { return reinterpret_cast<sockaddr*>(e.dados_); }
  static const sockaddr* Sa(const Endereco& e) noexcept {
    return reinterpret_cast<const sockaddr*>(e.dados_);
  }
  // The first overload returns a reference, for storing the length after an address is filled in;
  // the const one gives the value in the type the socket calls take.
  static unsigned& Tamanho(Endereco& e) noexcept { return e.tamanho_; }
  static socklen_t Tamanho(const Endereco& e) noexcept { return static_cast<socklen_t>(e.tamanho_); }
};

namespace {
using A = AcessoEndereco;
}  // namespace

int Endereco::Familia() const noexcept {
  return A::Ss(*this).ss_family;
}

// The port is stored in network order, hence ntohs. An Endereco not yet filled has neither family
// and gives 0.
int Endereco::Porta() const noexcept {
  const sockaddr_storage& ss = A::Ss(*this);
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
  return 0;
}

// porta must be within 0 to 65535, as only its low 16 bits are kept. Without an IPv4 or IPv6
// family nothing changes, so the address must be filled first.
void Endereco::DefinePorta(int porta) noexcept {
  sockaddr_storage& ss = A::Ss(*this);
  const auto p = htons(static_cast<std::uint16_t>(porta));
  if (ss.ss_family == AF_INET) reinterpret_cast<sockaddr_in*>(&ss)->sin_port = p;
  if (ss.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port = p;
}

bool Endereco::MesmoHost(const Endereco& outro) const noexcept {
  const sockaddr_storage& ss = A::Ss(*this);
  const sockaddr_storage& os = A::Ss(outro);
  if (ss.ss_family != os.ss_family) return false;
  if (ss.ss_family == AF_INET) {
    return reinterpret_cast<const sockaddr_in*>(&ss)->sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in*>(&os)->sin_addr.s_addr;
  }
  if (ss.ss_family == AF_INET6) {
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(&os)->sin6_addr, sizeof(in6_addr)) == 0;
  }
  return false;
}

bool Endereco::operator==(const Endereco& outro) const noexcept {
  return MesmoHost(outro) && Porta() == outro.Porta();
}

Endereco Resolve(const std::string& host, int porta) {
  addrinfo dicas{};
  dicas.ai_family = AF_UNSPEC;
  // Naming one socket type keeps getaddrinfo from listing the same address once per type.
  dicas.ai_socktype = SOCK_DGRAM;
  addrinfo* lista = nullptr;
  const int rc = getaddrinfo(host.c_str(), nullptr, &dicas, &lista);
  if (rc != 0 || lista == nullptr) {
    throw ENetError("Não foi possível resolver o endereço \"" + host + "\": " + gai_strerror(rc));
  }
  // IPv4 first: a name such as "localhost" often lists ::1 before
  // 127.0.0.1, and over UDP a server that listens on IPv4 only would just
  // never answer.
  const addrinfo* escolhido = lista;
  for (const addrinfo* a = lista; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      escolhido = a;
      break;
    }
  }
  Endereco e;
  // ai_addr belongs to lista, so the copy must come before freeaddrinfo. No service was asked for,
  // so the port is set afterwards.
  std::memcpy(A::Sa(e), escolhido->ai_addr, escolhido->ai_addrlen);
  A::Tamanho(e) = static_cast<unsigned>(escolhido->ai_addrlen);
  freeaddrinfo(lista);
  e.DefinePorta(porta);
  return e;
}

namespace {
// Reads errno, so call it straight after the failed call, before anything else can change it.
std::string ErroSistema(const char* oque) {
  return std::string(oque) + ": " + std::strerror(errno);
}
}  // namespace

Socket Socket::Abre(int familia) {
  // SOCK_CLOEXEC keeps programs started later by exec from inheriting the socket.
  const int fd = ::socket(familia, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw ENetError(ErroSistema("Não foi possível abrir o socket UDP"));
  return Socket(fd);
}

Socket Socket::Abre(const Endereco& local) {
  // s owns the descriptor from here on, so the throw below closes it, after the message has been
  // built from bind's errno.
  Socket s = Abre(local.Familia());
  if (::bind(s.fd_, A::Sa(local), A::Tamanho(local)) != 0) {
    throw ENetError(
        ErroSistema(("Não foi possível usar a porta UDP " + std::to_string(local.Porta())).c_str()));
  }
  return s;
}

// Closes the descriptor held so far, then takes the other's and leaves -1 there so that it is not
// closed twice. The self check keeps an object from closing its own descriptor.
Socket& Socket::operator=(Socket&& outro) noexcept {
  if (this != &outro) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = outro.fd_;
    outro.fd_ = -1;
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

// Asks the system rather than remembering the port, so a socket bound to port 0 reports the one it
// was given.
int Socket::PortaLocal() const {
  Endereco e;
  socklen_t tamanho = sizeof(sockaddr_storage);
  if (::getsockname(fd_, A::Sa(e), &tamanho) != 0) throw ENetError(ErroSistema("getsockname"));
  A::Tamanho(e) = tamanho;
  return e.Porta();
}

void Socket::Envia(std::string_view dados, const Endereco& destino) const {
  const auto n = ::sendto(fd_, dados.data(), dados.size(), 0, A::Sa(destino), A::Tamanho(destino));
  if (n < 0) throw ENetError(ErroSistema("Falha ao enviar pacote UDP"));
}

void Socket::EnviaSemFalha(std::string_view dados, const Endereco& destino) const noexcept {
  (void)::sendto(fd_, dados.data(), dados.size(), 0, A::Sa(destino), A::Tamanho(destino));
}

// A time-out gives false. True can also mean a pending socket error, so a Recebe that follows may
// still return -1. A signal starts the wait again with the full ms.
bool Socket::Espera(int ms) const {
  pollfd p{fd_, POLLIN, 0};
  for (;;) {
    const int rc = ::poll(&p, 1, ms);
    if (rc >= 0) return rc > 0;
    if (errno != EINTR) throw ENetError(ErroSistema("Falha ao aguardar pacote UDP"));
  }
}

// MSG_DONTWAIT makes this return at once even when nothing is queued. A result of 0 is an empty
// datagram, and one longer than tamanho is cut to it. Use origem only when the result is not -1.
long Socket::Recebe(char* buffer, std::size_t tamanho, Endereco& origem) const {
  socklen_t tamanhoOrigem = sizeof(sockaddr_storage);
  const auto n = ::recvfrom(fd_, buffer, tamanho, MSG_DONTWAIT, A::Sa(origem), &tamanhoOrigem);
  A::Tamanho(origem) = tamanhoOrigem;
  if (n < 0) {
    // An ICMP "port unreachable" from an earlier send surfaces here; it is
    // not a datagram, and the caller's time-out decides.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) return -1;
    throw ENetError(ErroSistema("Falha ao receber pacote UDP"));
  }
  return static_cast<long>(n);
}

}  // namespace tarvex::udp
