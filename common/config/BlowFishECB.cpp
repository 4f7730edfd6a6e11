/*
 * Runs Blowfish over byte arrays, each block independent of its neighbours. SetupKey has to come
 * first: it loads the published tables, mixes the key into P_ and then replaces P_ and S_ with the
 * output of EncryptBlock. The buffer methods copy those tables into a local Tabelas and pass it to
 * ProcessaBlocos, with P_ in forward order to encipher and reversed to decipher. They leave the
 * object unchanged, whereas SetupKey rewrites it.
 */
#include "common/config/BlowFishECB.h"

#include <stdexcept>

#include "common/config/BlowFishUtils.h"

namespace tarvex {
namespace {

inline uint32_t LePalavra(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void EscrevePalavra(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The tables copied to local storage for one buffer: the compiler keeps them
// in one contiguous block and the rounds index it without going through the
// object. For decryption the P-array is held reversed.
struct Tabelas {
  uint32_t p[18];
  uint32_t s[4][256];

  // The additions wrap modulo 2^32 and alternate with the XOR, so the grouping cannot be changed.
  // EncryptBlock holds the same formula over the object's own tables, and the two must stay equal.
  inline uint32_t F(uint32_t x) const {
    return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
  }

  // Sixteen unrolled rounds in which the halves take turns instead of being swapped. They cross
  // over on the way out, and this lets the same code undo itself with p reversed: the p[17]
  // applied last when enciphering is then the first one removed.
  inline void Bloco(uint32_t& l, uint32_t& r) const {
    uint32_t xl = l, xr = r;
    xl ^= p[0];
    xr ^= F(xl) ^ p[1];
    xl ^= F(xr) ^ p[2];
    xr ^= F(xl) ^ p[3];
    xl ^= F(xr) ^ p[4];
    xr ^= F(xl) ^ p[5];
    xl ^= F(xr) ^ p[6];
    xr ^= F(xl) ^ p[7];
    xl ^= F(xr) ^ p[8];
    xr ^= F(xl) ^ p[9];
    xl ^= F(xr) ^ p[10];
    xr ^= F(xl) ^ p[11];
    xl ^= F(xr) ^ p[12];
    xr ^= F(xl) ^ p[13];
    xl ^= F(xr) ^ p[14];
    xr ^= F(xl) ^ p[15];
    xl ^= F(xr) ^ p[16];
    xr ^= p[17];
    l = xr;
    r = xl;
  }
};

void VerificaFaixa(const aByte& bytes, int offset, int length) {
  // The signs are tested first, so the casts to size_t see no negative number and the sum is not
  // limited to the range of int.
  if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > bytes.size()) {
    throw std::out_of_range("Blowfish: buffer range beyond the byte array");
  }
}

int ProcessaBlocos(const Tabelas& t, const aByte& Source, int SourceOffset, aByte& Target, int TargetOffset,
                   int Length) {
  // A Length of 20 gives 16 and a negative one gives 0. Both ranges are checked against this
  // rounded total before the first byte is written.
  const int total = Length < 0 ? 0 : Length - Length % 8;
  VerificaFaixa(Source, SourceOffset, total);
  VerificaFaixa(Target, TargetOffset, total);
  const uint8_t* in = Source.data() + SourceOffset;
  uint8_t* out = Target.data() + TargetOffset;
  for (int i = 0; i < total; i += 8) {
    // Both words are read before either is written, so Source and Target may be the same array at
    // the same offset.
    uint32_t l = LePalavra(in + i), r = LePalavra(in + i + 4);
    t.Bloco(l, r);
    EscrevePalavra(out + i, l);
    EscrevePalavra(out + i + 4, r);
  }
  return total;
}

void CopiaSBoxes(const std::array<std::array<uint32_t, 256>, 4>& origem, Tabelas& t) {
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 256; ++i) t.s[k][i] = origem[k][i];
  }
}

}  // namespace

TBlowfishECBBase::TBlowfishECBBase() : work_(8, 0) {}

