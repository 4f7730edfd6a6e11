#include "generator/Tolvane.h"

#include "generator/AtualizaServicos.h"
#include "generator/QZ_AplicatTolvane.h"
#include "generator/TolvaneINI.h"
#include "generator/TolvaneREG.h"
#include "generator/ValidaVersaoSQLServer.h"
#include "platform/system/PerfilIni.h"
#include "platform/system/Texto.h"

namespace tarvex {
namespace {

std::string Argumento(const std::vector<std::string>& args, size_t numero) {
  return numero <= args.size() ? args[numero - 1] : std::string();
}

bool Vazio(const std::string& s) {
  return Apara(s).empty();
}

}  // namespace

int NumeroOperacao(std::string_view Argumento3) {
  return LeInteiro(Apara(Argumento3)).value_or(0);
}

int ExecutaTolvane(const std::vector<std::string>& Argumentos, const TAmbienteTolvane& Ambiente) {
  const std::string a1 = Argumento(Argumentos, 1);
  const std::string a2 = Argumento(Argumentos, 2);
  switch (NumeroOperacao(Argumento(Argumentos, 3))) {
    case 0:
    case 1: {
      const bool importa = NumeroOperacao(Argumento(Argumentos, 3)) == 1;
      // Only the emptiness test trims; the names go on as given.
      if (!Vazio(a1) && !Vazio(a2) && ConverteIniCfg(a1, a2, importa)) AtualizaLinhaServicos(a1, a2);
      break;
    }
    case 2:
      if (!Vazio(a2)) GeraConfigDoRegistro(a2, Ambiente.PastaPrograma);
      break;
    case 3:
      if (!Vazio(a1)) {
        const std::string identificador(Apara(a2));
        const bool recusado = !identificador.empty() && !NomeValido(identificador);
        TIniFile ini{std::string(Apara(a1))};
        ini.WriteString("VALIDACAO", "SERVICO", recusado ? "0" : "1");
      }
      break;
    case 5: {
      const std::string maquina(Apara(a1)), instancia(Apara(a2));
      const std::string senha(Apara(Argumento(Argumentos, 4))), resultado(Apara(Argumento(Argumentos, 5)));
      if (Ambiente.AcessoSql != nullptr) {
        VerificaVersaoSQLServer(maquina, instancia, senha, resultado, *Ambiente.AcessoSql);
      } else {
        VerificaVersaoSQLServer(maquina, instancia, senha, resultado);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // namespace tarvex
