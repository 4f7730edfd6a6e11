// The error log of QZ_Aplicat.
#include "common/apl/QZ_AplicatLog.h"

#include "common/util/QZ_Aplicat.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Erros.h"
#include "platform/system/core/Texto.h"
#include "platform/system/core/VersaoArquivo.h"

namespace tarvex {
namespace {

// Path and arguments 1 to 4, each followed by a blank, then the executable's
// version and date in parentheses. A failure of the common kind while reading
// them puts its message in place of the parentheses.
std::string LinhaComando(const AmbienteLog& ambiente) {
  std::string linha = ambiente.executavel + " ";
  for (size_t i = 0; i < 4; ++i) {
    if (i < ambiente.argumentos.size()) linha += ambiente.argumentos[i];
    linha += ' ';
  }
  try {
    NumerosVersao versao;  // zeros when the executable has none
    if (auto lida = LeVersaoArquivo(ambiente.executavel)) versao = *lida;
    const std::string data = DataHoraTexto(DataArquivo(ambiente.executavel));
    linha += "(" + std::to_string(versao.principal) + "." + std::to_string(versao.secundaria) + "." +
             std::to_string(versao.revisao) + "." + std::to_string(versao.compilacao) + " - " + data + ")";
  } catch (const Exception& e) {
    linha += e.what();
  }
  return linha;
}

}  // namespace

AmbienteLog AmbienteDoProcesso() {
  AmbienteLog ambiente;
  ambiente.executavel = CaminhoExecutavel();
  auto argumentos = ArgumentosProcesso();
  if (!argumentos.empty()) argumentos.erase(argumentos.begin());
  ambiente.argumentos = std::move(argumentos);
  return ambiente;
}

void GravaLog(std::string_view rotina, std::string_view mensagem, std::string_view arquivo,
              std::string_view rotuloRotina, std::string_view rotuloMensagem) {
  GravaLog(AmbienteDoProcesso(), rotina, mensagem, arquivo, rotuloRotina, rotuloMensagem);
}

void GravaLog(const AmbienteLog& ambiente, std::string_view rotina, std::string_view mensagem,
              std::string_view arquivo, std::string_view rotuloRotina, std::string_view rotuloMensagem) {
  const std::string pasta = PastaDe(ambiente.executavel) + "temp/";
  // A folder that cannot be made shows when the file cannot be created below.
  static_cast<void>(CriaPasta(pasta));
  const std::string linhaComando = LinhaComando(ambiente);
  const DateTime agora = ambiente.agora();
  std::string entrada;
  entrada += std::string(rotuloRotina) + std::string(rotina) + "\r\n";
  entrada += "Data: " + DataCurtaTexto(agora) + "; Hora: " + HoraLongaTexto(agora) + "\r\n";
  entrada += linhaComando + "\r\n";
  entrada += std::string(rotuloMensagem) + std::string(mensagem) + "\r\n";
  entrada += "\r\n";
  // One write for the whole entry, so that an entry of another process does
  // not land in its middle.
  AcrescentaArquivo(pasta + std::string(arquivo), ParaCp1252(entrada), "arquivo de log");
}

void GravaLogErro(std::string_view rotina, std::string_view mensagem) {
  GravaLogErro(AmbienteDoProcesso(), rotina, mensagem);
}

void GravaLogErro(const AmbienteLog& ambiente, std::string_view rotina, std::string_view mensagem) {
  GravaLog(ambiente, rotina, mensagem, "LogError.txt", "Rotina/Tabela: ", "Erro: ");
}

}  // namespace tarvex
