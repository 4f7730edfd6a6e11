// Running the kit's programs from tests: a program run to its end with its
// output captured, and a program left running in the background (a server)
// whose output is read line by line.
//
// Every wait here is on an event (the program has started, a line arrived,
// the output ended, the program ended); the limits only bound a failure, and
// are generous, since a busy machine may take many times the usual time.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/tests/OutroUsuarioTeste.h"

namespace tarvex::teste {

struct SaidaProcesso {
  int codigo = -1;         // exit code; -1 when killed by a signal
  int sinal = 0;           // the signal that ended it, 0 when it exited
  std::string saida;       // standard output
  std::string erro;        // standard error
  bool estourou = false;   // killed for running past its limit
  long rssMaximoKb = 0;    // its largest resident set, in KiB
  double cpuSegundos = 0;  // its user and system time
};

struct OpcoesProcesso {
  std::string pasta;                            // working folder (empty: the caller's)
  std::map<std::string, std::string> ambiente;  // variables set (an empty value unsets)
  std::chrono::milliseconds limite{60000};
  // Run as the user "nobody" (the caller must be root); a program that cannot
  // become it ends with code kSemOutroUsuario before it starts.
  bool comoNinguem = false;
  // Run in the child last, just before the program starts: what a test
  // changes of the process beyond the above (a signal ignored, a descriptor
  // closed, a namespace of its own), or the program's start itself, in
  // another way (an exec of its own, with the variables above). False ends
  // the child with kSemPreparo before the program starts.
  std::function<bool()> preparo = nullptr;
};

inline constexpr int kSemOutroUsuario = 77;
inline constexpr int kSemPreparo = 78;

// In the calling process (a child about to start a program): a mount
// namespace of its own, its mounts kept from the rest of the machine, with an
// empty file system over /proc, so that it sees no process table. False when
// the system refuses any of it (no privilege for namespaces or mounts).
inline bool SemTabelaDeProcessos() {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tarvex-sem-proc", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k") == 0;
}

