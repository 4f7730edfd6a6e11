// What the HTTP and the TFTP clients have in common: the progress events they
// deliver while a file arrives, the result of a transfer and the errors they
// raise. The download window implements one observer for both transports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/core/Erros.h"

namespace tarvex {

// The state of a transfer at one event. Events come after every chunk
// written, so they must stay cheap: the host is a view into the client's own
// string, valid only during the event.
struct ProgressoTransferencia {
  std::int64_t recebidos = 0;  // bytes written to the destination so far
  std::int64_t total = 0;      // size announced by the answer (HTTP); 0 when none, always 0 for TFTP
  std::string_view host;       // host connected to (after redirects, the host of the answer)
};

// Receives the events of one transfer, on the thread that runs it. A handler
// may call the client's Cancela(); the transfer then ends as soon as the
// handler returns. Throttling the display is the observer's business.
class ObservadorTransferencia {
 public:
  virtual ~ObservadorTransferencia() = default;
  // Once per transfer, when the request has gone out and before any data.
  virtual void InicioTrabalho(const ProgressoTransferencia& /*progresso*/) {}
  // After each chunk (HTTP) or block (TFTP) written to the destination.
  virtual void Trabalho(const ProgressoTransferencia& /*progresso*/) {}
};

struct ResultadoTransferencia {
  bool cancelado = false;      // the transfer was ended by Cancela()
  int status = 0;              // HTTP status of the final answer (after redirects); 0 for TFTP
  std::int64_t recebidos = 0;  // bytes written to the destination
};

// A transfer that failed on the network: no connection, a broken answer, a
// protocol violation. The text says what failed and where.
class ENetError : public Exception {
 public:
  using Exception::Exception;
};

// Nothing of the transfer arrived within the client's waiting time: no
// packet of the expected block (TFTP), no byte at all (HTTP).
class ETimeoutError : public ENetError {
 public:
  using ENetError::ENetError;
};

// The transfer brought more bytes than the size it was allowed (the size the
// server's file list gave), so the file can no longer match its digest.
class ETamanhoExcedido : public ENetError {
 public:
  ETamanhoExcedido(const std::string& origem, std::int64_t maximo)
      : ENetError("O servidor enviou mais que os " + std::to_string(maximo) + " bytes anunciados de " +
                  origem) {}
};

// The destination's file system has no room for the file: it holds less
// free space than the size the file is known to have, or writing on would
// have left less free space than the reserve.
class EEspacoInsuficiente : public EInOutError {
 public:
  // Writing on would have left less than `reserva` bytes free.
  EEspacoInsuficiente(const std::string& destino, std::int64_t reserva)
      : EInOutError("Espaço insuficiente para gravar o arquivo \"" + destino +
                    "\": o disco ficaria com menos de " + std::to_string(reserva) + " bytes livres") {}
  // The file, of `tamanho` bytes, is larger than the `livre` bytes free.
  EEspacoInsuficiente(const std::string& destino, std::int64_t tamanho, std::int64_t livre)
      : EInOutError("Espaço insuficiente para gravar o arquivo \"" + destino + "\": são necessários " +
                    std::to_string(tamanho) + " bytes e o disco tem " + std::to_string(livre) +
                    " bytes livres") {}
};

// How much one transfer may write.
struct LimitesTransferencia {
  // The most the file may hold; none when empty.
  std::optional<std::int64_t> tamanhoMaximo;
  // The bytes that must stay free on the destination's file system while a
  // file of no usable size arrives (see tamanhoPrevisto), so that a server
  // cannot fill the disk the client's programs and log live on; 0: no
  // reserve. A file of usable size needs only room for that size. A file
  // system that reports no sizes cannot hold a reserve: there the largest
  // size and the writes alone bound the transfer.
  std::int64_t reservaLivre = 0;
  // The size the file is said to have. It is usable when above 0 and not
  // larger than the total size of the destination's file system (a file
  // system that reports no total size, and with it no free space, tells
  // nothing of its room and takes any size above 0 without a check): the
  // transfer then fails at once, before anything is asked of the server or
  // written, when the file system has less free space than that, and no
  // reserve applies. Any other size (0, below 0, more than the file system
  // could ever hold) counts as none: the reserve bounds the transfer.
  std::int64_t tamanhoPrevisto = 0;
};

// The destination file of a transfer, closed with it.
struct FechaArquivoDestino {
  void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using ArquivoDestino = std::unique_ptr<std::FILE, FechaArquivoDestino>;

// Creates (or empties) the destination and opens it for writing, unbuffered:
// each chunk or block reaches the file system as it is let through, so the
// free space that LimiteEscrita looks at counts every byte written and the
// reserve holds to the byte. Empty when it cannot be created (errno says why).
ArquivoDestino AbreDestino(const std::filesystem::path& destino);

// The limits a transfer into `destino` is held to, decided once before it
// begins against the file system that holds the destination's folder: for a
// usable tamanhoPrevisto, the same limits without the reserve, once the size
// is found to fit the free space (EEspacoInsuficiente when it does not); for
// any other, the same limits with tamanhoPrevisto 0, the reserve bounding the
// transfer. A folder that is missing, or a file system that cannot tell its
// sizes (one that reports a total of 0, as memory mounted without a set size
// and some network and FUSE mounts do), takes a size above 0 as usable and
// lets the transfer go on: a disk that fills up then fails it as any write
// does. Both clients go through this, so the size checked and the bound the
// transfer runs under agree.
LimitesTransferencia LimitesDoDestino(const std::filesystem::path& destino,
                                      const LimitesTransferencia& limites);

// Looks at each chunk before it is written against a transfer's limits. The
// file system's free space is asked again after every kPassoConsulta bytes,
// and whenever a chunk would not fit what was left at the last look, so a
// transfer of small TFTP blocks does not cost a system call per block.
class LimiteEscrita {
 public:
  enum class Estado { Cabe, PassaDoTamanho, SemEspaco };
  static constexpr std::int64_t kPassoConsulta = 1 << 20;

  explicit LimiteEscrita(const LimitesTransferencia& limites) : limites_(limites) {}

  // Whether `mais` bytes may follow the `recebidos` already written to the
  // file open as `descritor`. On a file system that cannot tell its free
  // space only the size bounds the transfer: refusing every transfer there
  // would stop every update.
  Estado Verifica(int descritor, std::int64_t recebidos, std::size_t mais);

 private:
  LimitesTransferencia limites_;
  std::int64_t margem_ = 0;  // bytes that fitted above the reserve at the last look, less those since
  std::int64_t desdeConsulta_ = kPassoConsulta;  // bytes written since the last look (a look is due)
};

// The TFTP server answered with an ERROR packet; the text is the server's.
class ETftpServerError : public ENetError {
 public:
  ETftpServerError(int codigo, const std::string& texto) : ENetError(texto), codigo_(codigo) {}
  int Codigo() const noexcept { return codigo_; }

 private:
  int codigo_;
};

}  // namespace tarvex
