#include "platform/system/core/Localidade.h"

#include <langinfo.h>
#include <locale.h>

namespace tarvex {

SeparadoresNumericos SeparadoresDoAmbiente() {
  SeparadoresNumericos separadores{",", "."};
  // LC_CTYPE too, so that the separators come in the locale's own encoding.
  locale_t local = ::newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (local == static_cast<locale_t>(nullptr)) return separadores;
  separadores.milhar = ::nl_langinfo_l(THOUSEP, local);
  separadores.decimal = ::nl_langinfo_l(RADIXCHAR, local);
  ::freelocale(local);
  if (separadores.decimal.empty()) separadores.decimal = ".";
  return separadores;
}

}  // namespace tarvex
