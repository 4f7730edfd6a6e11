/*
 * Computes MD5 digests of strings and files and renders them as hex. A context goes through
 * MD5Init, then MD5Update for each piece of data, then MD5Final, which also wipes it. Between
 * calls it carries the running state, the bit count and the bytes of an unfinished block, so the
 * pieces may be cut anywhere without changing the digest. Transform does the mixing and sees whole
 * 64-byte blocks only, taken from the context's buffer or straight from the caller's data.
 */
#include "common/config/MD5.h"

#include <cstring>

#include "platform/system/core/ArquivoAberto.h"

namespace tarvex {
namespace {

// One set bit followed by zeros; the remaining 63 bytes are zero-initialised.
constexpr uint8_t kPadding[64] = {0x80};

// n must lie between 1 and 31, because a shift by 32 is undefined. The steps below use 4 to 23.
inline uint32_t Rotl(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// Copying instead of casting the pointer allows any alignment, which matters because MD5Update
// passes addresses inside the caller's data.
inline uint32_t Le32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);  // little-endian host
  return v;
}

// Expands to two statements that name their arguments more than once, so pass plain variables and
// do not use it as the unbraced body of an if.
#define MD5_STEP(f, a, b, c, d, x, s, t) \
  a += f(b, c, d) + (x) + (t);           \
  a = Rotl(a, s) + b;

// G(b, c, d) = (b & d) | (c & ~d): the two terms never share a bit, so they
// can be added one at a time, and the term without b can start early.
#define MD5_STEP_G(a, b, c, d, x, s, t) \
  a += (x) + (t) + (c & ~d);            \
  a += (b & d);                         \
  a = Rotl(a, s) + b;

// Takes the bits of y where x is 1 and those of z elsewhere, without needing ~x: for x = 1100, y =
// 1010, z = 0110, y ^ z is 1100, masking with x leaves 1100, and the XOR with z gives 1010.
#define F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define H(x, y, z) ((x) ^ (y) ^ (z))
#define I(x, y, z) ((y) ^ ((x) | ~(z)))

// The 64-step transform of RFC 1321 over one 64-byte block.
void Transform(uint32_t state[4], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = Le32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  // The variables change roles from step to step, so each result feeds the next one and no line
  // can be moved. Step i of a round, counted from 0, reads word i in the first round, (5i + 1) mod
  // 16 in the second, (3i + 5) mod 16 in the third and 7i mod 16 in the fourth.
  MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478)
  MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756)
  MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db)
  MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee)
  MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf)
  MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a)
  MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613)
  MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501)
  MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8)
  MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af)
  MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1)
  MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be)
  MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122)
  MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193)
  MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e)
  MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821)

  MD5_STEP_G(a, b, c, d, x[1], 5, 0xf61e2562)
  MD5_STEP_G(d, a, b, c, x[6], 9, 0xc040b340)
  MD5_STEP_G(c, d, a, b, x[11], 14, 0x265e5a51)
  MD5_STEP_G(b, c, d, a, x[0], 20, 0xe9b6c7aa)
  MD5_STEP_G(a, b, c, d, x[5], 5, 0xd62f105d)
  MD5_STEP_G(d, a, b, c, x[10], 9, 0x02441453)
  MD5_STEP_G(c, d, a, b, x[15], 14, 0xd8a1e681)
  MD5_STEP_G(b, c, d, a, x[4], 20, 0xe7d3fbc8)
  MD5_STEP_G(a, b, c, d, x[9], 5, 0x21e1cde6)
  MD5_STEP_G(d, a, b, c, x[14], 9, 0xc33707d6)
  MD5_STEP_G(c, d, a, b, x[3], 14, 0xf4d50d87)
  MD5_STEP_G(b, c, d, a, x[8], 20, 0x455a14ed)
  MD5_STEP_G(a, b, c, d, x[13], 5, 0xa9e3e905)
  MD5_STEP_G(d, a, b, c, x[2], 9, 0xfcefa3f8)
  MD5_STEP_G(c, d, a, b, x[7], 14, 0x676f02d9)
  MD5_STEP_G(b, c, d, a, x[12], 20, 0x8d2a4c8a)

  MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942)
  MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681)
  MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122)
  MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380c)
  MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44)
  MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9)
  MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60)
  MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70)
  MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6)
  MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa)
  MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085)
  MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05)
  MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039)
  MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5)
  MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8)
  MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665)

  MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244)
  MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97)
  MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7)
  MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039)
  MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3)
  MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92)
  MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d)
  MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1)
  MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f)
  MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0)
  MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314)
  MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1)
  MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82)
  MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235)
  MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb)
  MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391)

  state[0] += a;
  // The block's result is added to the old state, not stored over it, which chains the blocks
  // together.
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef F
#undef G
#undef H
#undef I
#undef MD5_STEP
#undef MD5_STEP_G

}  // namespace

