// The download window when there is no display: the same progress line as
// the window's size label, written to standard error, and an interrupt
// (Ctrl+C, SIGINT) in place of the "Cancelar" button.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "updater/ui/DownloadWindow.h"
#include "updater/ui/TransferenciaDownload.h"

namespace tarvex::ui {

class DownloadConsole final : public DownloadWindow, private PainelDownload {
 public:
  // saida: where the lines go (standard error unless a test says otherwise).
  // A console line is worth reading only about once a second.
  explicit DownloadConsole(std::ostream* saida = nullptr, OpcoesTransferencia opcoes = PadraoConsole());
  ~DownloadConsole() override;

  static OpcoesTransferencia PadraoConsole();

  void DefineTitulo(const std::string& titulo) override;
  void DefineTamanhoEsperado(std::int64_t tamanho) override;
  void Mostra() override;
  void ProcessaMensagens() override {}
  // While a transfer runs, SIGINT cancels it instead of ending the program;
  // the handler that was in place before comes back afterwards.
  bool BaixaHTTP(const std::string& url, const std::string& destino, const std::string& gravarEm) override;
  bool BaixaTFTP(const std::string& host, int porta, const std::string& nomeRemoto,
                 const std::string& destino, const std::string& gravarEm) override;

  const TransferenciaDownload& Transferencia() const { return transferencia_; }

 private:
  class CapturaInterrupcao;
  void MostraOrigem(const std::string& texto) override { origem_ = texto; }
  void MostraDestino(const std::string& destino) override { destino_ = destino; }
  void MostraMaximo(std::int64_t) override {}
  void MostraProgresso(const std::string& tempo, std::int64_t posicao) override;

  std::ostream& saida_;
  TransferenciaDownload transferencia_;
  std::string titulo_;
  std::string origem_;
  std::string destino_;
  bool visivel_ = false;
};

}  // namespace tarvex::ui
