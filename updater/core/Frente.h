// What the update run asks of the person in front of the screen, and nothing
// more: message boxes, the access question and, for each file fetched, a view
// of the transfer. The Qt windows and the console are the two front ends;
// main picks one. The run never pumps window events: a front end that needs
// its events processed does so inside its own calls.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/apl/Dialogos.h"
#include "updater/core/TransferenciaDownload.h"

namespace tarvex {

class Acesso;

// The server's address as the user typed it, untrimmed.
struct EnderecoDigitado {
  std::string ip;
  std::string porta;
  bool operator==(const EnderecoDigitado&) const = default;
};

// The download window as the fetch of one file sees it: it shows what the
// transfer reports (ui::PainelDownload) and may ask the transfer to stop.
class VistaDownload : public ui::PainelDownload {
 public:
  virtual void DefineTitulo(const std::string& titulo) = 0;
  // Shows the view; it is painted before this returns, so the user sees it
  // before the transfer asks for its first byte.
  virtual void Mostra() = 0;
  // From Acompanha(&t) to Acompanha(nullptr) the view may stop the transfer t
  // (ui::TransferenciaDownload::Interrompe) when the user asks to cancel.
  virtual void Acompanha(ui::TransferenciaDownload* transferencia) = 0;
  // The shortest time between two drawings of the progress: a fast transfer
  // reports far more often than anybody can read.
  virtual std::chrono::milliseconds IntervaloDesenho() const { return std::chrono::milliseconds(50); }
};

// A view that shows nothing: the fetch's view when the program shows none,
// and the base of tests' views that watch only some calls.
class VistaMuda : public VistaDownload {
 public:
  void DefineTitulo(const std::string&) override {}
  void Mostra() override {}
  void Acompanha(ui::TransferenciaDownload*) override {}
  void MostraOrigem(const std::string&) override {}
  void MostraDestino(const std::string&) override {}
  void MostraMaximo(std::int64_t) override {}
  void MostraProgresso(const std::string&, std::int64_t) override {}
};

class FrenteAtualizador {
 public:
  virtual ~FrenteAtualizador() = default;

  virtual Dialogos& Caixas() = 0;

  // Asks for the server's address. The checks of the address and their boxes
  // (Acesso::Verifica) happen while asking; the answer is an address that
  // passed them, or nothing when the user cancelled.
  [[nodiscard]] virtual std::optional<EnderecoDigitado> PerguntaAcesso(const Acesso& acesso) = 0;

  // A hidden view for the fetch of one file.
  virtual std::unique_ptr<VistaDownload> CriaVistaDownload() = 0;
};

}  // namespace tarvex
