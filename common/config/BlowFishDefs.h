// Byte arrays and the published initial tables of the Blowfish cipher.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tarvex {

// Keys, texts and blocks travel as byte arrays.
using aByte = std::vector<uint8_t>;

extern const std::array<uint32_t, 18> kBlowfishPInicial;
extern const std::array<std::array<uint32_t, 256>, 4> kBlowfishSInicial;

}  // namespace tarvex
