#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "platform/net/client/ClienteTftp.h"
#include "platform/net/client/PacoteTftp.h"
#include "platform/net/client/Udp.h"
#include "platform/net/server/ServidorArquivos.h"
#include "platform/net/tests/Ajuda.h"
#include "platform/system/tests/DiscoMemoria.h"

namespace tarvex {
namespace {

using namespace teste;
using namespace std::chrono_literals;

class ClienteTftpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raiz_ = pasta_.path() / "publica";
    fs::create_directories(raiz_);
    servidor_ = std::make_unique<ServidorTftpArquivos>(raiz_);
  }
  ResultadoTransferencia Baixa(const std::string& nome, const fs::path& destino) {
    return cliente_.Baixa("127.0.0.1", servidor_->Porta(), nome, destino, &gravador_);
  }

  PastaTemporaria pasta_;
  fs::path raiz_;
  std::unique_ptr<ServidorTftpArquivos> servidor_;
  ClienteTftp cliente_{300ms};  // a silent server fails fast
  Gravador gravador_;
};

TEST_F(ClienteTftpTest, FetchesFilesOfEverySizeAsStored) {
  struct Caso {
    const char* nome;
    std::size_t tamanho;
    std::size_t blocos;  // DATA packets, the closing short (maybe empty) one included
  };
  for (const Caso c : {Caso{"pequeno.txt", 37, 1}, Caso{"multiplo.bin", 1500 * 7, 8}, Caso{"vazio.dat", 0, 1},
                       Caso{"varios.bin", 1500 * 20 + 1, 21}, Caso{"sub\\pasta\\f.bin", 4000, 3}}) {
    SCOPED_TRACE(c.nome);
    std::string relativo = c.nome;
    std::replace(relativo.begin(), relativo.end(), '\\', '/');
    const std::string conteudo = Conteudo(c.tamanho);
    Grava(raiz_ / relativo, conteudo);
    const fs::path destino = pasta_.path() / "destino.bin";
    gravador_.eventos.clear();
    const auto r = Baixa(c.nome, destino);
    EXPECT_FALSE(r.cancelado);
    EXPECT_EQ(r.recebidos, static_cast<std::int64_t>(c.tamanho));
    EXPECT_EQ(Le(destino), conteudo);  // netascii asked, nothing translated
    ASSERT_EQ(gravador_.eventos.size(), c.blocos + 1);
    EXPECT_TRUE(gravador_.eventos.front().inicio);
    EXPECT_EQ(gravador_.Inicios(), 1);
    for (std::size_t i = 1; i < gravador_.eventos.size(); ++i) {
      const auto& e = gravador_.eventos[i];
      EXPECT_EQ(e.recebidos, std::min<std::int64_t>(static_cast<std::int64_t>(i) * 1500, c.tamanho));
      EXPECT_EQ(e.total, 0);
      EXPECT_EQ(e.host, "127.0.0.1");
    }
  }
}

TEST_F(ClienteTftpTest, HostNameReachesAnIpv4Server) {
  Grava(raiz_ / "a.bin", "por nome");
  const auto r =
      cliente_.Baixa("localhost", servidor_->Porta(), "a.bin", pasta_.path() / "a.bin", &gravador_);
  EXPECT_EQ(r.recebidos, 8);
  EXPECT_EQ(gravador_.eventos.back().host, "localhost");
}

TEST_F(ClienteTftpTest, ErrorPacketRaisesTheServersTextAndLeavesTheFileEmpty) {
  servidor_->DefineFalhas({.silencioAposBlocos = std::nullopt, .erro = "Servidor ocupado: tente mais tarde"});
  Grava(raiz_ / "a.bin", "dados");
  const fs::path destino = pasta_.path() / "a.bin";
  Grava(destino, "versão anterior");
  try {
    Baixa("a.bin", destino);
    FAIL() << "no error";
  } catch (const ETftpServerError& e) {
    EXPECT_STREQ(e.what(), "Servidor ocupado: tente mais tarde");
  }
  EXPECT_TRUE(fs::exists(destino));
  EXPECT_EQ(fs::file_size(destino), 0u);
}

