#include <gtest/gtest.h>

#include "platform/db/AcessoSql.h"
#include "platform/db/tests/RespondedorTds.h"
#include "platform/system/tests/EscutaTeste.h"

namespace tarvex {
namespace {

TEST(AcessoSql, QuotesEveryAttributeValueForTheDriver) {
  struct Caso {
    const char* valor;
    const char* esperado;  // nullptr: refused
  };
  const Caso casos[] = {
      {"", "{}"},
      {"simples", "{simples}"},
      {"a;b", "{a;b}"},
      {"\"q' x{", "{\"q' x{}"},
      {" brancos ", "{ brancos }"},
      {"x}y{z", "{x}y{z}"},
      {"x}}y", "{x}}y}"},
      {"a}b;PWD=z", "{a}b;PWD=z}"},  // a "}" that no ";" follows does not end the value
      {"{a}", "{{a}}"},
      {" a}", "{ a}}"},
      {"a};PWD=z", nullptr},
      {"};", nullptr},
  };
  for (const auto& c : casos) {
    if (c.esperado) {
      EXPECT_EQ(ValorAtributoOdbc(c.valor), c.esperado) << c.valor;
    } else {
      try {
        ValorAtributoOdbc(c.valor);
        ADD_FAILURE() << c.valor;
      } catch (const EBancoDados& e) {
        EXPECT_EQ(std::string(e.what()).find(c.valor), std::string::npos);
      }
    }
  }
}

TEST(AcessoSql, ConnectionStringHoldsEachValueOnce) {
  const std::string texto = TextoConexaoOdbc({"SRV01\\SQLEXPRESS", "sa", "p;w{d"});
  EXPECT_NE(texto.find(";SERVER={SRV01\\SQLEXPRESS};UID={sa};PWD={p;w{d};"), std::string::npos) << texto;
  EXPECT_EQ(texto.rfind("DRIVER=", 0), 0u);
}

TEST(AcessoSql, ClosedPortFailsWithTheDriversMessageAndNoPassword) {
  TAcessoOdbc acesso;
  const std::string senha = "segredo;{x}";
  try {
    acesso.PrimeiroValor({"127.0.0.1," + std::to_string(teste::PortaFechada()), "sa", senha}, "SELECT 1");
    FAIL() << "connected to a closed port";
  } catch (const EBancoDados& e) {
    const std::string msg = e.what();
    EXPECT_FALSE(msg.empty());
    EXPECT_EQ(msg.find("segredo"), std::string::npos) << msg;
    std::cerr << msg << "\n";
  }
}

// What the server receives as user and password for a login with these
// credentials (nothing when no login packet came).
std::optional<teste::RespondedorTds::Login> LoginRecebido(const std::string& usuario,
                                                          const std::string& senha) {
  const teste::RespondedorTds servidor({"SELECT 1", "1"});
  TAcessoOdbc acesso;
  try {
    acesso.PrimeiroValor({"127.0.0.1," + std::to_string(servidor.Porta()), usuario, senha}, "SELECT 1");
  } catch (const EBancoDados&) {
  }
  const auto logins = servidor.Logins();
  if (logins.empty()) return std::nullopt;
  return logins.front();
}

// The data source "machine,port" leads the driver to that port, and the
// credentials arrive there as given, whatever they hold.
TEST(AcessoSql, PasswordAndUserReachTheServerUnchanged) {
  for (const char* senha : {"p;w{d\"q' ;PWD=z", "x}y{z", "a}}b", " brancos ", "simples", "", "p; {w} =d x",
                            "a}b;c", "{a}", " a}", "a\xC3\xA7\xC3\xA3o"}) {
    const auto login = LoginRecebido("sa", senha);
    ASSERT_TRUE(login) << senha;
    EXPECT_EQ(login->usuario, "sa");
    EXPECT_EQ(login->senha, senha);
  }
  EXPECT_FALSE(LoginRecebido("u};x", "s"));  // refused before connecting
}

TEST(AcessoSql, TheQueryIsAnsweredThroughTheDriver) {
  const teste::RespondedorTds servidor({"SELECT @@VERSION", "Microsoft SQL Server 2008"});
  TAcessoOdbc acesso;
  EXPECT_EQ(
      acesso.PrimeiroValor({"127.0.0.1," + std::to_string(servidor.Porta()), "sa", "x"}, "SELECT @@VERSION"),
      "Microsoft SQL Server 2008");
  EXPECT_EQ(servidor.Lotes(), std::vector<std::string>{"SELECT @@VERSION"});
}

// The server's refusal comes back as the driver reports it, accents included,
// whatever the password: it is never looked for in the text, nor masked there.
TEST(AcessoSql, ARefusedLoginGivesTheServersMessageAsItIs) {
  const teste::RespondedorTds servidor({"SELECT 1", "1", "Falha de logon do usuário 'sa'."});
  TAcessoOdbc acesso;
  std::vector<std::string> mensagens;
  for (const char* senha : {"e", "zq"}) {
    try {
      acesso.PrimeiroValor({"127.0.0.1," + std::to_string(servidor.Porta()), "sa", senha}, "SELECT 1");
      ADD_FAILURE() << "logged in";
    } catch (const EBancoDados& e) {
      mensagens.push_back(e.what());
    }
  }
  ASSERT_EQ(mensagens.size(), 2u);
  EXPECT_NE(mensagens[0].find("[SQL Server]Falha de logon do usuário 'sa'."), std::string::npos)
      << mensagens[0];
  EXPECT_EQ(mensagens[0], mensagens[1]);
}

}  // namespace
}  // namespace tarvex
