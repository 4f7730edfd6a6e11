/*
 * Carries one request and its reply over a fresh TCP connection. Dispatch resolves the host, tries
 * its addresses in turn until one connects, sends the message's bytes with EnviaQuadro and loads
 * what RecebeQuadro returns into the same message. Both framing functions set one Prazo at the
 * start and wait through Espera before each socket call, so they work on the non-blocking socket
 * made here. Failures to connect, send or receive leave as EROChannelError.
 */
#include "platform/remoting/ROIndyTCPChannel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/system/core/Descritor.h"

namespace tarvex {

namespace {

[[noreturn]] void FalhaCanal(const std::string& texto) {
  throw EROChannelError(texto);
}

// The moment by which a whole frame must have gone out or come in. A peer
// that trickles its bytes cannot stretch the exchange: each wait takes only
// what is left of the time.
class Prazo {
 public:
  explicit Prazo(int esperaMs)
      : fim_(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(esperaMs, 0))) {}
  // Rounds up, so 0.3 ms left still waits 1 ms instead of timing out early. A passed deadline
  // gives 0 and not a negative number, which poll would take as a wait without end.
  int RestaMs() const {
    const auto resta = std::chrono::ceil<std::chrono::milliseconds>(fim_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(resta.count(), 0));
  }

 private:
  std::chrono::steady_clock::time_point fim_;
};

void Espera(int fd, short evento, const Prazo& prazo, const char* oQue) {
  pollfd p{fd, evento, 0};
  for (;;) {
    const int rc = ::poll(&p, 1, prazo.RestaMs());
    // An error or hang-up also makes poll return above zero; the recv or send that follows then
    // reports it.
    if (rc > 0) return;
    if (rc == 0) FalhaCanal(std::string(oQue) + " timed out.");
    // A signal only interrupts the wait: the next turn polls again for the time still left.
    if (errno != EINTR) FalhaCanal(std::string(oQue) + " failed: " + std::strerror(errno));
  }
}

// Reads exactly n bytes; false when the peer closed before the first of them
// and `fimPermitido` is set.
bool LeTudo(int fd, uint8_t* destino, size_t n, const Prazo& prazo, bool fimPermitido) {
  size_t lidos = 0;
  while (lidos < n) {
    Espera(fd, POLLIN, prazo, "Read");
    const ssize_t r = ::recv(fd, destino + lidos, n - lidos, 0);
    if (r == 0) {
      if (lidos == 0 && fimPermitido) return false;
      FalhaCanal("Connection closed by the peer.");
    }
    if (r < 0) {
      // Readiness can be gone by the time recv runs; going back to the poll keeps the deadline in
      // force.
      if (errno == EINTR || errno == EAGAIN) continue;
      FalhaCanal(std::string("Read failed: ") + std::strerror(errno));
    }
    lidos += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

void EnviaQuadro(int fd, std::span<const uint8_t> mensagem, int esperaMs) {
  if (mensagem.size() > kTamanhoMaximoMensagem) FalhaCanal("Message too large to send.");
  std::vector<uint8_t> quadro;
  quadro.reserve(mensagem.size() + 4);
  TROEscritor(quadro).U32(static_cast<uint32_t>(mensagem.size()));
  quadro.insert(quadro.end(), mensagem.begin(), mensagem.end());
  const Prazo prazo(esperaMs);
  size_t enviados = 0;
  while (enviados < quadro.size()) {
    Espera(fd, POLLOUT, prazo, "Write");
    // MSG_NOSIGNAL turns a write to a broken connection into an error return, where SIGPIPE would
    // by default end the process. A short write only advances enviados, and the loop sends the
    // rest.
    const ssize_t w = ::send(fd, quadro.data() + enviados, quadro.size() - enviados, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      FalhaCanal(std::string("Write failed: ") + std::strerror(errno));
    }
    enviados += static_cast<size_t>(w);
  }
}

std::optional<std::vector<uint8_t>> RecebeQuadro(int fd, int esperaMs) {
  const Prazo prazo(esperaMs);
  uint8_t cab[4];
  if (!LeTudo(fd, cab, 4, prazo, true)) return std::nullopt;
  // Least significant byte first: 2C 01 00 00 gives 0x2C + 0x01 * 256 = 300.
  const uint32_t n =
      uint32_t(cab[0]) | uint32_t(cab[1]) << 8 | uint32_t(cab[2]) << 16 | uint32_t(cab[3]) << 24;
  if (n > kTamanhoMaximoMensagem) FalhaCanal("Frame of " + std::to_string(n) + " bytes exceeds the limit.");
  std::vector<uint8_t> dados;
  constexpr size_t kPedaco = 64 * 1024;
  // Room is added one piece at a time, after the previous piece has fully arrived: an accepted
  // frame of 150000 bytes is read as 65536, 65536 and 18928.
  while (dados.size() < n) {
    const size_t antes = dados.size();
    const size_t agora = std::min<size_t>(kPedaco, n - antes);
    dados.resize(antes + agora);
    LeTudo(fd, dados.data() + antes, agora, prazo, false);
  }
  return dados;
}

void TROIndyTCPChannel::Dispatch(TROBinMessage& mensagem) {
  addrinfo dica{};
  dica.ai_family = AF_UNSPEC;
  dica.ai_socktype = SOCK_STREAM;
  addrinfo* enderecos = nullptr;
  const std::string porta = std::to_string(Port);
  if (const int rc = ::getaddrinfo(Host.c_str(), porta.c_str(), &dica, &enderecos); rc != 0)
    FalhaCanal("Could not resolve host \"" + Host + "\": " + ::gai_strerror(rc));
  std::string erro = "Could not connect to " + Host + ":" + porta;
  int fd = -1;
  for (addrinfo* a = enderecos; a && fd < 0; a = a->ai_next) {
    int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) continue;
    if (::connect(s, a->ai_addr, a->ai_addrlen) == 0) {
      fd = s;
      break;
    }
    // A non-blocking connect normally reports EINPROGRESS. The socket turns writable when the
    // attempt ends either way, so SO_ERROR must tell success from failure.
    if (errno == EINPROGRESS) {
      pollfd p{s, POLLOUT, 0};
      int soErr = 0;
      socklen_t len = sizeof soErr;
      if (::poll(&p, 1, ConnectTimeout) > 0 && ::getsockopt(s, SOL_SOCKET, SO_ERROR, &soErr, &len) == 0 &&
          soErr == 0) {
        fd = s;
        break;
      }
      // soErr is still 0 when the poll ran out, which is how a time-out is told from a refused
      // connection. Each failed address adds its reason to the final message.
      erro += soErr ? std::string(": ") + std::strerror(soErr) : std::string(": connect timed out");
    } else {
      erro += std::string(": ") + std::strerror(errno);
    }
    ::close(s);
  }
  ::freeaddrinfo(enderecos);
  if (fd < 0) FalhaCanal(erro + ".");
  Descritor soquete(fd);
  int um = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);

  EnviaQuadro(fd, mensagem.WireBytes(), ReadTimeout);
  auto resposta = RecebeQuadro(fd, ReadTimeout);
  // RecebeQuadro treats a close before the first byte as a normal end, but here a reply is owed,
  // so it is an error.
  if (!resposta) FalhaCanal("Connection closed by the peer.");
  mensagem.CarregaResposta(std::move(*resposta));
}

}  // namespace tarvex
