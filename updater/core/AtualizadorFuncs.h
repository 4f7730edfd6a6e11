// The update decision for one file the server describes (PrecisaAtualizar)
// and the fetch of such a file from the server's host (buscaArquivos), with
// the local-file readings they stand on. The update run calls both, once for
// the updater's own file and once for each file of the program.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/apl/QZ_AplicatLog.h"
#include "platform/system/core/ArquivoAberto.h"
#include "platform/system/core/DataHora.h"
#include "platform/system/core/NomesTemporarios.h"
#include "platform/system/core/Texto.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"
#include "updater/core/Frente.h"
#include "updater/core/SistemaAtualizador.h"
#include "updater/core/TransferenciaDownload.h"

namespace tarvex {

// A local file's version: four signed 32-bit numbers, compared as such with
// the server's.
struct TVersaoLocal {
  std::int32_t Major = 0;
  std::int32_t Minor = 0;
  std::int32_t Release = 0;
  std::int32_t Build = 0;

  bool operator==(const TVersaoLocal&) const = default;
};

// The fixed file version of the file's version resource (or of our own
// executables' version note); zeros when it has none, when it is missing or
// cannot be read.
void VersaoArquivo(const std::string& nomeArquivo, TVersaoLocal& versao);

// The file's size in bytes. Raises EInOutError when the file cannot be opened.
std::int64_t TamanhoArquivo(const std::string& nomeArquivo);

// The MD5 of the file's contents, 32 lower-case hexadecimal characters.
std::string MD5Arquivo(const std::string& nomeArquivo);

// The file's last-write time in local time with the two-second resolution of a
// DOS date-time; 0 (30 December 1899) when it cannot be read.
DateTime DataLocalArquivo(const std::string& nomeArquivo);

// What the update decision reads of the local file. Each reading is made only
// when its test comes, so a file that is plainly out of date is never hashed.
class ArquivoLocal {
 public:
  virtual ~ArquivoLocal() = default;
  virtual bool Existe() const = 0;
  virtual TVersaoLocal Versao() const = 0;
  virtual DateTime Data() const = 0;
  virtual std::int64_t Tamanho() const = 0;
  virtual std::string MD5() const = 0;
};

// The local file on disk. It is opened once, at the first reading, and that
// open serves every later reading (size, date, version, digest), so a file
// costs one open however far the decision goes, and every reading speaks of
// the same file.
class ArquivoLocalDisco final : public ArquivoLocal {
 public:
  explicit ArquivoLocalDisco(std::string caminho) : caminho_(std::move(caminho)) {}
  bool Existe() const override;
  TVersaoLocal Versao() const override;
  DateTime Data() const override;
  std::int64_t Tamanho() const override;
  std::string MD5() const override;

 private:
  const ArquivoAberto& Arquivo() const;

  std::string caminho_;
  mutable std::optional<ArquivoAberto> arquivo_;
};

// The version rule: the server's file is newer when its major is greater, or
// its minor is greater (whatever the majors), or major and minor are equal and
// its build is greater. The release takes no part, and the rule is not an
// ordering: a server 2.5 against a local 3.0 counts as newer.
bool VersaoMaisNova(const TVersaoArquivo& servidor, const TVersaoLocal& local);

// True when the local file must be fetched: the first of these that holds
// decides, the later ones are not looked at: the file is missing; the version
// rule; the local date is earlier than the server's Data; the sizes differ;
// the digests differ (exact, case-sensitive: the local one is lower case).
// Catches nothing: a local file that cannot be read for its size raises.
[[nodiscard]] bool PrecisaAtualizar(const ArquivoLocal& local, const TInfoArquivo& servidor);
[[nodiscard]] bool PrecisaAtualizar(const std::string& caminhoLocal, const TInfoArquivo& servidor);

// The client folder against which the names the server gives are checked.
// The folder itself is resolved (links followed) once, when this is made; each
// name then costs only a look at its own folders.
class PastaClienteResolvida {
 public:
  explicit PastaClienteResolvida(const std::string& pasta);

  // The local path of a file the server names, or nothing when the name must
  // be refused. The names come from the network: one that is empty, absolute,
  // holds a ".." component or a control byte (0x00 to 0x1F, 0x7F), or leads
  // (through a link) outside the client folder is refused, before any system
  // call. "\" counts as a folder separator, as the suite's Windows
  // server writes names.
  std::optional<std::string> CaminhoLocal(const std::string& nome) const;

