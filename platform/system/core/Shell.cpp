/*
 * Starts a program detached from the caller and tells whether it really began to run. The
 * parameter text is split into arguments here, without a command interpreter. Two forks separate
 * the program from its starter, and a pipe brings back a failure that happens after them. The
 * caller waits for the start, not for the program's end.
 */
#include "platform/system/core/Shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace tarvex {

std::vector<std::string> DivideParametros(const std::string& parametros) {
  std::vector<std::string> args;
  std::string atual;
  bool temArg = false, entreAspas = false;
  for (size_t i = 0; i < parametros.size(); ++i) {
    const char c = parametros[i];
    if (c == '"') {
      if (entreAspas && i + 1 < parametros.size() && parametros[i + 1] == '"') {
        atual += '"';
        ++i;
      } else {
        entreAspas = !entreAspas;
      }
      // Set by a quote too, so that "" gives an empty argument: a "b c" "" becomes three
      // arguments, the last one empty.
      temArg = true;
    } else if ((c == ' ' || c == '\t') && !entreAspas) {
      if (temArg) args.push_back(std::move(atual));
      atual.clear();
      temArg = false;
    } else {
      atual += c;
      temArg = true;
    }
  }
  if (temArg) args.push_back(std::move(atual));
  return args;
}

bool ExecutaShell(const std::string& arquivo, const std::string& parametros, JanelaShell janela,
                  const std::string& pastaTrabalho) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Made absolute before the child changes folder, or a relative path would be looked up from the
  // working folder.
  const fs::path caminho = fs::absolute(arquivo, ec);
  struct stat st;
  if (ec || stat(caminho.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!(st.st_mode & S_IXUSR) && chmod(caminho.c_str(), (st.st_mode & 07777) | S_IXUSR) != 0) return false;

  std::vector<std::string> args = DivideParametros(parametros);
  args.insert(args.begin(), caminho.string());
  std::vector<char*> argv;
  // argv points into the strings of args, which must not change from here on. All this is built
  // before the fork, since a child of a threaded process should make only async-signal-safe calls.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string pasta = pastaTrabalho.empty() ? fs::current_path(ec).string() : pastaTrabalho;

  // The exec error, if any, comes back through a pipe that closes on exec.
  int canal[2];
  if (pipe2(canal, O_CLOEXEC) != 0) return false;
  const pid_t filho = fork();
  if (filho < 0) {
    close(canal[0]);
    close(canal[1]);
    return false;
  }
  if (filho == 0) {
    // The intermediate child leaves at once, so the program is adopted by init
    // and never becomes our zombie.
    close(canal[0]);
    setsid();
    const pid_t neto = fork();
    if (neto != 0) _exit(neto < 0 ? 1 : 0);
    if (janela == JanelaShell::Oculta) {
      const int nulo = open("/dev/null", O_RDWR);
      if (nulo >= 0) {
        dup2(nulo, 0);
        dup2(nulo, 1);
        dup2(nulo, 2);
      }
    }
    int erro = 0;
    if (pasta.empty() || chdir(pasta.c_str()) == 0) {
      execv(argv[0], argv.data());
    }
    erro = errno;
    [[maybe_unused]] auto n = write(canal[1], &erro, sizeof erro);
    _exit(127);
  }
  // The parent's own write end must be closed first, or the read below would never see the end of
  // the pipe.
  close(canal[1]);
  int status = 0;
  waitpid(filho, &status, 0);
  int erro = 0;
  ssize_t lidos;
  do {
    lidos = read(canal[0], &erro, sizeof erro);
  } while (lidos < 0 && errno == EINTR);
  close(canal[0]);
  // No bytes means exec closed the pipe; an error number arriving means chdir or execv failed.
  // Exit status 1 reports a failed second fork.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && lidos == 0;
}

}  // namespace tarvex
