// The suite's base definitions shared by both programs: the translation table
// and the set of keys a numeric field accepts.
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

using TAString = std::vector<std::string>;

// Translation table: texts indexed from 0 by text number; an empty entry
// counts as missing. Nothing in the programs fills it, so every lookup gives
// its default text; it is a table the suite may load one day.
extern TAString TextosTraduzidos;

// A set of code page 1252 characters.
using TConjuntoCaracteres = std::bitset<256>;

// The keys a numeric field accepts: the control characters 3, 8, 10, 13, 22
// and 24 (copy, backspace, line feed, enter, paste, cut), the digits and the
// environment locale's decimal separator. Built once, on first use.
const TConjuntoCaracteres& TeclasNumericas();

// The same set for a given decimal separator (UTF-8); a separator that is not
// one character of code page 1252 adds nothing.
TConjuntoCaracteres MontaTeclasNumericas(std::string_view separadorDecimal);

// The decimal separator of the environment's locale (UTF-8).
std::string SeparadorDecimalLocal();

}  // namespace tarvex
