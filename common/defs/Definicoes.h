// The suite's definitions above the base ones: the numbers and default texts
// of the message-box captions, looked up in the translation table.
#pragma once

#include "common/defs/Definicoes_Super.h"

namespace tarvex {

struct TextoNumerado {
  int numero;
  const char* padrao;
};

extern const TextoNumerado kTituloErro;        // 395 "Erro"
extern const TextoNumerado kTituloInformacao;  // 361 "Informação"
extern const TextoNumerado kTituloAtencao;     // 1394 "Atenção"

}  // namespace tarvex
