// Text lookup by number in the translation table.
#pragma once

#include <string>
#include <string_view>

namespace tarvex {

// The table's text for indice, or padrao when the table has none (index out of
// range or empty entry). Caixa 1 turns the text to upper case, 2 to lower case
// (locale-aware, accented letters included); any other value leaves it alone.
std::string Traduz(int indice, std::string_view padrao, int caixa = 0);

}  // namespace tarvex
