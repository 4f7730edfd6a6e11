/*
 * Exercises the MD5 functions against three references: fixed digests in hex, the one-call string
 * digest, and OpenSSL's own MD5. Streamed hashing goes through MD5Init, any number of MD5Update
 * calls and MD5Final, in that order; the string and file functions give the digest in one call.
 * The file cases also pin down what happens when there is nothing to read and how much memory a
 * big file may cost.
 */
#include "common/config/MD5.h"

#define OPENSSL_SUPPRESS_DEPRECATED

#include <gtest/gtest.h>
#include <openssl/md5.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/system/tests/MemoriaTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

TEST(MD5, Rfc1321TestSuite) {
  struct Caso {
    const char* texto;
    const char* hex;
  };
  // The last two texts need a second 64-byte block: 62 bytes leave no room for the padding byte
  // and the 8-byte length, and 80 bytes overflow one block by themselves.
  const Caso casos[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : casos) EXPECT_EQ(MD5ToHex(MD5DigestOfString(c.texto)), c.hex) << c.texto;
}

TEST(MD5, HashesZeroBytesInsideTheText) {
  // The length 3 is given because a string built from the literal alone would end at the zero byte
  // and hold just "a".
  const std::string comZero("a\0b", 3);
  EXPECT_NE(MD5DigestOfString(comZero), MD5DigestOfString("a"));
  EXPECT_EQ(MD5DigestOfString(comZero), MD5DigestOfString(std::string("a\0b", 3)));
}

TEST(MD5, UpdatesInPiecesGiveTheSameDigestAsOneUpdate) {
  std::string dados(1000, '\0');
  std::mt19937 gerador(7);
  for (auto& c : dados) c = static_cast<char>(gerador());
  // The cuts sit around the 64-byte block. After 63 bytes the second update must first complete a
  // partial block with one byte, after 64 nothing is left over, and after 65 one byte is carried.
  // A cut of 0 makes the first update empty.
  for (size_t corte : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 999u}) {
    MD5Context ctx;
    MD5Init(ctx);
    MD5Update(ctx, dados.data(), corte);
    MD5Update(ctx, dados.data() + corte, dados.size() - corte);
    MD5Digest d;
    MD5Final(ctx, d);
    EXPECT_EQ(d, MD5DigestOfString(dados)) << corte;
  }
}

TEST(MD5, FinalWipesTheContext) {
  MD5Context ctx;
  MD5Init(ctx);
  MD5Update(ctx, "segredo", 7);
  MD5Digest d;
  MD5Final(ctx, d);
  const MD5Context zero{};
  // Compares the whole object, so a remnant of the text, the length or the running state would
  // fail the test.
  EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
}

TEST(MD5, FileDigestMatchesAnIndependentImplementation) {
  PastaTemporaria pasta;
  const auto caminho = pasta / "dados.bin";
  // The extra 17 bytes leave a partial last block, since 3 MiB is a multiple of 64.
  std::string dados(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 gerador(42);
  for (auto& c : dados) c = static_cast<char>(gerador());
  std::ofstream(caminho, std::ios::binary).write(dados.data(), dados.size());

  unsigned char esperado[MD5_DIGEST_LENGTH];
  MD5(reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), esperado);
  const MD5Digest d = MD5DigestOfFile(caminho.string());
  EXPECT_EQ(std::memcmp(d.data(), esperado, 16), 0);
}

TEST(MD5, MissingAndEmptyFilesGiveTheDigestOfZeroBytes) {
  PastaTemporaria pasta;
  const auto vazio = pasta / "vazio.txt";
  std::ofstream(vazio).close();
  const std::string nada = "d41d8cd98f00b204e9800998ecf8427e";
  // A file that cannot be read raises nothing here and hashes like an empty one, so a caller
  // cannot tell the two apart by the digest.
  EXPECT_EQ(MD5ToHex(MD5DigestOfFile(vazio.string())), nada);
  EXPECT_EQ(MD5ToHex(MD5DigestOfFile((pasta / "ausente.txt").string())), nada);
  EXPECT_EQ(MD5ToHex(MD5DigestOfFile(pasta.path().string())), nada);  // a folder is no file
}

TEST(MD5, FileOpenElsewhereForWritingCanBeHashed) {
  PastaTemporaria pasta;
  const auto caminho = pasta / "aberto.txt";
  std::ofstream escrita(caminho, std::ios::binary);
  escrita << "abc";
  // The stream stays open, so without the flush "abc" could still be in its buffer and the file
  // would hash as empty.
  escrita.flush();
  EXPECT_EQ(MD5ToHex(MD5DigestOfFile(caminho.string())), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5, ALargeFileIsHashedInBoundedMemory) {
  PastaTemporaria pasta;
  const auto caminho = pasta / "grande.bin";
  constexpr std::uintmax_t kTamanho = std::uintmax_t{256} << 20;
  std::ofstream(caminho, std::ios::binary) << "cabecalho";
  std::filesystem::resize_file(caminho, kTamanho);  // the rest reads as zeros
  // Writing 5 starts the peak over from the memory in use now.
  if (!(std::ofstream("/proc/self/clear_refs") << "5")) GTEST_SKIP() << "the peak cannot be reset here";
  const long antes = teste::MemoriaProcessoKiB("VmHWM");
  const MD5Digest d = MD5DigestOfFile(caminho.string());
  const long pico = teste::MemoriaProcessoKiB("VmHWM");
  ASSERT_GT(antes, 0);
  // The limit is 64 MiB, a quarter of the 256 MiB file, so reading the file whole into memory
  // would exceed it.
  EXPECT_LT(pico - antes, 64 * 1024) << "peak grew by " << (pico - antes) << " KiB";

  MD5_CTX ctx;
  MD5_Init(&ctx);
  MD5_Update(&ctx, "cabecalho", 9);
  const std::vector<unsigned char> zeros(1 << 20, 0);
  // Starts at 9 for the header bytes already hashed. After 255 full pieces of 1 MiB, the last one
  // is cut to 1048567 bytes so that the total is exactly kTamanho.
  for (std::uintmax_t feito = 9; feito < kTamanho; feito += zeros.size()) {
    MD5_Update(&ctx, zeros.data(), std::min<std::uintmax_t>(zeros.size(), kTamanho - feito));
  }
  unsigned char esperado[MD5_DIGEST_LENGTH];
  MD5_Final(esperado, &ctx);
  EXPECT_EQ(std::memcmp(d.data(), esperado, 16), 0);
}

TEST(MD5, HexIsLowerCaseWithLeadingZeros) {
  MD5Digest d{};
  d[0] = 0x0A;
  d[15] = 0xFF;
  EXPECT_EQ(MD5ToHex(d), "0a0000000000000000000000000000ff");
}

}  // namespace
}  // namespace tarvex
