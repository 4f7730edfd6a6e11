// The error log of the application utilities.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/core/DataHora.h"

namespace tarvex {

// Appends one entry to the file arquivo in the folder "temp" beside the running
// executable, creating the folder (one level) and the file when missing. The
// entry is five lines, code page 1252, CR LF:
//   rotuloRotina + rotina
//   "Data: " date "; Hora: " time
//   path and arguments 1 to 4, each followed by a blank, then
//     "(" version " - " executable's date ")"
//   rotuloMensagem + mensagem
//   (empty line)
// Raises EInOutError when the file cannot be created, opened or written; the
// entry is then lost.
void GravaLog(std::string_view rotina, std::string_view mensagem, std::string_view arquivo,
              std::string_view rotuloRotina, std::string_view rotuloMensagem);

// What an entry says about the process: its executable, its arguments (from the
// first) and the clock. GravaLog uses the running process's; tests give their
// own.
struct AmbienteLog {
  std::string executavel;
  std::vector<std::string> argumentos;
  std::function<DateTime()> agora = Agora;
};

AmbienteLog AmbienteDoProcesso();

void GravaLog(const AmbienteLog& ambiente, std::string_view rotina, std::string_view mensagem,
              std::string_view arquivo, std::string_view rotuloRotina, std::string_view rotuloMensagem);

// The updater's error entry: GravaLog to "LogError.txt" with the labels
// "Rotina/Tabela: " and "Erro: ", for the running process or for the given
// environment.
void GravaLogErro(std::string_view rotina, std::string_view mensagem);
void GravaLogErro(const AmbienteLog& ambiente, std::string_view rotina, std::string_view mensagem);

}  // namespace tarvex
