// The program's terminal: whether its standard streams are one, and the
// interrupt key (Ctrl+C, SIGINT) caught for a while instead of ending the
// program.
#pragma once

#include <memory>

namespace tarvex {

// Whether standard input / standard error is a terminal.
bool EntradaETerminal();
bool SaidaErroETerminal();

// While it lives, an interrupt calls aoInterromper(contexto) instead of ending
// the program; the handling in place before comes back when it goes. The
// function runs in a signal handler: it may touch nothing but atomics. One
// capture at a time: a second one replaces the first until it goes.
class CapturaInterrupcao {
 public:
  using Funcao = void (*)(void* contexto) noexcept;
  CapturaInterrupcao(Funcao aoInterromper, void* contexto);
  ~CapturaInterrupcao();
  CapturaInterrupcao(const CapturaInterrupcao&) = delete;
  CapturaInterrupcao& operator=(const CapturaInterrupcao&) = delete;

 private:
  struct Anterior;
  std::unique_ptr<Anterior> anterior_;
};

}  // namespace tarvex
