/*
 * Answers questions about the standard streams and changes how the process reacts to SIGINT and
 * SIGPIPE. An interrupt reaches a capture through two atomic globals, which the handler reads as
 * callback and context; each capture saves the previous pair and puts it back, so captures must
 * end in the reverse order of their creation.
 */
#include "platform/system/core/Terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace tarvex {

bool EntradaETerminal() {
  return ::isatty(STDIN_FILENO) == 1;
}

bool SaidaErroETerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

std::size_t ColunasTerminal(int fd) {
  struct winsize tamanho {};
  if (::ioctl(fd, TIOCGWINSZ, &tamanho) != 0) return 0;
  return tamanho.ws_col;
}

std::size_t ColunasSaidaErro() {
  return ColunasTerminal(STDERR_FILENO);
}

namespace {

// A signal handler can reach nothing but globals.
std::atomic<CapturaInterrupcao::Funcao> funcaoInterrupcao{nullptr};
std::atomic<void*> contextoInterrupcao{nullptr};

extern "C" void AoInterromper(int) {
  if (const auto funcao = funcaoInterrupcao.load()) funcao(contextoInterrupcao.load());
}

}  // namespace

struct CapturaInterrupcao::Anterior {
  struct sigaction acao {};
  bool instalou = false;
  Funcao funcao = nullptr;
  void* contexto = nullptr;
};

CapturaInterrupcao::CapturaInterrupcao(Funcao aoInterromper, void* contexto)
    : anterior_(std::make_unique<Anterior>()) {
  anterior_->funcao = funcaoInterrupcao.load();
  anterior_->contexto = contextoInterrupcao.load();
  // The context goes in before the function: with no earlier capture, an interrupt between the two
  // stores finds a null function and calls nothing.
  contextoInterrupcao = contexto;
  funcaoInterrupcao = aoInterromper;
  struct sigaction atual {};
  // A null new action only queries. Returning here leaves instalou false, so the destructor does
  // not touch SIGINT.
  if (::sigaction(SIGINT, nullptr, &atual) == 0 && atual.sa_handler == SIG_IGN) return;
  struct sigaction acao {};
  acao.sa_handler = AoInterromper;
  sigemptyset(&acao.sa_mask);
  // SA_RESTART resumes an interrupted blocking call, such as a read, where the system allows it.
  acao.sa_flags = SA_RESTART;
  anterior_->instalou = ::sigaction(SIGINT, &acao, &anterior_->acao) == 0;
}

CapturaInterrupcao::~CapturaInterrupcao() {
  if (anterior_->instalou) ::sigaction(SIGINT, &anterior_->acao, nullptr);
  funcaoInterrupcao = anterior_->funcao;
  contextoInterrupcao = anterior_->contexto;
}

namespace {

extern "C" void AoPerderLeitor(int) {}

}  // namespace

void IndependeDoConsole() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, as those below it are open by now.
    const int nulo = ::open("/dev/null", O_RDWR);
    // When open returned fd itself the descriptor must stay open; only a different number is
    // copied and closed.
    if (nulo >= 0 && nulo != fd) {
      ::dup2(nulo, fd);
      ::close(nulo);
    }
  }
  struct sigaction atual {};
  if (::sigaction(SIGPIPE, nullptr, &atual) == 0 && atual.sa_handler == SIG_IGN) return;
  struct sigaction acao {};
  acao.sa_handler = AoPerderLeitor;
  sigemptyset(&acao.sa_mask);
  acao.sa_flags = SA_RESTART;
  ::sigaction(SIGPIPE, &acao, nullptr);
}

}  // namespace tarvex
