// A file opened once for everything that is read of it: its state (kind,
// size, last-write time, identity) as it was when opened, a few bytes here and
// there (the version reader) and its whole contents in sequence (the digest).
// One open serves all these readings, and they all speak of the same file even
// when its name is given to another file meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/system/core/DataHora.h"

namespace tarvex {

// What the system says of a file without reading it.
struct EstadoArquivo {
  bool regular = false;  // a plain file (not a folder, link, device...)
  bool pasta = false;
  std::uint64_t tamanho = 0;
  TempoSistema modificacao;  // last-write time
  std::uint64_t dispositivo = 0;
  std::uint64_t inode = 0;
};

// The state of the file a path names (links followed); nullopt when there is
// none or it cannot be looked at.
std::optional<EstadoArquivo> LeEstadoArquivo(const std::string& caminho);

// A file found under a folder by ListaArquivos.
struct ArquivoEncontrado {
  std::string nome;                     // relative to the folder walked, "/" between folders
  bool link = false;                    // a symbolic link; its state is that of what it leads to
  std::optional<EstadoArquivo> estado;  // none when it cannot be looked at (a dangling link)
};

// Every entry under `pasta` that is not a folder, each with its state, in no
// particular order, read in one pass: each folder's entries and one look at
// each relative to its folder, so no file's whole path is walked again.
// Sub-folders are walked; folders reached through a link are not entered. A
// folder that cannot be read gives nothing of itself.
std::vector<ArquivoEncontrado> ListaArquivos(const std::string& pasta);

class ArquivoAberto {
 public:
  // Opens for reading, others keeping every right to read and write it. A
  // fifo or a device does not block the open.
  explicit ArquivoAberto(const std::string& caminho);
  ~ArquivoAberto();
  ArquivoAberto(const ArquivoAberto&) = delete;
  ArquivoAberto& operator=(const ArquivoAberto&) = delete;

  // Whether the open succeeded (whatever the file's kind); when not, Erro()
  // is the system's reason, and Ausente() says whether nothing is there (no
  // such file, or a part of the path that is no folder).
  bool Aberto() const { return fd_ >= 0; }
  std::error_code Erro() const { return {erro_, std::generic_category()}; }
  bool Ausente() const;
  // The state at the open; meaningful only when Aberto().
  const EstadoArquivo& Estado() const { return estado_; }

  // n bytes from position pos, whole, or false.
  [[nodiscard]] bool Le(std::uint64_t pos, void* destino, std::size_t n) const;

  // Hands the contents, from the first byte to the end of the file, to
  // `recebe` in pieces, through a buffer of bounded size: memory does not
  // grow with the file. False when a read fails (what was handed stays
  // handed) or the file is not a plain file.
  [[nodiscard]] bool LeSequencia(const std::function<void(const std::uint8_t*, std::size_t)>& recebe) const;

  // The size of the pieces LeSequencia hands on.
  static constexpr std::size_t kBloco = std::size_t{128} << 10;

 private:
  // The file's first bytes, read once: small files are then read by one
  // system call whatever is asked of them.
  bool CarregaInicio() const;

  int fd_ = -1;
  int erro_ = 0;
  EstadoArquivo estado_;
  mutable std::vector<std::uint8_t> inicio_;
  mutable bool inicioLido_ = false;
};

}  // namespace tarvex
