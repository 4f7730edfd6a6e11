// The program's terminal: whether its standard streams are one, and the
// interrupt key (Ctrl+C, SIGINT) caught for a while instead of ending the
// program.
#pragma once

#include <cstddef>
#include <memory>

namespace tarvex {

// Whether standard input / standard error is a terminal.
bool EntradaETerminal();
bool SaidaErroETerminal();

// The width in columns of the terminal on descriptor fd as it is now (the
// user may resize the window at any moment); 0 when fd is no terminal or
// the terminal does not say.
std::size_t ColunasTerminal(int fd);
// The same for standard error.
std::size_t ColunasSaidaErro();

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
