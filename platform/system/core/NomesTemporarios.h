// The names of the temporary files written beside a file before they take its
// place (a save's hidden file, a transfer's file), and which of them, left
// behind by a process that was killed, may be removed.
//
// A folder may be shared: one client folder on a network share updated from
// two terminal servers, a volume that containers on one host share. Process
// numbers then repeat (every container has its own process 1), and a process
// number on another machine says nothing here. So a temporary name carries
// where its process number means something (this machine's mark), the number
// and something random, which no other process can choose; and a left-over is
// removed only when it is certainly abandoned: its process, on this machine,
// no longer runs, or nothing has changed it for a day.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

// The longest name of one folder entry (NAME_MAX) on the file systems the
// kit's folders live on.
inline constexpr std::size_t kLimiteNomeArquivo = 255;

// A kind of temporary file: its name is `prefixo`, the name of the file it
// stands in for, `marca` and a tail (CaudaTemporaria).
struct FormaTemporario {
  std::string_view prefixo;
  std::string_view marca;
};

// A save's hidden file: ".<name>.salvando-<tail>".
inline constexpr FormaTemporario kTemporarioSalvamento{".", ".salvando-"};
// A transfer's file: "<name>.baixando-<tail>".
inline constexpr FormaTemporario kTemporarioTransferencia{"", ".baixando-"};

// Where this process's number means something, as 12 lower-case hexadecimal
// digits: a digest of the identifier of the running system's boot (two
// machines, or one machine before and after a restart, differ) and of the
// process-number namespace (containers on one host differ). Two processes
// with the same mark see the same processes under the same numbers. When
// either cannot be read (no /proc), a mark drawn at random once per process,
// which no other process has: the files of such a process are then judged by
// their age alone.
std::string MarcaMaquina();

// The mark of MarcaMaquina as the system gives it: nothing where it cannot be
// read (no /proc).
std::optional<std::string> MarcaMaquinaDoSistema();

// The tail that makes a temporary name unique:
// "<machine mark>-<process number>-<8 random hexadecimal digits>", a new
// random part at each call.
std::string CaudaTemporaria();

// Names tried, each with a new tail, before the search for a free temporary
// name gives up: only a folder filled on purpose holds so many of them.
inline constexpr int kTentativasNomeTemporario = 100;

// The temporary name of this form for the file named `nome` with this tail.
// `nome` is cut (on a character) as far as the whole must be to fit
// kLimiteNomeArquivo; the prefix, the marker and the tail always stay whole:
// they make the name unique and let a later clean-up know the left-over for
// what it is.
std::string NomeTemporario(const FormaTemporario& forma, std::string_view nome, std::string_view cauda);

// What a temporary name tells.
struct TemporarioLido {
  std::string nome;     // the file's name as the temporary name holds it: cut, for a long one
  std::string cauda;    // everything after the marker
  std::string maquina;  // the machine mark; empty in the older form (below)
  long processo = 0;
};

// The parts of a folder entry's name when it is a temporary name of this
// form; nothing for any other name. Besides the tail of CaudaTemporaria, the
// older tail "<process number>-<letters or digits>" that carries no machine
// mark is read too, so that the left-overs of earlier versions of the kit
// still go (by their age alone: nothing tells on which machine they were
// made).
std::optional<TemporarioLido> LeNomeTemporario(const FormaTemporario& forma, std::string_view entrada);

// Whether the entry, read as `lido`, is a temporary file of this form for the
// file named `nome`: the name `nome` gives with that tail is the entry's.
bool TemporarioDe(const FormaTemporario& forma, std::string_view nome, std::string_view entrada,
                  const TemporarioLido& lido);

// How long a left-over must have stayed unchanged before it counts as
// abandoned whoever made it. A transfer in progress writes its file all the
// time, and a save lasts a moment.
inline constexpr std::chrono::hours kIdadeAbandono{24};

// Where and when left-overs are judged.
struct LocalSobras {
  std::string maquina;                   // this machine's mark (MarcaMaquina)
  long processo = 0;                     // this process's number
  std::function<bool(long)> emExecucao;  // whether a process of this machine runs
  std::chrono::system_clock::time_point agora;
};

// The real ones: this machine, this process, the running processes and the
// system clock.
LocalSobras LocalSobrasAtual();

// Whether a left-over whose file last changed at `alteracao` is certainly
// abandoned: nothing changed it for kIdadeAbandono or longer (a change time
// ahead of the clock is no age), or it carries this machine's mark and the
// number of a process that no longer runs. Anything else may be the work in
// progress of another process, on this machine (this one included) or on
// another, and stays.
bool SobraAbandonada(const TemporarioLido& sobra, std::chrono::system_clock::time_point alteracao,
                     const LocalSobras& local);

// The last change of a file, a link not followed: the later of its last write
// and its last status change. A transfer gives its file the server's date
// before the file takes its place, so the last write alone may lie far in
// the past for a file in use this very moment. Nothing when the file cannot
// be looked at.
std::optional<std::chrono::system_clock::time_point> UltimaAlteracao(const std::string& caminho);

}  // namespace tarvex