TEST_F(ClienteTftpTest, ServerRefusals) {
  Grava(pasta_.path() / "segredo.txt", "fora da raiz");
  struct Caso {
    std::string nome;
    int codigo;
    const char* texto;
  };
  const std::string absoluto = (pasta_.path() / "segredo.txt").string();
  for (const Caso& c :
       {Caso{"nao-existe.bin", 1, "File not found"}, Caso{"../segredo.txt", 2, "Access violation"},
        Caso{"sub\\..\\..\\segredo.txt", 2, "Access violation"}, Caso{absoluto, 2, "Access violation"}}) {
    SCOPED_TRACE(c.nome);
    try {
      Baixa(c.nome, pasta_.path() / "x.bin");
      ADD_FAILURE() << "no error";
    } catch (const ETftpServerError& e) {
      EXPECT_EQ(e.Codigo(), c.codigo);
      EXPECT_STREQ(e.what(), c.texto);
    }
  }
}

TEST_F(ClienteTftpTest, SilentServerTimesOut) {
  Grava(raiz_ / "a.bin", Conteudo(1500 * 5));
  for (int blocos : {0, 2}) {
    SCOPED_TRACE(blocos);
    servidor_->DefineFalhas({.silencioAposBlocos = blocos, .erro = std::nullopt});
    const fs::path destino = pasta_.path() / "a.bin";
    EXPECT_THROW(Baixa("a.bin", destino), ETimeoutError);
    EXPECT_EQ(fs::file_size(destino), static_cast<std::uintmax_t>(1500 * blocos));
  }
}

TEST_F(ClienteTftpTest, CancelFromInsideAProgressEvent) {
  Grava(raiz_ / "a.bin", Conteudo(1500 * 50));
  gravador_.aoTrabalho = [this](const ProgressoTransferencia& p) {
    if (p.recebidos >= 3000) cliente_.Cancela();
  };
  const fs::path destino = pasta_.path() / "a.bin";
  const auto r = Baixa("a.bin", destino);
  EXPECT_TRUE(r.cancelado);
  EXPECT_EQ(r.recebidos, 3000);
  EXPECT_EQ(Le(destino), Conteudo(1500 * 50).substr(0, 3000));
}

TEST_F(ClienteTftpTest, MissingDestinationFolderFailsBeforeTheRequest) {
  Grava(raiz_ / "sub" / "a.bin", "x");
  EXPECT_THROW(Baixa("sub/a.bin", pasta_.path() / "sub" / "a.bin"), EInOutError);
  EXPECT_FALSE(fs::exists(pasta_.path() / "sub"));
  EXPECT_TRUE(gravador_.eventos.empty());
}

// A server played packet by packet, for the exchanges the file server does
// not produce: a server that ignores the options, repeated blocks, packets
// from a stranger, and what the client sends on the wire.
class Roteiro {
 public:
  Roteiro() : escuta_(udp::Socket::Abre(udp::Resolve("127.0.0.1", 0))) {}
  int Porta() const { return escuta_.PortaLocal(); }

  static std::optional<std::string> Recebe(const udp::Socket& s, udp::Endereco& origem) {
    char buffer[2048];
    const auto limite = std::chrono::steady_clock::now() + 2s;
    while (std::chrono::steady_clock::now() < limite) {
      if (!s.Espera(50)) continue;
      const long n = s.Recebe(buffer, sizeof buffer, origem);
      if (n >= 0) return std::string(buffer, static_cast<std::size_t>(n));
    }
    return std::nullopt;
  }
  static std::string Dados(std::uint16_t bloco, const std::string& dados) {
    std::string p(4, '\0');
    tftp::MontaCabecalhoDados(p.data(), bloco);
    return p + dados;
  }

  udp::Socket escuta_;
};

