/*
 * Turns TFTP packets into byte strings and received datagrams back into a Pacote. The builders
 * append 16-bit numbers and zero-terminated texts through shared helpers, and LePacote reads them
 * with the matching ones. No state is kept between calls. The data of a DATA packet stays a view
 * into the caller's bytes, so that buffer must outlive its use, while names, texts and options are
 * copied.
 */
#include "platform/net/client/PacoteTftp.h"

namespace tarvex::tftp {
namespace {

// High byte first, the network order: 258 goes out as the bytes 1 and 2.
void Poe16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v >> 8));
  s.push_back(static_cast<char>(v & 0xFF));
}

// Does no bounds check: the caller makes sure that pos + 1 is inside s. The unsigned casts keep
// bytes from 0x80 up from being sign-extended, so 0x01 0xFF reads as 511.
std::uint16_t Le16(std::string_view s, std::size_t pos) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(s[pos]) << 8) |
                                    static_cast<unsigned char>(s[pos + 1]));
}

void PoeTexto(std::string& s, std::string_view t) {
  s.append(t);
  s.push_back('\0');
}

// Reads the zero-terminated strings from pos to the end; false when the last
// one is not terminated.
bool LeTextos(std::string_view s, std::size_t pos, std::vector<std::string>& textos) {
  // With pos at the end there is nothing to read and the result is true, so an OACK of two bytes
  // passes with no options.
  while (pos < s.size()) {
    const auto fim = s.find('\0', pos);
    if (fim == std::string_view::npos) return false;
    textos.emplace_back(s.substr(pos, fim - pos));
    pos = fim + 1;
  }
  return true;
}

}  // namespace

std::string MontaPedido(Opcode op, std::string_view nome, std::string_view modo, const Opcoes& opcoes) {
  std::string s;
  Poe16(s, op);
  PoeTexto(s, nome);
  PoeTexto(s, modo);
  for (const auto& [n, v] : opcoes) {
    PoeTexto(s, n);
    PoeTexto(s, v);
  }
  return s;
}

std::string MontaAck(std::uint16_t bloco) {
  std::string s;
  Poe16(s, kACK);
  Poe16(s, bloco);
  return s;
}

std::string MontaErro(std::uint16_t codigo, std::string_view texto) {
  std::string s;
  Poe16(s, kERROR);
  Poe16(s, codigo);
  PoeTexto(s, texto);
  return s;
}

std::string MontaOack(const Opcoes& opcoes) {
  std::string s;
  Poe16(s, kOACK);
  for (const auto& [n, v] : opcoes) {
    PoeTexto(s, n);
    PoeTexto(s, v);
  }
  return s;
}

// Writes in place, so destino needs room for four bytes and the data can sit right behind them
// without a copy.
void MontaCabecalhoDados(char* destino, std::uint16_t bloco) {
  destino[0] = 0;
  destino[1] = static_cast<char>(kDATA);
  destino[2] = static_cast<char>(bloco >> 8);
  destino[3] = static_cast<char>(bloco & 0xFF);
}

std::optional<Pacote> LePacote(std::string_view s) {
  if (s.size() < 2) return std::nullopt;
  Pacote p;
  const auto op = Le16(s, 0);
  switch (op) {
    case kDATA:
    case kACK:
      if (s.size() < 4) return std::nullopt;
      // An ACK is exactly four bytes, while a DATA packet of four is valid: an empty block.
      if (op == kACK && s.size() != 4) return std::nullopt;
      p.op = static_cast<Opcode>(op);
      p.bloco = Le16(s, 2);
      p.dados = s.substr(4);
      return p;
    case kERROR: {
      if (s.size() < 4) return std::nullopt;
      p.op = kERROR;
      p.codigo = Le16(s, 2);
      // Some servers leave the text unterminated; take what is there.
      auto texto = s.substr(4);
      if (const auto fim = texto.find('\0'); fim != std::string_view::npos) texto = texto.substr(0, fim);
      p.texto = std::string(texto);
      return p;
    }
    case kRRQ:
    case kWRQ:
    case kOACK: {
      std::vector<std::string> textos;
      if (!LeTextos(s, 2, textos)) return std::nullopt;
      p.op = static_cast<Opcode>(op);
      std::size_t i = 0;
      if (op != kOACK) {
        if (textos.size() < 2) return std::nullopt;
        p.nome = std::move(textos[0]);
        p.modo = std::move(textos[1]);
        i = 2;
      }
      // A name left without its value refuses the packet. A request with the texts "a", "octet",
      // "blksize", "1024" starts at i = 2 and yields one pair.
      if ((textos.size() - i) % 2 != 0) return std::nullopt;
      for (; i < textos.size(); i += 2) p.opcoes.emplace_back(std::move(textos[i]), std::move(textos[i + 1]));
      return p;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace tarvex::tftp
