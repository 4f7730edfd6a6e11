// MD5 message digests (RFC 1321) of strings and files, and their hex text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvex {

class ArquivoAberto;

using MD5Digest = std::array<uint8_t, 16>;

struct MD5Context {
  uint32_t state[4];
  uint32_t count[2];  // bits hashed so far, low word first
  uint8_t buffer[64];
};

void MD5Init(MD5Context& context);
// The length is 64 bits wide so that a file of any size can be hashed in one call.
void MD5Update(MD5Context& context, const void* bytes, uint64_t length);
// Writes the digest and wipes the context.
void MD5Final(MD5Context& context, MD5Digest& digest);

// Digest of every byte of the text (zero bytes included).
MD5Digest MD5DigestOfString(std::string_view texto);

// Digest of a whole file, read in pieces of a bounded size (memory does not
// grow with the file). A file that cannot be opened or read, or is not a plain
// file, gives the digest of zero bytes, as an empty one does; no error is
// raised.
MD5Digest MD5DigestOfFile(const std::string& nomeArquivo);
// The same for a file already open (its other readings share the open).
MD5Digest MD5DigestOfFile(const ArquivoAberto& arquivo);

// 32 lower-case hexadecimal digits.
std::string MD5ToHex(const MD5Digest& digest);

}  // namespace tarvex