TEST(ClienteTftpRoteiro, ExactRequestPlainDataRepeatsAndStrangers) {
  PastaTemporaria pasta;
  Roteiro roteiro;
  const std::string d1 = Conteudo(512, 1), d2 = Conteudo(512, 2), d3 = Conteudo(100, 3);
  std::optional<std::string> pedido, ack1, ack1Repetido, erroEstranho, ack2, ack3;
  std::thread servidor([&] {
    udp::Endereco cliente;
    pedido = Roteiro::Recebe(roteiro.escuta_, cliente);
    if (!pedido) return;
    // Options ignored: plain DATA blocks of 512 bytes from the transfer's own port.
    const auto transferencia = udp::Socket::Abre(udp::Resolve("127.0.0.1", 0));
    udp::Endereco origem;
    transferencia.Envia(Roteiro::Dados(1, d1), cliente);
    ack1 = Roteiro::Recebe(transferencia, origem);
    transferencia.Envia(Roteiro::Dados(1, d1), cliente);  // as if the acknowledgement were lost
    ack1Repetido = Roteiro::Recebe(transferencia, origem);
    const auto estranho = udp::Socket::Abre(udp::Resolve("127.0.0.1", 0));
    estranho.Envia(Roteiro::Dados(2, "intruso"), cliente);
    erroEstranho = Roteiro::Recebe(estranho, origem);
    transferencia.Envia(Roteiro::Dados(2, d2), cliente);
    ack2 = Roteiro::Recebe(transferencia, origem);
    transferencia.Envia(Roteiro::Dados(3, d3), cliente);
    ack3 = Roteiro::Recebe(transferencia, origem);
  });
  ClienteTftp cliente(1000ms);
  Gravador gravador;
  const fs::path destino = pasta.path() / "r.bin";
  ResultadoTransferencia r;
  EXPECT_NO_THROW(r = cliente.Baixa("127.0.0.1", roteiro.Porta(), "Relatório.txt", destino, &gravador));
  servidor.join();

  using namespace std::string_literals;
  EXPECT_EQ(pedido,
            "\0\1Relat\xF3rio.txt\0netascii\0blksize\0"s
            "1500\0"s);
  EXPECT_EQ(ack1, "\0\4\0\1"s);
  EXPECT_EQ(ack1Repetido, "\0\4\0\1"s);
  ASSERT_TRUE(erroEstranho);
  EXPECT_EQ(erroEstranho->substr(0, 4), "\0\5\0\5"s);
  EXPECT_EQ(ack2, "\0\4\0\2"s);
  EXPECT_EQ(ack3, "\0\4\0\3"s);
  EXPECT_EQ(Le(destino), d1 + d2 + d3);
  EXPECT_EQ(r.recebidos, 1124);
  EXPECT_EQ(gravador.eventos.size(), 4u);  // start and three blocks, the repeat not counted
}

TEST(ClienteTftpRoteiro, OptionAcknowledgementAndCancelTellsTheServer) {
  PastaTemporaria pasta;
  Roteiro roteiro;
  std::optional<std::string> ack0, ack1, fim;
  std::thread servidor([&] {
    udp::Endereco cliente, origem;
    if (!Roteiro::Recebe(roteiro.escuta_, cliente)) return;
    const auto transferencia = udp::Socket::Abre(udp::Resolve("127.0.0.1", 0));
    transferencia.Envia(tftp::MontaOack({{"blksize", "1024"}}), cliente);
    ack0 = Roteiro::Recebe(transferencia, origem);
    transferencia.Envia(Roteiro::Dados(1, std::string(1024, 'x')), cliente);
    ack1 = Roteiro::Recebe(transferencia, origem);
    fim = Roteiro::Recebe(transferencia, origem);
  });
  ClienteTftp cliente(1000ms);
  Gravador gravador;
  gravador.aoTrabalho = [&](const ProgressoTransferencia&) { cliente.Cancela(); };
  const auto r = cliente.Baixa("127.0.0.1", roteiro.Porta(), "a.bin", pasta.path() / "a.bin", &gravador);
  servidor.join();
  using namespace std::string_literals;
  EXPECT_TRUE(r.cancelado);
  EXPECT_EQ(r.recebidos, 1024);  // the acknowledged size is the block size
  EXPECT_EQ(ack0, "\0\4\0\0"s);
  EXPECT_EQ(ack1, "\0\4\0\1"s);
  ASSERT_TRUE(fim);
  EXPECT_EQ(fim->substr(0, 2), "\0\5"s);
}

