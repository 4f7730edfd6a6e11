// The updater's program body: finds the client folder, clears the copy a
// self-update left behind, checks the command line and the single instance,
// finds the application server's address and hands over to the update run.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "updater/Aplicacao.h"
#include "updater/acessoFRM.h"

namespace tarvex {

struct FrenteAtualizador {
  // Shows the access window (Qt or console); true when confirmed.
  std::function<bool(const Acesso&)> executaAcesso;
  // The wait after the left-over copy is deleted (1000 ms).
  std::function<void(std::chrono::milliseconds)> pausa;
};

// Runs the program body and returns the exit code. Errors that no routine of
// the start-up handles pass to the caller, which reports them and ends with
// exit code 1.
int ExecutaAtualizador(TAplicacao& aplicacao, const FrenteAtualizador& frente);

// The same path with the extension ".old" in place of its own.
std::string CaminhoOld(const std::string& caminho);

}  // namespace tarvex
