/*
 * Finds a text by number in the shared table TextosTraduzidos, falling back to the caller's
 * default; the letter case is then applied to whichever was chosen.
 */
#include "common/apl/Traducao_Utils.h"

#include "common/defs/Definicoes_Super.h"
#include "platform/system/core/Texto.h"

namespace tarvex {

std::string Traduz(int indice, std::string_view padrao, int caixa) {
  std::string texto(padrao);
  if (indice >= 0 && static_cast<size_t>(indice) < TextosTraduzidos.size() &&
      !TextosTraduzidos[indice].empty()) {
    texto = TextosTraduzidos[indice];
  }
  if (caixa == 1) return Maiusculas(texto);
  if (caixa == 2) return Minusculas(texto);
  return texto;
}

}  // namespace tarvex
