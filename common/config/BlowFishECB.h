// The Blowfish block cipher (16 rounds, the published tables and key schedule)
// in electronic code book mode. Each 8-byte block is read and written as two
// big-endian 32-bit words, left word first.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "common/config/BlowFishDefs.h"

namespace tarvex {

class TBlowfishECBBase {
 public:
  // The tables stay zero until SetupKey.
  TBlowfishECBBase();
  virtual ~TBlowfishECBBase() = default;
  TBlowfishECBBase(const TBlowfishECBBase&) = delete;
  TBlowfishECBBase& operator=(const TBlowfishECBBase&) = delete;

  virtual void SetupKey(const aByte& Key, int Offset, int Length) = 0;

  // Process Length rounded down to a multiple of 8 and return that length;
  // bytes beyond it are neither read nor written. Both ranges must lie within
  // their arrays (std::out_of_range otherwise).
  int EncryptBuffer(const aByte& Source, int SourceOffset, aByte& Target, int TargetOffset, int Length) const;
  int DecryptBuffer(const aByte& Source, int SourceOffset, aByte& Target, int TargetOffset, int Length) const;

  const std::array<uint32_t, 18>& PArray() const { return P_; }
  const std::array<std::array<uint32_t, 256>, 4>& SBoxes() const { return S_; }

 protected:
  int EncryptBlocks(const aByte& Source, int SourceOffset, aByte& Target, int TargetOffset, int Length) const;
  int DecryptBlocks(const aByte& Source, int SourceOffset, aByte& Target, int TargetOffset, int Length) const;
  // One block in place through the current tables (the key schedule's step).
  void EncryptBlock(uint32_t& left, uint32_t& right) const;

  std::array<uint32_t, 18> P_{};
  std::array<std::array<uint32_t, 256>, 4> S_{};
  aByte work_;  // the key schedule's 8-byte work block
};

class TBlowfishECBNordu final : public TBlowfishECBBase {
 public:
  TBlowfishECBNordu() = default;
  // Create, then SetupKey (Key, Offset, Length).
  static std::unique_ptr<TBlowfishECBNordu> CreateWithKey(const aByte& Key, int Offset, int Length);

  // The published tables XOR-ed with the key bytes from Offset (wrapping
  // within Offset .. Offset + Length - 1), then the 521 encryptions of the
  // standard key schedule. A Length of 0 leaves the tables unkeyed.
  void SetupKey(const aByte& Key, int Offset, int Length) override;
};

}  // namespace tarvex
