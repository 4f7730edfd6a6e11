// Operation 2 of the generator: an installation that kept its settings in the
// registry (below "\SOFTWARE\Nordu\" and its installation key) gets them
// written into the suite's configuration file, with an exchange INI copy of
// the result, "Tolvane.ini", beside the program.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "common/config/BibConfigFile.h"
#include "generator/Admin.h"
#include "platform/system/ini/Registro.h"

namespace tarvex {

// The state of one import.
struct TImportacaoRegistro {
  std::unique_ptr<TBibConfigFile> ConfigGerada;  // the configuration being generated
  TConfigAdmin ConfigAdmin;                      // the administration data in use
  bool ArquivoExistia = false;                   // the configuration file existed at the start
  std::string ChaveInstalacao;                   // ConfigAdmin.Chave when the import starts
  std::string ChaveRegistro;                     // the key LeRegistro reads from
  TRegistro Registro;                            // the local machine's registry
};

// The whole of operation 2 for the configuration file ArquivoCfg; the side
// export goes into PastaPrograma (a folder name ending in "/"). False only
// when an error stopped the registry import, or when TARVEX_REGISTRY names a
// file that does not exist or cannot be read (one line on Avisos says so);
// nothing is written then. A save that fails is told on Avisos. An existing
// configuration or administration file that cannot be read raises.
bool GeraConfigDoRegistro(const std::string& ArquivoCfg, const std::string& PastaPrograma,
                          std::ostream& Avisos);

// Copies the registry settings into Estado.ConfigGerada.
void ImportaRegistro(TImportacaoRegistro& Estado);

// The string value NomeValor of Estado.ChaveRegistro, as stored; Padrao when
// the key or the value is missing or the value is blank. A value of another
// type that holds data raises ERegistryException.
std::string LeRegistro(const TImportacaoRegistro& Estado, const std::string& NomeValor,
                       const std::string& Padrao);

}  // namespace tarvex
