// A UDP socket and its peer addresses, the little the TFTP client and server
// need from the operating system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvex::udp {

// A peer's address and port. It holds the system's socket address, whose
// layout only the implementation knows.
class Endereco {
 public:
  int Familia() const noexcept;
  int Porta() const noexcept;
  void DefinePorta(int porta) noexcept;
  // Same address, any port.
  bool MesmoHost(const Endereco& outro) const noexcept;
  // Same address and port: the same transfer identifier.
  bool operator==(const Endereco& outro) const noexcept;

 private:
  friend struct AcessoEndereco;
  alignas(8) unsigned char dados_[128] = {};  // room for any socket address
  unsigned tamanho_ = 0;
};

// The first IPv4 address of host (else its first address) for the port. Raises ENetError when the host
// cannot be resolved.
Endereco Resolve(const std::string& host, int porta);

// Owns one UDP socket descriptor.
class Socket {
 public:
  // Opens a socket of the family and binds it to the address (port 0 lets
  // the system choose). Raises ENetError.
  static Socket Abre(const Endereco& local);
  // Opens a socket of the family, unbound (the system binds it on first send).
  static Socket Abre(int familia);

  Socket() = default;
  Socket(Socket&& outro) noexcept : fd_(outro.fd_) { outro.fd_ = -1; }
  Socket& operator=(Socket&& outro) noexcept;
  ~Socket();

  int Fd() const noexcept { return fd_; }
  int PortaLocal() const;
  // Sends one datagram; raises ENetError on failure.
  void Envia(std::string_view dados, const Endereco& destino) const;
  // Sends one datagram and ignores a failure (error packets to strangers).
  void EnviaSemFalha(std::string_view dados, const Endereco& destino) const noexcept;
  // Waits up to ms for a datagram: true when one can be read.
  bool Espera(int ms) const;
  // Reads one datagram into buffer; returns its size (or -1 when none).
  long Recebe(char* buffer, std::size_t tamanho, Endereco& origem) const;

 private:
  explicit Socket(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace tarvex::udp
