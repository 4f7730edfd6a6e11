// What the updater does to the system around it, as one bundle: the update
// run and the program body reach processes and the updater's own files only
// through it, so that tests can run every branch in process and see what was
// done.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/system/Shell.h"

namespace tarvex {

struct SistemaAtualizador {
  // Starts a program through the shell without waiting for it; true when it
  // started.
  std::function<bool(const std::string& arquivo, const std::string& parametros, JanelaShell janela)> executa;
  // Gives an existing file a second name (a hard link); false when it cannot.
  std::function<bool(const std::string& existente, const std::string& novo)> vincula;
  // Removes a file; nothing is reported.
  std::function<void(const std::string& arquivo)> remove;
  // The running processes of that executable name, this one included.
  std::function<int(const std::string& nomeExecutavel)> contaProcessos;
  std::function<void(std::chrono::milliseconds)> pausa;
};

// The bundle over the real system: the shell start, links and removals of
// platform/system, the process count of the running processes and a sleep.
SistemaAtualizador SistemaAtualizadorReal();

}  // namespace tarvex