void MD5Init(MD5Context& context) {
  context.count[0] = context.count[1] = 0;
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
}

void MD5Update(MD5Context& context, const void* bytes, uint64_t length) {
  const auto* input = static_cast<const uint8_t*>(bytes);
  // The count is in bits, so the fill level of the buffer follows from it: 60 bytes are stored as
  // 480, and 480 / 8 mod 64 is 60. It must be read before the count moves on.
  size_t index = (context.count[0] >> 3) & 0x3F;

  // The two halves are joined so that a carry out of count[0] reaches count[1].
  const uint64_t bits = (uint64_t(context.count[1]) << 32 | context.count[0]) + (length << 3);
  context.count[0] = static_cast<uint32_t>(bits);
  context.count[1] = static_cast<uint32_t>(bits >> 32);

  const size_t partLen = 64 - index;
  uint64_t i = 0;
  // With 60 bytes waiting and 10 arriving, partLen is 4: these complete the buffer, it is
  // transformed, and the other 6 bytes go to its start. Further whole blocks are hashed in place
  // without passing through the buffer.
  if (length >= partLen) {
    std::memcpy(&context.buffer[index], input, partLen);
    Transform(context.state, context.buffer);
    for (i = partLen; i + 63 < length; i += 64) Transform(context.state, &input[i]);
    index = 0;
  }
  std::memcpy(&context.buffer[index], &input[i], length - i);
}

void MD5Final(MD5Context& context, MD5Digest& digest) {
  uint8_t bits[8];
  // The length is saved, low byte first, before the padding goes in, because MD5Update would count
  // the padding too.
  for (int i = 0; i < 4; ++i) {
    bits[i] = static_cast<uint8_t>(context.count[0] >> (8 * i));
    bits[i + 4] = static_cast<uint8_t>(context.count[1] >> (8 * i));
  }
  const size_t index = (context.count[0] >> 3) & 0x3F;
  // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes that complete the last block.
  // At least one byte is always added: index 3 gives 53, 55 gives 1, and 56 gives 64, which spills
  // into another block.
  const size_t padLen = index < 56 ? 56 - index : 120 - index;
  MD5Update(context, kPadding, padLen);
  MD5Update(context, bits, 8);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<uint8_t>(context.state[i] >> (8 * k));
  }
  // Nothing of the hashed data may linger in the caller's memory.
  volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(&context);
  // Writing through a volatile pointer keeps the compiler from dropping these stores to an object
  // about to die. The context needs MD5Init before it can be used again.
  for (size_t i = 0; i < sizeof context; ++i) p[i] = 0;
}

MD5Digest MD5DigestOfString(std::string_view texto) {
  MD5Context context;
  MD5Init(context);
  MD5Update(context, texto.data(), texto.size());
  MD5Digest digest;
  MD5Final(context, digest);
  return digest;
}

MD5Digest MD5DigestOfFile(const std::string& nomeArquivo) {
  // The temporary lives until the call returns, so the file object outlasts the reading.
  return MD5DigestOfFile(ArquivoAberto(nomeArquivo));
}

MD5Digest MD5DigestOfFile(const ArquivoAberto& arquivo) {
  MD5Context context;
  MD5Init(context);
  // The whole file is hashed, whatever its size (a digest of part of a large
  // file would pass a changed file as current), a piece at a time, so that
  // memory stays the same for any size. A file that cannot be read counts as
  // empty, as one that cannot be opened does.
  const bool lido = arquivo.Aberto() && arquivo.LeSequencia([&](const std::uint8_t* bytes, std::size_t n) {
    MD5Update(context, bytes, n);
  });
  // Pieces may have been hashed before the reading failed; starting over discards them, so the
  // result is the digest of empty input.
  if (!lido) MD5Init(context);
  MD5Digest digest;
  MD5Final(context, digest);
  return digest;
}

// Gives lower-case digits; the configuration file upper-cases them before using them as header and
// key.
std::string MD5ToHex(const MD5Digest& digest) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string hex(32, '0');
  for (int i = 0; i < 16; ++i) {
    hex[2 * i] = kDigitos[digest[i] >> 4];
    hex[2 * i + 1] = kDigitos[digest[i] & 0x0F];
  }
  return hex;
}

}  // namespace tarvex
