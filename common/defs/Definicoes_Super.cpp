/*
 * Builds the set of keys for numeric fields from fixed control keys, digits and the locale's
 * decimal separator. TeclasNumericas keeps the first set built, so a later locale change does not
 * alter it.
 */
#include "common/defs/Definicoes_Super.h"

#include "platform/system/core/Localidade.h"
#include "platform/system/core/Texto.h"

namespace tarvex {

TAString TextosTraduzidos;

TConjuntoCaracteres MontaTeclasNumericas(std::string_view separadorDecimal) {
  TConjuntoCaracteres teclas;
  for (unsigned char c : {3, 8, 10, 13, 22, 24}) teclas.set(c);
  for (unsigned char c = '0'; c <= '9'; ++c) teclas.set(c);
  const std::string byte = ParaCp1252(separadorDecimal);
  // ParaCp1252 turns what the code page lacks into "?".
  if (byte.size() == 1 && (byte != "?" || separadorDecimal == "?")) {
    // Without the cast, a byte above 127 could become a negative, out-of-range index.
    teclas.set(static_cast<unsigned char>(byte[0]));
  }
  return teclas;
}

std::string SeparadorDecimalLocal() {
  return SeparadoresDoAmbiente().decimal;
}

const TConjuntoCaracteres& TeclasNumericas() {
  static const TConjuntoCaracteres teclas = MontaTeclasNumericas(SeparadorDecimalLocal());
  return teclas;
}

}  // namespace tarvex
