// The utilities both programs may link: no message box and no log here.
#include "common/util/QZ_Aplicat.h"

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