int TBlowfishECBBase::EncryptBuffer(const aByte& Source, int SourceOffset, aByte& Target, int TargetOffset,
                                    int Length) const {
  return EncryptBlocks(Source, SourceOffset, Target, TargetOffset, Length);
}

int TBlowfishECBBase::DecryptBuffer(const aByte& Source, int SourceOffset, aByte& Target, int TargetOffset,
                                    int Length) const {
  return DecryptBlocks(Source, SourceOffset, Target, TargetOffset, Length);
}

int TBlowfishECBBase::EncryptBlocks(const aByte& Source, int SourceOffset, aByte& Target, int TargetOffset,
                                    int Length) const {
  Tabelas t;
  for (int i = 0; i < 18; ++i) t.p[i] = P_[i];
  CopiaSBoxes(S_, t);
  return ProcessaBlocos(t, Source, SourceOffset, Target, TargetOffset, Length);
}

int TBlowfishECBBase::DecryptBlocks(const aByte& Source, int SourceOffset, aByte& Target, int TargetOffset,
                                    int Length) const {
  Tabelas t;
  for (int i = 0; i < 18; ++i) t.p[i] = P_[17 - i];
  CopiaSBoxes(S_, t);
  return ProcessaBlocos(t, Source, SourceOffset, Target, TargetOffset, Length);
}

void TBlowfishECBBase::EncryptBlock(uint32_t& left, uint32_t& right) const {
  // Straight from the object's tables: the key schedule changes them between blocks.
  auto f = [this](uint32_t x) {
    return ((S_[0][x >> 24] + S_[1][(x >> 16) & 0xFF]) ^ S_[2][(x >> 8) & 0xFF]) + S_[3][x & 0xFF];
  };
  uint32_t xl = left, xr = right;
  for (int i = 0; i < 16; i += 2) {
    xl ^= P_[i];
    xr ^= f(xl);
    xr ^= P_[i + 1];
    xl ^= f(xr);
  }
  xl ^= P_[16];
  xr ^= P_[17];
  left = xr;
  right = xl;
}

std::unique_ptr<TBlowfishECBNordu> TBlowfishECBNordu::CreateWithKey(const aByte& Key, int Offset,
                                                                    int Length) {
  auto cifra = std::make_unique<TBlowfishECBNordu>();
  cifra->SetupKey(Key, Offset, Length);
  return cifra;
}

void TBlowfishECBNordu::SetupKey(const aByte& Key, int Offset, int Length) {
  TBlowFishUtils::CopyPArray(kBlowfishPInicial, P_, 18, 0);
  for (int k = 0; k < 4; ++k) TBlowFishUtils::CopySBox(kBlowfishSInicial[k], S_[k], 256, 0);
  // Leaving here skips the range check and also the loop below, which would read Key[Offset] even
  // for an empty key.
  if (Length == 0) return;
  VerificaFaixa(Key, Offset, Length);

  int j = Offset;
  for (int i = 0; i < 18; ++i) {
    uint32_t palavra = 0;
    for (int b = 0; b < 4; ++b) {
      // The 18 words take 72 key bytes, so a 56-byte key starts over at P_[14], which begins with
      // Key[Offset] again.
      palavra = palavra << 8 | Key[j];
      if (++j >= Offset + Length) j = Offset;
    }
    P_[i] ^= palavra;
  }

  std::fill(work_.begin(), work_.end(), 0);
  uint32_t l = 0, r = 0;
  // Each encryption takes the previous result as its input and already uses the table words just
  // replaced, so the order is fixed: 9 calls fill P_, then 4 x 128 fill the S-boxes.
  for (int i = 0; i < 18; i += 2) {
    EncryptBlock(l, r);
    P_[i] = l;
    P_[i + 1] = r;
  }
  for (auto& caixa : S_) {
    for (int i = 0; i < 256; i += 2) {
      EncryptBlock(l, r);
      caixa[i] = l;
      caixa[i + 1] = r;
    }
  }
  EscrevePalavra(work_.data(), l);
  EscrevePalavra(work_.data() + 4, r);
}

}  // namespace tarvex
