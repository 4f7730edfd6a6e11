#include "platform/system/core/ArquivosSistema.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/system/core/Descritor.h"
#include "platform/system/core/Erros.h"
#include "platform/system/core/NomesTemporarios.h"

namespace tarvex {

std::optional<std::string> ProcuraPrograma(
    std::string_view nome, std::string_view path, const std::string& pastaAtual,
    const std::function<bool(const std::string& caminho)>& executavel) {
  namespace fs = std::filesystem;
  if (nome.empty()) return std::nullopt;
  const auto daPasta = [&](std::string_view relativo) -> std::optional<std::string> {
    if (!relativo.empty() && relativo.front() == '/') return fs::path(relativo).lexically_normal().string();
    if (pastaAtual.empty()) return std::nullopt;
    return (fs::path(pastaAtual) / relativo).lexically_normal().string();
  };
  if (nome.find('/') != std::string_view::npos) return daPasta(nome);
  for (size_t inicio = 0;;) {
    const size_t fim = std::min(path.find(':', inicio), path.size());
    const std::string_view pasta = path.substr(inicio, fim - inicio);
    const auto candidato =
        daPasta(pasta.empty() ? std::string(nome) : std::string(pasta) + "/" + std::string(nome));
    if (candidato && executavel(*candidato)) return candidato;
    if (fim == path.size()) return std::nullopt;
    inicio = fim + 1;
  }
}

namespace {

// The running executable found from its program name, for a system without
// /proc.
std::string CaminhoPeloNome() {
  std::string pasta(4096, '\0');
  if (::getcwd(pasta.data(), pasta.size())) {
    pasta.resize(std::strlen(pasta.c_str()));
  } else {
    pasta.clear();
  }
  std::string path;
  if (const char* variavel = std::getenv("PATH")) {
    path = variavel;
  } else {
    // The shell's own list when PATH is not set.
    path.resize(::confstr(_CS_PATH, nullptr, 0));
    if (!path.empty()) ::confstr(_CS_PATH, path.data(), path.size());
    path.resize(std::strlen(path.c_str()));
  }
  const auto executavel = [](const std::string& caminho) {
    struct stat st {};
    return ::stat(caminho.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(caminho.c_str(), X_OK) == 0;
  };
  const auto achado = ProcuraPrograma(program_invocation_name, path, pasta, executavel);
  if (!achado) return {};
  return CaminhoResolvido(*achado).value_or(*achado);
}

}  // namespace

std::string CaminhoExecutavel() {
  std::string caminho(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", caminho.data(), caminho.size());
  if (n > 0 && static_cast<size_t>(n) < caminho.size()) {
    caminho.resize(static_cast<size_t>(n));
    return caminho;
  }
  // Once, so that a later change of working folder cannot move it.
  static const std::string peloNome = CaminhoPeloNome();
  return peloNome;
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

std::optional<EntradaCaminho> EntradaEm(const std::string& caminho) {
  struct stat st {};
  if (lstat(caminho.c_str(), &st) == 0)
    return S_ISLNK(st.st_mode) ? EntradaCaminho::Vinculo : EntradaCaminho::Outra;
  if (errno == ENOENT || errno == ENOTDIR) return EntradaCaminho::Nada;
  return std::nullopt;
}

std::optional<std::string> CaminhoResolvido(const std::string& caminho) {
  std::error_code erro;
  const std::filesystem::path resolvido = std::filesystem::weakly_canonical(caminho, erro);
  if (erro) return std::nullopt;
  return resolvido.string();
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

std::error_code ErroSistema() {
  return {errno, std::generic_category()};
}

// Removes the hidden files that saves of `nome` in `pasta` left behind when
// their process was killed before the rename, once they are certainly
// abandoned (SobraAbandonada): a save under way in a process that still runs,
// on this machine or on another that shares the folder, keeps its file.
void RemoveSobrasSalvamento(const std::string& pasta, const std::string& nome) {
  const LocalSobras local = LocalSobrasAtual();
  for (const std::string& entrada : NomesNaPasta(pasta)) {
    const auto lido = LeNomeTemporario(kTemporarioSalvamento, entrada);
    if (!lido || !TemporarioDe(kTemporarioSalvamento, nome, entrada, *lido)) continue;
    const std::string caminho = pasta + entrada;
    struct stat st {};
    if (lstat(caminho.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto alteracao = UltimaAlteracao(caminho);
    if (alteracao && SobraAbandonada(*lido, *alteracao, local)) unlink(caminho.c_str());
  }
}

// Creates the save's hidden file beside `nome` in `pasta`, for this process
// alone to write (as mkstemp would); its path goes to `caminho`. -1 when it
// cannot be created (errno tells why).
int CriaTemporarioSalvamento(const std::string& pasta, const std::string& nome, std::string& caminho) {
  for (int tentativa = 0; tentativa < kTentativasNomeTemporario; ++tentativa) {
    caminho = pasta + NomeTemporario(kTemporarioSalvamento, nome, CaudaTemporaria());
    const int fd = open(caminho.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the open file every extended attribute of the file at `origem` (its
// ACLs travel as such). False when one cannot be read or given.
bool CopiaAtributos(const std::string& origem, int fd) {
  ssize_t tamanho = listxattr(origem.c_str(), nullptr, 0);
  if (tamanho < 0) return errno == ENOTSUP;  // a file system without them
  std::string nomes(static_cast<size_t>(tamanho), '\0');
  tamanho = listxattr(origem.c_str(), nomes.data(), nomes.size());
  if (tamanho < 0) return false;
  nomes.resize(static_cast<size_t>(tamanho));
  for (size_t inicio = 0; inicio < nomes.size(); inicio = nomes.find('\0', inicio) + 1) {
    const char* nome = nomes.c_str() + inicio;
    ssize_t n = getxattr(origem.c_str(), nome, nullptr, 0);
    if (n < 0) return false;
    std::string valor(static_cast<size_t>(n), '\0');
    n = getxattr(origem.c_str(), nome, valor.data(), valor.size());
    if (n < 0) return false;
    valor.resize(static_cast<size_t>(n));
    // What the system gave the new file already (a security label) needs no
    // right to set it again.
    std::string atual(valor.size() + 1, '\0');
    const ssize_t m = fgetxattr(fd, nome, atual.data(), atual.size());
    if (m >= 0 && std::string_view(atual.data(), static_cast<size_t>(m)) == valor) continue;
    if (fsetxattr(fd, nome, valor.data(), valor.size(), 0) != 0) return false;
  }
  return true;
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
  // errno tells the caller why the file is not the caller's to write.
  if (existe && !PodeSerEscritoPeloChamador(destino)) return false;
  // A device or a pipe is written, never replaced; a file with other names
  // would lose them to a replacement.
  if (existe && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) return ReescreveNoLugar(destino, conteudo);

  const std::string pasta = PastaDe(destino).empty() ? "./" : PastaDe(destino);
  RemoveSobrasSalvamento(pasta, NomeDe(destino));
  std::string temporario;
  const int fd = CriaTemporarioSalvamento(pasta, NomeDe(destino), temporario);
  // A folder that takes no new file still lets a writable file be rewritten.
  if (fd < 0) return existe && ReescreveNoLugar(destino, conteudo);

  mode_t modo;
  if (existe) {
    // The replacement takes the owner, group, permissions and extended
    // attributes of the file it replaces; where one of them cannot be given
    // to it, the file is rewritten instead, so that it never changes hands
    // nor loses what was set on it.
    struct stat novo {};
    const bool outroDono = fstat(fd, &novo) != 0 || novo.st_uid != st.st_uid || novo.st_gid != st.st_gid;
    if ((outroDono && fchown(fd, st.st_uid, st.st_gid) != 0) || !CopiaAtributos(destino, fd)) {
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

bool PodeSerEscritoPeloChamador(const std::string& caminho) {
  if (geteuid() == 0) {
    struct stat st {};
    if (stat(caminho.c_str(), &st) != 0) return false;
    if ((st.st_mode & 0222) != 0) return true;
    errno = EACCES;
    return false;
  }
  return faccessat(AT_FDCWD, caminho.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace tarvex

namespace tarvex {

std::error_code CriaVinculo(const std::string& existente, const std::string& novo) {
  if (::link(existente.c_str(), novo.c_str()) == 0) return {};
  return ErroSistema();
}

bool VinculoImpossivel(const std::error_code& erro) {
  if (erro.category() != std::generic_category()) return false;
  switch (erro.value()) {
    case EPERM:   // protected hard links, or a file system without them
    case EXDEV:   // another file system
    case EMLINK:  // no room for another name
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
      return true;
    default:
      return false;
  }
}

std::error_code CopiaArquivo(const std::string& origem, const std::string& destino) {
  const Descritor de(::open(origem.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (de.fd() < 0 || ::fstat(de.fd(), &st) != 0) return ErroSistema();
  if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  std::error_code erro;
  {
    const Descritor para(
        ::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, st.st_mode & 07777));
    if (para.fd() < 0) return ErroSistema();
    std::string bloco(std::size_t{128} << 10, '\0');
    for (;;) {
      const ssize_t n = ::read(de.fd(), bloco.data(), bloco.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 ||
          (n > 0 && !EscreveTudo(para.fd(), std::string_view(bloco.data(), static_cast<size_t>(n))))) {
        erro = ErroSistema();
        break;
      }
      if (n == 0) break;
    }
    // The umask may have narrowed the permissions given at the open.
    if (!erro && (::fchmod(para.fd(), st.st_mode & 07777) != 0 || ::fsync(para.fd()) != 0))
      erro = ErroSistema();
  }
  if (erro) {
    ::unlink(destino.c_str());
    return erro;
  }
  SincronizaPasta(PastaDe(destino).empty() ? "./" : PastaDe(destino));
  return {};
}

std::error_code RenomeiaArquivo(const std::string& de, const std::string& para) {
  if (::rename(de.c_str(), para.c_str()) == 0) return {};
  return ErroSistema();
}

std::optional<unsigned> PermissoesArquivo(const std::string& caminho) {
  struct stat st {};
  if (::stat(caminho.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<unsigned>(st.st_mode & 07777);
}

bool DefinePermissoes(const std::string& caminho, unsigned permissoes) {
  return ::chmod(caminho.c_str(), static_cast<mode_t>(permissoes & 07777)) == 0;
}

std::vector<std::string> NomesNaPasta(const std::string& pasta) {
  std::vector<std::string> nomes;
  DIR* d = ::opendir(pasta.empty() ? "." : pasta.c_str());
  if (!d) return nomes;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view nome = e->d_name;
    if (nome != "." && nome != "..") nomes.emplace_back(nome);
  }
  ::closedir(d);
  return nomes;
}

std::error_code GravaArquivo(const std::string& caminho, std::string_view conteudo) {
  const Descritor arquivo(::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (arquivo.fd() < 0 || !EscreveTudo(arquivo.fd(), conteudo)) return ErroSistema();
  return {};
}

bool RemoveArquivo(const std::string& caminho) {
  return ::unlink(caminho.c_str()) == 0;
}

bool CriaPasta(const std::string& caminho) {
  return ::mkdir(caminho.c_str(), 0777) == 0 || PastaExiste(caminho);
}

void AcrescentaArquivo(const std::string& caminho, std::string_view bytes, std::string_view descricao) {
  const auto falha = [&](std::string_view acao, const std::string& motivo) {
    return EInOutError("Não foi possível " + std::string(acao) + " " + std::string(descricao) + " \"" +
                       caminho + "\": " + motivo);
  };
  // Without blocking: a named pipe with no reader would hold the program for
  // ever, and a device that cannot take the bytes at once fails instead.
  constexpr std::string_view kNaoComum = "não é um arquivo comum nem um dispositivo de caracteres";
  const Descritor arquivo(
      ::open(caminho.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
  // A named pipe without a reader, or a socket, cannot even be opened.
  if (arquivo.fd() < 0)
    throw falha("abrir o", errno == ENXIO ? std::string(kNaoComum) : std::strerror(errno));
  struct stat st {};
  if (::fstat(arquivo.fd(), &st) != 0) throw falha("abrir o", std::strerror(errno));
  if (S_ISCHR(st.st_mode)) {
    // A character device (/dev/null, a terminal) takes the bytes where it
    // sends them. It may take them in parts (a terminal whose buffer is
    // nearly full): the rest follows for as long as it takes it at once.
    std::size_t escritos = 0;
    while (escritos < bytes.size()) {
      const ssize_t n = ::write(arquivo.fd(), bytes.data() + escritos, bytes.size() - escritos);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw falha("gravar no", std::strerror(n < 0 ? errno : EIO));
      escritos += static_cast<std::size_t>(n);
    }
    return;
  }
  // A named pipe, a socket or a block device is no place for the bytes.
  if (!S_ISREG(st.st_mode)) throw falha("abrir o", std::string(kNaoComum));
  ssize_t n;
  do {
    n = ::write(arquivo.fd(), bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(bytes.size())) return;
  const int erro = n < 0 ? errno : ENOSPC;
  if (n > 0) {
    // The part written is taken back, unless another process has appended
    // after it meanwhile (cutting would take its bytes too).
    const off_t fim = ::lseek(arquivo.fd(), 0, SEEK_CUR);
    if (fim >= n && ::fstat(arquivo.fd(), &st) == 0 && st.st_size == fim) {
      static_cast<void>(::ftruncate(arquivo.fd(), fim - n));
    }
  }
  throw falha("gravar no", std::strerror(erro));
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
