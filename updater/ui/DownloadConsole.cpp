/*
 * Runs blocking HTTP and TFTP downloads from a terminal, printing a title and progress lines to a
 * stream. The transfer object does the work and reports back through the private panel overrides,
 * while a scoped guard routes SIGINT to it for the length of each call. The guard shares one
 * global pointer with the handler, so only one transfer may run at a time.
 */
#include "updater/ui/DownloadConsole.h"

#include <signal.h>

#include <atomic>
#include <iostream>

namespace tarvex::ui {

namespace {

// The transfer an interrupt cancels. A signal handler can reach nothing but
// globals; TransferenciaDownload::Interrompe only stores atomics.
std::atomic<TransferenciaDownload*> transferenciaInterrompivel{nullptr};

extern "C" void AoInterromper(int) {
  if (TransferenciaDownload* transferencia = transferenciaInterrompivel.load()) transferencia->Interrompe();
}

}  // namespace

class DownloadConsole::CapturaInterrupcao {
 public:
  explicit CapturaInterrupcao(TransferenciaDownload& transferencia) {
    // Stored before the handler is installed, so a signal arriving right after sigaction already
    // finds its transfer; the destructor undoes the two in reverse.
    transferenciaInterrompivel = &transferencia;
    struct sigaction acao {};
    acao.sa_handler = AoInterromper;
    sigemptyset(&acao.sa_mask);
    // Restartable system calls cut short by the signal resume instead of failing with EINTR.
    acao.sa_flags = SA_RESTART;
    instalou_ = ::sigaction(SIGINT, &acao, &anterior_) == 0;
  }
  ~CapturaInterrupcao() {
    // Without a successful install, anterior_ holds no saved handler to put back.
    if (instalou_) ::sigaction(SIGINT, &anterior_, nullptr);
    transferenciaInterrompivel = nullptr;
  }
  CapturaInterrupcao(const CapturaInterrupcao&) = delete;
  CapturaInterrupcao& operator=(const CapturaInterrupcao&) = delete;

 private:
  struct sigaction anterior_ {};
  bool instalou_ = false;
};

OpcoesTransferencia DownloadConsole::PadraoConsole() {
  OpcoesTransferencia opcoes;
  opcoes.intervaloPainel = std::chrono::seconds(1);
  return opcoes;
}

// saida is kept by reference and must outlive this object.
DownloadConsole::DownloadConsole(std::ostream* saida, OpcoesTransferencia opcoes)
    : saida_(saida ? *saida : std::cerr), transferencia_(*this, std::move(opcoes)) {}

DownloadConsole::~DownloadConsole() = default;

void DownloadConsole::DefineTitulo(const std::string& titulo) {
  titulo_ = titulo;
}

void DownloadConsole::DefineTamanhoEsperado(std::int64_t tamanho) {
  transferencia_.DefineTamanhoEsperado(tamanho);
}

void DownloadConsole::Mostra() {
  if (visivel_) return;
  visivel_ = true;
  if (!titulo_.empty()) saida_ << titulo_ << '\n' << std::flush;
}

bool DownloadConsole::BaixaHTTP(const std::string& url, const std::string& destino,
                                const std::string& gravarEm) {
  // Being a local, the guard also restores the old handler when the transfer throws.
  CapturaInterrupcao captura(transferencia_);
  return transferencia_.BaixaHTTP(url, destino, gravarEm);
}

bool DownloadConsole::BaixaTFTP(const std::string& host, int porta, const std::string& nomeRemoto,
                                const std::string& destino, const std::string& gravarEm) {
  CapturaInterrupcao captura(transferencia_);
  return transferencia_.BaixaTFTP(host, porta, nomeRemoto, destino, gravarEm);
}

void DownloadConsole::MostraProgresso(const std::string& tempo, std::int64_t /*posicao*/) {
  // Progress before Mostra is dropped, not queued.
  if (!visivel_) return;
  saida_ << destino_ << ": " << tempo << '\n' << std::flush;
}

}  // namespace tarvex::ui