TEST(ClienteTftpRoteiro, BlockNumbersRollOverToZero) {
  // Small blocks (the client accepts down to 8 bytes) reach block 65535 quickly.
  constexpr int kBlocos = 65538;
  PastaTemporaria pasta;
  Roteiro roteiro;
  std::string esperado;
  for (int i = 0; i < kBlocos; ++i) esperado += std::string(8, static_cast<char>(i % 251));
  esperado.resize(esperado.size() - 3);  // the last block is short and ends the file
  bool acksCertos = true;
  std::thread servidor([&] {
    udp::Endereco cliente, origem;
    if (!Roteiro::Recebe(roteiro.escuta_, cliente)) return;
    const auto transferencia = udp::Socket::Abre(udp::Resolve("127.0.0.1", 0));
    transferencia.Envia(tftp::MontaOack({{"blksize", "8"}}), cliente);
    acksCertos = Roteiro::Recebe(transferencia, origem) == tftp::MontaAck(0);
    // A few blocks go out ahead of their acknowledgements, so that the
    // client finds its next block waiting instead of each block costing a
    // round trip; each acknowledgement must still come, in order.
    constexpr int kAdiante = 16;
    const auto Bloco = [](int i) { return static_cast<std::uint16_t>(i + 1); };  // 65535, then 0, 1, 2
    int enviados = 0;
    for (int confirmados = 0; confirmados < kBlocos && acksCertos; ++confirmados) {
      for (; enviados < kBlocos && enviados - confirmados < kAdiante; ++enviados) {
        transferencia.Envia(
            Roteiro::Dados(Bloco(enviados), esperado.substr(static_cast<std::size_t>(enviados) * 8, 8)),
            cliente);
      }
      acksCertos = Roteiro::Recebe(transferencia, origem) == tftp::MontaAck(Bloco(confirmados));
    }
  });
  ClienteTftp cliente(2000ms);
  const auto r = cliente.Baixa("127.0.0.1", roteiro.Porta(), "a.bin", pasta.path() / "a.bin");
  servidor.join();
  EXPECT_TRUE(acksCertos);
  EXPECT_EQ(r.recebidos, static_cast<std::int64_t>(esperado.size()));
  EXPECT_EQ(Le(pasta.path() / "a.bin"), esperado);
}

TEST(ClienteTftpRoteiro, OptionTheClientDidNotAskIsRefused) {
  PastaTemporaria pasta;
  Roteiro roteiro;
  std::optional<std::string> resposta;
  std::thread servidor([&] {
    udp::Endereco cliente, origem;
    if (!Roteiro::Recebe(roteiro.escuta_, cliente)) return;
    const auto transferencia = udp::Socket::Abre(udp::Resolve("127.0.0.1", 0));
    transferencia.Envia(tftp::MontaOack({{"blksize", "9000"}}), cliente);
    resposta = Roteiro::Recebe(transferencia, origem);
  });
  ClienteTftp cliente(1000ms);
  EXPECT_THROW(
      static_cast<void>(cliente.Baixa("127.0.0.1", roteiro.Porta(), "a.bin", pasta.path() / "a.bin")),
      ENetError);
  servidor.join();
  using namespace std::string_literals;
  ASSERT_TRUE(resposta);
  EXPECT_EQ(resposta->substr(0, 4), "\0\5\0\x8"s);
}

