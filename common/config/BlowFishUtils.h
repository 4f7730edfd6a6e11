// Byte, word and hexadecimal conversions of the Blowfish string cipher.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/config/BlowFishDefs.h"

namespace tarvex {

class TBlowFishUtils {
 public:
  TBlowFishUtils() = delete;

  // The big-endian word of the four bytes at Offset.
  static uint32_t BytesToWord(const aByte& Bytes, int Offset);
  // Two upper-case hex digits a byte, in order.
  static std::string BytesToHex(const aByte& Bytes);
  // One character a byte, zero bytes included.
  static std::string BytesToString(const aByte& Bytes);
  // Length(Hex) div 2 bytes; a pair that is not two hex digits (either case)
  // gives 0 and an odd last character is ignored. Never fails.
  static aByte HexToBytes(std::string_view Hex);

  // Copy the words with index Start to Count - 1; nothing when Start > Count - 1.
  static void CopyPArray(const std::array<uint32_t, 18>& Source, std::array<uint32_t, 18>& Target, int Count,
                         int Start);
  static void CopySBox(const std::array<uint32_t, 256>& Source, std::array<uint32_t, 256>& Target, int Count,
                       int Start);
};

}  // namespace tarvex
