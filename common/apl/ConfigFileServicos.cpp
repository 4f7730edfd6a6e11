#include "common/apl/ConfigFileServicos.h"

#include <thread>

#include "common/util/QZ_Aplicat.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Shell.h"
#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

struct Linha {
  const char* secao;
  const char* executavel;
  const char* descricao;
  const char* chaveId;
  const char* chaveFlag;  // null: the section has no such key
};

// The SIP section keeps its flag under "SRVSIP" and its identifier under
// "SIPID"; "SrvServicosBib" has no flag at all.
constexpr Linha kLinhas[6] = {
    {"SrvTarvex", "SrvTarvexBib", "Servidor Tarvex", "SrvID", "SrvWin"},
    {"ServBib", "ServBib", "Servidor de Aplicação", "SrvID", "SrvWin"},
    {"SrvServicosBib", "SrvServicosBib", "Serviço de Operações Automáticas", "SrvID", nullptr},
    {"Monitor", "Monitor", "Monitor", "SrvID", "SrvWin"},
    {"SIP", "srvSIP", "Servidor de Integração SIP", "SIPID", "SRVSIP"},
    {"txt2bib", "txt2bib", "Servidor txt2Bib", "SrvID", "SrvWin"},
};

std::string Flag(const TConfigFile& config, const Linha& l) {
  return l.chaveFlag ? config.LeValor(l.secao, l.chaveFlag) : std::string();
}

std::string NomeServico(const std::string& executavel, const std::string& id) {
  return id.empty() ? executavel : executavel + "_" + id;
}

// One argument, whatever the name holds: quoted, inner quotes doubled.
std::string Argumento(const std::string& nome) {
  std::string texto = "\"";
  for (char c : nome) {
    if (c == '"') texto += '"';
    texto += c;
  }
  return texto + "\"";
}

constexpr std::chrono::milliseconds kIntervalo{500};

}  // namespace

void TServicosConfig::CarregaServicos(const TConfigFile& config) {
  for (size_t i = 0; i < servicos_.size(); ++i) {
    const Linha& l = kLinhas[i];
    servicos_[i] = {l.secao, config.LeValor(l.secao, l.chaveId), l.executavel, l.descricao, Flag(config, l)};
  }
}

void TServicosConfig::Remove(const std::string& nome) {
  sistema_.executa("NET", " STOP " + Argumento(nome));
  std::chrono::milliseconds esperado = kIntervalo;
  sistema_.pausa(kIntervalo);
  while (!sistema_.parado(nome) && esperado < sistema_.esperaMaxima) {
    sistema_.pausa(kIntervalo);
    esperado += kIntervalo;
  }
  sistema_.executa("sc", " DELETE " + Argumento(nome));
}

void TServicosConfig::AplicaServicos(const TConfigFile& config) {
  // The installers are found beside the updater. A folder that cannot be
  // entered leaves the current one: the starts then fail, and that is ignored.
  if (!sistema_.pastaAtualizador.empty()) {
    static_cast<void>(MudaPastaAtual(sistema_.pastaAtualizador));
  }
  for (size_t i = 0; i < servicos_.size(); ++i) {
    const Linha& l = kLinhas[i];
    const TServicos& antes = servicos_[i];
    const std::string flag = Flag(config, l);
    const std::string id = config.LeValor(l.secao, l.chaveId);
    if (antes.SrvID == id && antes.SrvWin == flag) continue;

    // The executable is the row's constant: a store never loaded has empty
    // rows, and its services still have their names.
    if (antes.SrvWin != "0") Remove(NomeServico(l.executavel, antes.SrvID));
    if (flag == "0") continue;
    const std::string novo = NomeServico(l.executavel, id);
    // A server without a flag key installs whenever its identifier changes.
    if (l.chaveFlag && ParaInteiro(flag) <= 0) continue;
    sistema_.executa(std::string(l.executavel) + ".exe", " /INSTALL /SILENT");
    sistema_.pausa(kIntervalo);
    sistema_.executa("NET", " START " + Argumento(novo));
  }
}

std::unique_ptr<ExtensaoConfig> EdicaoServicosAtualizador() {
  TServicosConfig::Sistema sistema;
  sistema.executa = [](const std::string& programa, const std::string& parametros) {
    static_cast<void>(ExecutaShell(programa, parametros, JanelaShell::Oculta));  // a failed start is ignored
  };
  sistema.parado = [](const std::string& nome) { return ServicoParado(nome); };
  sistema.pausa = [](std::chrono::milliseconds tempo) { std::this_thread::sleep_for(tempo); };
  sistema.pastaAtualizador = PastaDe(CaminhoExecutavel());
  return std::make_unique<TServicosConfig>(std::move(sistema));
}

}  // namespace tarvex
