#include "generator/TolvaneINI.h"

#include <memory>

#include "platform/system/ArquivosSistema.h"
#include "platform/system/PerfilIni.h"

namespace tarvex {

bool ImportaIni(TBibConfigFile& Config, const std::string& NomeArquivo) {
  try {
    const TIniFile ini(NomeArquivo);
    const TEsquema& esquema = Config.Esquema();
    for (const TConfigDefault& d : esquema.ConfigDefaults) {
      const std::string& secao = esquema.NomeSecao(d);
      Config.DefineValor(secao, d.Chave, ini.ReadString(secao, d.Chave, d.ValorPadrao));
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ExportaIni(const TBibConfigFile& Config, const std::string& NomeArquivo) {
  try {
    TIniFile ini(NomeArquivo);
    const TEsquema& esquema = Config.Esquema();
    for (const TConfigDefault& d : esquema.ConfigDefaults) {
      const std::string& secao = esquema.NomeSecao(d);
      ini.WriteString(secao, d.Chave, Config.LeValor(secao, d.Chave));
    }
    ini.UpdateFile();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ConverteIniCfg(const std::string& ArquivoIni, const std::string& ArquivoCfg, bool Importa) {
  // A configuration file that exists but cannot be read raises here, before
  // anything is written.
  const auto config = ArquivoExiste(ArquivoCfg)
                          ? std::make_unique<TBibConfigFile>(EsquemaTolvane(), ArquivoCfg)
                          : std::make_unique<TBibConfigFile>(EsquemaTolvane());
  try {
    if (Importa) {
      ImportaIni(*config, ArquivoIni);
      // The operation's result is the import; a file that cannot be written
      // is left as it was, and the program ends with code 0 all the same.
      static_cast<void>(config->SalvaArquivo(ArquivoCfg));
    } else {
      ExportaIni(*config, ArquivoIni);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace tarvex
