// The string layer of the Blowfish cipher: 8-bit text in, upper-case hex out,
// with the suite's key and padding rules. Texts are byte strings (code page
// 1252 where they come from the suite's files).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/config/BlowFishECB.h"

namespace tarvex {

// A cipher "class": the four rules below, and Encrypt / Decrypt built on them.
// The objects hold no state; callers use a temporary, e.g.
// TBlowFishNordu().Encrypt(texto, chave).
class TBlowFishBase {
 public:
  virtual ~TBlowFishBase() = default;

  virtual aByte PrepareKey(std::string_view Key) const = 0;
  virtual aByte PadText(std::string_view Text) const = 0;
  virtual std::string UnpadText(std::string_view Text) const = 0;
  virtual std::unique_ptr<TBlowfishECBBase> CreateCipher(const aByte& Key) const = 0;

  // Upper-case hex of the padded text enciphered in ECB mode.
  std::string Encrypt(std::string_view Text, std::string_view Key) const;
  // The unpadded text of a hex cipher text; never fails (garbage in, garbage out).
  std::string Decrypt(std::string_view HexText, std::string_view Key) const;
};

class TBlowFishNordu final : public TBlowFishBase {
 public:
  // The key's first 56 characters, then "#" up to 56 bytes.
  aByte PrepareKey(std::string_view Key) const override;
  // The text followed by 1 to 8 "#", to whole 8-byte blocks.
  aByte PadText(std::string_view Text) const override;
  // Up to 8 trailing "#" become blanks, then blanks and control characters go
  // from both ends (the text's own included).
  std::string UnpadText(std::string_view Text) const override;
  std::unique_ptr<TBlowfishECBBase> CreateCipher(const aByte& Key) const override;
};

}  // namespace tarvex
