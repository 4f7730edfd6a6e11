/*
 * Tests the Blowfish code in layers. The block cipher is compared with fixed vectors and with
 * OpenSSL, then checked for its handling of offsets, partial blocks and key ranges.
 * TBlowFishNordu, which turns text into padded, encrypted hexadecimal text and back, is tested for
 * its padding, key length and tolerance of damaged input. The last tests cover the conversions and
 * the word copy in TBlowFishUtils, whose hexadecimal helpers the vector test itself relies on.
 */
#include "common/config/BlowFish.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include <random>

#include "common/config/BlowFishUtils.h"

namespace tarvex {
namespace {

aByte Hex(std::string_view h) {
  return TBlowFishUtils::HexToBytes(h);
}

TEST(BlowfishECB, PublishedTestVectors) {
  struct Caso {
    const char* chave;
    const char* claro;
    const char* cifrado;
  };
  // Key, plain text and cipher text are 8 bytes each, so every row exercises exactly one block.
  // The cipher text is in upper case because BytesToHex writes it so.
  const Caso casos[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
  };
  for (const auto& c : casos) {
    const aByte chave = Hex(c.chave);
    auto cifra = TBlowfishECBNordu::CreateWithKey(chave, 0, static_cast<int>(chave.size()));
    const aByte claro = Hex(c.claro);
    aByte saida(8), volta(8);
    EXPECT_EQ(cifra->EncryptBuffer(claro, 0, saida, 0, 8), 8);
    EXPECT_EQ(TBlowFishUtils::BytesToHex(saida), c.cifrado) << c.chave;
    // The same object decrypts after encrypting, which also shows that encrypting leaves its key
    // tables usable.
    cifra->DecryptBuffer(saida, 0, volta, 0, 8);
    EXPECT_EQ(volta, claro);
  }
}

TEST(BlowfishECB, MatchesOpenSslWithFullLengthKeys) {
  // The fixed seed gives the same keys and texts on each run, so a failing round can be repeated.
  std::mt19937 gerador(1993);
  for (int rodada = 0; rodada < 20; ++rodada) {
    // 56 bytes, or 448 bits, is the longest key Blowfish takes.
    aByte chave(56);
    for (auto& b : chave) b = static_cast<uint8_t>(gerador());
    aByte claro(8 * 33);
    for (auto& b : claro) b = static_cast<uint8_t>(gerador());

    auto cifra = TBlowfishECBNordu::CreateWithKey(chave, 0, 56);
    aByte nosso(claro.size());
    cifra->EncryptBuffer(claro, 0, nosso, 0, static_cast<int>(claro.size()));

    BF_KEY chaveSsl;
    BF_set_key(&chaveSsl, 56, chave.data());
    aByte deles(claro.size());
    // OpenSSL's call handles a single 8-byte block, hence the loop of 33 steps, while
    // EncryptBuffer above takes all 264 bytes at once. In ECB mode blocks do not depend on each
    // other, so the results must match.
    for (size_t i = 0; i < claro.size(); i += 8) BF_ecb_encrypt(&claro[i], &deles[i], &chaveSsl, BF_ENCRYPT);
    ASSERT_EQ(nosso, deles) << "round " << rodada;
  }
}

TEST(BlowfishECB, ProcessesWholeBlocksOnlyAndHonoursOffsets) {
  const aByte chave(56, '#');
  auto cifra = TBlowfishECBNordu::CreateWithKey(chave, 0, 56);
  aByte origem(20, 0x41), destino(24, 0xEE);
  // Of the 13 bytes asked for, only one whole block is processed: source bytes 2 to 9 go to
  // destination bytes 3 to 10. The return value is the 8 bytes done, and the other 5 are left to
  // the caller.
  EXPECT_EQ(cifra->EncryptBuffer(origem, 2, destino, 3, 13), 8);
  EXPECT_EQ(destino[0], 0xEE);
  EXPECT_EQ(destino[2], 0xEE);
  EXPECT_EQ(destino[11], 0xEE);  // beyond the one whole block
  // Offset 16 plus 8 bytes needs 24, but the source holds 20.
  EXPECT_THROW(cifra->EncryptBuffer(origem, 16, destino, 0, 8), std::out_of_range);
}

TEST(BlowfishECB, KeyBytesWrapWithinTheGivenRange) {
  // Key "AB" at offset 1 of "xABy" acts as the key "AB".
  const aByte curta = {'A', 'B'};
  const aByte deslocada = {'x', 'A', 'B', 'y'};
  auto a = TBlowfishECBNordu::CreateWithKey(curta, 0, 2);
  auto b = TBlowfishECBNordu::CreateWithKey(deslocada, 1, 2);
  // The P-array and the S-boxes are all the cipher keeps of a key, so equal tables mean equal
  // encryption.
  EXPECT_EQ(a->PArray(), b->PArray());
  EXPECT_EQ(a->SBoxes(), b->SBoxes());
  auto semChave = TBlowfishECBNordu::CreateWithKey(curta, 0, 0);
  // With a key length of 0 the key schedule does not run at all; even with a key of zero bytes it
  // would have replaced these initial values.
  EXPECT_EQ(semChave->PArray(), kBlowfishPInicial);
}

// Padding adds 1 to 8 bytes, never none, and hexadecimal text doubles the size: 7 characters fill
// one block and give 16 digits, while 8 need a second block and give 32.
TEST(BlowFishNordu, CipherTextLengthFollowsThePadding) {
  const TBlowFishNordu bf;
  EXPECT_EQ(bf.Encrypt("", "k").size(), 16u);
  EXPECT_EQ(bf.Encrypt("1234567", "k").size(), 16u);
  EXPECT_EQ(bf.Encrypt("12345678", "k").size(), 32u);
  const std::string hex = bf.Encrypt("abc", "k");
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST(BlowFishNordu, RoundTripsAndTheUnpaddingRules) {
  const TBlowFishNordu bf;
  const std::string chave = "0CC175B9C0F1B6A831C399E269772661";
  struct Caso {
    std::string texto;
    std::string volta;
  };
  const Caso casos[] = {
      {"SrvTarvex=\"IP=127.0.0.1,Porta=8088\"", "SrvTarvex=\"IP=127.0.0.1,Porta=8088\""},
      {std::string("Aten\xE7\xE3o"), std::string("Aten\xE7\xE3o")},
      {"  blank around \t", "blank around"},  // the text's own blanks go too
      {"abc#", "abc"},                        // "#" within the padded tail are lost
      {"1234567#", "1234567#"},               // ...unless the padding was a whole block
      {"", ""},
  };
  // "abc#" is 4 bytes, so it shares its block with the padding and its own "#" is stripped as
  // well. "1234567#" fills a block, the padding forms a second one, and only that is removed.
  for (const auto& c : casos) EXPECT_EQ(bf.Decrypt(bf.Encrypt(c.texto, chave), chave), c.volta) << c.texto;
}

TEST(BlowFishNordu, KeyIsCutAndPaddedTo56Bytes) {
  const TBlowFishNordu bf;
  const std::string longa(70, 'k');
  EXPECT_EQ(bf.Encrypt("texto", longa), bf.Encrypt("texto", longa.substr(0, 56)));
  // "chave" has 5 characters, and 51 "#" bring it to 56, so a short key and its padded form are
  // the same key.
  EXPECT_EQ(bf.Encrypt("texto", "chave"), bf.Encrypt("texto", "chave" + std::string(51, '#')));
  EXPECT_EQ(bf.PrepareKey("ab").size(), 56u);
}

// Only the absence of an exception is checked for damaged text; the result is unspecified, and
// callers need their own check, such as a digest.
TEST(BlowFishNordu, DamagedCipherTextDecryptsWithoutFailing) {
  const TBlowFishNordu bf;
  EXPECT_NO_THROW(bf.Decrypt("ZZ12", "k"));
  EXPECT_NO_THROW(bf.Decrypt("0123456789ABCDEF0", "k"));  // odd length
  EXPECT_NO_THROW(bf.Decrypt("0123", "k"));               // shorter than a block
  EXPECT_EQ(bf.Decrypt("", "k"), "");
}

TEST(BlowFishUtils, HexToBytesIsLenient) {
  EXPECT_EQ(TBlowFishUtils::HexToBytes("0aFf"), (aByte{0x0A, 0xFF}));
  // A pair with a character that is not a hexadecimal digit becomes a zero byte, so the pairs
  // after it keep their place.
  EXPECT_EQ(TBlowFishUtils::HexToBytes("G1ab"), (aByte{0x00, 0xAB}));
  // The odd last digit is dropped.
  EXPECT_EQ(TBlowFishUtils::HexToBytes("abc"), (aByte{0xAB}));
  EXPECT_EQ(TBlowFishUtils::HexToBytes(""), aByte{});
  EXPECT_EQ(TBlowFishUtils::BytesToHex({0x00, 0x0F, 0xAB}), "000FAB");
  // The explicit length is needed because a plain literal would end at the zero byte.
  EXPECT_EQ(TBlowFishUtils::BytesToString({'a', 0, 'b'}), std::string("a\0b", 3));
  // Four bytes are read from index 1, the most significant first.
  EXPECT_EQ(TBlowFishUtils::BytesToWord({1, 2, 3, 4, 5}, 1), 0x02030405u);
}

TEST(BlowFishUtils, CopiesTheGivenRangeOfWords) {
  std::array<uint32_t, 18> origem{}, destino{};
  for (int i = 0; i < 18; ++i) origem[i] = i + 1;
  // The arguments after the arrays are the end, exclusive, and then the start: 5 and 2 copy
  // indexes 2 to 4.
  TBlowFishUtils::CopyPArray(origem, destino, 5, 2);
  EXPECT_EQ(destino[1], 0u);
  EXPECT_EQ(destino[2], 3u);
  EXPECT_EQ(destino[4], 5u);
  EXPECT_EQ(destino[5], 0u);
  std::array<uint32_t, 18> intacto{};
  // A start beyond the end, 7 against 3, copies nothing.
  TBlowFishUtils::CopyPArray(origem, intacto, 3, 7);
  EXPECT_EQ(intacto, (std::array<uint32_t, 18>{}));
}

}  // namespace
}  // namespace tarvex
