#include "updater/core/Acesso.h"

#include "common/apl/ConfigFileServicos.h"
#include "common/apl/QZ_AplicatCaixas.h"
#include "common/config/BibConfigFile.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/Erros.h"
#include "platform/system/core/Texto.h"
#include "updater/core/AtualizadorDefs.h"

namespace tarvex {

bool Acesso::Permitido() const {
  return !ArquivoExiste(dir_ + "acesso.ini");
}

Acesso::Campo Acesso::Verifica(const std::string& ip, const std::string& porta) const {
  if (ip.empty()) {
    MostraErro(dialogos_, "Preencha o IP!");
    return Campo::IP;
  }
  if (porta.empty()) {
    MostraErro(dialogos_, "Preencha a Porta!");
    return Campo::Porta;
  }
  // A port that is not a whole number would be stored and then end every
  // later start with a conversion error: it is refused here instead.
  try {
    ParaInteiro(porta);
  } catch (const EConvertError& e) {
    MostraErro(dialogos_, e.what());
    return Campo::Porta;
  }
  return Campo::Nenhum;
}

void Acesso::GravaAcesso(const std::string& ip, const std::string& porta) const {
  const std::string& secao = ListaSistemas.at(sistema_).Servidor;
  const std::string arquivo = dir_ + "acesso.cfg";
  TBibConfigFile config(EsquemaAtualizador(), arquivo, EdicaoServicosAtualizador());
  config.DefineValor(secao, "IP", std::string(Apara(ip)));
  config.DefineValor(secao, "Porta", std::string(Apara(porta)));
  // Nothing is said of a file that cannot be written: the run goes on with
  // the address typed, and the next start asks again.
  static_cast<void>(config.SalvaArquivo(arquivo));
}

const std::string& Acesso::NomePrograma() const {
  return ListaSistemas.at(sistema_).Nome;
}

}  // namespace tarvex
