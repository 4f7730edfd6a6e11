// Application utilities shared by the programs: the count of running copies of
// an executable, a file's date read and set, the running executable's version,
// the text after a marker, service queries, the user and domain. No message box
// and no log: those are in tarvex_common_apl (QZ_AplicatCaixas.h,
// QZ_AplicatLog.h), which only the updater links.
#pragma once

#include <string>
#include <string_view>

#include "platform/system/core/DataHora.h"

namespace tarvex {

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

}  // namespace tarvex
