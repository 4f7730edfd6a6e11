// Message boxes of QZ_Aplicat, shown through the program's dialog interface.
#include "common/apl/QZ_AplicatCaixas.h"

#include "common/apl/Traducao_Utils.h"
#include "common/defs/Definicoes.h"
#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

// Only bits 4 to 7 choose the icon, so the button and default-button bits may stay in flags:
// 0x0124 is masked to 0x20 and gives Pergunta.
IconeCaixa IconeDe(int flags) {
  switch (flags & 0xF0) {
    case kIconeErro:
      return IconeCaixa::Erro;
    case kIconePergunta:
      return IconeCaixa::Pergunta;
    case kIconeAviso:
      return IconeCaixa::Aviso;
    case kIconeInformacao:
      return IconeCaixa::Informacao;
    default:
      return IconeCaixa::Nenhum;
  }
}

// Shared body of MostraErro and MostraInformacao. The box's answer is dropped, since OK is its
// only button.
void MostraOk(Dialogos& dialogos, std::string_view mensagem, std::string_view titulo,
              const TextoNumerado& tituloPadrao, IconeCaixa icone) {
  if (Apara(mensagem).empty()) return;
  CaixaMensagem caixa;
  caixa.texto = mensagem;
  // Only an empty caption is replaced; one of blanks is shown as it stands.
  caixa.titulo = titulo.empty() ? Traduz(tituloPadrao.numero, tituloPadrao.padrao, 0) : std::string(titulo);
  caixa.icone = icone;
  caixa.botoes = BotoesCaixa::Ok;
  dialogos.Mostra(caixa);
}

}  // namespace

bool Pergunta(Dialogos& dialogos, std::string_view mensagem, std::string_view titulo, int icone,
              int botaoPadrao) {
  if (Apara(mensagem).empty()) return false;
  CaixaMensagem caixa;
  caixa.texto = mensagem;
  caixa.titulo =
      Apara(titulo).empty() ? Traduz(kTituloAtencao.numero, kTituloAtencao.padrao, 0) : std::string(titulo);
  // Each group of flags has its own bits, so they combine without loss: 0x0020 | 0x0004 | 0x0100
  // gives 0x0124.
  const int flags = icone | kBotoesSimNao | botaoPadrao;
  caixa.icone = IconeDe(flags);
  caixa.botoes = BotoesCaixa::SimNao;
  // With 0x0124 the mask leaves 0x0100, so the second button is the default. Every other value of
  // these bits falls back to the first.
  caixa.botaoPadrao = (flags & 0x0F00) == kBotaoPadrao2 ? 1 : 0;
  // An answer other than Sim counts as a refusal.
  return dialogos.Mostra(caixa) == RespostaCaixa::Sim;
}

void MostraErro(Dialogos& dialogos, std::string_view mensagem, std::string_view titulo) {
  MostraOk(dialogos, mensagem, titulo, kTituloErro, IconeCaixa::Erro);
}

void MostraInformacao(Dialogos& dialogos, std::string_view mensagem, std::string_view titulo) {
  MostraOk(dialogos, mensagem, titulo, kTituloInformacao, IconeCaixa::Informacao);
}

}  // namespace tarvex
