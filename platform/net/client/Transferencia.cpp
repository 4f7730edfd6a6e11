#include "platform/net/client/Transferencia.h"

#include <sys/statvfs.h>

#include <limits>

namespace tarvex {

LimiteEscrita::Estado LimiteEscrita::Verifica(int descritor, std::int64_t recebidos, std::size_t mais) {
  const auto bytes = static_cast<std::int64_t>(mais);
  if (limites_.tamanhoMaximo && recebidos + bytes > *limites_.tamanhoMaximo) return Estado::PassaDoTamanho;
  if (limites_.reservaLivre <= 0 || bytes == 0) return Estado::Cabe;
  if (desdeConsulta_ >= kPassoConsulta || bytes > margem_) {
    struct statvfs disco {};
    if (fstatvfs(descritor, &disco) == 0) {
      const auto livre =
          static_cast<std::int64_t>(disco.f_bavail) * static_cast<std::int64_t>(disco.f_frsize);
      margem_ = livre - limites_.reservaLivre;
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
