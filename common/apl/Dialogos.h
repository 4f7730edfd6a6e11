// Message boxes, as the programs' routines ask for them. The routines talk to
// this interface only; the updater's front ends implement it, with Qt windows
// or as text on the console where no display is available. The program's
// main creates the implementation and hands it to whoever shows boxes.
#pragma once

#include <string>

namespace tarvex {

// Message-box flags as the callers pass them (the values of the suite's
// Windows message boxes): button set, icon and default button.
inline constexpr int kBotoesOk = 0x0000;
inline constexpr int kBotoesSimNao = 0x0004;
inline constexpr int kIconeErro = 0x0010;
inline constexpr int kIconePergunta = 0x0020;
inline constexpr int kIconeAviso = 0x0030;
inline constexpr int kIconeInformacao = 0x0040;
inline constexpr int kBotaoPadrao1 = 0x0000;
inline constexpr int kBotaoPadrao2 = 0x0100;

enum class IconeCaixa { Nenhum, Erro, Pergunta, Aviso, Informacao };
enum class BotoesCaixa { Ok, SimNao };
enum class RespostaCaixa { Ok, Sim, Nao };

struct CaixaMensagem {
  std::string texto;  // may hold line breaks (CR, LF or CR LF)
  std::string titulo;
  IconeCaixa icone = IconeCaixa::Nenhum;
  BotoesCaixa botoes = BotoesCaixa::Ok;
  int botaoPadrao = 0;  // 0 for the first button, 1 for the second
};

// Shows modal message boxes.
class Dialogos {
 public:
  virtual ~Dialogos() = default;
  // Shows the box and waits for the user's answer.
  virtual RespostaCaixa Mostra(const CaixaMensagem& caixa) = 0;
};

}  // namespace tarvex
