/*
 * Opens an ODBC connection for a single command, reads the first column of the first row as text
 * and tears everything down again, whether it returns or throws. TextoConexaoOdbc builds the
 * connection string from braced values, PrimeiroValor turns it into UTF-16 and connects, and Falha
 * turns the diagnostics of the failing handle into EBancoDados. No state is kept between calls.
 * Teardown follows from the order in which the locals are declared: statement, disconnection,
 * connection handle, environment.
 */
#include "platform/db/AcessoSql.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

// Tried in this order by DriverFreeTds; the first readable one wins.
constexpr const char* kCaminhosDriver[] = {
    "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
    "/usr/lib/aarch64-linux-gnu/odbc/libtdsodbc.so",
    "/usr/lib/i386-linux-gnu/odbc/libtdsodbc.so",
    "/usr/lib/odbc/libtdsodbc.so",
    "/usr/lib64/libtdsodbc.so",
    "/usr/local/lib/libtdsodbc.so",
};

// One ODBC handle, freed with its own type.
struct Manipulador {
  // Must be the type given to SQLAllocHandle for h, since the destructor frees with it.
  SQLSMALLINT tipo;
  SQLHANDLE h = SQL_NULL_HANDLE;
  explicit Manipulador(SQLSMALLINT t) : tipo(t) {}
  // h stays null when the allocation fails, so the throw that follows frees nothing.
  ~Manipulador() {
    if (h != SQL_NULL_HANDLE) SQLFreeHandle(tipo, h);
  }
  Manipulador(const Manipulador&) = delete;
  Manipulador& operator=(const Manipulador&) = delete;
};

// Ends an open connection; declared after the connection's handle and before
// its statements, so that statements go first and the handle last.
struct Desconexao {
  SQLHDBC h = SQL_NULL_HANDLE;
  // ODBC refuses to free a connection handle that is still connected, so this has to run before
  // the handle's Manipulador.
  ~Desconexao() {
    if (h != SQL_NULL_HANDLE) SQLDisconnect(h);
  }
};

// The driver takes and gives text in UTF-16 through the wide calls; its
// narrow calls read and write Latin-1 whatever the client character set, which
// would garble a password or a server message beyond ASCII.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));

// The diagnostic records of a handle as one line of text.
std::string Diagnostico(SQLSMALLINT tipo, SQLHANDLE h) {
  std::string texto;
  // Diagnostic records count from 1; the first call that gives no record ends the loop.
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR estado[6] = {};
    SQLINTEGER nativo = 0;
    SQLWCHAR mensagem[1024] = {};
    SQLSMALLINT tamanho = 0;
    const SQLRETURN r = SQLGetDiagRecW(tipo, h, i, estado, &nativo, mensagem,
                                       static_cast<SQLSMALLINT>(std::size(mensagem)), &tamanho);
    if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) break;
    if (!texto.empty()) texto += ' ';
    // The driver reports the full length of the message even when it cut the text to fit. A length
    // of 1500 gives n = 1023 here, and a negative one gives 0.
    const size_t n =
        std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(tamanho, 0)), std::size(mensagem) - 1);
    texto += DeUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(mensagem), n));
  }
  for (char& c : texto) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  if (texto.empty()) texto = "Unknown error of the data-access layer";
  return texto;
}

// The driver's diagnostics go out as they are: they never hold the
// connection string, and so never the password.
[[noreturn]] void Falha(SQLSMALLINT tipo, SQLHANDLE h) {
  // The text is built before the throw unwinds the caller, while the handle still exists.
  throw EBancoDados(Diagnostico(tipo, h));
}

}  // namespace

std::string ValorAtributoOdbc(std::string_view Valor) {
  if (Valor.find("};") != std::string_view::npos) {
    throw EBancoDados(
        "A connection value holding a \"}\" followed by \";\" cannot be passed to the FreeTDS driver");
  }
  // A final "}" in the value is kept: "a}" becomes "{a}}", and once the ";" of the connection
  // string follows, only the second "}" has a ";" after it and ends the value.
  return "{" + std::string(Valor) + "}";
}

