// The download window when there is no display: the progress line of the
// window's size label, written to standard error, and an interrupt (Ctrl+C,
// SIGINT) in place of the "Cancelar" button.
#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>

#include "updater/Frente.h"

namespace tarvex {

class CapturaInterrupcao;

class DownloadConsole final : public VistaDownload {
 public:
  // saida: where the lines go (standard error unless a test says otherwise).
  explicit DownloadConsole(std::ostream* saida = nullptr);
  ~DownloadConsole() override;

  // A console line is worth reading only about once a second.
  static constexpr std::chrono::milliseconds kIntervalo{1000};

  void DefineTitulo(const std::string& titulo) override;
  void Mostra() override;
  // While a transfer is followed, an interrupt cancels it instead of ending
  // the program; the handler that was in place before comes back afterwards.
  void Acompanha(ui::TransferenciaDownload* transferencia) override;
  std::chrono::milliseconds IntervaloDesenho() const override { return kIntervalo; }

  void MostraOrigem(const std::string& texto) override { origem_ = texto; }
  void MostraDestino(const std::string& destino) override { destino_ = destino; }
  void MostraMaximo(std::int64_t) override {}
  void MostraProgresso(const std::string& tempo, std::int64_t posicao) override;

 private:
  std::ostream& saida_;
  std::unique_ptr<CapturaInterrupcao> captura_;
  std::string titulo_;
  std::string origem_;
  std::string destino_;
  bool visivel_ = false;
};

}  // namespace tarvex
