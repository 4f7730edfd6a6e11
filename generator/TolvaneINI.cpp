#include "generator/TolvaneINI.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

// Why the exchange file must not be imported; empty when it may be.
// Into an existing configuration, a file that is missing, cannot be read or
// holds none of the schema's sections (empty, or another program's INI file)
// would only give every key its default. Into any configuration, a value
// with a character that code page 1252 lacks would be saved as "?".
std::string MotivoRecusa(const TIniFile& ini, const TEsquema& esquema, bool configExiste) {
  const std::string arquivo = "arquivo \"" + CaminhoPerfil(ini.NomeArquivo()) + "\"";
  if (configExiste) {
    if (ini.ErroLeitura() != 0) return MotivoLeitura(arquivo, ini.ErroLeitura());
    const bool temSecao = std::any_of(esquema.Contextos.begin(), esquema.Contextos.end(),
                                      [&](const TTipoContexto& c) { return ini.SectionExists(c.Nome); });
    if (!temSecao) return "o " + arquivo + " não tem nenhuma seção da configuração";
  }
  for (const TConfigDefault& d : esquema.ConfigDefaults) {
    const std::string& secao = esquema.NomeSecao(d);
    if (!CabeEmCp1252(ini.ReadString(secao, d.Chave, ""))) {
      return "o valor de [" + secao + "] " + d.Chave + " no " + arquivo +
             " tem um caractere fora da página de código 1252";
    }
  }
  return {};
}

}  // namespace

TIniFile ArquivoTroca(const std::string& NomeArquivo) {
  return TIniFile(NomeArquivo, TCodificacaoPerfil::Cp1252OuUtf8ComMarca);
}

bool ImportaIni(TBibConfigFile& Config, const TIniFile& Ini) {
  try {
    const TEsquema& esquema = Config.Esquema();
    for (const TConfigDefault& d : esquema.ConfigDefaults) {
      const std::string& secao = esquema.NomeSecao(d);
      Config.DefineValor(secao, d.Chave, Ini.ReadString(secao, d.Chave, d.ValorPadrao));
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ImportaIni(TBibConfigFile& Config, const std::string& NomeArquivo) {
  return ImportaIni(Config, ArquivoTroca(NomeArquivo));
}

bool ExportaIni(const TBibConfigFile& Config, const std::string& NomeArquivo) {
  try {
    TIniFile ini = ArquivoTroca(NomeArquivo);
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

bool SalvaConfig(TConfigFile& Config, const std::string& ArquivoCfg, std::ostream& Avisos) {
  if (Config.SalvaArquivo(ArquivoCfg)) return true;
  const int erro = Config.ErroSalvar();
  Avisos << "tolvane: não foi possível gravar o arquivo \"" << ArquivoCfg << "\" ("
         << (erro != 0 ? std::strerror(erro) : "motivo desconhecido") << ")\n";
  return false;
}

std::string MotivoLeitura(std::string_view Arquivo, int Erro) {
  if (Erro == ENOENT) return "o " + std::string(Arquivo) + " não existe";
  return "não foi possível ler o " + std::string(Arquivo) + " (" + std::strerror(Erro) + ")";
}

void AvisaNadaImportado(std::ostream& Avisos, std::string_view Motivo, const std::string& ArquivoCfg,
                        bool Existia) {
  Avisos << "tolvane: " << Motivo << "; nada foi importado e \"" << ArquivoCfg << "\" "
         << (Existia ? "ficou como estava" : "não foi criado") << "\n";
}

bool ConverteIniCfg(const std::string& ArquivoIni, const std::string& ArquivoCfg, bool Importa,
                    std::ostream& Avisos) {
  // A configuration file that exists but cannot be read raises here, before
  // anything is written.
  const bool existia = ArquivoExiste(ArquivoCfg);
  const auto config = existia ? std::make_unique<TBibConfigFile>(EsquemaTolvane(), ArquivoCfg)
                              : std::make_unique<TBibConfigFile>(EsquemaTolvane());
  try {
    if (Importa) {
      const TIniFile ini = ArquivoTroca(ArquivoIni);
      // An exchange file with nothing in it would put the schema's defaults
      // over the installation's database, users and passwords: one mistyped
      // name must not wipe a configuration. A new configuration still gets
      // the defaults, since installers may create one that way.
      const std::string motivo = MotivoRecusa(ini, config->Esquema(), existia);
      if (!motivo.empty()) {
        AvisaNadaImportado(Avisos, motivo, ArquivoCfg, existia);
        return false;
      }
      ImportaIni(*config, ini);
      // A file that cannot be written is left as it was; the run goes on and
      // ends with code 0 all the same.
      static_cast<void>(SalvaConfig(*config, ArquivoCfg, Avisos));
    } else {
      ExportaIni(*config, ArquivoIni);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace tarvex
