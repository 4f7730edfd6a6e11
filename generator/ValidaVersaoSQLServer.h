// Operation 5 of the generator: which release of SQL Server runs on a machine
// and instance, asked as the administrator login "sa" and written into a
// result INI file (section "SQLSERVER").
#pragma once

#include <string>

#include "platform/db/AcessoSql.h"

namespace tarvex {

inline constexpr const char* kConsultaVersaoSQLServer = "SELECT LTRIM(RTRIM(SUBSTRING(@@VERSION, 21, 6)))";

struct TFonteDados {
  std::string Servidor;   // the data source
  std::string Instancia;  // the instance name, empty for the default instance
};

// The machine alone for the default instance ("MSSQLSERVER" in any case, with
// blanks around it), else machine "\" instance.
TFonteDados FonteDeDados(const std::string& Maquina, const std::string& Instancia);

// Writes "VERSAO" (the version text, or "ERRO") and, on failure, "MAQUINA",
// "INSTANCIA", "SERVER", "COMMAND" and "ERRO" into ArquivoIni; "ERRO" is
// the data-access layer's message as it is. The password is written nowhere:
// none of these texts is made from it. A result file that cannot be written
// raises EIniFileException.
void VerificaVersaoSQLServer(const std::string& Maquina, const std::string& Instancia,
                             const std::string& SenhaSa, const std::string& ArquivoIni, IAcessoSql& Acesso);
void VerificaVersaoSQLServer(const std::string& Maquina, const std::string& Instancia,
                             const std::string& SenhaSa, const std::string& ArquivoIni);

}  // namespace tarvex
