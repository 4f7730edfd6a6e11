// Compressed messages made piece by piece, for tests that send bodies far
// larger than they should hold in memory (hostile replies).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace tarvex::teste {

// A zlib stream (RFC 1950) of `inicio`, then `repeticoes` copies of
// `padrao`, then `fim`, deflated piece by piece: bodies far larger than the
// test should hold (hostile ones) are made this way.
inline std::vector<uint8_t> ComprimeRepetido(std::span<const uint8_t> inicio, std::span<const uint8_t> padrao,
                                             uint64_t repeticoes, std::span<const uint8_t> fim) {
  z_stream z{};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  std::vector<uint8_t> saida;
  std::vector<uint8_t> buffer(1 << 16);
  auto passa = [&](std::span<const uint8_t> dados, int modo) {
    z.next_in = const_cast<Bytef*>(dados.data());
    z.avail_in = static_cast<uInt>(dados.size());
    int rc;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      rc = deflate(&z, modo);
      saida.insert(saida.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    } while (z.avail_in > 0 || (modo == Z_FINISH && rc != Z_STREAM_END));
  };
  passa(inicio, Z_NO_FLUSH);
  // The pattern in blocks of about 1 MiB, so that the calls stay few.
  std::vector<uint8_t> bloco;
  const uint64_t porBloco = padrao.empty() ? 0 : std::max<uint64_t>(1, (1u << 20) / padrao.size());
  for (uint64_t i = 0; i < std::min(porBloco, repeticoes); ++i)
    bloco.insert(bloco.end(), padrao.begin(), padrao.end());
  for (uint64_t feitas = 0; porBloco > 0 && feitas < repeticoes;) {
    const uint64_t agora = std::min(porBloco, repeticoes - feitas);
    passa(std::span<const uint8_t>(bloco).first(static_cast<size_t>(agora * padrao.size())), Z_NO_FLUSH);
    feitas += agora;
  }
  passa(fim, Z_FINISH);
  deflateEnd(&z);
  return saida;
}

// A compressed message as it travels: the header of the kind, the body
// length it declares and the zlib stream.
inline std::vector<uint8_t> MensagemComprimida(uint8_t tipo, uint32_t declarado,
                                               std::span<const uint8_t> zlib) {
  std::vector<uint8_t> m = {'T', 'R', 'V', 'X', 1, tipo, 1, 0};
  for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(declarado >> (8 * i)));
  m.insert(m.end(), zlib.begin(), zlib.end());
  return m;
}

}  // namespace tarvex::teste
