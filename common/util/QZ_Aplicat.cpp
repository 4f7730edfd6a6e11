// The utilities both programs may link: no message box and no log here.
#include "common/util/QZ_Aplicat.h"

#include <algorithm>
#include <set>
#include <thread>
#include <tuple>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Erros.h"
#include "platform/system/core/Processos.h"
#include "platform/system/core/TabelaServicos.h"
#include "platform/system/core/Texto.h"
#include "platform/system/core/Usuario.h"
#include "platform/system/core/VersaoArquivo.h"

namespace tarvex {

namespace {

// Whether the executable's file name, or else its whole path, is the name
// sought (already in ASCII upper case).
bool MesmoExecutavel(const std::string& procurado, const std::string& caminho) {
  return MaiusculasAscii(NomeDe(caminho)) == procurado || MaiusculasAscii(caminho) == procurado;
}

}  // namespace

int ContaProcessos(std::string_view nomeExe) {
  const std::string procurado = MaiusculasAscii(nomeExe);
  int total = 0;
  for (const std::string& caminho : ExecutaveisEmExecucao()) {
    if (MesmoExecutavel(procurado, caminho)) ++total;
  }
  return total;
}

DecisaoInstancia DecideInstancia(std::string_view nomeExe, const std::vector<ProcessoTabela>& tabela,
                                 long proprio, std::chrono::milliseconds janela) {
  const auto porId = [&](long id) {
    return std::find_if(tabela.begin(), tabela.end(), [id](const ProcessoTabela& p) { return p.id == id; });
  };
  const auto eu = porId(proprio);
  // A table without this process gives nothing to order by.
  if (eu == tabela.end()) return DecisaoInstancia::Prossegue;
  // This process's own ancestors started it; none of them becomes a run
  // beside it.
  std::set<long> ancestrais;
  auto ancestral = porId(eu->pai);
  while (ancestral != tabela.end() && ancestrais.insert(ancestral->id).second)
    ancestral = porId(ancestral->pai);
  const std::string procurado = MaiusculasAscii(nomeExe);
  bool aguarda = false;
  for (const ProcessoTabela& p : tabela) {
    if (std::tie(p.criacao, p.id) >= std::tie(eu->criacao, eu->id)) continue;
    if (!p.semPrograma) {
      if (MesmoExecutavel(procurado, p.executavel)) return DecisaoInstancia::Recusa;
    } else if (eu->criacao - p.criacao <= janela && !ancestrais.contains(p.id)) {
      aguarda = true;
    }
  }
  return aguarda ? DecisaoInstancia::Aguarda : DecisaoInstancia::Prossegue;
}

bool InstanciaAnterior(std::string_view nomeExe) {
  const auto limite = std::chrono::steady_clock::now() + kEsperaInstancia;
  for (;;) {
    const std::optional<std::vector<ProcessoTabela>> tabela = TabelaProcessos();
    if (!tabela) return false;
    const DecisaoInstancia decisao = DecideInstancia(nomeExe, *tabela, IdProcessoAtual(), kJanelaInstancia);
    if (decisao != DecisaoInstancia::Aguarda) return decisao == DecisaoInstancia::Recusa;
    // A fork that shows no program by then is no start of the updater.
    if (std::chrono::steady_clock::now() >= limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

DateTime DataArquivo(const std::string& nomeArquivo) {
  const auto tempo = ArquivoExiste(nomeArquivo) ? DataModificacao(nomeArquivo) : std::nullopt;
  const auto data = tempo ? DeDataHoraDos(ParaDataHoraDos(DeTempoSistema(*tempo))) : std::nullopt;
  if (!data) throw EConvertError("Data inválida do arquivo \"" + nomeArquivo + "\"");
  return *data;
}

bool AlteraDataArquivo(const std::string& nomeArquivo, DateTime data) {
  try {
    if (!ArquivoExiste(nomeArquivo)) return false;
    if (!PodeEscrever(nomeArquivo)) return false;
    const auto local = DeDataHoraDos(ParaDataHoraDos(data));
    if (!local) return false;
    const auto tempo = ParaTempoSistema(*local);
    // A time the system refuses is reported: the caller must not take the
    // file's date for the one it asked for.
    return tempo && DefineDataModificacao(nomeArquivo, *tempo);
  } catch (...) {
    return false;
  }
}

void VersaoExecutavel(int& principal, int& secundaria, int& revisao, int& compilacao) {
  const auto versao = LeVersaoArquivo(CaminhoExecutavel());
  if (!versao) return;
  principal = versao->principal;
  secundaria = versao->secundaria;
  revisao = versao->revisao;
  compilacao = versao->compilacao;
}

std::string TextoApos(std::string_view marca, std::string_view texto) {
  const size_t pos = marca.empty() ? std::string_view::npos : texto.find(marca);
  if (pos == std::string_view::npos) return std::string(texto);
  return std::string(Apara(texto.substr(pos + marca.size())));
}

bool ServicoExiste(std::string_view nomeServico) {
  const auto tabela = TabelaServicos::Abre();
  return tabela && tabela->Existe(nomeServico);
}

bool ServicoParado(std::string_view nomeServico) {
  const auto tabela = TabelaServicos::Abre();
  if (!tabela) return true;
  const auto servico = tabela->Consulta(nomeServico);
  return !servico || servico->estado == EstadoServico::Parado;
}

std::string UsuarioWindows() {
  return NomeUsuarioEfetivo();
}

std::string DominioUsuario() {
  return NomeMaquinaCurto();
}

}  // namespace tarvex
