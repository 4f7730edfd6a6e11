// The running processes of the machine, walked from /proc.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// The executable of every running process, as a path: the file the process
// runs when the system lets us see it, else the program name it was started
// with, else its short command name. Kernel threads are left out.
std::vector<std::string> ExecutaveisEmExecucao();

// One running process of the table.
struct ProcessoTabela {
  long id = 0;
  // As ExecutaveisEmExecucao gives it.
  std::string executavel;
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
