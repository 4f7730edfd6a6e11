/*
 * Turns text into hex cipher text and back by running the overridable rules in a fixed order.
 * Encrypt normalises the key, pads the text to whole blocks and hands both to a newly built
 * cipher; Decrypt takes the reverse path and unpads last. Nothing is kept between calls, so both
 * directions need the same key.
 */
#include "common/config/BlowFish.h"

#include <algorithm>

#include "common/config/BlowFishUtils.h"
#include "platform/system/core/Texto.h"

namespace tarvex {

namespace {
constexpr size_t kTamanhoChave = 56;
constexpr uint8_t kEnchimento = '#';
}  // namespace

std::string TBlowFishBase::Encrypt(std::string_view Text, std::string_view Key) const {
  const aByte chave = PrepareKey(Key);
  const aByte claro = PadText(Text);
  aByte saida(claro.size(), 0);
  const auto cifra = CreateCipher(chave);
  cifra->EncryptBuffer(claro, 0, saida, 0, static_cast<int>(claro.size()));
  return TBlowFishUtils::BytesToHex(saida);
}

std::string TBlowFishBase::Decrypt(std::string_view HexText, std::string_view Key) const {
  const aByte chave = PrepareKey(Key);
  aByte saida(HexText.size() / 2, 0);
  const aByte cifrado = TBlowFishUtils::HexToBytes(HexText);
  const auto cifra = CreateCipher(chave);
  // An incomplete last block is not deciphered: 20 digits give 10 bytes, of which 8 are processed
  // and 2 stay zero.
  cifra->DecryptBuffer(cifrado, 0, saida, 0, static_cast<int>(cifrado.size()));
  return UnpadText(TBlowFishUtils::BytesToString(saida));
}

aByte TBlowFishNordu::PrepareKey(std::string_view Key) const {
  aByte chave(kTamanhoChave, kEnchimento);
  const size_t n = std::min(Key.size(), kTamanhoChave);
  for (size_t i = 0; i < n; ++i) chave[i] = static_cast<uint8_t>(Key[i]);
  return chave;
}

aByte TBlowFishNordu::PadText(std::string_view Text) const {
  // A text that already fills its blocks gains a whole one: 3 characters give 3 - 3 + 8 = 8 bytes,
  // 8 give 16.
  aByte bytes(Text.size() - Text.size() % 8 + 8, kEnchimento);
  for (size_t i = 0; i < Text.size(); ++i) bytes[i] = static_cast<uint8_t>(Text[i]);
  return bytes;
}

std::string TBlowFishNordu::UnpadText(std::string_view Text) const {
  std::string texto(Text);
  for (size_t k = 0; k < 8 && k < texto.size(); ++k) {
    char& c = texto[texto.size() - 1 - k];
    if (c != kEnchimento) break;
    c = ' ';
  }
  return std::string(Apara(texto));
}

std::unique_ptr<TBlowfishECBBase> TBlowFishNordu::CreateCipher(const aByte& Key) const {
  return TBlowfishECBNordu::CreateWithKey(Key, 0, static_cast<int>(kTamanhoChave));
}

}  // namespace tarvex
