// The updater's program body: finds the client folder, clears the copy a
// self-update left behind, checks the command line and the single instance,
// finds the application server's address, and runs the update until it is
// done: when the server cannot be reached or reports an error, the front end
// asks for another address, which is stored and tried in turn, until a run
// ends or the user cancels.
#pragma once

#include "common/apl/QZ_AplicatLog.h"
#include "updater/core/CanalServidor.h"
#include "updater/core/Frente.h"
#include "updater/core/SistemaAtualizador.h"
#include "updater/core/TransferenciaDownload.h"

namespace tarvex {

// Everything the program works with. main fills it with the real channel and
// system and the chosen front end; tests with their own.
struct AmbienteAtualizador {
  // The updater's own full path and its arguments (from the first). Its log
  // ("temp/LogError.txt") lies beside that path. An empty path (the updater
  // could not be found) ends the program after a box.
  AmbienteLog processo;
  FrenteAtualizador& frente;
  CanalServidor& canal;
  SistemaAtualizador sistema;
  // Settings of the file transfers; tests shorten the TFTP wait.
  ui::OpcoesTransferencia transferencia;
};

// Runs the program body and returns the exit code: 0 on every path the
// updater handles, failures included. Errors that no routine handles (a
// program number that is not a whole number, an error that escapes the first
// run) pass to the caller, which reports them and ends with exit code 1. An
// error that escapes a run started with an address the user typed is shown in
// a box captioned with the application's title, and the program ends with 0.
[[nodiscard]] int ExecutaAtualizador(const AmbienteAtualizador& ambiente);

// The same path with the extension ".old" in place of its own: the second
// name a self-update gives the running updater, which the next start clears
// away.
std::string CaminhoOld(const std::string& caminho);

}  // namespace tarvex
