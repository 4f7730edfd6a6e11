// What a run of the built atualizador needs around it, shared by its tests and
// its benchmarks (no test framework here): the variables of a run on the
// console whatever display the caller's session has, the client's access
// file, and the port the stand-in announces.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "common/config/BibConfigFile.h"
#include "platform/system/tests/ProcessoTeste.h"

namespace tarvex::teste {

// The variables of a run with its boxes on the console.
inline std::map<std::string, std::string> AmbienteConsole() {
  return {{"TARVEX_UI", "console"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
}

// The client's stored server address, as the access window saves it.
inline bool GravaAcesso(const std::filesystem::path& cliente, const std::string& ip,
                        const std::string& porta) {
  TBibConfigFile cfg(EsquemaAtualizador());
  cfg.DefineValor("SrvTarvex", "IP", ip);
  cfg.DefineValor("SrvTarvex", "Porta", porta);
  return cfg.SalvaArquivo((cliente / "acesso.cfg").string());
}

// The port the stand-in just started says it listens on, once it listens.
inline int PortaAnunciada(ProcessoFundo& servidor) {
  const std::string linha = servidor.LeLinha();
  return std::stoi(linha.substr(linha.rfind(':') + 1));
}

}  // namespace tarvex::teste
