/*
 * Lists folders and reads files through open descriptors. ListaArquivos opens the top folder and
 * Lista goes down from it, DeStat turning what the system reports into an EstadoArquivo. An
 * ArquivoAberto takes its state once, in the constructor; Le and LeSequencia then share a first
 * block that CarregaInicio reads when first needed and keeps, and use LeAte for what lies beyond.
 * The const methods fill that block without a lock, so threads sharing one object must take turns.
 */
#include "platform/system/core/ArquivoAberto.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system/core/Descritor.h"

namespace tarvex {
namespace {

EstadoArquivo DeStat(const struct stat& st) {
  EstadoArquivo e;
  e.regular = S_ISREG(st.st_mode);
  e.pasta = S_ISDIR(st.st_mode);
  // A negative size would turn into a huge one when made unsigned.
  e.tamanho = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  e.modificacao = TempoSistema{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  e.dispositivo = static_cast<std::uint64_t>(st.st_dev);
  e.inode = static_cast<std::uint64_t>(st.st_ino);
  return e;
}

// Takes over fdPasta: once fdopendir succeeds, closedir closes it, and otherwise it is closed
// here. Callers must not close it themselves.
void Lista(int fdPasta, const std::string& prefixo, std::vector<ArquivoEncontrado>& saida) {
  DIR* pasta = ::fdopendir(fdPasta);
  if (!pasta) {
    ::close(fdPasta);
    return;
  }
  while (const dirent* e = ::readdir(pasta)) {
    const std::string_view nome = e->d_name;
    if (nome == "." || nome == "..") continue;
    struct stat st {};
    // Links are followed here, so st describes the target. A dangling link fails and is still
    // listed, without a state.
    const bool visto = ::fstatat(::dirfd(pasta), e->d_name, &st, 0) == 0;
    bool link = e->d_type == DT_LNK;
    // Some file systems do not fill in d_type; a second look, at the entry itself, then tells
    // whether it is a link.
    if (e->d_type == DT_UNKNOWN) {
      struct stat proprio {};
      link = ::fstatat(::dirfd(pasta), e->d_name, &proprio, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISLNK(proprio.st_mode);
    }
    if (visto && S_ISDIR(st.st_mode)) {
      if (link) continue;
      // O_NOFOLLOW makes the open fail if the entry has become a link since it was looked at. Each
      // level of folders keeps one descriptor open during the walk.
      const int fd = ::openat(::dirfd(pasta), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (fd >= 0) Lista(fd, prefixo + e->d_name + "/", saida);
      continue;
    }
    ArquivoEncontrado a;
    a.nome = prefixo + e->d_name;
    a.link = link;
    if (visto) a.estado = DeStat(st);
    saida.push_back(std::move(a));
  }
  ::closedir(pasta);
}

}  // namespace

std::optional<EstadoArquivo> LeEstadoArquivo(const std::string& caminho) {
  struct stat st {};
  if (::stat(caminho.c_str(), &st) != 0) return std::nullopt;
  return DeStat(st);
}

std::vector<ArquivoEncontrado> ListaArquivos(const std::string& pasta) {
  std::vector<ArquivoEncontrado> saida;
  const int fd = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return saida;
  Lista(fd, "", saida);
  return saida;
}

ArquivoAberto::ArquivoAberto(const std::string& caminho) {
  fd_ = ::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    erro_ = errno;
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    // Saved before the close, which may change errno.
    erro_ = errno;
    ::close(fd_);
    // Makes Aberto() false and keeps the destructor from closing the descriptor again.
    fd_ = -1;
    return;
  }
  estado_ = DeStat(st);
}

bool ArquivoAberto::Ausente() const {
  return fd_ < 0 && (erro_ == ENOENT || erro_ == ENOTDIR);
}

ArquivoAberto::~ArquivoAberto() {
  if (fd_ >= 0) ::close(fd_);
}

// True for an empty file too, with inicio_ empty. inicioLido_ is set only after a read that
// worked, so a failed one is tried again at the next call.
bool ArquivoAberto::CarregaInicio() const {
  if (inicioLido_) return true;
  if (fd_ < 0 || !estado_.regular) return false;
  // One byte more than the size announced tells the end at once.
  inicio_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBloco, estado_.tamanho + 1)));
  const long long n = LeAte(fd_, inicio_.data(), inicio_.size(), 0);
  if (n < 0) {
    inicio_.clear();
    return false;
  }
  inicio_.resize(static_cast<std::size_t>(n));
  inicioLido_ = true;
  return true;
}

bool ArquivoAberto::Le(std::uint64_t pos, void* destino, std::size_t n) const {
  if (fd_ < 0) return false;
  // Testing pos first keeps kBloco - pos from wrapping. A request that crosses the block's end
  // goes to the file: with kBloco at 131072, 4 bytes from 131070 do not fit in the 2 left.
  if (pos < kBloco && n <= kBloco - pos && CarregaInicio()) {
    // The first piece is whole unless the file ends inside it.
    if (n > inicio_.size() || pos > inicio_.size() - n) return false;
    std::memcpy(destino, inicio_.data() + pos, n);
    return true;
  }
  return LeAte(fd_, destino, n, pos) == static_cast<long long>(n);
}

bool ArquivoAberto::LeSequencia(const std::function<void(const std::uint8_t*, std::size_t)>& recebe) const {
  if (!CarregaInicio()) return false;
  if (!inicio_.empty()) recebe(inicio_.data(), inicio_.size());
  if (inicio_.size() < kBloco) return true;  // the whole file was in its first piece
  if (estado_.tamanho > kBloco) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<std::uint8_t> bloco(kBloco);
  // The first block was full, so reading goes on right after it.
  std::uint64_t pos = inicio_.size();
  for (;;) {
    const long long n = LeAte(fd_, bloco.data(), kBloco, pos);
    if (n < 0) return false;
    if (n > 0) recebe(bloco.data(), static_cast<std::size_t>(n));
    // A short piece marks the end: 300000 bytes go out as 131072, 131072 and 37856. A file of
    // exactly kBloco bytes ends here with n at 0 and nothing more handed on.
    if (static_cast<std::size_t>(n) < kBloco) return true;
    pos += static_cast<std::uint64_t>(n);
  }
}

}  // namespace tarvex
