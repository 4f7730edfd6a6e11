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

}  // namespace

ArquivoDestino AbreDestino(const std::filesystem::path& destino) {
  ArquivoDestino arquivo(std::fopen(destino.c_str(), "wb"));
  if (arquivo) std::setvbuf(arquivo.get(), nullptr, _IONBF, 0);
  return arquivo;
}

void VerificaEspacoPrevisto(const std::filesystem::path& destino, const LimitesTransferencia& limites) {
  if (limites.tamanhoPrevisto <= 0) return;
  const std::filesystem::path pasta = destino.has_parent_path() ? destino.parent_path() : ".";
  struct statvfs disco {};
  if (statvfs(pasta.c_str(), &disco) != 0) return;
  if (const std::int64_t livre = Livre(disco); limites.tamanhoPrevisto > livre) {
    throw EEspacoInsuficiente(destino.string(), limites.tamanhoPrevisto, livre);
  }
}

LimiteEscrita::Estado LimiteEscrita::Verifica(int descritor, std::int64_t recebidos, std::size_t mais) {
  const auto bytes = static_cast<std::int64_t>(mais);
  if (limites_.tamanhoMaximo && recebidos + bytes > *limites_.tamanhoMaximo) return Estado::PassaDoTamanho;
  if (limites_.reservaLivre <= 0 || bytes == 0) return Estado::Cabe;
  if (desdeConsulta_ >= kPassoConsulta || bytes > margem_) {
    struct statvfs disco {};
    if (fstatvfs(descritor, &disco) == 0) {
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
