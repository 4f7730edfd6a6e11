/*
 * Runs the updater's dialogue over plain streams: the address question reads one stream, while the
 * prompts, message boxes and download progress share the other.
 */
#include "updater/FrenteConsole.h"

#include <iostream>
#include <string>

#include "platform/system/Terminal.h"
#include "updater/Acesso.h"
#include "updater/DownloadConsole.h"

namespace tarvex {

FrenteConsole::FrenteConsole() : FrenteConsole(std::cin, std::cerr, EntradaETerminal()) {}

FrenteConsole::FrenteConsole(std::istream& entrada, std::ostream& saida, bool terminal)
    : entrada_(entrada), saida_(saida), terminal_(terminal), caixas_(saida) {}

std::optional<EnderecoDigitado> FrenteConsole::PerguntaAcesso(const Acesso& acesso) {
  if (!terminal_) return std::nullopt;
  saida_ << "Acesso ao sistema - " << acesso.NomePrograma() << "\n";
  // A rejected port means typing the IP again too, since each pass starts with an empty address;
  // end of input at either prompt cancels the question instead of looping forever.
  for (;;) {
    EnderecoDigitado endereco;
    saida_ << "IP: " << std::flush;
    if (!std::getline(entrada_, endereco.ip)) return std::nullopt;
    saida_ << "Porta: " << std::flush;
    if (!std::getline(entrada_, endereco.porta)) return std::nullopt;
    if (acesso.Verifica(endereco.ip, endereco.porta) == Acesso::Campo::Nenhum) return endereco;
  }
}

std::unique_ptr<VistaDownload> FrenteConsole::CriaVistaDownload() {
  return std::make_unique<DownloadConsole>(&saida_);
}

}  // namespace tarvex
