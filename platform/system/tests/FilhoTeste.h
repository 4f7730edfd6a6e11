// A function run in a child process of the test, for what must not reach the
// test's own process: a resource limit it sets, a wait that may never end.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/system/tests/MemoriaTeste.h"

namespace tarvex::teste {

namespace detalhe {

// Waits for the child's end up to the limit: true when it ended. The end is
// an event of the child's process descriptor; where the system has none, its
// state is asked every few milliseconds.
inline bool EsperaFimFilho(pid_t pid, std::chrono::milliseconds limite) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  const auto resta = [&] {
    return std::max<long>(0, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   fim - std::chrono::steady_clock::now())
                                                   .count()));
  };
  const int descritor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (descritor >= 0) {
    pollfd p{descritor, POLLIN, 0};
    int r;
    while ((r = ::poll(&p, 1, static_cast<int>(resta()))) < 0 && errno == EINTR) {
    }
    ::close(descritor);
    return r > 0;
  }
  const auto terminou = [pid] {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
  };
  while (!terminou()) {
    if (resta() == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace detalhe

// Runs f in a child process and waits for its end: a success when f returned
// true; a failure, with its reason, when f returned false or raised, or when
// the child still ran after `limite` (it is then killed). The child is a fork
// of this process, which must then run no thread but the caller's: a lock
// another thread held at the fork would stay held in the child for ever, so
// a process running threads is refused before anything is forked.
template <typename F>
::testing::AssertionResult NoFilho(F&& f, std::chrono::milliseconds limite = std::chrono::seconds(20)) {
  const long linhas = LinhasProcesso();
  if (linhas != 1) {
    return ::testing::AssertionFailure() << "a fork from a process running " << linhas << " threads";
  }
  const pid_t pid = ::fork();
  if (pid < 0) return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
  if (pid == 0) {
    int codigo = 2;
    try {
      codigo = f() ? 0 : 1;
    } catch (...) {
    }
    ::_exit(codigo);
  }
  const bool terminou = detalhe::EsperaFimFilho(pid, limite);
  if (!terminou) ::kill(pid, SIGKILL);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  if (!terminou) {
    return ::testing::AssertionFailure() << "the child still ran after " << limite.count() << " ms";
  }
  if (WIFEXITED(estado) && WEXITSTATUS(estado) == 0) return ::testing::AssertionSuccess();
  if (WIFEXITED(estado)) {
    return ::testing::AssertionFailure() << (WEXITSTATUS(estado) == 1 ? "it returned false" : "it raised");
  }
  return ::testing::AssertionFailure() << "the child ended by signal " << WTERMSIG(estado);
}

}  // namespace tarvex::teste