 private:
  std::string pasta_;                     // as given, ending in "/"
  std::optional<std::string> resolvida_;  // links followed; nothing when it cannot be resolved
};

// The same for one name, resolving the folder for it alone.
std::optional<std::string> CaminhoLocal(const std::string& pastaCliente, const std::string& nome);

// The longest text from the server that goes into a box or the log.
constexpr std::size_t kLimiteTextoServidor = 64 * 1024;

// A text from the server (a message, a name, an error text that quotes one)
// as a box or the log takes it: its control bytes made visible (TextoVisivel),
// so that a name holding CR LF cannot write an entry of its own into the log
// nor an escape sequence drive the terminal; then at most
// kLimiteTextoServidor bytes of UTF-8, cut on a character and ended by "…"
// when it was longer. A server's message of many megabytes must not fill the
// log on every run, nor a box the screen. A box's text keeps the message's
// line breaks and tabs (Leiaute::Mantido): administrators write notices on
// several lines. The log's keeps them escaped, its entry on its five lines.
std::string TextoServidor(std::string_view texto, Leiaute leiaute = Leiaute::Escapado);

// The MD5 of no bytes at all.
constexpr std::string_view kMD5Vazio = "d41d8cd98f00b204e9800998ecf8427e";

// The most a file may hold when its list gives no usable size: 4 GiB, far
// beyond any file of the suite.
constexpr std::int64_t kTamanhoSemLista = std::int64_t{4} << 30;

// The most a fetch may write for a file the server lists with this Tamanho
// and MD5: the Tamanho when above 0; nothing at all for an announced empty
// file (Tamanho 0 with the digest of no bytes); kTamanhoSemLista when the
// size is of no use (0 with another digest, or below 0). A file of no
// usable size also stops before it would leave less than the transfer's
// reserve free on the disk; one listed with a size needs only room for it.
// A size larger than the whole disk of the client folder gets the reserve
// too (the transfer's client judges it, LimitesDoDestino): it bounds nothing
// such a disk could hold.
std::int64_t TamanhoPermitido(std::int64_t tamanho, std::string_view md5);

// The path under which a transfer into destino writes, beside it (so that
// the final rename stays within one file system):
// "<name>.baixando-<tail>" (NomeTemporario of kTemporarioTransferencia, with
// the tail of CaudaTemporaria), which no other process, on this machine or on
// another that shares the folder, can choose. Raises EInOutError when no free
// name is found.
std::string NomeTemporarioTransferencia(const std::string& destino);

// The left-overs of transfers that a killed run left beside their files
// ("<name>.baixando-<tail>"), removed on the next fetch of their file once
// they are certainly abandoned (SobraAbandonada): another run's transfer in
// progress, here or on another machine that shares the client folder, keeps
// its file. Each folder is listed once, at the first fetch into it, so that
// a program of many files in one folder is not listed again for every file.
class SobrasTransferencias {
 public:
  // relogio: the present moment by which the left-overs' age is judged;
  // empty: the system clock.
  explicit SobrasTransferencias(std::function<std::chrono::system_clock::time_point()> relogio = {});

  // Removes the abandoned left-overs of destino, listing and removing
  // through the system bundle.
  void Remove(const std::string& destino, const SistemaAtualizador& sistema);

 private:
  struct Sobra {
    std::string caminho;
    TemporarioLido lido;
  };
  // Takes out of a folder's list the left-overs of the file named arquivo.
  static std::vector<Sobra> SobrasDe(std::map<std::string, std::vector<Sobra>>& pasta,
                                     const std::string& arquivo);
  std::function<std::chrono::system_clock::time_point()> relogio_;
  // Per folder, per file name (cut, for a long one), the left-overs found
  // when it was listed.
  std::map<std::string, std::map<std::string, std::vector<Sobra>>> pastas_;
};

// What buscaArquivos needs from the program around it.
struct AmbienteBusca {
  // Makes the view of one file's transfer. Empty: a view that shows nothing.
  std::function<std::unique_ptr<VistaDownload>()> criaVista;
  // The two waits after a transfer (1000 ms each). Empty: the thread sleeps.
  std::function<void(std::chrono::milliseconds)> pausa;
  // Where the log entry of a failed fetch goes. Empty: the running process's
  // log ("temp" beside the executable).
  std::optional<AmbienteLog> log;
  // The transfer's settings (tests shorten the TFTP wait and fix the clock);
  // the drawing interval comes from the view.
  ui::OpcoesTransferencia transferencia;
  // The disk operations of the fetch: the clean-up of left-overs, the
  // permissions and the final rename of the file that arrived.
  SistemaAtualizador sistema = SistemaAtualizadorReal();
  // The left-overs found so far, shared by the fetches of one run.
  std::shared_ptr<SobrasTransferencias> sobras = std::make_shared<SobrasTransferencias>();
};

// Fetches one file into pastaCliente + its Nome: over HTTP ("http://" host
// ":" porta "/" Nome, nothing encoded) when protocolo is 0, else over TFTP
// from host:porta; then gives it the server's date and checks it against the
// server's MD5. True when the file arrived and its digest matches.
//
// The file arrives under a temporary name beside the destination and replaces
// the destination only once dated and verified, so a failed, cancelled or
// wrong transfer leaves the previous file as it was; the abandoned left-overs
// of earlier, killed runs beside it are removed first (SobrasTransferencias).
// A transfer that brings more than TamanhoPermitido fails. A file listed with
// a size (Tamanho above 0, and no larger than the whole disk) fails at once,
// before anything is asked of the server, when the disk has less free space
// than that size, and as any write does when the disk fills up meanwhile; a
// file of no usable size (Tamanho 0, below 0, or larger than the disk) fails
// before it would leave less than the transfer's reserve free on the disk.
// The temporary name fits the file system's limit of 255 bytes however long
// the file's name: the name is cut and keeps its marker and a unique tail.
// Errors (network, TFTP error packet, time-out, a size exceeded, a name
// refused, a file that cannot be written) are logged to "LogError.txt" with
// the routine "Atualizador: buscaArquivos" and give false; a cancel or a
// digest that does not match gives false silently.
[[nodiscard]] bool buscaArquivos(const TInfoArquivo& arquivo, int protocolo, int porta, bool mostra,
                                 const std::string& pastaCliente, const std::string& host,
                                 const AmbienteBusca& ambiente = {});

// The same into destino, the local path the caller has already found for the
// file's Nome in its client folder (PastaClienteResolvida::CaminhoLocal,
// CaminhoLocal), so that a run which looked at the local file first does not
// resolve its name twice. Nothing when that refused the name: the fetch then
// fails and logs the refusal, as for a name it refuses itself.
[[nodiscard]] bool buscaArquivos(const TInfoArquivo& arquivo, int protocolo, int porta, bool mostra,
                                 const std::optional<std::string>& destino, const std::string& host,
                                 const AmbienteBusca& ambiente = {});

}  // namespace tarvex
