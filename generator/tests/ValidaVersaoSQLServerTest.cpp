#include <gtest/gtest.h>

#include <fstream>

#include "generator/ValidaVersaoSQLServer.h"
#include "platform/system/ini/PerfilIni.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

// The database layer as a stand-in: no SQL Server runs here. It records what
// it was asked and answers with a version or fails with a message.
class AcessoFalso : public IAcessoSql {
 public:
  std::string resposta;
  std::string falha;  // non-empty: fail with this message
  TParametrosConexao recebidos;
  std::string comando;

  std::string PrimeiroValor(const TParametrosConexao& p, const std::string& c) override {
    recebidos = p;
    comando = c;
    if (!falha.empty()) throw EBancoDados(falha);
    return resposta;
  }
};

TEST(FonteDeDados, DefaultInstanceIsTheMachineAlone) {
  struct Caso {
    const char* maquina;
    const char* instancia;
    const char* servidor;
    const char* instanciaUsada;
  };
  const Caso casos[] = {
      {"SRV01", "MSSQLSERVER", "SRV01", ""},
      {"SRV01", "mssqlserver", "SRV01", ""},
      {"SRV01", " MsSqlServer ", "SRV01", ""},
      {"SRV01", "SQLEXPRESS", "SRV01\\SQLEXPRESS", "SQLEXPRESS"},
      {"SRV01", "", "SRV01\\", ""},
      {"", "", "\\", ""},
  };
  for (const auto& c : casos) {
    const auto f = FonteDeDados(c.maquina, c.instancia);
    EXPECT_EQ(f.Servidor, c.servidor) << c.instancia;
    EXPECT_EQ(f.Instancia, c.instanciaUsada) << c.instancia;
  }
}

TEST(VerificaVersaoSQLServer, SuccessWritesOnlyTheVersion) {
  PastaTemporaria pasta;
  const std::string ini = (pasta / "r.ini").string();
  // Details of an earlier failed check stay.
  static_cast<void>(GravaPerfil(ini, "SQLSERVER", "ERRO", "antigo"));
  AcessoFalso acesso;
  acesso.resposta = "9.00.5000";
  VerificaVersaoSQLServer("SRV01", "SQLEXPRESS", "p;w\"d", ini, acesso);
  EXPECT_EQ(acesso.recebidos.Servidor, "SRV01\\SQLEXPRESS");
  EXPECT_EQ(acesso.recebidos.Usuario, "sa");
  EXPECT_EQ(acesso.recebidos.Senha, "p;w\"d");  // reaches the layer unchanged
  EXPECT_EQ(acesso.comando, "SELECT LTRIM(RTRIM(SUBSTRING(@@VERSION, 21, 6)))");
  EXPECT_EQ(teste::Le(ini), "[SQLSERVER]\r\nERRO=antigo\r\nVERSAO=9.00.5000\r\n");
}

// The layer's message goes into "ERRO" as it is, even where the password's
// text happens to occur in it: the message is never made from the password.
TEST(VerificaVersaoSQLServer, FailureWritesTheDetailsAndTheLayersMessageAsItIs) {
  PastaTemporaria pasta;
  const std::string ini = (pasta / "r.ini").string();
  AcessoFalso acesso;
  acesso.falha = "[FreeTDS][SQL Server]Login failed for user 'sa'.";
  VerificaVersaoSQLServer("SRV01", "mssqlserver", "e", ini, acesso);
  EXPECT_EQ(teste::Le(ini),
            "[SQLSERVER]\r\nVERSAO=ERRO\r\nMAQUINA=SRV01\r\nINSTANCIA=\r\nSERVER=SRV01\r\n"
            "COMMAND=SELECT LTRIM(RTRIM(SUBSTRING(@@VERSION, 21, 6)))\r\n"
            "ERRO=[FreeTDS][SQL Server]Login failed for user 'sa'.\r\n");
}

TEST(VerificaVersaoSQLServer, UnwritableResultRaises) {
  PastaTemporaria pasta;
  AcessoFalso acesso;
  EXPECT_THROW(VerificaVersaoSQLServer("a", "b", "c", (pasta / "falta/r.ini").string(), acesso),
               EIniFileException);
}

}  // namespace
}  // namespace tarvex
