// The TFTP packets (RFC 1350, options of RFC 2347), shared by the client and
// the stand-in server so that both build and read them one way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvex::tftp {

enum Opcode : std::uint16_t { kRRQ = 1, kWRQ = 2, kDATA = 3, kACK = 4, kERROR = 5, kOACK = 6 };

// Error codes of RFC 1350 and 2347.
enum CodigoErro : std::uint16_t {
  kNaoDefinido = 0,
  kArquivoNaoEncontrado = 1,
  kViolacaoAcesso = 2,
  kDiscoCheio = 3,
  kOperacaoIlegal = 4,
  kTidDesconhecido = 5,
  kOpcaoRecusada = 8,
};

inline constexpr int kTamanhoBlocoPadrao = 512;  // when the server ignores the options
inline constexpr int kTamanhoBlocoMinimo = 8;
inline constexpr int kTamanhoBlocoMaximo = 65464;

using Opcoes = std::vector<std::pair<std::string, std::string>>;

// A request: opcode, name, mode, then the options as name/value pairs.
std::string MontaPedido(Opcode op, std::string_view nome, std::string_view modo, const Opcoes& opcoes);
std::string MontaAck(std::uint16_t bloco);
std::string MontaErro(std::uint16_t codigo, std::string_view texto);
std::string MontaOack(const Opcoes& opcoes);
// The four header bytes of a DATA packet; the data follows.
void MontaCabecalhoDados(char* destino, std::uint16_t bloco);

// A packet read: the opcode and, by kind, its fields. Nothing when the bytes
// are not a well-formed packet.
struct Pacote {
  Opcode op{};
  std::uint16_t bloco = 0;   // DATA, ACK
  std::string_view dados;    // DATA: the data; view into the received buffer
  std::uint16_t codigo = 0;  // ERROR
  std::string texto;         // ERROR: the server's text as sent
  std::string nome, modo;    // RRQ, WRQ
  Opcoes opcoes;             // RRQ, WRQ, OACK
};
std::optional<Pacote> LePacote(std::string_view bytes);

}  // namespace tarvex::tftp
