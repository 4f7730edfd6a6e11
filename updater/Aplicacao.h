// The updater's application object: what the program body, the update run and
// the windows share. It holds the command line, the title, the request to
// end, and the way pending window messages are processed; the windows
// themselves (Qt or console) are reached through the interfaces it carries.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/Dialogos.h"
#include "updater/AtualizadorFuncs.h"

namespace tarvex {

class TAplicacao {
 public:
  TAplicacao(std::string executavel, std::vector<std::string> argumentos, Dialogos& dialogos)
      : executavel_(std::move(executavel)), argumentos_(std::move(argumentos)), dialogos_(dialogos) {}

  // 0: the executable's full path; 1 on: the arguments; empty beyond them.
  std::string ParamStr(int i) const {
    if (i == 0) return executavel_;
    return i >= 1 && i <= static_cast<int>(argumentos_.size()) ? argumentos_[i - 1] : std::string();
  }
  int ParamCount() const { return static_cast<int>(argumentos_.size()); }
  const std::string& Executavel() const { return executavel_; }
  const std::vector<std::string>& Argumentos() const { return argumentos_; }

  std::string Title = "Atualizador Tarvex";

  void Terminate() { terminado_ = true; }
  bool Terminated() const { return terminado_; }

  // Lets pending window messages through (Qt); nothing in console mode.
  std::function<void()> ProcessaMensagens = [] {};
  void ProcessMessages() const { ProcessaMensagens(); }

  Dialogos& dialogos() const { return dialogos_; }

  // The download windows and the pauses of the file fetch.
  AmbienteBusca busca;

 private:
  std::string executavel_;
  std::vector<std::string> argumentos_;
  Dialogos& dialogos_;
  bool terminado_ = false;
};

}  // namespace tarvex
