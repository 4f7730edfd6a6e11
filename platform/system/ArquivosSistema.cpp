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

std::optional<TempoSistema> DataModificacao(const std::string& caminho) {
  struct stat st {};
  if (stat(caminho.c_str(), &st) != 0) return std::nullopt;
  return TempoSistema{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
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

bool DefineDataModificacao(const std::string& caminho, const TempoSistema& tempo) {
  const timespec tempos[2] = {{0, UTIME_OMIT},
                              {static_cast<time_t>(tempo.segundos), static_cast<long>(tempo.nanossegundos)}};
  return utimensat(AT_FDCWD, caminho.c_str(), tempos, 0) == 0;
}

namespace {

// The file a path finally names: symbolic links are followed, a relative
// link's target being relative to the link's folder. A loop of links is left
// to the calls that use the path, which then fail.
std::string DestinoFinal(const std::string& caminho) {
  std::string atual = caminho;
  for (int saltos = 0; saltos < 40; ++saltos) {
    struct stat st {};
    if (lstat(atual.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string alvo(4096, '\0');
    const ssize_t n = readlink(atual.c_str(), alvo.data(), alvo.size());
    if (n <= 0 || static_cast<size_t>(n) >= alvo.size()) break;
    alvo.resize(static_cast<size_t>(n));
    atual = alvo.front() == '/' ? alvo : PastaDe(atual) + alvo;
  }
  return atual;
}

// Writes the whole new content over the file itself: its inode, links, owner
// and permissions stay. A reader may meet a half-written file meanwhile, so
// this serves only where a replacement cannot be made.
bool ReescreveNoLugar(const std::string& caminho, std::string_view conteudo) {
  const Descritor arquivo(open(caminho.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (arquivo.fd() < 0) return false;
  struct stat st {};
  if (fstat(arquivo.fd(), &st) != 0 || !EscreveTudo(arquivo.fd(), conteudo)) return false;
  if (!S_ISREG(st.st_mode)) return true;
  return ftruncate(arquivo.fd(), static_cast<off_t>(conteudo.size())) == 0 && fsync(arquivo.fd()) == 0;
}

// Makes a rename in the folder reach the disk.
void SincronizaPasta(const std::string& pasta) {
  const Descritor d(open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.fd() >= 0) fsync(d.fd());
}

}  // namespace

bool SubstituiArquivo(const std::string& nome, std::string_view conteudo) {
  const std::string destino = DestinoFinal(nome);
  struct stat st {};
  const bool existe = stat(destino.c_str(), &st) == 0;
  if (existe && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // A device or a pipe is written, never replaced; a file with other names
  // would lose them to a replacement.
  if (existe && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) return ReescreveNoLugar(destino, conteudo);

  const std::string pasta = PastaDe(destino).empty() ? "./" : PastaDe(destino);
  std::string temporario = pasta + "." + NomeDe(destino) + ".XXXXXX";
  const int fd = mkstemp(temporario.data());
  // A folder that takes no new file still lets a writable file be rewritten.
  if (fd < 0) return existe && ReescreveNoLugar(destino, conteudo);

  mode_t modo;
  if (existe) {
    // The replacement takes the owner, group and permissions of the file it
    // replaces; where the owner cannot be given to it, the file is rewritten
    // instead, so that it never changes hands.
    struct stat novo {};
    const bool outroDono = fstat(fd, &novo) != 0 || novo.st_uid != st.st_uid || novo.st_gid != st.st_gid;
    if (outroDono && fchown(fd, st.st_uid, st.st_gid) != 0) {
      close(fd);
      unlink(temporario.c_str());
      return ReescreveNoLugar(destino, conteudo);
    }
    modo = st.st_mode & 07777;
  } else {
    const mode_t mascara = umask(0);
    umask(mascara);
    modo = 0666 & ~mascara;
  }
  bool ok = fchmod(fd, modo) == 0 && EscreveTudo(fd, conteudo) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok) {
    unlink(temporario.c_str());
    return false;
  }
  if (rename(temporario.c_str(), destino.c_str()) != 0) {
    unlink(temporario.c_str());
    // A file that cannot be replaced (a mount point, for one) may still be
    // written.
    return existe && ReescreveNoLugar(destino, conteudo);
  }
  SincronizaPasta(pasta);
  return true;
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
  if (!EscreveTudo(arquivo.fd(), bytes)) {
    throw EInOutError("Não foi possível gravar no " + std::string(descricao) + " \"" + caminho +
                      "\": " + std::strerror(errno));
  }
}

bool MudaPastaAtual(const std::string& pasta) {
  return ::chdir(pasta.c_str()) == 0;
}

void ArquivosNovosSoDoDono() {
  ::umask(077);
}

std::optional<std::string> PastaPrivadaTemporaria(const std::string& prefixo) {
  std::error_code erro;
  const std::filesystem::path temporaria = std::filesystem::temp_directory_path(erro);
  if (erro) return std::nullopt;
  const std::string pasta = (temporaria / (prefixo + "-" + std::to_string(::geteuid()))).string();
  if (::mkdir(pasta.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // A folder already there counts only when it is a folder of ours (not a
  // link another user left in its place); its permissions are then closed.
  struct stat estado {};
  if (::lstat(pasta.c_str(), &estado) != 0 || !S_ISDIR(estado.st_mode) || estado.st_uid != ::geteuid())
    return std::nullopt;
  if ((estado.st_mode & 07777) != 0700 && ::chmod(pasta.c_str(), 0700) != 0) return std::nullopt;
  return pasta;
}

}  // namespace tarvex