TEST(ClienteTftpRoteiro, PacketsThatDoNotAdvanceDoNotExtendTheWait) {
  // After block 1 the server sends, every 40 ms, a packet that is not
  // block 2; the client must give up after its own waiting time while they
  // still come, not when the server tires.
  enum class Lixo { BlocoErrado, BlocoRepetido, Estranho, OackRepetido };
  constexpr int kMaximoEnvios = 375;  // 15 s of packets
  for (const Lixo lixo : {Lixo::BlocoErrado, Lixo::BlocoRepetido, Lixo::Estranho, Lixo::OackRepetido}) {
    SCOPED_TRACE(static_cast<int>(lixo));
    PastaTemporaria pasta;
    Roteiro roteiro;
    std::atomic<bool> parar{false};
    std::atomic<int> enviados{0};
    std::thread servidor([&] {
      udp::Endereco cliente, origem;
      if (!Roteiro::Recebe(roteiro.escuta_, cliente)) return;
      const auto transferencia = udp::Socket::Abre(udp::Resolve("127.0.0.1", 0));
      const auto estranho = udp::Socket::Abre(udp::Resolve("127.0.0.1", 0));
      transferencia.Envia(tftp::MontaOack({{"blksize", "512"}}), cliente);
      if (!Roteiro::Recebe(transferencia, origem)) return;  // ACK 0
      if (lixo != Lixo::OackRepetido) {
        transferencia.Envia(Roteiro::Dados(1, std::string(512, 'a')), cliente);
        if (!Roteiro::Recebe(transferencia, origem)) return;  // ACK 1
      }
      for (; !parar && enviados < kMaximoEnvios; ++enviados) {
        switch (lixo) {
          case Lixo::BlocoErrado:
            transferencia.Envia(Roteiro::Dados(7, std::string(512, 'b')), cliente);
            break;
          case Lixo::BlocoRepetido:
            transferencia.Envia(Roteiro::Dados(1, std::string(512, 'a')), cliente);
            break;
          case Lixo::Estranho:
            estranho.Envia(Roteiro::Dados(2, std::string(512, 'c')), cliente);
            break;
          case Lixo::OackRepetido:
            transferencia.Envia(tftp::MontaOack({{"blksize", "512"}}), cliente);
            break;
        }
        std::this_thread::sleep_for(40ms);
      }
    });
    ClienteTftp cliente(250ms);
    EXPECT_THROW(
        static_cast<void>(cliente.Baixa("127.0.0.1", roteiro.Porta(), "a.bin", pasta.path() / "a.bin")),
        ETimeoutError);
    parar = true;
    servidor.join();
    EXPECT_LT(enviados, kMaximoEnvios);
  }
}

TEST_F(ClienteTftpTest, BlocksBeyondTheAllowedSizeStopTheTransfer) {
  Grava(raiz_ / "a.bin", Conteudo(1500 * 40));
  const fs::path destino = pasta_.path() / "a.bin";
  try {
    static_cast<void>(
        cliente_.Baixa("127.0.0.1", servidor_->Porta(), "a.bin", destino, nullptr, {1500 * 10 + 1}));
    FAIL() << "no error";
  } catch (const ETamanhoExcedido& e) {
    EXPECT_NE(std::string(e.what()).find("15001 bytes"), std::string::npos) << e.what();
  }
  EXPECT_EQ(fs::file_size(destino), 1500u * 10);
  // The size itself, or no size, is fine.
  for (const auto maximo : {std::optional<std::int64_t>(1500 * 40), std::optional<std::int64_t>()}) {
    EXPECT_EQ(cliente_.Baixa("127.0.0.1", servidor_->Porta(), "a.bin", destino, nullptr, {maximo}).recebidos,
              1500 * 40);
  }
  // An empty file allows no byte, and still arrives when it is empty.
  EXPECT_THROW(
      static_cast<void>(cliente_.Baixa("127.0.0.1", servidor_->Porta(), "a.bin", destino, nullptr, {0})),
      ETamanhoExcedido);
  EXPECT_EQ(fs::file_size(destino), 0u);
  Grava(raiz_ / "vazio.bin", "");
  EXPECT_EQ(cliente_.Baixa("127.0.0.1", servidor_->Porta(), "vazio.bin", destino, nullptr, {0}).recebidos, 0);
}

