#include "platform/system/ArquivosSistema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/system/Descritor.h"
#include "platform/system/Erros.h"

namespace tarvex {

std::string CaminhoExecutavel() {
  std::string caminho(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", caminho.data(), caminho.size());
  if (n <= 0 || static_cast<size_t>(n) >= caminho.size()) return {};
  caminho.resize(static_cast<size_t>(n));
  return caminho;
}

std::vector<std::string> ArgumentosProcesso() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string todos((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> argumentos;
  size_t inicio = 0;
  while (inicio < todos.size()) {
    size_t fim = todos.find('\0', inicio);
    if (fim == std::string::npos) fim = todos.size();
    argumentos.push_back(todos.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  return argumentos;
}

std::string PastaDe(const std::string& caminho) {
  const size_t barra = caminho.rfind('/');
  return barra == std::string::npos ? std::string() : caminho.substr(0, barra + 1);
}

std::string NomeDe(const std::string& caminho) {
  const size_t barra = caminho.rfind('/');
  return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

bool ArquivoExiste(const std::string& caminho) {
  struct stat st {};
  return stat(caminho.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool PastaExiste(const std::string& caminho) {
  struct stat st {};
  return stat(caminho.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<timespec> DataModificacao(const std::string& caminho) {
  struct stat st {};
  if (stat(caminho.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim;
}

bool PodeEscrever(const std::string& caminho) {
  const Descritor arquivo(open(caminho.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (arquivo.fd() < 0) return false;
  // An open-file-description lock query sees the locks of every other open
  // file, in this process or another; a whole-file write lock conflicts with
  // any of them.
  struct flock trava {};
  trava.l_type = F_WRLCK;
  trava.l_whence = SEEK_SET;
  trava.l_start = 0;
  trava.l_len = 0;
  if (fcntl(arquivo.fd(), F_OFD_GETLK, &trava) != 0) return true;
  return trava.l_type == F_UNLCK;
}

bool DefineDataModificacao(const std::string& caminho, const timespec& tempo) {
  const timespec tempos[2] = {{0, UTIME_OMIT}, tempo};
  return utimensat(AT_FDCWD, caminho.c_str(), tempos, 0) == 0;
}

bool SubstituiArquivo(const std::string& nome, std::string_view conteudo) {
  namespace fs = std::filesystem;
  const fs::path destino(nome);
  const fs::path pasta = destino.has_parent_path() ? destino.parent_path() : fs::path(".");
  std::string modelo = (pasta / ("." + destino.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(modelo.data());
  if (fd < 0) return false;

  // The replacement keeps the permissions of the file it replaces; a new file
  // gets the usual ones.
  struct stat st;
  mode_t modo;
  if (stat(nome.c_str(), &st) == 0) {
    modo = st.st_mode & 07777;
  } else {
    const mode_t mascara = umask(0);
    umask(mascara);
    modo = 0666 & ~mascara;
  }
  bool ok = fchmod(fd, modo) == 0;
  size_t escrito = 0;
  while (ok && escrito < conteudo.size()) {
    const ssize_t n = write(fd, conteudo.data() + escrito, conteudo.size() - escrito);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) escrito += static_cast<size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(modelo.c_str(), nome.c_str()) == 0;
  if (!ok) unlink(modelo.c_str());
  return ok;
}

}  // namespace tarvex

namespace tarvex {

bool CriaVinculo(const std::string& existente, const std::string& novo) {
  return ::link(existente.c_str(), novo.c_str()) == 0;
}

bool RemoveArquivo(const std::string& caminho) {
  return ::unlink(caminho.c_str()) == 0;
}

bool CriaPasta(const std::string& caminho) {
  return ::mkdir(caminho.c_str(), 0777) == 0 || PastaExiste(caminho);
}

void AcrescentaArquivo(const std::string& caminho, std::string_view bytes, std::string_view descricao) {
  const Descritor arquivo(
      ::open(caminho.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
  if (arquivo.fd() < 0) {
    throw EInOutError("Não foi possível abrir o " + std::string(descricao) + " \"" + caminho +
                      "\": " + std::strerror(errno));
  }
  size_t escritos = 0;
  while (escritos < bytes.size()) {
    const ssize_t n = ::write(arquivo.fd(), bytes.data() + escritos, bytes.size() - escritos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw EInOutError("Não foi possível gravar no " + std::string(descricao) + " \"" + caminho +
                        "\": " + std::strerror(errno));
    }
    escritos += static_cast<size_t>(n);
  }
}

bool MudaPastaAtual(const std::string& pasta) {
  return ::chdir(pasta.c_str()) == 0;
}

void ArquivosNovosSoDoDono() {
  ::umask(077);
}

}  // namespace tarvex