namespace detalhe {

// This process's environment with the option's variables set or unset, made
// before the fork: the child of a process whose other threads may hold a
// lock only duplicates descriptors, changes folder and executes.
inline std::vector<std::string> Ambiente(const OpcoesProcesso& op) {
  std::vector<std::string> ambiente;
  for (char** v = environ; *v; ++v) {
    const std::string variavel = *v;
    if (!op.ambiente.contains(variavel.substr(0, variavel.find('=')))) ambiente.push_back(variavel);
  }
  for (const auto& [nome, valor] : op.ambiente) {
    if (!valor.empty()) ambiente.push_back(nome + "=" + valor);
  }
  return ambiente;
}

// Starts the program and returns once it runs (or has failed to start): a
// pipe that closes on execution tells.
inline pid_t Inicia(const std::vector<std::string>& args, const OpcoesProcesso& op, int saida, int erro) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> ambiente = Ambiente(op);
  std::vector<char*> envp;
  for (auto& v : ambiente) envp.push_back(v.data());
  envp.push_back(nullptr);
  int iniciado[2];
  if (pipe2(iniciado, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) {
    close(iniciado[0]);
    close(iniciado[1]);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    setpgid(0, 0);  // its own group, so that a kill reaches what it starts too
    const int nulo = open("/dev/null", O_RDONLY);
    dup2(nulo, 0);
    dup2(saida, 1);
    dup2(erro, 2);
    if (op.comoNinguem && !PassaANinguem()) _exit(kSemOutroUsuario);
    if (!op.pasta.empty() && chdir(op.pasta.c_str()) != 0) _exit(126);
    environ = envp.data();  // a preparation that starts the program itself sees the same variables
    if (op.preparo && !op.preparo()) _exit(kSemPreparo);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(iniciado[1]);
  char c;
  while (read(iniciado[0], &c, 1) < 0 && errno == EINTR) {
  }
  close(iniciado[0]);
  return pid;
}

inline int Codigo(int estado) {
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

}  // namespace detalhe

// Runs the program to its end (or its limit) and gives what it wrote. It
// returns once its output and error have ended, that is once the program and
// every program it started that kept them (a program started through the
// shell, a new copy of itself) have ended too.
inline SaidaProcesso ExecutaProcesso(const std::vector<std::string>& args, const OpcoesProcesso& op = {}) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = detalhe::Inicia(args, op, out[1], err[1]);
  close(out[1]);
  close(err[1]);
  SaidaProcesso r;
  const auto fim = std::chrono::steady_clock::now() + op.limite;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int abertos = 2;
  while (abertos > 0) {
    const auto resta =
        std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
    if (resta.count() <= 0) {
      kill(-pid, SIGKILL);
      r.estourou = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(resta.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.saida : r.erro).append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --abertos;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int estado = 0;
  rusage uso{};
  wait4(pid, &estado, 0, &uso);
  r.codigo = detalhe::Codigo(estado);
  r.sinal = WIFSIGNALED(estado) ? WTERMSIG(estado) : 0;
  r.rssMaximoKb = uso.ru_maxrss;
  r.cpuSegundos = static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
                  static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
  return r;
}

// A program left running; stopped (SIGTERM, then SIGKILL) when destroyed.
class ProcessoFundo {
 public:
  // Returns once the program runs: from then on it is the program, not a copy
  // of the test, that the system lists under its number.
  ProcessoFundo(const std::vector<std::string>& args, const OpcoesProcesso& op = {}) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int nulo = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = detalhe::Inicia(args, op, out[1], nulo);
    close(out[1]);
    close(nulo);
    saida_ = out[0];
  }
  ~ProcessoFundo() {
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      for (int i = 0; i < 100 && !Terminou(); ++i) usleep(20000);
      if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (saida_ >= 0) close(saida_);
  }
  ProcessoFundo(const ProcessoFundo&) = delete;
  ProcessoFundo& operator=(const ProcessoFundo&) = delete;

  pid_t Pid() const { return pid_; }

  // The next line of its standard output; throws when none comes in time.
  std::string LeLinha(std::chrono::milliseconds limite = std::chrono::milliseconds(60000)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string linha = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return linha;
      }
      const auto resta =
          std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
      pollfd fd{saida_, POLLIN, 0};
      if (resta.count() <= 0 || poll(&fd, 1, static_cast<int>(resta.count())) <= 0) {
        throw std::runtime_error("no line from the background program in time");
      }
      char buf[4096];
      const ssize_t n = read(saida_, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("the background program closed its output");
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }

  void Sinal(int sinal) const { kill(pid_, sinal); }

  // Waits until its standard output has ended, what it still writes read and
  // dropped: once the program and every program it started that kept that
  // output have ended. False when the limit came first.
  bool EsperaFimDaSaida(std::chrono::milliseconds limite = std::chrono::milliseconds(120000)) {
    const auto fim = std::chrono::steady_clock::now() + limite;
    for (;;) {
      const auto resta =
          std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now());
      if (resta.count() <= 0) return false;
      pollfd fd{saida_, POLLIN, 0};
      const int pronto = poll(&fd, 1, static_cast<int>(resta.count()));
      if (pronto == 0) return false;
      if (pronto < 0) continue;  // interrupted
      char buf[4096];
      const ssize_t n = read(saida_, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EINTR)) return true;
    }
  }

  // Waits for its end; its exit code, -1 when a signal ended it.
  int Espera() {
    int estado = 0;
    waitpid(pid_, &estado, 0);
    pid_ = -1;
    return detalhe::Codigo(estado);
  }

 private:
  bool Terminou() {
    int estado;
    if (waitpid(pid_, &estado, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    return false;
  }

  pid_t pid_ = -1;
  int saida_ = -1;
  std::string buffer_;
};

}  // namespace tarvex::teste
