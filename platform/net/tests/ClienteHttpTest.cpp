/*
 * Runs downloads through ClienteHttp::Baixa against three kinds of local server.
 * ServidorHttpArquivos serves real files for the fixture, ServidorRoteiro answers with a redirect
 * or a chunked body, and ServidorHttpCru lets a test write an answer's raw bytes and look at the
 * request lines and connections it received. Results are judged from outside: the returned status
 * and byte count, the destination file, the events kept by a Gravador, and the server's own
 * counts. Failures of the transfer arrive as exceptions, while an HTTP error status or a cancel
 * arrives in the result. Transfers that might never end run under a Guarda, which has to be
 * destroyed before its client.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/client/ClienteHttp.h"
#include "platform/net/server/ServidorArquivos.h"
#include "platform/net/tests/Ajuda.h"
#include "platform/net/tests/ServidorHttpCru.h"
#include "platform/system/tests/DiscoMemoria.h"

namespace tarvex {
namespace {

using namespace teste;
using namespace std::chrono_literals;

class ClienteHttpTest : public ::testing::Test {
 protected:
  // The served root is a sub-folder of the temporary folder, so destinations placed directly under
  // pasta_ are never among the files being served.
  void SetUp() override {
    raiz_ = pasta_.path() / "publica";
    fs::create_directories(raiz_);
    servidor_ = std::make_unique<ServidorHttpArquivos>(raiz_);
  }
  // The name goes into the URL unescaped, since the client is expected to take raw names. The port
  // comes from the server because it was built with port 0, which lets the system choose.
  std::string Url(const std::string& nome) const {
    return "http://127.0.0.1:" + std::to_string(servidor_->Porta()) + "/" + nome;
  }

  // The order of these members matters at the end of a test: they are destroyed from last to
  // first, so the server stops its threads before the folder with its files is removed.
  PastaTemporaria pasta_;
  fs::path raiz_;
  std::unique_ptr<ServidorHttpArquivos> servidor_;
  ClienteHttp cliente_;
  Gravador gravador_;
};

// Checks the events of a complete transfer of tamanho bytes announced.
void ConfereEventos(const Gravador& g, std::int64_t tamanho, std::int64_t total, const std::string& host) {
  // A fatal assertion leaves only this helper, not the test that called it; it is here so that
  // front() is not reached on an empty list.
  ASSERT_FALSE(g.eventos.empty());
  EXPECT_EQ(g.Inicios(), 1);
  EXPECT_TRUE(g.eventos.front().inicio);
  std::int64_t anterior = 0;
  // The start is at index 0, so every event after it has to be a progress event.
  for (std::size_t i = 1; i < g.eventos.size(); ++i) {
    const auto& e = g.eventos[i];
    EXPECT_FALSE(e.inicio);
    // Growth is strict: a progress event that brings no new byte fails. For an empty file this
    // means that the start event stands alone.
    EXPECT_GT(e.recebidos, anterior);
    EXPECT_EQ(e.total, total);
    EXPECT_EQ(e.host, host);
    anterior = e.recebidos;
  }
  // The last progress event carries the full count. With no progress event anterior is still 0,
  // which matches only a transfer of 0 bytes.
  EXPECT_EQ(anterior, tamanho);
}

TEST_F(ClienteHttpTest, FetchesFilesOfEverySize) {
  struct Caso {
    const char* nome;
    std::size_t tamanho;
  };
  // 1500 * 40 gives 60000 bytes, a whole number of 1500-byte pieces; 3 MiB + 17 gives 3145745, an
  // odd count that leaves a partial last piece for any even buffer size. The last name also covers
  // sub-folders of the root.
  for (const Caso c : {Caso{"pequeno.txt", 37}, Caso{"multiplo.bin", 1500 * 40}, Caso{"vazio.dat", 0},
                       Caso{"sub/pasta/grande.bin", 3 * 1024 * 1024 + 17}}) {
    SCOPED_TRACE(c.nome);
    const std::string conteudo = Conteudo(c.tamanho);
    Grava(raiz_ / c.nome, conteudo);
    // Missing folders of the destination are created.
    const fs::path destino = pasta_.path() / "cliente" / "a" / "b" / fs::path(c.nome).filename();
    // Each case needs its own recorder, because ConfereEventos accepts exactly one start in the
    // list.
    Gravador g;
    const auto r = cliente_.Baixa(Url(c.nome), destino, &g);
    EXPECT_FALSE(r.cancelado);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.recebidos, static_cast<std::int64_t>(c.tamanho));
    EXPECT_EQ(Le(destino), conteudo);
    ConfereEventos(g, static_cast<std::int64_t>(c.tamanho), static_cast<std::int64_t>(c.tamanho),
                   "127.0.0.1");
  }
}

TEST_F(ClienteHttpTest, ErrorStatusWritesTheBodyAndReportsTheStatus) {
  const fs::path destino = pasta_.path() / "falta.bin";
  // In UTF-8 the old text takes 16 bytes and the 404 body 14, so a file overwritten without being
  // cut would still show the last two old bytes.
  Grava(destino, "versão anterior");
  // An HTTP error is not an exception: the caller has to look at status to tell an error page from
  // the file it asked for.
  const auto r = cliente_.Baixa(Url("nao-existe.bin"), destino, &gravador_);
  EXPECT_EQ(r.status, 404);
  EXPECT_FALSE(r.cancelado);
  EXPECT_EQ(Le(destino), "404 Not Found\n");
}

// The server has to map the name it receives back to the accented file on disk. The exact bytes on
// the wire are compared in TheRequestTargetIsTheNameByteForByte.
TEST_F(ClienteHttpTest, NameWithAccentsTravelsAsCodePage1252) {
  Grava(raiz_ / "Relatório_Ação.txt", "conteúdo");
  const fs::path destino = pasta_.path() / "r.txt";
  const auto r = cliente_.Baixa(Url("Relatório_Ação.txt"), destino);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Le(destino), "conteúdo");
}

// A stand-in for answers the file server does not give: a redirect and a
// body without an announced length.
class ServidorRoteiro {
 public:
  explicit ServidorRoteiro(int portaArquivos) {
    servidor_.set_keep_alive_max_count(1);  // the client's idle connection must not delay the stop
    servidor_.Get("/velho.bin", [portaArquivos](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://localhost:" + std::to_string(portaArquivos) + "/novo.bin");
      // The redirect has a body of its own so that a client that wrote it to the destination would
      // be noticed.
      res.set_content("corpo do redirecionamento", "text/plain");
    });
    servidor_.Get("/em-partes", [](const httplib::Request&, httplib::Response& res) {
      // A chunked answer has no Content-Length, so the client cannot know the total beforehand.
      res.set_chunked_content_provider(
          "application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= 3000) {
              sink.done();
              return true;
            }
            // The offset counts the bytes already sent and picks the letter: 0 gives 'a', 1000
            // gives 'b', 2000 gives 'c', and at 3000 the provider ends the body.
            const std::string parte(1000, static_cast<char>('a' + offset / 1000));
            return sink.write(parte.data(), parte.size());
          });
    });
    // Binding happens before the thread starts, so Porta() is valid as soon as the object exists.
    // The constructor then waits until the server runs, so that the destructor's stop() cannot
    // come before the listening loop has begun.
    porta_ = servidor_.bind_to_any_port("127.0.0.1");
    linha_ = std::thread([this] { servidor_.listen_after_bind(); });
    while (!servidor_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ServidorRoteiro() {
    // The stop has to come first: the thread sits in the listening loop, and join() would wait for
    // it without end.
    servidor_.stop();
    linha_.join();
  }
  int Porta() const { return porta_; }

 private:
  httplib::Server servidor_;
  std::thread linha_;
  int porta_ = 0;
};

TEST_F(ClienteHttpTest, FollowsRedirectsAndReportsTheHostOfTheAnswer) {
  const std::string conteudo = Conteudo(5000);
  Grava(raiz_ / "novo.bin", conteudo);
  ServidorRoteiro roteiro(servidor_->Porta());
  const fs::path destino = pasta_.path() / "r.bin";
  const auto r = cliente_.Baixa("http://127.0.0.1:" + std::to_string(roteiro.Porta()) + "/velho.bin", destino,
                                &gravador_);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Le(destino), conteudo);  // nothing of the redirect's own body
  // ConfereEventos demands a single start, so the redirect answer must not raise events of its
  // own; only the 5000 bytes of the final answer count.
  ConfereEventos(gravador_, 5000, 5000, "localhost");
}

TEST_F(ClienteHttpTest, BodyWithoutLengthAnnouncesZero) {
  ServidorRoteiro roteiro(servidor_->Porta());
  const fs::path destino = pasta_.path() / "partes.bin";
  const auto r = cliente_.Baixa("http://127.0.0.1:" + std::to_string(roteiro.Porta()) + "/em-partes", destino,
                                &gravador_);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Le(destino), std::string(1000, 'a') + std::string(1000, 'b') + std::string(1000, 'c'));
  // The total stays 0 in every event, even the last, while the received count climbs to 3000. An
  // observer has to read 0 as "unknown" here.
  ConfereEventos(gravador_, 3000, 0, "127.0.0.1");
}

TEST_F(ClienteHttpTest, CancelFromInsideAProgressEvent) {
  Grava(raiz_ / "grande.bin", Conteudo(8 * 1024 * 1024));
  // The cancel comes from the transfer's own thread, inside the first progress event, so Cancela()
  // must work without waiting for the transfer to end.
  gravador_.aoTrabalho = [this](const ProgressoTransferencia&) { cliente_.Cancela(); };
  const fs::path destino = pasta_.path() / "grande.bin";
  const auto r = cliente_.Baixa(Url("grande.bin"), destino, &gravador_);
  EXPECT_TRUE(r.cancelado);
  EXPECT_EQ(gravador_.eventos.size(), 2u);  // the start and the one chunk
  EXPECT_LT(r.recebidos, 8 * 1024 * 1024);
  // The count returned equals what is on disk: a cancelled transfer leaves its partial file
  // behind, with no byte counted but unwritten.
  EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(destino)), r.recebidos);

  // The next transfer starts uncancelled.
  gravador_.aoTrabalho = nullptr;
  const auto r2 = cliente_.Baixa(Url("grande.bin"), destino);
  EXPECT_FALSE(r2.cancelado);
  // Exactly 8 MiB shows that the second transfer began the file anew and did not append to the
  // partial one.
  EXPECT_EQ(fs::file_size(destino), 8u * 1024 * 1024);
}

// The idle time counts from when the client is ready for bytes again: time
// spent inside a progress event (a question the user reads), here four times
// the idle time, is not the server's silence, whether the event came in the
// middle of the body or with its last bytes.
TEST_F(ClienteHttpTest, TimeInsideAnEventDoesNotCountAsIdle) {
  const std::string conteudo = Conteudo(8 * 1024 * 1024);
  Grava(raiz_ / "grande.bin", conteudo);
  const auto total = static_cast<std::int64_t>(conteudo.size());
  // With 1 the wait falls in the first progress event; with total it falls in the one where
  // recebidos reaches 8388608, when no more body is to come.
  for (const std::int64_t quando : {std::int64_t{1}, total}) {
    SCOPED_TRACE(quando);
    ClienteHttp cliente(200ms);
    bool esperou = false;
    gravador_.aoTrabalho = [&](const ProgressoTransferencia& p) {
      // The flag keeps it to one wait per transfer; sleeping in each event would make the test
      // very long.
      if (esperou || p.recebidos < quando) return;
      esperou = true;
      std::this_thread::sleep_for(800ms);
    };
    const fs::path destino = pasta_.path() / "grande.bin";
    const auto r = cliente.Baixa(Url("grande.bin"), destino, &gravador_);
    EXPECT_TRUE(esperou);
    EXPECT_FALSE(r.cancelado);
    EXPECT_EQ(r.recebidos, total);
    EXPECT_EQ(Le(destino), conteudo);
  }
}

TEST_F(ClienteHttpTest, AnObserversErrorEndsTheTransferAndReachesTheCaller) {
  Grava(raiz_ / "grande.bin", Conteudo(4 * 1024 * 1024));
  gravador_.aoTrabalho = [](const ProgressoTransferencia&) { throw EConvertError("da janela"); };
  EXPECT_THROW(static_cast<void>(cliente_.Baixa(Url("grande.bin"), pasta_.path() / "g.bin", &gravador_)),
               EConvertError);
  // The two events are the start and the one that threw: after an observer's error no further
  // event may be delivered.
  EXPECT_EQ(gravador_.eventos.size(), 2u);
}

TEST_F(ClienteHttpTest, ConnectionFailureRaisesAndLeavesTheFileAlone) {
  // The URL is built while the server still runs; after Para() nothing answers on that port and
  // the connection fails.
  const std::string url = Url("a.bin");
  servidor_->Para();
  const fs::path destino = pasta_.path() / "a.bin";
  Grava(destino, "anterior");
  try {
    static_cast<void>(cliente_.Baixa(url, destino));
    FAIL() << "no error";
  } catch (const ENetError& e) {
    EXPECT_NE(std::string(e.what()).find(url), std::string::npos) << e.what();
  }
  // The old content survives because the destination must not be opened for writing until there is
  // an answer to put in it.
  EXPECT_EQ(Le(destino), "anterior");
}

TEST_F(ClienteHttpTest, DestinationThatCannotBeCreatedRaisesInOutError) {
  Grava(raiz_ / "a.bin", "x");
  // A regular file stands where the destination needs a folder. This fails for every user, while a
  // folder without write permission would not stop an administrator.
  Grava(pasta_.path() / "arquivo", "não é pasta");
  EXPECT_THROW(static_cast<void>(cliente_.Baixa(Url("a.bin"), pasta_.path() / "arquivo" / "a.bin")),
               EInOutError);
}

// An answer of the given body, with its length.
std::string Resposta(const std::string& corpo, const std::string& status = "200 OK") {
  // The length is counted in bytes of the body, so Resposta("ok") announces 2. No Connection
  // header is sent, and under HTTP/1.1 the connection then stays usable.
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
}

// Cancels a transfer that runs past the limit, so that a client without the
// bound under test ends the test instead of holding it for ever.
class Guarda {
 public:
  // The client is held by reference and must outlive the guard, so declare the guard after it.
  Guarda(ClienteHttp& cliente, std::chrono::milliseconds limite)
      : linha_([this, &cliente, limite] {
          std::unique_lock trava(mutex_);
          // The wait ends at once when acabou_ is already set, even if the notification came
          // before the wait began. Only when the limit passes with the flag still false is the
          // transfer cancelled.
          if (!fim_.wait_for(trava, limite, [this] { return acabou_; })) cliente.Cancela();
        }) {}
  ~Guarda() {
    {
      // The flag changes under the mutex so that the thread cannot test it, miss the notification
      // and then sleep for the whole limit.
      std::lock_guard trava(mutex_);
      acabou_ = true;
    }
    fim_.notify_all();
    // After the join no late Cancela() can reach a following transfer on the same client.
    linha_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable fim_;
  bool acabou_ = false;
  // Declared last because the thread starts in the initializer list and uses the mutex, the
  // condition and the flag at once; they must be constructed before it.
  std::thread linha_;
};

TEST(ClienteHttpCru, TheRequestTargetIsTheNameByteForByte) {
  ServidorHttpCru servidor([](ServidorHttpCru&, int fd, const std::string&) {
    ServidorHttpCru::Envia(fd, Resposta("ok"));
    return true;
  });
  PastaTemporaria pasta;
  ClienteHttp cliente;
  struct Caso {
    std::string nome;
    std::string linha;
  };
  // In code page 1252 "ó" is F3, "ç" is E7 and "ã" is E3. The other rows show what must be left
  // alone: a space, an existing "%20", dot components, and "#z", which URL handling usually cuts
  // off.
  const Caso casos[] = {
      {"Relatórios_ação.txt", "GET /Relat\xF3rios_a\xE7\xE3o.txt HTTP/1.1"},
      {"Meus Relatórios/a b.txt", "GET /Meus Relat\xF3rios/a b.txt HTTP/1.1"},
      {"a%20b.txt", "GET /a%20b.txt HTTP/1.1"},
      {"sub/./../x?y=1#z", "GET /sub/./../x?y=1#z HTTP/1.1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto r = cliente.Baixa(servidor.Url(c.nome), pasta.path() / "r.bin");
    EXPECT_EQ(r.status, 200);
    ASSERT_FALSE(servidor.Pedidos().empty());
    // The server's list grows over the cases, so the newest entry is the one to compare.
    EXPECT_EQ(servidor.Pedidos().back(), c.linha);
  }
}

TEST(ClienteHttpCru, ControlBytesInTheNameAreRefusedBeforeAnyRequest) {
  ServidorHttpCru servidor([](ServidorHttpCru&, int fd, const std::string&) {
    ServidorHttpCru::Envia(fd, Resposta("ok"));
    return false;
  });
  PastaTemporaria pasta;
  ClienteHttp cliente;
  using namespace std::string_literals;
  // The s suffix keeps the length of each name; as a plain C string "a\0b" would end after the
  // "a". A CR LF let through would end the request line and turn the rest into a header.
  for (const std::string& nome : {"a\r\nX-Injetado: 1"s, "a\nb"s, "a\0b"s, "a\tb"s, "a\x7F"s}) {
    try {
      static_cast<void>(cliente.Baixa(servidor.Url(nome), pasta.path() / "r.bin"));
      ADD_FAILURE() << "sent";
    } catch (const ENetError& e) {
      // The text shows the byte without carrying it into a log line.
      EXPECT_EQ(std::string(e.what()).find_first_of("\r\n"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("caracteres de controle"), std::string::npos) << e.what();
    }
  }
  // The check comes after all five names: none may lead even to a connection, let alone a request.
  EXPECT_EQ(servidor.Conexoes(), 0);
  EXPECT_FALSE(fs::exists(pasta.path() / "r.bin"));
}

TEST(ClienteHttpCru, RedirectsFollowedToHttpOnly) {
  // This listener exists only to count connections: a client that followed the redirect to ftp
  // would be seen here.
  ServidorHttpCru ftp([](ServidorHttpCru&, int fd, const std::string&) {
    ServidorHttpCru::Envia(fd, "220 pronto\r\n");
    return false;
  });
  const std::string ftpUrl = "ftp://127.0.0.1:" + std::to_string(ftp.Porta()) + "/x.bin";
  ServidorHttpCru servidor([&](ServidorHttpCru&, int fd, const std::string& linha) {
    // The space after the name makes the prefix match the whole target. Targets not listed, such
    // as /final.bin, fall through to the last branch.
    if (linha.starts_with("GET /relativo ")) {
      ServidorHttpCru::Envia(fd,
                             "HTTP/1.1 301 Moved\r\nLocation: /final.bin\r\nContent-Length: 3\r\n\r\nxyz");
    } else if (linha.starts_with("GET /para-ftp ")) {
      ServidorHttpCru::Envia(fd,
                             "HTTP/1.1 302 Found\r\nLocation: " + ftpUrl + "\r\nContent-Length: 0\r\n\r\n");
    } else if (linha.starts_with("GET /laco ")) {
      ServidorHttpCru::Envia(fd, "HTTP/1.1 302 Found\r\nLocation: /laco\r\nContent-Length: 0\r\n\r\n");
    } else {
      ServidorHttpCru::Envia(fd, Resposta("final"));
    }
    return true;
  });
  PastaTemporaria pasta;
  const fs::path destino = pasta.path() / "r.bin";
  ClienteHttp cliente;
  const auto r = cliente.Baixa(servidor.Url("relativo"), destino);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(Le(destino), "final");
  EXPECT_EQ(servidor.Pedidos().back(), "GET /final.bin HTTP/1.1");

  // The destination is refilled so that a refused redirect can be seen to leave the earlier file
  // as it was.
  Grava(destino, "anterior");
  try {
    static_cast<void>(cliente.Baixa(servidor.Url("para-ftp"), destino));
    ADD_FAILURE() << "followed";
  } catch (const ENetError& e) {
    EXPECT_NE(std::string(e.what()).find("redirecionamento recusado para " + ftpUrl), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ftp.Conexoes(), 0);
  EXPECT_EQ(Le(destino), "anterior");

  const std::size_t antes = servidor.Pedidos().size();
  EXPECT_THROW(static_cast<void>(cliente.Baixa(servidor.Url("laco"), destino)), ENetError);
  // /laco redirects to itself, so the requests are the first one plus each redirect followed; the
  // error takes the place of the next request.
  EXPECT_EQ(servidor.Pedidos().size() - antes, 1u + ClienteHttp::kMaxRedirecionamentos);
}

TEST(ClienteHttpCru, NoByteForTheIdleTimeEndsTheTransfer) {
  struct Caso {
    const char* nome;
    std::string antes;  // what the server sends before it goes quiet
  };
  const Caso casos[] = {
      {"sem cabecalho", ""},
      {"depois do cabecalho", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"},
      {"no meio do corpo", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(300, 'x')},
  };
  // The cases side by side, each with its own server and client: the idle
  // time is seen at libcurl's progress call, which comes once a second on a
  // quiet connection.
  std::vector<std::thread> linhas;
  for (const auto& c : casos) {
    linhas.emplace_back([&c] {
      SCOPED_TRACE(c.nome);
      ServidorHttpCru servidor([&](ServidorHttpCru& s, int fd, const std::string&) {
        // After these bytes the handler stays in EsperaParar with the connection open, so the
        // client meets silence and not a closed connection.
        ServidorHttpCru::Envia(fd, c.antes);
        s.EsperaParar();
        return false;
      });
      PastaTemporaria pasta;
      ClienteHttp cliente(700ms);
      // If the idle limit did not work, the guard would cancel after 20 s. Baixa would then return
      // a cancelled result instead of throwing, and the expectation below would fail.
      Guarda guarda(cliente, 20s);
      EXPECT_THROW(static_cast<void>(cliente.Baixa(servidor.Url("a.bin"), pasta.path() / "a.bin")),
                   ETimeoutError);
    });
  }
  // All threads are joined before casos goes out of scope, since each holds a reference to its
  // entry.
  for (auto& l : linhas) l.join();
}

TEST(ClienteHttpCru, ASlowButSteadyServerIsNotIdle) {
  // A byte every 150 ms: slow, never quiet for the idle time.
  ServidorHttpCru servidor([](ServidorHttpCru& s, int fd, const std::string&) {
    ServidorHttpCru::Envia(fd, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n");
    // Eight waits of 150 ms take 1200 ms in all, more than the 700 ms allowed, so a limit on the
    // whole transfer instead of on silence would fail here.
    for (int i = 0; i < 8 && !s.Parando(); ++i) {
      std::this_thread::sleep_for(150ms);
      ServidorHttpCru::Envia(fd, "x");
    }
    return false;
  });
  PastaTemporaria pasta;
  ClienteHttp cliente(700ms);
  const auto r = cliente.Baixa(servidor.Url("a.bin"), pasta.path() / "a.bin");
  EXPECT_EQ(r.recebidos, 8);
}

TEST(ClienteHttpCru, ABodyBeyondTheAllowedSizeStops) {
  ServidorHttpCru servidor([](ServidorHttpCru& s, int fd, const std::string& linha) {
    if (linha.starts_with("GET /anunciado ")) {
      ServidorHttpCru::Envia(fd, Resposta(std::string(5000, 'a')));
      return true;
    }
    // An endless body, without an announced length.
    return ServidorHttpCru::CorpoSemFim(s, fd);
  });
  PastaTemporaria pasta;
  const fs::path destino = pasta.path() / "a.bin";
  ClienteHttp cliente;
  const struct {
    const char* nome;
    std::int64_t maximo;
  } excessos[] = {
      {"sem-fim", 100000},
      {"sem-fim", 0},  // an empty file allows nothing at all
      {"anunciado", 4999},
  };
  for (const auto& c : excessos) {
    SCOPED_TRACE(std::string(c.nome) + " " + std::to_string(c.maximo));
    {
      // The inner block ends the guard before the next case starts, because the cases share one
      // client.
      Guarda guarda(cliente, 20s);
      EXPECT_THROW(static_cast<void>(cliente.Baixa(servidor.Url(c.nome), destino, nullptr, {c.maximo})),
                   ETamanhoExcedido);
    }
    // The file never holds more than the bound.
    EXPECT_LE(fs::file_size(destino), static_cast<std::uintmax_t>(c.maximo));
  }
  // The bound is inclusive: 5000 bytes pass with a maximum of 5000, while 4999 failed above.
  // Without a maximum the size is not limited.
  for (const std::optional<std::int64_t> maximo :
       {std::optional<std::int64_t>(5000), std::optional<std::int64_t>()}) {
    EXPECT_EQ(cliente.Baixa(servidor.Url("anunciado"), destino, nullptr, {maximo}).recebidos, 5000);
    EXPECT_EQ(fs::file_size(destino), 5000u);
  }
}

TEST(ClienteHttpCru, ABodyThatWouldEatTheReserveOfTheDiskStops) {
  ServidorHttpCru servidor(
      [](ServidorHttpCru& s, int fd, const std::string&) { return ServidorHttpCru::CorpoSemFim(s, fd); });
  PastaTemporaria pasta;
  const DiscoMemoria disco(pasta.path(), 4 << 20);
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  const fs::path destino = pasta.path() / "a.bin";
  ClienteHttp cliente;
  // A reserve that leaves this transfer 1 MiB of the disk.
  const std::int64_t sobra = 1 << 20;
  // If 4194304 bytes are free, the reserve is 3145728 and the transfer may use 1048576.
  const std::int64_t reserva = disco.Livre() - sobra;
  {
    Guarda guarda(cliente, 20s);
    try {
      // No maximum size is given, so the reserve is the only bound that can stop this endless
      // body.
      static_cast<void>(cliente.Baixa(servidor.Url("sem-fim"), destino, nullptr, {std::nullopt, reserva}));
      ADD_FAILURE() << "no error";
    } catch (const EEspacoInsuficiente& e) {
      EXPECT_NE(std::string(e.what()).find("menos de " + std::to_string(reserva) + " bytes livres"),
                std::string::npos)
          << e.what();
    }
  }
  EXPECT_LE(static_cast<std::int64_t>(fs::file_size(destino)), sobra);
  // Together with the line above, the file must end between 512 KiB and 1 MiB: the check may stop
  // a little early, but not refuse most of the usable room.
  EXPECT_GT(static_cast<std::int64_t>(fs::file_size(destino)), sobra / 2);  // not stopped long before
  EXPECT_GE(disco.Livre(), reserva);
}

// A file whose size is known goes ahead when the disk holds that much, and
// fails before the request when it does not.
TEST(ClienteHttpCru, AKnownSizeLargerThanTheFreeSpaceFailsBeforeTheRequest) {
  const std::string corpo = Conteudo(3 << 20);
  ServidorHttpCru servidor([&](ServidorHttpCru&, int fd, const std::string&) {
    ServidorHttpCru::Envia(fd, Resposta(corpo));
    return true;
  });
  PastaTemporaria pasta;
  const DiscoMemoria disco(pasta.path(), 4 << 20);
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  const fs::path destino = pasta.path() / "sub" / "a.bin";
  ClienteHttp cliente;
  // Another file on the disk: a size above the room left is one the disk could hold.
  Grava(pasta.path() / "outro", "outro");
  const std::int64_t livre = disco.Livre();
  // With less free than the total, livre + 1 still fits the size of the disk, so the later refusal
  // can only come from the free space.
  ASSERT_LT(livre, disco.Total());
  // The third value is the size known beforehand. One equal to the free space is accepted, and it
  // need not match the 3 MiB that the server sends.
  EXPECT_EQ(cliente.Baixa(servidor.Url("a.bin"), destino, nullptr, {std::nullopt, 0, livre}).recebidos,
            static_cast<std::int64_t>(corpo.size()));
  EXPECT_EQ(Le(destino), corpo);
  // Removing the file gives its room back, so the next attempt finds livre bytes free again, the
  // number the error has to name.
  fs::remove(destino);
  EXPECT_TRUE(FaltaEspaco(
      [&] {
        return cliente.Baixa(servidor.Url("a.bin"), destino, nullptr, {std::nullopt, 0, livre + 1});
      },
      livre + 1, livre));
  EXPECT_EQ(servidor.Pedidos().size(), 1u);  // nothing asked the second time
  EXPECT_FALSE(fs::exists(destino));
}

TEST(ClienteHttpCru, EveryTransferHasAHandleOfItsOwn) {
  // A server that keeps its connections: a reused handle would come back on
  // the same connection.
  ServidorHttpCru servidor([](ServidorHttpCru&, int fd, const std::string&) {
    ServidorHttpCru::Envia(fd, Resposta("ok"));
    return true;
  });
  PastaTemporaria pasta;
  ClienteHttp cliente;
  for (int i = 0; i < 3; ++i) static_cast<void>(cliente.Baixa(servidor.Url("a.bin"), pasta.path() / "a.bin"));
  EXPECT_EQ(servidor.Pedidos().size(), 3u);
  // Three requests on three connections: the server would have kept the first one open, so sharing
  // it would show as a lower count here.
  EXPECT_EQ(servidor.Conexoes(), 3);
}

}  // namespace
}  // namespace tarvex
