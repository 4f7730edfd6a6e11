/*
 * Converts between bytes, hex text and big-endian words, and copies the cipher's tables. The hex
 * and string conversions carry the texts of TBlowFishBase, while the copies load the initial
 * tables at the start of SetupKey. No state is shared, and each result is sized from its input
 * alone.
 */
#include "common/config/BlowFishUtils.h"

#include <algorithm>
#include <stdexcept>

namespace tarvex {
namespace {

int ValorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // A negative result marks a character that is no digit, since 0 is a valid value.
  return -1;
}

template <size_t N>
void CopiaPalavras(const std::array<uint32_t, N>& Source, std::array<uint32_t, N>& Target, int Count,
                   int Start) {
  // Both ends are clamped to the array: with N = 18, a Count of 300 stops at 18, and a Start of -2
  // begins at 0.
  const int fim = std::min<int>(Count, N);
  for (int i = std::max(Start, 0); i < fim; ++i) Target[i] = Source[i];
}

}  // namespace

uint32_t TBlowFishUtils::BytesToWord(const aByte& Bytes, int Offset) {
  if (Offset < 0 || static_cast<size_t>(Offset) + 4 > Bytes.size()) {
    throw std::out_of_range("BytesToWord: offset beyond the byte array");
  }
  const uint8_t* p = Bytes.data() + Offset;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

std::string TBlowFishUtils::BytesToHex(const aByte& Bytes) {
  static constexpr char kDigitos[] = "0123456789ABCDEF";
  std::string hex;
  hex.resize(Bytes.size() * 2);
  for (size_t i = 0; i < Bytes.size(); ++i) {
    // High half first: 0xA3 becomes "A3".
    hex[2 * i] = kDigitos[Bytes[i] >> 4];
    hex[2 * i + 1] = kDigitos[Bytes[i] & 0x0F];
  }
  return hex;
}

std::string TBlowFishUtils::BytesToString(const aByte& Bytes) {
  return std::string(Bytes.begin(), Bytes.end());
}

aByte TBlowFishUtils::HexToBytes(std::string_view Hex) {
  aByte bytes(Hex.size() / 2, 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int alto = ValorHex(Hex[2 * i]);
    const int baixo = ValorHex(Hex[2 * i + 1]);
    // The bytes start at zero, so a bad pair only has to be skipped: "4G" leaves 0 and the
    // following pairs keep their positions.
    if (alto >= 0 && baixo >= 0) bytes[i] = static_cast<uint8_t>(alto << 4 | baixo);
  }
  return bytes;
}

void TBlowFishUtils::CopyPArray(const std::array<uint32_t, 18>& Source, std::array<uint32_t, 18>& Target,
                                int Count, int Start) {
  CopiaPalavras(Source, Target, Count, Start);
}

void TBlowFishUtils::CopySBox(const std::array<uint32_t, 256>& Source, std::array<uint32_t, 256>& Target,
                              int Count, int Start) {
  CopiaPalavras(Source, Target, Count, Start);
}

}  // namespace tarvex