std::string DriverFreeTds() {
  for (const char* caminho : kCaminhosDriver) {
    if (::access(caminho, R_OK) == 0) return caminho;
  }
  return "FreeTDS";
}

std::string TextoConexaoOdbc(const TParametrosConexao& Parametros) {
  // Each braced value needs the ";" right behind it, because that is what ends it for the driver.
  return "DRIVER=" + ValorAtributoOdbc(DriverFreeTds()) +
         ";SERVER=" + ValorAtributoOdbc(Parametros.Servidor) +
         ";UID=" + ValorAtributoOdbc(Parametros.Usuario) + ";PWD=" + ValorAtributoOdbc(Parametros.Senha) +
         ";TDS_Version=7.1;ClientCharset=UTF-8;";
}

std::string TAcessoOdbc::PrimeiroValor(const TParametrosConexao& Parametros, const std::string& Comando) {
  Manipulador ambiente(SQL_HANDLE_ENV);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &ambiente.h))) {
    throw EBancoDados("The ODBC driver manager is not available");
  }
  // The version has to be set before a connection handle can be allocated from this environment.
  SQLSetEnvAttr(ambiente.h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  Manipulador conexao(SQL_HANDLE_DBC);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, ambiente.h, &conexao.h))) {
    // There is no connection handle yet, so the reason is read from its parent, the environment.
    Falha(SQL_HANDLE_ENV, ambiente.h);
  }
  // Takes effect only if set before connecting; the number itself travels in the pointer argument.
  SQLSetConnectAttr(conexao.h, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);

  std::string texto = TextoConexaoOdbc(Parametros);
  std::u16string largo = ParaUtf16(texto);
  std::fill(texto.begin(), texto.end(), '\0');
  const SQLRETURN r =
      SQLDriverConnectW(conexao.h, nullptr, reinterpret_cast<SQLWCHAR*>(largo.data()),
                        static_cast<SQLSMALLINT>(largo.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  std::fill(largo.begin(), largo.end(), u'\0');
  if (!SQL_SUCCEEDED(r)) Falha(SQL_HANDLE_DBC, conexao.h);
  // Made only after a successful connection, so a failed login never reaches SQLDisconnect.
  Desconexao desconexao{conexao.h};

  std::string valor;
  {
    Manipulador consulta(SQL_HANDLE_STMT);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, conexao.h, &consulta.h))) {
      Falha(SQL_HANDLE_DBC, conexao.h);
    }
    SQLSetStmtAttr(consulta.h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
    auto falhaConsulta = [&]() { Falha(SQL_HANDLE_STMT, consulta.h); };
    // SQLExecDirect takes a non-const pointer, hence the copy.
    std::string comando = Comando;
    if (!SQL_SUCCEEDED(SQLExecDirect(consulta.h, reinterpret_cast<SQLCHAR*>(comando.data()),
                                     static_cast<SQLINTEGER>(comando.size())))) {
      falhaConsulta();
    }
    const SQLRETURN f = SQLFetch(consulta.h);
    // An empty result is no driver error and leaves no diagnostics, so it is told apart before the
    // general check.
    if (f == SQL_NO_DATA) throw EBancoDados("The query returned no row");
    if (!SQL_SUCCEEDED(f)) falhaConsulta();
    std::vector<char> buf(4096);
    SQLLEN tamanho = 0;
    const SQLRETURN g =
        SQLGetData(consulta.h, 1, SQL_C_CHAR, buf.data(), static_cast<SQLLEN>(buf.size()), &tamanho);
    if (!SQL_SUCCEEDED(g)) falhaConsulta();
    // SQLGetData ends the text with a null, so the buffer reads as a C string. A database NULL
    // leaves valor empty, the same result as an empty text.
    if (tamanho != SQL_NULL_DATA) valor = buf.data();
  }
  return valor;
}

}  // namespace tarvex
