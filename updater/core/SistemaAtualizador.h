// What the updater does to the system around it, as one bundle: the update
// run and the program body reach processes and the files of the client folder
// (the updater's own among them) only through it, so that tests can run every
// branch in process, refuse any step of the disk and see what was done.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/system/core/Shell.h"

namespace tarvex {

struct SistemaAtualizador {
  // Starts a program through the shell without waiting for it; true when it
  // started.
  std::function<bool(const std::string& arquivo, const std::string& parametros, JanelaShell janela)> executa;
  // Gives an existing file a second name (a hard link); the system's reason
  // when it refuses.
  std::function<std::error_code(const std::string& existente, const std::string& novo)> vincula;
  // Copies a file into a new file (never over one) with its permissions, on
  // disk when it returns; a failed copy leaves no new file.
  std::function<std::error_code(const std::string& origem, const std::string& destino)> copia;
  // Gives a file another name, replacing a file of that name.
  std::function<std::error_code(const std::string& de, const std::string& para)> renomeia;
  // Removes a file (never a folder); nothing is reported.
  std::function<void(const std::string& arquivo)> remove;
  // The permission bits of a regular file; nothing for anything else.
  std::function<std::optional<unsigned>(const std::string& arquivo)> permissoes;
  std::function<bool(const std::string& arquivo, unsigned permissoes)> definePermissoes;
  // The names in a folder; nothing when it cannot be read.
  std::function<std::vector<std::string>(const std::string& pasta)> lista;
  // Creates a small file (emptied when it exists) holding these bytes.
  std::function<std::error_code(const std::string& arquivo, std::string_view conteudo)> grava;
  // Whether a file that is not a folder stands at the path.
  std::function<bool(const std::string& arquivo)> existe;
  // The single-instance step of a start: whether this run goes on (it then
  // holds the lock of that executable name to its end) or another run of the
  // name, or a hand-over to one, is under way.
  std::function<bool(const std::string& nomeExecutavel)> reservaInstancia;
  // A start handed over by the updater it replaced: takes the lock once the
  // predecessor has let it go (waiting a few seconds at most) and goes on.
  std::function<void(const std::string& nomeExecutavel)> assumeInstancia;
  // The updater that has just started its successor under that name: waits
  // until the successor has taken over its start (a few seconds at most).
  std::function<void(const std::string& nomeExecutavel)> aguardaSucessor;
  std::function<void(std::chrono::milliseconds)> pausa;
};

// The bundle over the real system: the shell start and the file operations of
// platform/system, the single-instance lock (InstanciaUnica), held for as long
// as the bundle or a copy of it lives, and a sleep.
SistemaAtualizador SistemaAtualizadorReal();

}  // namespace tarvex
