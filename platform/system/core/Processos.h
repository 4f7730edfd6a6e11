// The running processes of the machine, walked from /proc.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// The executable of every running process, as a path: the file the process
// runs when the system lets us see it, else the program name it was started
// with, else its short command name. Kernel threads are left out.
std::vector<std::string> ExecutaveisEmExecucao();

// What the system keeps of a process beside its program (/proc/<id>/stat).
struct EstadoProcesso {
  long pai = 0;
  // When it was created, in clock ticks since the system started.
  unsigned long long criacao = 0;
  // Created by a fork and not yet running a program of its own: until it
  // starts one it runs a copy of its parent, whose program it shows.
  bool semPrograma = false;
};

// Reads the line of /proc/<id>/stat; nothing for a line of another form.
std::optional<EstadoProcesso> LeEstadoProcesso(std::string_view linha);

// One running process of the table.
struct ProcessoTabela {
  long id = 0;
  long pai = 0;
  // As ExecutaveisEmExecucao gives it.
  std::string executavel;
  // When it was created (its fork), since the system started, in the
  // system's clock ticks: processes created in the same tick have the same
  // time.
  std::chrono::milliseconds criacao{0};
  bool semPrograma = false;
};

// The running processes, kernel threads left out; nothing when the system
// has no process table to read (no /proc).
std::optional<std::vector<ProcessoTabela>> TabelaProcessos();

// The running process's identifier.
long IdProcessoAtual();

// Whether a process of that number runs now (whoever owns it), in this
// process's own process-number namespace.
bool ProcessoEmExecucao(long id);

// Sets a variable of this process's environment, which the programs it
// starts inherit.
void DefineVariavelAmbiente(const std::string& nome, const std::string& valor);

}  // namespace tarvex
