// What the environment's locale says about numbers, read without touching
// the process's own C locale.
#pragma once

#include <string>

namespace tarvex {

struct SeparadoresNumericos {
  std::string milhar;   // thousands, as UTF-8 (may be empty)
  std::string decimal;  // decimal point, as UTF-8
};

// The separators of the environment's locale (LC_ALL, LC_NUMERIC, LANG);
// "," and "." when the locale cannot be loaded, "." for a locale that names
// no decimal point.
SeparadoresNumericos SeparadoresDoAmbiente();

}  // namespace tarvex
