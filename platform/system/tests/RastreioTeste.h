// A child process held by this one at each of its system calls, so that a
// test can stop or kill it between any two of them: at every moment of a
// piece of work, one after the other, with nothing left to timing.
#pragma once

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace tarvex::teste {

class ProcessoRastreado {
 public:
  // Runs `corpo` in a child made by fork(); its result is the child's exit
  // code. The child is held before `corpo` begins. Rastreado() is false when
  // the system does not let this process trace it (the child then ends
  // without running `corpo`).
  explicit ProcessoRastreado(const std::function<int()>& corpo) {
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kSemRastreio);
      // Held here until the tracer lets it go on.
      ::kill(getpid(), SIGSTOP);
      _exit(corpo());
    }
    int estado = 0;
    if (waitpid(pid_, &estado, 0) != pid_ || !WIFSTOPPED(estado)) {
      pid_ = -1;
      return;
    }
    // Stops at system calls are told from signals; the child dies with this
    // process.
    if (ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
      Mata();
      return;
    }
    rastreado_ = true;
  }
  ~ProcessoRastreado() { Mata(); }
  ProcessoRastreado(const ProcessoRastreado&) = delete;
  ProcessoRastreado& operator=(const ProcessoRastreado&) = delete;

  bool Rastreado() const { return rastreado_; }
  pid_t Pid() const { return pid_; }

  // Lets the child run to its next entry into or return from a system call,
  // where it is held again; false once it has ended (its code in Codigo()).
  bool Avanca() {
    if (pid_ <= 0) return false;
    int sinal = 0;
    for (;;) {
      if (ptrace(PTRACE_SYSCALL, pid_, nullptr, sinal) != 0) return false;
      int estado = 0;
      if (waitpid(pid_, &estado, 0) != pid_) return false;
      if (WIFEXITED(estado) || WIFSIGNALED(estado)) {
        codigo_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
        pid_ = -1;
        return false;
      }
      if (WSTOPSIG(estado) == (SIGTRAP | 0x80)) return true;
      // A signal for the child: handed on at the next step.
      sinal = WSTOPSIG(estado);
    }
  }

  // Lets the child run untraced to its end; its exit code (-1 when a signal
  // ended it).
  int Conclui() {
    if (pid_ > 0) {
      ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
      int estado = 0;
      waitpid(pid_, &estado, 0);
      codigo_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
      pid_ = -1;
    }
    return codigo_;
  }

  // Kills the child where it is held and waits for its end.
  void Mata() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    codigo_ = -1;
  }

  int Codigo() const { return codigo_; }

 private:
  static constexpr int kSemRastreio = 78;
  pid_t pid_ = -1;
  bool rastreado_ = false;
  int codigo_ = -1;
};

}  // namespace tarvex::teste
