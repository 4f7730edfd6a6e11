// After every export or import of the configuration, the suite's servers that
// are installed beside the configuration file get the switch "-runservice" on
// their service's command line. Each service's name is its base name, or the
// base name, "_" and the identifier that the exchange INI file holds for it.
#pragma once

#include <array>
#include <string>

namespace tarvex {

struct TServico {
  const char* Executavel;   // base name of the server's executable (".exe" added)
  const char* NomeServico;  // base name of the service
  const char* Secao;        // section of the exchange INI file with the identifier
  const char* ChaveID;      // key of that section
};

inline constexpr std::array<TServico, 5> ListaServicos = {{
    {"Monitor", "TarvexMonitor", "Monitor", "SrvID"},
    {"ServBib", "ServBib", "ServBib", "SrvID"},
    {"SrvAquisicao", "Servidor_Mirel", "SrvMIREL", "SrvID"},
    {"SrvTarvexBib", "SrvTarvexBib", "SrvTarvex", "SrvID"},
    {"SrvSIP", "SrvSip", "SIP", "SIPID"},
}};

// The folder part of a file name: everything up to and including its last "/"
// (empty when it has none, meaning the current folder).
std::string PastaDoArquivo(const std::string& NomeArquivo);

// For each row whose executable lies in the folder of ArquivoCfg, appends
// "-runservice" to its service's command line unless it is there already.
// Reports nothing.
void AtualizaLinhaServicos(const std::string& ArquivoIni, const std::string& ArquivoCfg);

}  // namespace tarvex
