// The spheres of government the suite's records may name. The generator
// carries the table for the suite's forms; none of its operations reads it.
#pragma once

#include <array>

namespace tarvex {

struct TRecConstDados {
  int Codigo;
  const char* Nome;
  int Traducao;  // number of the name's translation text
};

inline constexpr std::array<TRecConstDados, 5> Esferas = {{
    {1, "Municipal", 5889},
    {2, "Estadual", 5890},
    {3, "Federal", 5891},
    {4, "Internacional", 5894},
    {5, "Outros", 1366},
}};

}  // namespace tarvex
