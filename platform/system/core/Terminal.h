// The program's terminal: whether its standard streams are one, the
// interrupt key (Ctrl+C, SIGINT) caught for a while instead of ending the
// program, and a run kept from depending on its console.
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
// capture at a time: a second one replaces the first until it goes. An
// interrupt ignored when the capture begins (a shell starts its background
// jobs so, and a program that ignores it hands that on) stays ignored, and
// the capture catches nothing.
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

// First thing in a program that must finish its work whatever becomes of
// its console. Standard descriptors (0 to 2) closed at start are opened on
// /dev/null, so that no file or socket the program opens later takes their
// number and receives what is meant for the console. A write to a pipe or
// socket whose reader is gone (a log collector that restarts, "| head -1")
// fails with EPIPE instead of ending the program with SIGPIPE: the signal is
// caught by a handler that does nothing, so that the programs this one starts
// get the default action back, as a caught signal's is on exec; a SIGPIPE
// ignored at start stays ignored, for them too.
void IndependeDoConsole();

}  // namespace tarvex
