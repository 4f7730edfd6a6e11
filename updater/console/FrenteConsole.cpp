/*
 * Asks for the server address line by line and creates the download view, with prompts, boxes and
 * progress sharing one output stream. PerguntaAcesso reads through Le and leaves the checks and
 * their boxes to Acesso. The address goes back to the caller as typed, and nothing is stored here.
 */
#include "updater/console/FrenteConsole.h"

#include <iostream>
#include <string>

#include "platform/system/core/Terminal.h"
#include "updater/console/DownloadConsole.h"
#include "updater/core/Acesso.h"

namespace tarvex {

FrenteConsole::FrenteConsole()
    : FrenteConsole(std::cin, std::cerr, EntradaETerminal(), SaidaErroETerminal(), ColunasSaidaErro) {}

FrenteConsole::FrenteConsole(std::istream& entrada, std::ostream& saida, bool entradaTerminal,
                             bool saidaTerminal, std::function<std::size_t()> larguraSaida)
    : entrada_(entrada),
      saida_(saida),
      entradaTerminal_(entradaTerminal),
      saidaTerminal_(saidaTerminal),
      larguraSaida_(std::move(larguraSaida)),
      caixas_(saida) {}

bool FrenteConsole::Le(const char* rotulo, std::string& valor) {
  saida_ << rotulo << std::flush;
  if (std::getline(entrada_, valor)) return true;
  // Ctrl+D leaves the cursor after the prompt.
  saida_ << '\n' << std::flush;
  return false;
}

std::optional<EnderecoDigitado> FrenteConsole::PerguntaAcesso(const Acesso& acesso) {
  if (!entradaTerminal_) return std::nullopt;
  saida_ << "Acesso ao sistema - " << acesso.NomePrograma() << " (Ctrl+D cancela)\n";
  EnderecoDigitado endereco;
  for (;;) {
    if (!Le("IP: ", endereco.ip)) return std::nullopt;
    if (!endereco.ip.empty()) break;
    // With an empty IP, Verifica stops at its first check, so the still empty port raises no box.
    acesso.Verifica(endereco.ip, endereco.porta);  // the IP's box
  }
  for (;;) {
    if (!Le("Porta: ", endereco.porta)) return std::nullopt;
    // The IP is filled by now, so only the port can fail: "80a" brings up its box and then the
    // prompt again.
    if (acesso.Verifica(endereco.ip, endereco.porta) == Acesso::Campo::Nenhum) return endereco;
  }
}

std::unique_ptr<VistaDownload> FrenteConsole::CriaVistaDownload() {
  // The width function is copied so that a later call can still pass it on; saida_ is held by
  // reference and must outlive the view.
  return std::make_unique<DownloadConsole>(saida_, saidaTerminal_, ui::Relogio{}, larguraSaida_);
}

}  // namespace tarvex
