// SQL Server access for the kit's one query: a connection with a login and a
// password, one command text, the first column of the first row as text.
//
// On Linux this goes through ODBC with the FreeTDS driver, in a connection
// string that names the driver itself (no data source has to be configured).
// The password travels only inside the connection string handed to the
// driver; no text that this layer gives back (results, error messages) holds
// it, since none is made from the connection string: an error's message is
// the driver's diagnostics as they are, or a text of this layer's own.
#pragma once

#include <string>
#include <string_view>

#include "platform/system/core/Erros.h"

namespace tarvex {

// A connection or a query that failed; the message is the driver's.
class EBancoDados : public Exception {
 public:
  using Exception::Exception;
};

struct TParametrosConexao {
  std::string Servidor;  // data source: machine, machine\instance or machine,port
  std::string Usuario;
  std::string Senha;
};

// The value of a connection-string attribute as the FreeTDS driver reads it,
// so that ";", "{", "}", "=", quotes and blanks reach the server unchanged and
// can never start another attribute. The value goes in braces: this driver
// ends a braced value at the first "}" that a ";" follows and keeps every
// other character as it is (a doubled "}}" stays doubled). A value holding
// "};" therefore cannot be handed to it: EBancoDados, whose message does not
// hold the value.
std::string ValorAtributoOdbc(std::string_view Valor);

// The FreeTDS ODBC driver: the path of its library when one is found in the
// usual places, else the driver name registered with the driver manager.
std::string DriverFreeTds();

// The connection string for the parameters. It holds the password: hand it
// to the driver only, never to a log or a message. It fixes protocol version
// 7.1, the one the suite's Windows provider speaks, so that the driver never
// falls back to the older logins that carry the password in clear.
std::string TextoConexaoOdbc(const TParametrosConexao& Parametros);

// Runs one command text and gives back the first column of the first row.
class IAcessoSql {
 public:
  virtual ~IAcessoSql() = default;
  // Raises EBancoDados with the data-access layer's message on failure.
  virtual std::string PrimeiroValor(const TParametrosConexao& Parametros, const std::string& Comando) = 0;
};

// IAcessoSql through ODBC and FreeTDS. Login and query time-outs are 15 and
// 30 seconds, the usual defaults of the suite's Windows data-access layer.
class TAcessoOdbc : public IAcessoSql {
 public:
  std::string PrimeiroValor(const TParametrosConexao& Parametros, const std::string& Comando) override;
};

}  // namespace tarvex