// A server that sends plain blocks of 512 bytes for as long as they are
// acknowledged, and what it received.
struct TftpSemFim {
  Roteiro roteiro;
  std::optional<std::string> pedido, ultimo;
  std::thread linha{[this] {
    udp::Endereco cliente, origem;
    pedido = Roteiro::Recebe(roteiro.escuta_, cliente);
    if (!pedido) return;
    const auto transferencia = udp::Socket::Abre(udp::Resolve("127.0.0.1", 0));
    for (std::uint16_t bloco = 1;; ++bloco) {
      transferencia.Envia(Roteiro::Dados(bloco, std::string(512, 'z')), cliente);
      ultimo = Roteiro::Recebe(transferencia, origem);
      if (!ultimo || ultimo->substr(0, 2) != std::string("\0\4", 2)) return;
    }
  }};
  ~TftpSemFim() {
    if (linha.joinable()) linha.join();
  }
};

TEST(ClienteTftpRoteiro, EndlessBlocksStopAtTheSizeAndAtTheDisksReserve) {
  PastaTemporaria pasta;
  const fs::path destino = pasta.path() / "a.bin";
  ClienteTftp cliente(1000ms);
  {
    TftpSemFim servidor;
    EXPECT_THROW(static_cast<void>(
                     cliente.Baixa("127.0.0.1", servidor.roteiro.Porta(), "a.bin", destino, nullptr, {0})),
                 ETamanhoExcedido);
  }
  EXPECT_EQ(fs::file_size(destino), 0u);

  // The reserve, on a small disk of the test's own.
  const fs::path pastaDisco = pasta.path() / "disco";
  fs::create_directory(pastaDisco);
  const DiscoMemoria disco(pastaDisco, 4 << 20);
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  const fs::path noDisco = pastaDisco / "a.bin";
  // A reserve that leaves this transfer 1 MiB of the disk.
  const std::int64_t sobra = 1 << 20;
  const std::int64_t reserva = disco.Livre() - sobra;
  {
    TftpSemFim servidor;
    try {
      static_cast<void>(cliente.Baixa("127.0.0.1", servidor.roteiro.Porta(), "a.bin", noDisco, nullptr,
                                      {std::nullopt, reserva}));
      ADD_FAILURE() << "no error";
    } catch (const EEspacoInsuficiente& e) {
      EXPECT_NE(std::string(e.what()).find("menos de " + std::to_string(reserva) + " bytes livres"),
                std::string::npos)
          << e.what();
    }
    servidor.linha.join();
    ASSERT_TRUE(servidor.ultimo);
    EXPECT_EQ(servidor.ultimo->substr(0, 4), std::string("\0\5\0\3", 4));  // told: disk full
  }
  EXPECT_LE(static_cast<std::int64_t>(fs::file_size(noDisco)), sobra);
  EXPECT_GT(static_cast<std::int64_t>(fs::file_size(noDisco)), sobra / 2);  // not stopped long before
  EXPECT_GE(disco.Livre(), reserva);
}

// A file whose size is known goes ahead when the disk holds that much, and
// fails before the request when it does not.
TEST_F(ClienteTftpTest, AKnownSizeLargerThanTheFreeSpaceFailsBeforeTheRequest) {
  const std::string conteudo = Conteudo(1 << 20);
  Grava(raiz_ / "a.bin", conteudo);
  const fs::path pastaDisco = pasta_.path() / "disco";
  fs::create_directory(pastaDisco);
  const DiscoMemoria disco(pastaDisco, 2 << 20);
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  const fs::path destino = pastaDisco / "a.bin";
  // Another file on the disk: a size above the room left is one the disk could hold.
  Grava(pastaDisco / "outro", "outro");
  const std::int64_t livre = disco.Livre();
  ASSERT_LT(livre, disco.Total());
  EXPECT_EQ(
      cliente_.Baixa("127.0.0.1", servidor_->Porta(), "a.bin", destino, nullptr, {std::nullopt, 0, livre})
          .recebidos,
      static_cast<std::int64_t>(conteudo.size()));
  EXPECT_EQ(Le(destino), conteudo);
  fs::remove(destino);
  EXPECT_TRUE(FaltaEspaco(
      [&] {
        return cliente_.Baixa("127.0.0.1", servidor_->Porta(), "a.bin", destino, &gravador_,
                              {std::nullopt, 0, livre + 1});
      },
      livre + 1, livre));
  EXPECT_TRUE(gravador_.eventos.empty());  // no request went out
  EXPECT_FALSE(fs::exists(destino));
}

