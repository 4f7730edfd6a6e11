/*
 * Asks a SQL Server for its version and records the outcome in an INI file, whether or not the
 * query worked. The query runs inside a try and leaves either a version or an error text, and the
 * file is written afterwards from those two.
 */
#include "generator/ValidaVersaoSQLServer.h"

#include "platform/system/core/Texto.h"
#include "platform/system/ini/PerfilIni.h"

namespace tarvex {

TFonteDados FonteDeDados(const std::string& Maquina, const std::string& Instancia) {
  // Trimming and upper-casing serve the comparison alone; other names go on as given, so "SRV01"
  // and "SQL2005" make "SRV01\SQL2005".
  if (Maiusculas(Apara(Instancia)) == "MSSQLSERVER") return {Maquina, ""};
  return {Maquina + "\\" + Instancia, Instancia};
}

void VerificaVersaoSQLServer(const std::string& Maquina, const std::string& Instancia,
                             const std::string& SenhaSa, const std::string& ArquivoIni, IAcessoSql& Acesso) {
  std::string versao = "ERRO";
  std::string erro;
  const TFonteDados fonte = FonteDeDados(Maquina, Instancia);
  try {
    versao = Acesso.PrimeiroValor({fonte.Servidor, "sa", SenhaSa}, kConsultaVersaoSQLServer);
  } catch (const std::exception& e) {
    // The data-access layer's text as it is: it never holds the password.
    erro = e.what();
    // A blank erro means success further down, so a failure without a message needs some text to
    // get its details written.
    if (Apara(erro).empty()) erro = "Unknown error";
  }

  TIniFile ini(ArquivoIni);
  ini.WriteString("SQLSERVER", "VERSAO", versao);
  if (!Apara(erro).empty()) {
    ini.WriteString("SQLSERVER", "MAQUINA", Maquina);
    ini.WriteString("SQLSERVER", "INSTANCIA", fonte.Instancia);
    ini.WriteString("SQLSERVER", "SERVER", fonte.Servidor);
    ini.WriteString("SQLSERVER", "COMMAND", kConsultaVersaoSQLServer);
    ini.WriteString("SQLSERVER", "ERRO", erro);
  }
  ini.UpdateFile();
}

void VerificaVersaoSQLServer(const std::string& Maquina, const std::string& Instancia,
                             const std::string& SenhaSa, const std::string& ArquivoIni) {
  TAcessoOdbc odbc;
  VerificaVersaoSQLServer(Maquina, Instancia, SenhaSa, ArquivoIni, odbc);
}

}  // namespace tarvex
