/*
 * Defines the message-box captions, each a text number paired with its default.
 */
#include "common/defs/Definicoes.h"

namespace tarvex {

const TextoNumerado kTituloErro{395, "Erro"};
const TextoNumerado kTituloInformacao{361, "Informação"};
const TextoNumerado kTituloAtencao{1394, "Atenção"};

}  // namespace tarvex
