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

// The running process's identifier.
long IdProcessoAtual();

// Whether a process of that identifier runs now (whoever owns it).
bool ProcessoEmExecucao(long id);

// Whether a temporary file that a process marked with its number was left
// behind: that process no longer runs, or it is this one, which is about to
// begin the work such a file belongs to and so has none under way (the file
// was left by an earlier process that had the same number).
bool SobraDeProcessoEncerrado(long id);

// The tail such a temporary file's name ends in, "<process>-<rest>": the
// process's number (1 to 9 digits) and what follows the dash; nothing for any
// other text.
struct CaudaSobra {
  long processo;
  std::string_view resto;
};
std::optional<CaudaSobra> LeCaudaSobra(std::string_view cauda);

// Sets a variable of this process's environment, which the programs it
// starts inherit.
void DefineVariavelAmbiente(const std::string& nome, const std::string& valor);

}  // namespace tarvex
