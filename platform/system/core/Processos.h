// The running processes of the machine, walked from /proc.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

// The executable of every running process, as a path: the file the process
// runs when the system lets us see it, else the program name it was started
// with, else its short command name. Kernel threads are left out.
std::vector<std::string> ExecutaveisEmExecucao();

// The running process's identifier.
long IdProcessoAtual();

// Whether a process of that number runs now (whoever owns it), in this
// process's own process-number namespace.
bool ProcessoEmExecucao(long id);

// Sets a variable of this process's environment, which the programs it
// starts inherit.
void DefineVariavelAmbiente(const std::string& nome, const std::string& valor);

}  // namespace tarvex
