#include "generator/TolvaneREG.h"

#include "common/util/QZ_Aplicat.h"
#include "generator/AtualizaServicos.h"
#include "generator/QZ_AplicatTolvane.h"
#include "generator/TolvaneINI.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Texto.h"
#include "platform/system/ini/PerfilIni.h"

namespace tarvex {
namespace {

// A server that may run as a Windows service.
struct TServidor {
  const char* Subchave;   // sub-key of the installation's key holding its flag ("" for the key itself)
  const char* Flag;       // registry value of the flag
  const char* Secao;      // configuration section
  const char* NomeLongo;  // service name of a standard installation
  const char* NomeCurto;  // service name used by older installations
};

constexpr TServidor kSrvTarvex = {"", "SrvWin", "SrvTarvex", "Tarvex Biblioteca - Servidor Tarvex",
                                  "SrvTarvexBib"};
constexpr TServidor kServBib = {"\\TC", "SrvWin", "ServBib", "Tarvex Biblioteca - Servidor de Aplicação",
                                "ServBib"};
constexpr TServidor kSrvMirel = {"\\Aquisicoes", "SrvWin", "SrvMirel",
                                 "Tarvex Biblioteca - Servidor de Aquisições", "Servidor_Mirel"};
constexpr TServidor kMonitor = {"\\Monitor", "Monitor", "Monitor", "Tarvex Biblioteca - Monitor",
                                "TarvexMonitor"};

std::string Atual(const TImportacaoRegistro& e, const char* secao, const char* chave) {
  return e.ConfigGerada->LeValor(secao, chave);
}

void Define(TImportacaoRegistro& e, const char* secao, const char* chave, const std::string& valor) {
  e.ConfigGerada->DefineValor(secao, chave, valor);
}

// Value → section/key, the current value being the default.
void Copia(TImportacaoRegistro& e, const char* valor, const char* secao, const char* chave) {
  Define(e, secao, chave, LeRegistro(e, valor, Atual(e, secao, chave)));
}

// Whether the server runs as a service: the registry's flag of an existing
// configuration, else a service of either name.
void RegraServico(TImportacaoRegistro& e, const TServidor& s, const std::string& sufixo) {
  bool flag = false;
  if (e.ArquivoExistia) {
    const std::string texto = LeRegistro(e, s.Flag, Atual(e, s.Secao, "SrvWin"));
    flag = (LeInteiro(AparaInicio(texto)).value_or(0) & 0xFF) != 0;
  }
  if (!flag) flag = ServicoExiste(sufixo.empty() ? s.NomeLongo : s.NomeLongo + (" (" + sufixo + ")"));
  if (!flag) flag = ServicoExiste(sufixo.empty() ? s.NomeCurto : s.NomeCurto + ("_" + sufixo));
  Define(e, s.Secao, "SrvWin", flag ? "1" : "0");
}

// The configuration's NET flag is stored inverted in the registry.
std::string Inverte(const std::string& texto, int seNaoNumero) {
  const int n = LeInteiro(AparaInicio(texto)).value_or(seNaoNumero);
  return std::to_string((n ^ 1) & 127);
}

}  // namespace

std::string LeRegistro(const TImportacaoRegistro& Estado, const std::string& NomeValor,
                       const std::string& Padrao) {
  std::string valor;
  if (Estado.Registro.ExisteChave(Estado.ChaveRegistro)) {
    valor = Estado.Registro.LeTexto(Estado.ChaveRegistro, NomeValor).value_or("");
  }
  return Apara(valor).empty() ? Padrao : valor;
}

void ImportaRegistro(TImportacaoRegistro& e) {
  e.ChaveInstalacao = e.ConfigAdmin.Chave;
  const std::string sufixo = Maiusculas(Apara(e.ChaveInstalacao)) == "BIBLIOTECA" ? "" : e.ChaveInstalacao;
  const std::string k = "\\SOFTWARE\\Nordu\\" + e.ConfigAdmin.Chave;
  e.ChaveRegistro = k;

  Copia(e, "Porta_Bematech", "Bematech", "PORTA");
  Copia(e, "Modelo_Bematech", "Bematech", "MODELO");
  Copia(e, "IP", "SrvTarvex", "IP");
  Copia(e, "HTTP", "SrvTarvex", "HTTP");
  Copia(e, "Porta", "SrvTarvex", "Porta");
  RegraServico(e, kSrvTarvex, sufixo);
  Define(e, "SrvTarvex", "SrvID", sufixo);
  Copia(e, "Paralela", "AutoAtend", "PARALELA");
  Define(e, "BD", "Senha", e.ConfigAdmin.Senha);
  Define(e, "BD", "Usuario", e.ConfigAdmin.Usuario);
  Define(e, "BD", "ConfSenha", e.ConfigAdmin.Senha);

  const std::string database = LeRegistro(e, "Database", "");
  const std::string serverSql = LeRegistro(e, "ServerSQL", "");
  if (!Apara(database).empty() && !Apara(serverSql).empty()) {
    Define(e, "BD", "TipoBase", "0");
    Define(e, "BD", "Nome", database);
    if (serverSql.find('\\') != std::string::npos) {
      Define(e, "BD", "IP", TextoAntes("\\", serverSql));
      Define(e, "BD", "Instancia", TextoApos("\\", serverSql));
    } else {
      Define(e, "BD", "IP", serverSql);
    }
  } else {
    Define(e, "BD", "TipoBase", "1");
    const std::string padraoNet = Inverte(Atual(e, "BD", "NET"), 0);
    Define(e, "BD", "NET", Inverte(LeRegistro(e, "NET", padraoNet), 1));
    if (Atual(e, "BD", "NET") != "0") {
      Copia(e, "BDOracle", "BD", "Nome");
    } else {
      const std::string texto =
          LeRegistro(e, "BDOracle",
                     Atual(e, "BD", "IP") + ":" + Atual(e, "BD", "PortaOra") + ":" + Atual(e, "BD", "Nome"));
      const std::string resto = TextoApos(":", texto);
      Define(e, "BD", "IP", TextoAntes(":", texto));
      Define(e, "BD", "PortaOra", TextoAntes(":", resto));
      Define(e, "BD", "Nome", TextoApos(":", resto));
    }
    e.ChaveRegistro = k + "\\Oracle";
    Define(e, "BD", "TSINDICE", LeRegistro(e, "TS_INDICE", ""));
    Define(e, "BD", "TSTEMP", LeRegistro(e, "TS_TEMP", ""));
  }

  e.ChaveRegistro = k + "\\Integracao";
  Copia(e, "URL", "WebService", "URL");
  Copia(e, "WSDL", "WebService", "WSDL");
  Copia(e, "namespace", "WebService", "NAMESPACE");

  e.ChaveRegistro = k + kServBib.Subchave;
  Copia(e, "IP", "ServBib", "IP");
  Copia(e, "HTTP", "ServBib", "HTTP");
  Copia(e, "Porta", "ServBib", "Porta");
  RegraServico(e, kServBib, sufixo);
  Define(e, "ServBib", "SrvID", sufixo);
  Copia(e, "Auto", "SrvTarvex", "Auto");

  e.ChaveRegistro = k + kSrvMirel.Subchave;
  Copia(e, "IP", "SrvMirel", "IP");
  Copia(e, "HTTP", "SrvMirel", "HTTP");
  Copia(e, "Porta", "SrvMirel", "Porta");
  RegraServico(e, kSrvMirel, sufixo);
  Define(e, "SrvMirel", "SrvID", sufixo);

  // The entrance control is outside the schema: the saved file holds it, the
  // side export does not, and the next normalising load drops it.
  e.ChaveRegistro = k + "\\ControleES";
  Copia(e, "IP", "ContEntr", "IP");
  Copia(e, "Porta", "ContEntr", "Porta");

  e.ChaveRegistro = k + kMonitor.Subchave;
  Copia(e, "MIREL", "Monitor", "MIREL");
  Copia(e, "TC", "Monitor", "TC");
  Copia(e, "SRVTARVEX", "Monitor", "SRVTARVEX");
  Copia(e, "DIC", "SrvTarvex", "DIC");
  RegraServico(e, kMonitor, sufixo);
  Define(e, "Monitor", "SrvID", sufixo);
}

bool GeraConfigDoRegistro(const std::string& ArquivoCfg, const std::string& PastaPrograma,
                          std::ostream& Avisos) {
  bool resultado = true;
  TImportacaoRegistro e;
  e.ArquivoExistia = ArquivoExiste(ArquivoCfg);
  e.ConfigGerada = e.ArquivoExistia ? std::make_unique<TBibConfigFile>(EsquemaTolvane(), ArquivoCfg)
                                    : std::make_unique<TBibConfigFile>(EsquemaTolvane());

  // "config.dll" and "Bib.ini" lie beside the configuration file.
  const std::string pasta = PastaDoArquivo(ArquivoCfg).empty() ? "./" : PastaDoArquivo(ArquivoCfg);
  const std::string admin = pasta + "config.dll";
  if (!(ArquivoExiste(admin) && LeConfigAdmin(admin, e.ConfigAdmin))) {
    const TIniFile bib(pasta + "Bib.ini");
    e.ConfigAdmin.Chave = bib.ReadString("REGISTRO", "CHAVE", e.ConfigGerada->LeValor("SrvTarvex", "SrvID"));
    e.ConfigAdmin.Senha = e.ConfigGerada->LeValor("BD", "Senha");
    e.ConfigAdmin.Usuario = e.ConfigGerada->LeValor("BD", "Usuario");
    if (Apara(e.ConfigAdmin.Chave).empty()) e.ConfigAdmin.Chave = "Biblioteca";
  }

  // A registry export that is named but cannot be read, or is no export,
  // would import as an installation without settings and put defaults over
  // the configuration.
  try {
    e.Registro = TRegistro::MaquinaLocal();
  } catch (const ERegistroIlegivel& erro) {
    const std::string arquivo = "arquivo de registro \"" + erro.Caminho() + "\" de TARVEX_REGISTRY";
    AvisaNadaImportado(Avisos,
                       erro.Erro() != 0 ? MotivoLeitura(arquivo, erro.Erro())
                                        : "o " + arquivo + " não é uma exportação do registro (\"" +
                                              std::string(kCabecalhoRegistro) + "\")",
                       ArquivoCfg, e.ArquivoExistia);
    return false;
  }

  try {
    ImportaRegistro(e);
    ExportaIni(*e.ConfigGerada, PastaPrograma + "Tolvane.ini");
    // As for the INI import: a file that cannot be written is left as it was.
    static_cast<void>(SalvaConfig(*e.ConfigGerada, ArquivoCfg, Avisos));
  } catch (const std::exception& erro) {
    // A value of a type the setting cannot take stops the import before
    // anything is written.
    AvisaNadaImportado(Avisos, "não foi possível importar o registro (" + TextoVisivel(erro.what()) + ")",
                       ArquivoCfg, e.ArquivoExistia);
    resultado = false;
  }
  return resultado;
}

}  // namespace tarvex
