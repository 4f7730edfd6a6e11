// Starting programs the way the Windows shell starts them for the suite: the
// program runs on its own, in its own session, and is never awaited.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

enum class JanelaShell {
  Normal,  // the program shares the caller's terminal
  Oculta,  // the program's standard streams go to /dev/null
};

// Splits a parameter text as a Windows command line is split: blanks separate
// arguments, double quotes group, and a doubled quote inside quotes stands for
// one.
std::vector<std::string> DivideParametros(const std::string& parametros);

// Starts the file with the parameter text, in pastaTrabalho or, when that is
// empty, in the caller's current folder (as the shell does for a program
// started without a working folder). A file that is not executable is made
// executable for its owner first: a program the user is meant to run arrives
// from the server as plain data. True when the program was started; nothing
// waits for it to end.
[[nodiscard]] bool ExecutaShell(const std::string& arquivo, const std::string& parametros,
                                JanelaShell janela = JanelaShell::Normal,
                                const std::string& pastaTrabalho = "");

}  // namespace tarvex
