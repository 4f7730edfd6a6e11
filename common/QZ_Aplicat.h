// Application utilities shared by the programs: message boxes with default
// captions, the count of running copies of an executable, a file's date read
// and set, the running executable's version, the text after a marker, service
// queries, the user and domain, and the error log.
//
// The routines live in three libraries so that a program links only what it
// uses: tarvex_common_util (TextoApos, services, processes, dates, version,
// user, domain; no log and no boxes), and tarvex_common_apl (the boxes and
// GravaLog, on top of the former). Nothing here uses Qt.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Dialogos.h"
#include "platform/system/DataHora.h"

namespace tarvex {

// ---- tarvex_common_apl: message boxes ----

// Asks a Yes/No question; true when the answer is Yes. A message that is empty
// once blanks and control characters are trimmed shows nothing and gives
// false. An empty (or blank) caption becomes "Atenção" (text 1394). icone and
// botaoPadrao are message-box flags (kIconePergunta, kBotaoPadrao2...).
[[nodiscard]] bool Pergunta(Dialogos& dialogos, std::string_view mensagem, std::string_view titulo, int icone,
                            int botaoPadrao);

// An error box (caption "Erro", text 395, when titulo is empty) and an
// information box (caption "Informação", text 361), with the OK button only.
// A blank message shows nothing; a caption of blanks is used as it stands.
void MostraErro(Dialogos& dialogos, std::string_view mensagem, std::string_view titulo = {});
void MostraInformacao(Dialogos& dialogos, std::string_view mensagem, std::string_view titulo = {});

// ---- tarvex_common_util ----

// Running processes whose executable's file name, or else whose whole
// executable path, equals nomeExe without regard to ASCII case. This process
// counts too.
int ContaProcessos(std::string_view nomeExe);

// The file's last-write time in local time, cut to the two seconds of a DOS
// date-time. Raises EConvertError for a missing file (or a folder) and for a
// date outside the DOS range.
DateTime DataArquivo(const std::string& nomeArquivo);

// Sets the file's last-write time to data (local time, cut to two seconds).
// False on every failure: missing file, a file this process may not write or
// that another open file holds locked, a date outside the DOS range, or a
// time the system refuses.
[[nodiscard]] bool AlteraDataArquivo(const std::string& nomeArquivo, DateTime data);

// The running executable's file version. When it has none the four numbers
// are left as the caller set them.
void VersaoExecutavel(int& principal, int& secundaria, int& revisao, int& compilacao);

// The rest of texto after the first occurrence of marca (case-sensitive),
// trimmed of blanks and control characters; texto unchanged and untrimmed when
// marca does not occur (an empty marca never does).
std::string TextoApos(std::string_view marca, std::string_view texto);

// Whether the service table holds a service of that name. False when the table
// cannot be opened.
bool ServicoExiste(std::string_view nomeServico);

// Whether the service may be treated as stopped: true when the table cannot be
// opened or has no such service, else whether its state is "Parado".
bool ServicoParado(std::string_view nomeServico);

// The user the program runs for (the effective user's name).
std::string UsuarioWindows();

// The domain of the user's account: the machine's short host name. Raises
// EOSError when the system cannot give it.
std::string DominioUsuario();

// ---- tarvex_common_apl: error log ----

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
