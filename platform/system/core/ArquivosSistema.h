// Files of the running process and file dates: the executable's own path and
// arguments, existence tests, and the last-write time read and set.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/system/core/DataHora.h"

namespace tarvex {

// Full path of the running executable, links followed: as the system gives it
// (/proc/self/exe) or, where it cannot say (no /proc), the program name the
// process was started with, found as the shell found it (ProcuraPrograma with
// PATH and the working folder at the first call). Empty when neither says.
std::string CaminhoExecutavel();

// The file a program name given to a shell starts: a name with a "/" is taken
// from the working folder pastaAtual (an absolute one as it is); a bare name
// from the folders of path (":" between them, an empty one standing for the
// working folder), in order, the first that holds an executable file of that
// name (as executavel tells) giving it. The path comes with "." and ".."
// taken out of it. Nothing for an empty name, a bare name that no folder
// holds, or a name to be taken from a working folder that is not known
// (empty).
[[nodiscard]] std::optional<std::string> ProcuraPrograma(
    std::string_view nome, std::string_view path, const std::string& pastaAtual,
    const std::function<bool(const std::string& caminho)>& executavel);

// The process's command line: the program as started, then its arguments.
std::vector<std::string> ArgumentosProcesso();

// Folder part of a path, with its trailing "/" (empty when it has none).
std::string PastaDe(const std::string& caminho);

// Name part of a path: what follows its last "/".
std::string NomeDe(const std::string& caminho);

// True for an existing file that is not a folder.
bool ArquivoExiste(const std::string& caminho);
bool PastaExiste(const std::string& caminho);

// What stands at a path, a link there not followed: nothing, a symbolic
// link, or anything else. Nothing is returned when the system cannot tell
// (a folder on the way that may not be searched).
enum class EntradaCaminho { Nada, Vinculo, Outra };
[[nodiscard]] std::optional<EntradaCaminho> EntradaEm(const std::string& caminho);

// The absolute path with its links followed and "." and ".." taken out, as far
// as it exists (the rest is kept as written); nothing when it cannot be
// resolved.
[[nodiscard]] std::optional<std::string> CaminhoResolvido(const std::string& caminho);

// Last-write time of a file; nullopt when it cannot be read.
std::optional<TempoSistema> DataModificacao(const std::string& caminho);

// Whether this process may change the file's contents now: the file opens for
// writing and no other open file holds a lock on it (a process that locks a
// file denies others writing, as a file opened without shared write access
// does).
bool PodeEscrever(const std::string& caminho);

// Replaces a file's whole content without side effects on the file. The
// content goes to a new file beside the target, with the target's owner,
// group, permissions and extended attributes (its ACLs among them), and is
// renamed over the target once it is complete and on disk, so that a reader
// sees the old or the new contents and a failed write leaves the old file as
// it was. A symbolic link is written through: its final target gets the
// content and the link stays a link. Where a replacement would change the file
// or cannot be made (the file has other hard links, its owner, group or an
// extended attribute cannot be given to a new file, the folder takes no new
// file, or the file is not a regular one) the file is rewritten in place from
// the content, which is complete in memory by then. A file the caller may not
// write (see PodeSerEscritoPeloChamador) is left alone and the call fails, as
// opening it for writing would. A new file gets the permissions the umask
// allows. The new file's temporary name (".<name>.salvando-<tail>", the
// tail of CaudaTemporaria: this machine's mark, this process's number and a
// random part; a long name cut to fit 255 bytes) is one no other process,
// here or on another machine sharing the folder, can choose. Such files
// left by saves that were killed are removed by the next save of the same
// file once they are certainly abandoned (SobraAbandonada). False on any
// failure.
[[nodiscard]] bool SubstituiArquivo(const std::string& caminho, std::string_view conteudo);

// Sets a file's last-write time, leaving its last-access time alone.
[[nodiscard]] bool DefineDataModificacao(const std::string& caminho, const TempoSistema& tempo);

}  // namespace tarvex

namespace tarvex {

// Gives an existing file a second name (a hard link): the file then lives
// under both until one is removed. The system's reason when it refuses (the
// new name exists, another file system, no right to write the folder or to
// link that file).
[[nodiscard]] std::error_code CriaVinculo(const std::string& existente, const std::string& novo);

// Whether a link was refused because this file may not have a second name
// here, while a copy could stand in for one: the file system has no hard
// links or no room for another, the file lies on another file system, or the
// system protects files this user does not own from being linked.
[[nodiscard]] bool VinculoImpossivel(const std::error_code& erro);

// Copies a file into a new file (never over an existing one) with the
// original's permissions, on disk when this returns; a failed copy leaves no
// new file.
[[nodiscard]] std::error_code CopiaArquivo(const std::string& origem, const std::string& destino);

// Gives a file another name, replacing a file of that name.
[[nodiscard]] std::error_code RenomeiaArquivo(const std::string& de, const std::string& para);

// The permission bits (07777) of a regular file, links followed; nothing for
// anything else or when it cannot be looked at.
[[nodiscard]] std::optional<unsigned> PermissoesArquivo(const std::string& caminho);
[[nodiscard]] bool DefinePermissoes(const std::string& caminho, unsigned permissoes);

// The names of a folder's entries ("." and ".." left out), in no particular
// order; nothing when it cannot be read.
std::vector<std::string> NomesNaPasta(const std::string& pasta);

// Creates the file (emptied when it exists) holding exactly these bytes.
[[nodiscard]] std::error_code GravaArquivo(const std::string& caminho, std::string_view conteudo);

// Whether the caller may write an existing file: for an ordinary user what
// the system allows it (permissions and ACLs); for root, who passes every
// permission check, whether the file's permissions let anybody write it, so
// that a file made read-only for everybody stays so.
[[nodiscard]] bool PodeSerEscritoPeloChamador(const std::string& caminho);

// Removes a file (not a folder); false when it was not there or could not go.
[[nodiscard]] bool RemoveArquivo(const std::string& caminho);

// Makes one folder (its parent must exist); true when it is there afterwards.
[[nodiscard]] bool CriaPasta(const std::string& caminho);

// Appends the bytes to the file in one write, creating the file when it is
// missing, so that what another process appends at the same time never lands
// inside them. A regular file takes the bytes whole or not at all: when the
// write stops short (a full disk, a size limit) the file is cut back to where
// they began. A
// character device in its place (/dev/null, a terminal) takes the bytes where
// it sends them, without ever being waited on; anything else (a named pipe, a
// socket, a block device) is refused without waiting for a reader. Raises
// EInOutError naming the file (as "the <descricao>") and the system's reason
// when the file cannot be opened or written.
void AcrescentaArquivo(const std::string& caminho, std::string_view bytes, std::string_view descricao);

// Makes the folder the process's current one; false when it cannot.
[[nodiscard]] bool MudaPastaAtual(const std::string& pasta);

// Files this process creates from now on are readable and writable by their
// owner only.
void ArquivosNovosSoDoDono();

// A folder of this user's own in the system's temporary folder,
// "<temporary folder>/<prefixo>-<user id>", made if missing and closed to
// everybody else; nothing when it cannot be made or when something that is
// not this user's folder (another user's folder, a link) holds its name.
[[nodiscard]] std::optional<std::string> PastaPrivadaTemporaria(const std::string& prefixo);

}  // namespace tarvex
