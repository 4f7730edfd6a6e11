#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "platform/db/AcessoSql.h"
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
      {"x}y{z", "x}y{z"},  // unquoted: the driver reads up to the next ";"
      {"x}}y", "x}}y"},
      {"a}b;PWD=z", nullptr},
      {"{a}", nullptr},
      {" a}", nullptr},
      {"a} ", nullptr},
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

// Reads exactly n bytes; false when the peer closed first.
bool LeTudo(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// One TDS packet: its type and payload.
bool LePacote(int fd, uint8_t& tipo, std::vector<uint8_t>& dados) {
  uint8_t cab[8];
  if (!LeTudo(fd, cab, 8)) return false;
  tipo = cab[0];
  const size_t tamanho = (cab[2] << 8) | cab[3];
  if (tamanho < 8) return false;
  dados.resize(tamanho - 8);
  return LeTudo(fd, dados.data(), dados.size());
}

// A loopback listener that plays the server's side of the first two packets:
// it answers the pre-login without encryption and then decodes the user and
// the password of the login packet (UTF-16, each byte XOR 0xA5 with its
// halves swapped on the wire).
// What the server receives as user and password for a login with these
// credentials ("" for both when no login packet came).
std::pair<std::string, std::string> LoginRecebido(const std::string& usuario0, const std::string& senha0) {
  const teste::Escuta escuta;
  std::string usuario, senha;
  std::thread servidor([&] {
    const int c = ::accept(escuta.fd, nullptr, nullptr);
    if (c < 0) return;
    uint8_t tipo = 0;
    std::vector<uint8_t> dados;
    if (LePacote(c, tipo, dados) && tipo == 0x12) {
      const uint8_t resposta[] = {
          0x04, 0x01, 0x00, 26,   0x00, 0x00, 0x01, 0x00,   // header
          0x00, 0x00, 11,   0x00, 6,                        // VERSION at 11, 6 bytes
          0x01, 0x00, 17,   0x00, 1,                        // ENCRYPTION at 17, 1 byte
          0xFF, 9,    0,    0,    0,    0,    0,    0x02};  // encryption not supported
      (void)!::write(c, resposta, sizeof resposta);
      if (LePacote(c, tipo, dados) && tipo == 0x10 && dados.size() > 48) {
        auto campo = [&](size_t pos, bool cifrado) {
          const size_t ini = dados[pos] | (dados[pos + 1] << 8), qtd = dados[pos + 2] | (dados[pos + 3] << 8);
          std::string t;
          for (size_t i = 0; i < qtd && ini + 2 * i + 1 < dados.size(); ++i) {
            uint8_t b = dados[ini + 2 * i];
            if (cifrado) {
              b ^= 0xA5;
              b = static_cast<uint8_t>((b << 4) | (b >> 4));
            }
            t += static_cast<char>(b);  // the fixtures are ASCII
          }
          return t;
        };
        usuario = campo(40, false);
        senha = campo(44, true);
      }
    }
    ::close(c);
  });
  TAcessoOdbc acesso;
  try {
    acesso.PrimeiroValor({"127.0.0.1," + std::to_string(escuta.porta), usuario0, senha0}, "SELECT 1");
  } catch (const EBancoDados&) {
  }
  ::shutdown(escuta.fd, SHUT_RDWR);  // wakes the listener when no connection came
  servidor.join();
  return {usuario, senha};
}

// The data source "machine,port" leads the driver to that port, and the
// credentials arrive there as given, whatever they hold.
TEST(AcessoSql, PasswordAndUserReachTheServerUnchanged) {
  for (const char* senha : {"p;w{d\"q' ;PWD=z", "x}y{z", "a}}b", " brancos ", "simples", ""}) {
    EXPECT_EQ(LoginRecebido("sa", senha), std::make_pair(std::string("sa"), std::string(senha)));
  }
  EXPECT_EQ(LoginRecebido("u;x}", "s"),
            std::make_pair(std::string(), std::string()));  // refused before connecting
}

}  // namespace
}  // namespace tarvex
