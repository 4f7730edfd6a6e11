/*
 * Picks one operation from the third argument and hands the other arguments to the routine that
 * does the work. Failures those routines report by their return value do not change the exit code;
 * exceptions pass through to the caller.
 */
#include "generator/Tolvane.h"

#include "generator/AtualizaServicos.h"
#include "generator/QZ_AplicatTolvane.h"
#include "generator/TolvaneINI.h"
#include "generator/TolvaneREG.h"
#include "generator/ValidaVersaoSQLServer.h"
#include "platform/system/core/Texto.h"
#include "platform/system/ini/PerfilIni.h"

namespace tarvex {
namespace {

std::string Argumento(const std::vector<std::string>& args, size_t numero) {
  // Arguments count from 1, so number 1 is args[0].
  return numero <= args.size() ? args[numero - 1] : std::string();
}

bool Vazio(const std::string& s) {
  return Apara(s).empty();
}

}  // namespace

int NumeroOperacao(std::string_view Argumento3) {
  // A missing or non-numeric argument becomes 0, which selects the export.
  return LeInteiro(Apara(Argumento3)).value_or(0);
}

int ExecutaTolvane(const std::vector<std::string>& Argumentos, const TAmbienteTolvane& Ambiente) {
  const std::string a1 = Argumento(Argumentos, 1);
  const std::string a2 = Argumento(Argumentos, 2);
  const int operacao = NumeroOperacao(Argumento(Argumentos, 3));
  switch (operacao) {
    case 0:
    case 1:
      // Only the emptiness test trims; the names go on as given.
      if (!Vazio(a1) && !Vazio(a2) && ConverteIniCfg(a1, a2, operacao == 1, *Ambiente.Avisos)) {
        // A conversion whose configuration save failed still returns true, so the services are
        // updated then too.
        AtualizaLinhaServicos(a1, a2);
      }
      break;
    case 2:
      if (!Vazio(a2)) GeraConfigDoRegistro(a2, Ambiente.PastaPrograma, *Ambiente.Avisos);
      break;
    case 3:
      if (!Vazio(a1)) {
        const std::string identificador(Apara(a2));
        // An empty identifier is accepted and gives "1"; "srv-1" gives "0" because of the hyphen.
        const bool recusado = !identificador.empty() && !NomeValido(identificador);
        TIniFile ini{std::string(Apara(a1))};
        ini.WriteString("VALIDACAO", "SERVICO", recusado ? "0" : "1");
        ini.UpdateFile();
      }
      break;
    case 5:
      VerificaVersaoSQLServer(std::string(Apara(a1)), std::string(Apara(a2)),
                              std::string(Apara(Argumento(Argumentos, 4))),
                              std::string(Apara(Argumento(Argumentos, 5))));
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace tarvex