TEST(ClienteTftpRoteiro, ANameWithAZeroByteIsRefusedBeforeAnythingIsSentOrCreated) {
  PastaTemporaria pasta;
  Roteiro roteiro;
  ClienteTftp cliente(300ms);
  const fs::path destino = pasta.path() / "dados.bin";
  try {
    static_cast<void>(
        cliente.Baixa("127.0.0.1", roteiro.Porta(), std::string("dados.bin\0.txt", 14), destino));
    ADD_FAILURE() << "no error";
  } catch (const ENetError& e) {
    EXPECT_NE(std::string(e.what()).find("dados.bin\\x00.txt"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(destino));
  EXPECT_TRUE(roteiro.escuta_.Espera(0) == false) << "a request went out";
}

// The wait for the next block starts when the client is ready for it again:
// time spent inside a progress event (a question the user reads), here twice
// the client's wait, does not count. Meanwhile the server sends its block
// again every tenth of a second, within its patience of two seconds: the
// copies waiting are not written twice.
TEST_F(ClienteTftpTest, TimeInsideAnEventDoesNotCountAgainstTheWait) {
  const std::string conteudo = Conteudo(1500 * 6 + 10);
  Grava(raiz_ / "a.bin", conteudo);
  servidor_->DefineTempos({.retransmissao = 100ms, .desistencia = 2000ms});
  ClienteTftp cliente(400ms);
  gravador_.aoTrabalho = [](const ProgressoTransferencia& p) {
    if (p.recebidos == 1500 * 2) std::this_thread::sleep_for(800ms);
  };
  const fs::path destino = pasta_.path() / "a.bin";
  const auto r = cliente.Baixa("127.0.0.1", servidor_->Porta(), "a.bin", destino, &gravador_);
  EXPECT_EQ(r.recebidos, static_cast<std::int64_t>(conteudo.size()));
  EXPECT_EQ(Le(destino), conteudo);
  EXPECT_EQ(gravador_.Inicios(), 1);  // no new start was needed
}

// An event that kept the client away until the server gave up (here after
// half a second, sending its block every tenth): the transfer starts again
// from the first block into the same file, once; a second such absence
// fails. An absence counts as long from a second on.
TEST_F(ClienteTftpTest, AfterALongAbsenceTheServerGaveUpOnTheTransferStartsAgainOnce) {
  const std::string conteudo = Conteudo(1500 * 6 + 10);
  Grava(raiz_ / "a.bin", conteudo);
  servidor_->DefineTempos({.retransmissao = 100ms, .desistencia = 500ms});
  ClienteTftp cliente(300ms);
  for (const int ausencias : {1, 2}) {
    SCOPED_TRACE(ausencias);
    gravador_.eventos.clear();
    int feitas = 0;
    gravador_.aoTrabalho = [&](const ProgressoTransferencia& p) {
      if (p.recebidos == 1500 * 2 && feitas < ausencias) {
        ++feitas;
        std::this_thread::sleep_for(1200ms);
      }
    };
    const fs::path destino = pasta_.path() / "a.bin";
    if (ausencias == 2) {
      EXPECT_THROW(
          static_cast<void>(cliente.Baixa("127.0.0.1", servidor_->Porta(), "a.bin", destino, &gravador_)),
          ETimeoutError);
      EXPECT_EQ(gravador_.Inicios(), 2);
      continue;
    }
    const auto r = cliente.Baixa("127.0.0.1", servidor_->Porta(), "a.bin", destino, &gravador_);
    EXPECT_EQ(r.recebidos, static_cast<std::int64_t>(conteudo.size()));
    EXPECT_EQ(Le(destino), conteudo);
    ASSERT_EQ(gravador_.Inicios(), 2);
    // The second start counts from its first block again.
    const auto segundo = std::find_if(gravador_.eventos.begin() + 1, gravador_.eventos.end(),
                                      [](const Evento& e) { return e.inicio; });
    ASSERT_NE(segundo + 1, gravador_.eventos.end());
    EXPECT_EQ((segundo + 1)->recebidos, 1500);
  }
}

}  // namespace
}  // namespace tarvex
