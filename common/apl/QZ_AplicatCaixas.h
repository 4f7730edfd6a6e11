// The message boxes of the application utilities, with default captions, shown
// through the program's dialog interface.
#pragma once

#include <string_view>

#include "common/apl/Dialogos.h"

namespace tarvex {

// Asks a Yes/No question; true when the answer is Yes. A message that is empty
// once blanks and control characters are trimmed shows nothing and gives
// false. An empty (or blank) caption becomes "Atenção" (text 1394). icone and
// botaoPadrao are message-box flags (kIconePergunta, kBotaoPadrao2...).
[[nodiscard]] bool Pergunta(Dialogos& dialogos, std::string_view mensagem, std::string_view titulo, int icone,
                            int botaoPadrao);

// An error box (caption "Erro", text 395, when titulo is empty) and an
// information box (caption "Informação", text 361), with the OK button only.
// A blank message shows nothing; a caption of blanks is used as it stands.
void MostraErro(Dialogos& dialogos, std::string_view mensagem, std::string_view titulo = {});
void MostraInformacao(Dialogos& dialogos, std::string_view mensagem, std::string_view titulo = {});

}  // namespace tarvex
