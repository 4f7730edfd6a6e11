#include "platform/net/client/Transferencia.h"

#include <sys/statvfs.h>

#include <limits>

namespace tarvex {

namespace {

// The bytes an ordinary user may still write on a file system, from its
// statvfs.
std::int64_t Livre(const struct statvfs& disco) {
  return static_cast<std::int64_t>(disco.f_bavail) * static_cast<std::int64_t>(disco.f_frsize);
}

// The size of a file system, from its statvfs: 0 when it reports none (some
// network and FUSE file systems do, and memory mounted without a set size),
// the largest value when it reports more than 64 bits can count.
std::uint64_t Total(const struct statvfs& disco) {
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(disco.f_blocks, disco.f_frsize, &total))
    return std::numeric_limits<std::uint64_t>::max();
  return total;
}

// Whether a statvfs answer (resultado: the call's) tells the file system's
// sizes. One that reports no total size reports no free space either, which
// says nothing of its room: it is judged as one that cannot be asked.
bool DizTamanhos(int resultado, const struct statvfs& disco) {
  return resultado == 0 && Total(disco) > 0;
}

}  // namespace

ArquivoDestino AbreDestino(const std::filesystem::path& destino) {
  ArquivoDestino arquivo(std::fopen(destino.c_str(), "wb"));
  if (arquivo) std::setvbuf(arquivo.get(), nullptr, _IONBF, 0);
  return arquivo;
}

LimitesTransferencia LimitesDoDestino(const std::filesystem::path& destino,
                                      const LimitesTransferencia& limites) {
  LimitesTransferencia aplicados = limites;
  if (limites.tamanhoPrevisto <= 0) {
    aplicados.tamanhoPrevisto = 0;
    return aplicados;
  }
  const std::filesystem::path pasta = destino.has_parent_path() ? destino.parent_path() : ".";
  struct statvfs disco {};
  if (DizTamanhos(statvfs(pasta.c_str(), &disco), disco)) {
    if (static_cast<std::uint64_t>(limites.tamanhoPrevisto) > Total(disco)) {
      // No file system of that size could hold it: a size of no use.
      aplicados.tamanhoPrevisto = 0;
      return aplicados;
    }
    if (const std::int64_t livre = Livre(disco); limites.tamanhoPrevisto > livre) {
      throw EEspacoInsuficiente(destino.string(), limites.tamanhoPrevisto, livre);
    }
  }
  aplicados.reservaLivre = 0;
  return aplicados;
}

LimiteEscrita::Estado LimiteEscrita::Verifica(int descritor, std::int64_t recebidos, std::size_t mais) {
  const auto bytes = static_cast<std::int64_t>(mais);
  if (limites_.tamanhoMaximo && recebidos + bytes > *limites_.tamanhoMaximo) return Estado::PassaDoTamanho;
  if (limites_.reservaLivre <= 0 || bytes == 0) return Estado::Cabe;
  if (desdeConsulta_ >= kPassoConsulta || bytes > margem_) {
    struct statvfs disco {};
    if (DizTamanhos(fstatvfs(descritor, &disco), disco)) {
      margem_ = Livre(disco) - limites_.reservaLivre;
    } else {
      margem_ = std::numeric_limits<std::int64_t>::max() / 2;
    }
    desdeConsulta_ = 0;
  }
  if (bytes > margem_) return Estado::SemEspaco;
  margem_ -= bytes;
  desdeConsulta_ += bytes;
  return Estado::Cabe;
}

}  // namespace tarvex
