/*
 * Goes through the table of servers, skips those whose executable is not beside the configuration
 * file, and adds the service switch to the others.
 */
#include "generator/AtualizaServicos.h"

#include "generator/QZ_AplicatTolvane.h"
#include "generator/TolvaneINI.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Texto.h"
#include "platform/system/ini/PerfilIni.h"

namespace tarvex {

std::string PastaDoArquivo(const std::string& NomeArquivo) {
  const size_t barra = NomeArquivo.rfind('/');
  // The slash is kept so that a file name can be appended directly: "a/b.cfg" gives "a/".
  return barra == std::string::npos ? std::string() : NomeArquivo.substr(0, barra + 1);
}

void AtualizaLinhaServicos(const std::string& ArquivoIni, const std::string& ArquivoCfg) {
  const TIniFile ini = ArquivoTroca(ArquivoIni);
  const std::string pasta = PastaDoArquivo(ArquivoCfg);
  for (const TServico& s : ListaServicos) {
    if (!ArquivoExiste(pasta + s.Executavel + ".exe")) continue;
    const std::string id(Apara(ini.ReadString(s.Secao, s.ChaveID, "")));
    // For example, identifier "02" turns "ServBib" into "ServBib_02".
    const std::string nome = id.empty() ? std::string(s.NomeServico) : s.NomeServico + ("_" + id);
    AdicionaParametroServico(nome, "-runservice");
  }
}

}  // namespace tarvex
