#include "updater/FrenteQt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "updater/DownloadFRM.h"
#include "updater/acessoFRM.h"

namespace tarvex {

std::optional<EnderecoDigitado> FrenteQt::PerguntaAcesso(const Acesso& acesso) {
  return TfrmAcesso::Executa(acesso);
}

std::unique_ptr<VistaDownload> FrenteQt::CriaVistaDownload() {
  return std::make_unique<TfrmDownload>(caixas_);
}

void PreparaAmbienteQt() {
  const char* atual = std::getenv("XDG_RUNTIME_DIR");
  if (atual && *atual) return;
  std::error_code erro;
  const std::filesystem::path temporaria = std::filesystem::temp_directory_path(erro);
  if (erro) return;
  const std::string pasta = (temporaria / ("runtime-" + std::to_string(::geteuid()))).string();
  if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) return;
  // A folder already there counts only when it is a folder of ours (not a
  // link another user left in its place); its permissions are then closed.
  struct stat estado {};
  if (::lstat(pasta.c_str(), &estado) != 0 || !S_ISDIR(estado.st_mode) || estado.st_uid != ::geteuid())
    return;
  if ((estado.st_mode & 07777) != 0700 && ::chmod(pasta.c_str(), 0700) != 0) return;
  ::setenv("XDG_RUNTIME_DIR", pasta.c_str(), 1);
}

}  // namespace tarvex
