#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/db/AcessoSql.h"

namespace tarvex {
namespace {

// A loopback port that nothing listens on: bound by the system, then released.
int PortaFechada() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

TEST(AcessoSql, QuotesEveryAttributeValue) {
  struct Caso {
    const char* valor;
    const char* esperado;
  };
  const Caso casos[] = {
      {"", "{}"},
      {"simples", "{simples}"},
      {"a;b", "{a;b}"},
      {"x}y", "{x}}y}"},
      {"{a}", "{{a}}}"},
      {"\"q' ", "{\"q' }"},
      {"}};PWD=z", "{}}}};PWD=z}"},
  };
  for (const auto& c : casos) EXPECT_EQ(ValorAtributoOdbc(c.valor), c.esperado) << c.valor;
}

TEST(AcessoSql, ConnectionStringHoldsEachValueOnce) {
  const std::string texto = TextoConexaoOdbc({"SRV01\\SQLEXPRESS", "sa", "p;w}d"});
  EXPECT_NE(texto.find(";SERVER={SRV01\\SQLEXPRESS};UID={sa};PWD={p;w}}d};"), std::string::npos) << texto;
  EXPECT_EQ(texto.rfind("DRIVER=", 0), 0u);
}

TEST(AcessoSql, ClosedPortFailsWithTheDriversMessageAndNoPassword) {
  TAcessoOdbc acesso;
  const std::string senha = "segredo;{x}";
  try {
    acesso.PrimeiroValor({"127.0.0.1," + std::to_string(PortaFechada()), "sa", senha}, "SELECT 1");
    FAIL() << "connected to a closed port";
  } catch (const EBancoDados& e) {
    const std::string msg = e.what();
    EXPECT_FALSE(msg.empty());
    EXPECT_EQ(msg.find("segredo"), std::string::npos) << msg;
    std::cerr << msg << "\n";
  }
}

// The driver reaches the machine and port of a data source written
// "machine,port", given in braces: a listener on loopback sees the connection
// and closes it, so the login fails with the driver's message.
TEST(AcessoSql, ReachesTheDataSourcesPort) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ASSERT_EQ(::listen(s, 4), 0);
  std::atomic<int> conexoes{0};
  std::thread ouvinte([&] {
    const int c = ::accept(s, nullptr, nullptr);
    if (c >= 0) {
      ++conexoes;
      ::close(c);
    }
  });
  TAcessoOdbc acesso;
  EXPECT_THROW(
      acesso.PrimeiroValor({"127.0.0.1," + std::to_string(ntohs(a.sin_port)), "sa", "x;y}"}, "SELECT 1"),
      EBancoDados);
  ::shutdown(s, SHUT_RDWR);
  ::close(s);
  ouvinte.join();
  EXPECT_EQ(conexoes.load(), 1);
}

}  // namespace
}  // namespace tarvex
