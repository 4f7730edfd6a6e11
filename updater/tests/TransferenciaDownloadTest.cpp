#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "platform/net/server/ServidorArquivos.h"
#include "platform/system/core/Descritor.h"
#include "platform/system/core/Terminal.h"
#include "updater/console/DownloadConsole.h"
#include "updater/core/TransferenciaDownload.h"
#include "updater/tests/Apoio.h"

namespace tarvex::ui {
namespace {

using namespace teste;

const Separadores kPortugues{".", ","};

TEST(FormataTamanho, WritesSizesWithTheirUnitAndPortugueseSeparators) {
  const struct {
    double valor;
    const char* texto;
  } casos[] = {
      {0, "0 bytes"},
      {1024, "1.024 bytes"},  // exactly 1024 stays in bytes
      {1025, "1,00 Kb"},
      {1536, "1,50 Kb"},
      {1048576, "1.024,00 Kb"},
      {1610612736, "1,50 Gb"},
      {1099511627776.0 * 1023, "1.023,00 Tb"},
      {3377699720527872.0, "3,00 Pb"},  // past Tb
      {1e30, "827.180,61 Yb"},          // past the last unit the number grows
      {999.4, "999 bytes"},
      {-5, "-5 bytes"},
  };
  for (const auto& caso : casos) EXPECT_EQ(FormataTamanho(caso.valor, kPortugues), caso.texto) << caso.valor;
  EXPECT_EQ(FormataTamanho(1610612736, Separadores{",", "."}), "1.50 Gb");
  EXPECT_EQ(FormataTamanho(12345678, Separadores{",", "."}), "11.77 Mb");
}

TEST(FormataTamanho, ProgressTextJoinsTheThreeSizes) {
  EXPECT_EQ(TextoProgresso(1536, 1048576, 512, kPortugues), "1,50 Kb de 1.024,00 Kb (512 bytes/s)");
}

TEST(EncurtaCaminho, PutsDotsInPlaceOfTheMiddleFolders) {
  const std::string caminho = "/home/ana/tarvex/cliente/bin/arquivo.dll";
  const auto ate = [](size_t largura) {
    return [largura](const std::string& texto) { return texto.size() <= largura; };
  };
  const struct {
    size_t largura;
    const char* texto;
  } casos[] = {
      {100, "/home/ana/tarvex/cliente/bin/arquivo.dll"},
      {39, "/.../ana/tarvex/cliente/bin/arquivo.dll"},
      {36, "/.../tarvex/cliente/bin/arquivo.dll"},
      {31, "/.../cliente/bin/arquivo.dll"},
      {20, "/.../bin/arquivo.dll"},
      {16, "/.../arquivo.dll"},
      {15, ".../arquivo.dll"},
      {5, "arquivo.dll"},
  };
  for (const auto& caso : casos)
    EXPECT_EQ(EncurtaCaminho(caminho, ate(caso.largura)), caso.texto) << caso.largura;
}

// Records what a transfer shows.
class PainelGravado : public PainelDownload {
 public:
  void MostraOrigem(const std::string& texto) override { origem = texto; }
  void MostraDestino(const std::string& d) override { destino = d; }
  void MostraMaximo(std::int64_t m) override { maximo = m; }
  void MostraProgresso(const std::string& t, std::int64_t p) override {
    tempo = t;
    posicao = p;
    ++desenhos;
    if (aoDesenhar) aoDesenhar();
  }
  std::string origem, destino, tempo;
  std::int64_t maximo = -1, posicao = -1;
  int desenhos = 0;
  std::function<void()> aoDesenhar;  // a view's own work, e.g. its events
};

// A clock that stands at t0 for its first reading and two seconds later for
// every other, so that every rate is half the bytes.
Relogio DoisSegundos() {
  auto leituras = std::make_shared<int>(0);
  return [leituras] {
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    return (*leituras)++ == 0 ? t0 : t0 + std::chrono::seconds(2);
  };
}

class TransferenciaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raiz_ = pasta_.path() / "publica";
    fs::create_directories(raiz_);
  }
  OpcoesTransferencia Opcoes(Relogio relogio) {
    OpcoesTransferencia opcoes;
    opcoes.relogio = std::move(relogio);
    opcoes.separadores = kPortugues;
    return opcoes;
  }
  PastaTemporaria pasta_;
  fs::path raiz_;
};

TEST_F(TransferenciaTest, HttpProgressShowsSizesRateHostAndDestination) {
  Grava(raiz_ / "a.bin", Conteudo(4096));
  ServidorHttpArquivos servidor(raiz_);
  PainelGravado painel;
  TransferenciaDownload transferencia(painel, Opcoes(DoisSegundos()));
  const std::string destino = (pasta_.path() / "cliente" / "a.bin").string();
  const std::string url = "http://127.0.0.1:" + std::to_string(servidor.Porta()) + "/a.bin";
  ASSERT_TRUE(transferencia.BaixaHTTP(url, destino, destino + ".tmp"));
  EXPECT_EQ(Le(destino + ".tmp"), Conteudo(4096));
  EXPECT_EQ(painel.tempo, "4,00 Kb de 4,00 Kb (2,00 Kb/s)");
  EXPECT_EQ(painel.maximo, 4096);
  EXPECT_EQ(painel.posicao, 4096);
  EXPECT_EQ(painel.origem, "Atualização de 127.0.0.1");
  EXPECT_EQ(painel.destino, destino);  // the file named, not the one written
  EXPECT_EQ(transferencia.RecebidosHttp(), 4096);
  EXPECT_FALSE(transferencia.Cancelado());
}

TEST_F(TransferenciaTest, TheDisplayShowsTheControlBytesOfTheDestinationAndTheHost) {
  // A console draws these texts on the terminal: an escape sequence must
  // arrive there as text.
  Grava(raiz_ / "a.bin", Conteudo(100));
  ServidorHttpArquivos http(raiz_);
  ServidorTftpArquivos tftp(raiz_);
  const fs::path pasta = pasta_.path() / "cliente\x1B[2J";
  fs::create_directories(pasta);
  const std::string destino = (pasta / "a.bin").string();
  const std::string visivel = (pasta_.path() / "cliente\\x1B[2J" / "a.bin").string();
  for (const bool porTftp : {false, true}) {
    PainelGravado painel;
    TransferenciaDownload transferencia(painel, Opcoes(DoisSegundos()));
    transferencia.DefineTamanhoEsperado(100);
    if (porTftp) {
      ASSERT_TRUE(transferencia.BaixaTFTP("127.0.0.1", tftp.Porta(), "a.bin", destino, destino));
    } else {
      const std::string url = "http://127.0.0.1:" + std::to_string(http.Porta()) + "/a.bin";
      ASSERT_TRUE(transferencia.BaixaHTTP(url, destino, destino));
    }
    EXPECT_EQ(painel.destino, visivel) << porTftp;
    EXPECT_EQ(painel.origem, "Atualização de 127.0.0.1") << porTftp;
    EXPECT_EQ(transferencia.Destino(), destino) << porTftp;  // the file itself keeps its name
  }
}

TEST_F(TransferenciaTest, TftpProgressRunsToTheExpectedSize) {
  Grava(raiz_ / "b.bin", Conteudo(3000));  // two full blocks of 1500, then an empty one
  ServidorTftpArquivos servidor(raiz_);
  PainelGravado painel;
  TransferenciaDownload transferencia(painel, Opcoes(DoisSegundos()));
  transferencia.DefineTamanhoEsperado(3000);
  const std::string destino = (pasta_.path() / "b.bin").string();
  ASSERT_TRUE(transferencia.BaixaTFTP("127.0.0.1", servidor.Porta(), "b.bin", destino, destino + ".tmp"));
  EXPECT_EQ(Le(destino + ".tmp"), Conteudo(3000));
  EXPECT_EQ(painel.maximo, 3000);
  EXPECT_EQ(painel.tempo, "2,93 Kb de 2,93 Kb (1,46 Kb/s)");
  EXPECT_EQ(painel.posicao, 3000);
  EXPECT_EQ(painel.origem, "Atualização de 127.0.0.1");
  EXPECT_EQ(painel.destino, destino);
  EXPECT_TRUE(transferencia.ModoTFTP());
}

TEST_F(TransferenciaTest, ATransferWithoutElapsedTimeRatesAsEachTransportDoes) {
  // Nothing elapses: HTTP shows a rate of 0, TFTP the count itself.
  const Relogio parado = [] { return std::chrono::steady_clock::time_point{}; };
  Grava(raiz_ / "c.bin", Conteudo(3000));
  ServidorHttpArquivos http(raiz_);
  ServidorTftpArquivos tftp(raiz_);
  PainelGravado painel;
  TransferenciaDownload transferencia(painel, Opcoes(parado));
  transferencia.DefineTamanhoEsperado(3000);
  const std::string destino = (pasta_.path() / "c.bin").string();
  ASSERT_TRUE(transferencia.BaixaHTTP("http://127.0.0.1:" + std::to_string(http.Porta()) + "/c.bin", destino,
                                      destino));
  EXPECT_EQ(painel.tempo, "2,93 Kb de 2,93 Kb (0 bytes/s)");
  ASSERT_TRUE(transferencia.BaixaTFTP("127.0.0.1", tftp.Porta(), "c.bin", destino, destino));
  EXPECT_EQ(painel.tempo, "2,93 Kb de 2,93 Kb (2,93 Kb/s)");
}

TEST_F(TransferenciaTest, AnHttpAnswerWithoutLengthShowsATotalOfNothing) {
  PainelGravado painel;
  TransferenciaDownload transferencia(painel, Opcoes([] { return std::chrono::steady_clock::time_point{}; }));
  ProgressoTransferencia progresso;
  progresso.recebidos = 1500;
  progresso.host = "servidor";
  transferencia.Trabalho(progresso);
  EXPECT_EQ(painel.maximo, 0);
  EXPECT_EQ(painel.tempo, "1,46 Kb de 0 bytes (0 bytes/s)");
  EXPECT_EQ(painel.posicao, 1500);
  EXPECT_EQ(painel.origem, "Atualização de servidor");
}

TEST_F(TransferenciaTest, ADisplayIsRedrawnOnlyAfterTheIntervalAndAtTheEnd) {
  // The clock never moves: of the many chunks of a large file only the first
  // and the one that completes it are drawn.
  const Relogio parado = [] { return std::chrono::steady_clock::time_point{}; };
  Grava(raiz_ / "grande.bin", Conteudo(4 << 20));
  ServidorHttpArquivos servidor(raiz_);
  PainelGravado painel;
  TransferenciaDownload transferencia(painel, Opcoes(parado));
  const std::string destino = (pasta_.path() / "grande.bin").string();
  ASSERT_TRUE(transferencia.BaixaHTTP("http://127.0.0.1:" + std::to_string(servidor.Porta()) + "/grande.bin",
                                      destino, destino));
  EXPECT_EQ(painel.desenhos, 2);
  EXPECT_EQ(painel.posicao, 4 << 20);

  // Over TFTP a file of whole blocks ends with an empty block: the completed
  // file is still drawn once.
  Grava(raiz_ / "blocos.bin", Conteudo(3000));
  ServidorTftpArquivos tftp(raiz_);
  PainelGravado painelTftp;
  TransferenciaDownload porTftp(painelTftp, Opcoes(parado));
  porTftp.DefineTamanhoEsperado(3000);
  ASSERT_TRUE(porTftp.BaixaTFTP("127.0.0.1", tftp.Porta(), "blocos.bin", destino, destino));
  EXPECT_EQ(painelTftp.desenhos, 2);
  EXPECT_EQ(painelTftp.posicao, 3000);
}

TEST_F(TransferenciaTest, InterruptingFromAProgressEventEndsEitherTransfer) {
  Grava(raiz_ / "d.bin", Conteudo(200000));
  ServidorHttpArquivos http(raiz_);
  ServidorTftpArquivos tftp(raiz_);
  PainelGravado painel;
  TransferenciaDownload transferencia(painel, Opcoes({}));
  painel.aoDesenhar = [&] { transferencia.Interrompe(); };
  const std::string destino = (pasta_.path() / "d.bin").string();
  EXPECT_FALSE(transferencia.BaixaHTTP("http://127.0.0.1:" + std::to_string(http.Porta()) + "/d.bin", destino,
                                       destino));
  EXPECT_TRUE(transferencia.Cancelado());
  EXPECT_FALSE(transferencia.BaixaTFTP("127.0.0.1", tftp.Porta(), "d.bin", destino, destino));
  EXPECT_TRUE(transferencia.Cancelado());
  EXPECT_LT(fs::file_size(destino), 200000u);
  // The next transfer starts uncancelled.
  painel.aoDesenhar = nullptr;
  EXPECT_TRUE(transferencia.BaixaTFTP("127.0.0.1", tftp.Porta(), "d.bin", destino, destino));
  EXPECT_EQ(Le(destino), Conteudo(200000));
}

TEST_F(TransferenciaTest, TheClientsErrorsPassToTheCaller) {
  ServidorTftpArquivos tftp(raiz_);
  PainelGravado painel;
  TransferenciaDownload transferencia(painel, Opcoes({}));
  const std::string destino = (pasta_.path() / "e.bin").string();
  EXPECT_THROW(
      static_cast<void>(transferencia.BaixaTFTP("127.0.0.1", tftp.Porta(), "falta.bin", destino, destino)),
      ETftpServerError);
}

size_t Conta(const std::string& texto, char c) {
  return static_cast<size_t>(std::count(texto.begin(), texto.end(), c));
}

// What the console writes for the same drawings, three seconds apart: on a
// terminal one line redrawn in place (blanks covering what a shorter line
// leaves) and ended with the transfer; elsewhere whole lines five seconds
// apart at least, and the last one at the end.
TEST(DownloadConsoleTest, OnATerminalOneLineInPlaceOtherwiseWholeLines) {
  const struct {
    bool terminal;
    std::vector<std::string> tempos;
    const char* saida;
  } casos[] = {
      {true,
       {"1,00 Kb de 2,00 Mb (1,00 Kb/s)", "2,00 Mb de 2,00 Mb (1,50 Mb/s)"},
       "Atualizando o Tarvex\n"
       "\r/c/a.bin: 1,00 Kb de 2,00 Mb (1,00 Kb/s)"
       "\r/c/a.bin: 2,00 Mb de 2,00 Mb (1,50 Mb/s)\n"},
      {true,
       {"900 bytes de 2,00 Mb (900 bytes/s)", "2,00 Mb de 2,00 Mb (1,50 Mb/s)"},
       "Atualizando o Tarvex\n"
       "\r/c/a.bin: 900 bytes de 2,00 Mb (900 bytes/s)"
       "\r/c/a.bin: 2,00 Mb de 2,00 Mb (1,50 Mb/s)    \n"},
      {false,
       {"1,00 Kb de 2,00 Mb (1,00 Kb/s)", "1,00 Mb de 2,00 Mb (1,00 Kb/s)", "1,50 Mb de 2,00 Mb (1,00 Kb/s)",
        "2,00 Mb de 2,00 Mb (1,50 Mb/s)"},
       "Atualizando o Tarvex\n"
       "/c/a.bin: 1,00 Mb de 2,00 Mb (1,00 Kb/s)\n"    // 6 s after the start
       "/c/a.bin: 2,00 Mb de 2,00 Mb (1,50 Mb/s)\n"},  // 6 s later
      {false,
       {"1,00 Kb de 2,00 Mb (1,00 Kb/s)", "1,00 Mb de 2,00 Mb (1,00 Kb/s)", "1,50 Mb de 2,00 Mb (1,00 Kb/s)"},
       "Atualizando o Tarvex\n"
       "/c/a.bin: 1,00 Mb de 2,00 Mb (1,00 Kb/s)\n"
       "/c/a.bin: 1,50 Mb de 2,00 Mb (1,00 Kb/s)\n"},  // at the end
      {false,
       {"1,00 Kb de 2,00 Mb (1,00 Kb/s)"},
       "Atualizando o Tarvex\n/c/a.bin: 1,00 Kb de 2,00 Mb (1,00 Kb/s)\n"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.saida);
    std::ostringstream saida;
    auto leituras = std::make_shared<int>(0);
    DownloadConsole console(saida, caso.terminal, [leituras] {
      return std::chrono::steady_clock::time_point{} + std::chrono::seconds(3 * ++*leituras);
    });
    TransferenciaDownload transferencia(console);
    console.DefineTitulo("Atualizando o Tarvex");
    console.Mostra();
    console.Acompanha(&transferencia);
    console.MostraDestino("/c/a.bin");
    for (const std::string& tempo : caso.tempos) console.MostraProgresso(tempo, 0);
    console.Acompanha(nullptr);
    EXPECT_EQ(saida.str(), caso.saida);
  }
}

// A terminal line stays within 80 columns: the destination loses its middle
// folders, so that "\r" always reaches the line's start.
TEST(DownloadConsoleTest, ATerminalLineKeepsWithinEightyColumns) {
  std::ostringstream saida;
  DownloadConsole console(saida, true);
  console.Mostra();
  console.MostraDestino("/home/usuário/instalação do cliente/pasta de relatórios/sub/Relatorios/rbPrint.ptb");
  console.MostraProgresso("1.023,99 Mb de 1.023,99 Mb (1.023,99 Mb/s)", 0);
  EXPECT_EQ(saida.str(), "\r/.../sub/Relatorios/rbPrint.ptb: 1.023,99 Mb de 1.023,99 Mb (1.023,99 Mb/s)");
  console.Acompanha(nullptr);
}

// A stream onto a descriptor, written through at once.
class SaidaDescritor : public std::streambuf {
 public:
  explicit SaidaDescritor(int fd) : fd_(fd) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    const char byte = static_cast<char>(c);
    return EscreveTudo(fd_, std::string_view(&byte, 1)) ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* dados, std::streamsize n) override {
    return EscreveTudo(fd_, std::string_view(dados, static_cast<std::size_t>(n))) ? n : 0;
  }

 private:
  int fd_;
};

// A pseudo-terminal of a given width, with no output processing, so that
// what the console writes arrives as written.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(unsigned short colunas) {
    struct winsize tamanho {};
    tamanho.ws_row = 24;
    tamanho.ws_col = colunas;
    if (::openpty(&mestre_, &escravo_, nullptr, nullptr, &tamanho) != 0) throw std::runtime_error("openpty");
    struct termios modo {};
    ::tcgetattr(escravo_, &modo);
    ::cfmakeraw(&modo);
    ::tcsetattr(escravo_, TCSANOW, &modo);
    ::fcntl(mestre_, F_SETFL, ::fcntl(mestre_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() {
    ::close(escravo_);
    ::close(mestre_);
  }
  int Escravo() const { return escravo_; }
  void DefineColunas(unsigned short colunas) const {
    struct winsize tamanho {};
    tamanho.ws_row = 24;
    tamanho.ws_col = colunas;
    ::ioctl(mestre_, TIOCSWINSZ, &tamanho);
  }
  // Everything written so far.
  std::string Le() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(mestre_, buffer, sizeof buffer);
      if (n <= 0) return lido_;
      lido_.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int mestre_ = -1;
  int escravo_ = -1;
  std::string lido_;
};

// The column a terminal's cursor reaches at each character of the text, and
// the rows it moves down: the line is redrawn in place when it never
// reaches the terminal's last column and only the end of the transfer moves
// down a row.
struct Cursor {
  std::size_t colunaMaxima = 0;
  std::size_t linhas = 0;
  std::size_t retornos = 0;
  explicit Cursor(const std::string& texto) {
    std::size_t coluna = 0;
    for (const char c : texto) {
      if (c == '\r') {
        coluna = 0;
        ++retornos;
      } else if (c == '\n') {
        ++linhas;
      } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        colunaMaxima = std::max(colunaMaxima, ++coluna);
      }
    }
  }
};

// On a terminal of 40, 60 and 80 columns, with names longer than any of
// them, the line keeps within the width as it is at each drawing (read from
// the terminal itself, which is resized under a transfer too), is redrawn in
// place and ends once.
TEST(DownloadConsoleTest, OnATerminalTheLineFitsItsWidthAsItIsNow) {
  const std::string nomeLongo =
      "RelatorioAnualDoAcervoDaBibliotecaCentralDaUniversidadeFederal2024_versao_final.ptb";
  const std::vector<std::string> destinos = {
      "/home/usuário/Instalação do cliente Tarvex/Biblioteca Central/Estação 12/" + nomeLongo,
      "/c/" + nomeLongo,
      "/home/ana/tarvex/cliente/Relatorios/rbPrint.ptb",
  };
  const std::vector<std::string> tempos = {"0 bytes de 2,15 Gb (0 bytes/s)", "1,00 Kb de 2,15 Gb (1,00 Kb/s)",
                                           "1.023,99 Mb de 1.023,99 Mb (1.023,99 Mb/s)",
                                           "2,15 Gb de 2,15 Gb (10,50 Mb/s)"};
  const struct {
    std::vector<unsigned short> larguras;  // the terminal's width at each destination
  } casos[] = {{{40, 40, 40}}, {{60, 60, 60}}, {{80, 80, 80}}, {{80, 40, 60}}};
  for (const auto& caso : casos) {
    PseudoTerminal terminal(caso.larguras.front());
    SaidaDescritor buffer(terminal.Escravo());
    std::ostream saida(&buffer);
    const int escravo = terminal.Escravo();
    for (std::size_t i = 0; i < destinos.size(); ++i) {
      const unsigned short largura = caso.larguras[i];
      SCOPED_TRACE(destinos[i] + " at " + std::to_string(largura) + " columns");
      terminal.DefineColunas(largura);
      terminal.Le();
      const std::size_t antes = terminal.Le().size();
      DownloadConsole console(saida, true, {}, [escravo] { return ColunasTerminal(escravo); });
      console.Mostra();
      console.MostraDestino(destinos[i]);
      for (const std::string& tempo : tempos) console.MostraProgresso(tempo, 0);
      console.Acompanha(nullptr);
      const std::string escrito = terminal.Le().substr(antes);
      const Cursor cursor(escrito);
      EXPECT_LT(cursor.colunaMaxima, largura) << escrito;
      EXPECT_EQ(cursor.retornos, tempos.size()) << escrito;
      EXPECT_EQ(cursor.linhas, 1u) << escrito;
      // What is shown still names the file and says the sizes.
      const std::string ultima = escrito.substr(escrito.rfind('\r') + 1);
      if (largura >= 60) {
        EXPECT_NE(ultima.find("2,15 Gb de 2,15 Gb"), std::string::npos) << ultima;
      }
      EXPECT_NE(ultima.find(destinos[i].substr(destinos[i].rfind('/') + 1, 2)), std::string::npos) << ultima;
    }
  }
}

// The line's forms as the width shrinks: middle folders first, then the
// middle of the name, then the end of the sizes.
TEST(DownloadConsoleTest, ALineLosesFoldersThenTheMiddleOfTheNameThenItsEnd) {
  const std::string destino = "/home/ana/tarvex/RelatorioAnualDoAcervo.ptb";
  const std::string tempo = "1,00 Kb de 2,15 Gb (1,00 Kb/s)";
  const struct {
    std::size_t colunas;
    const char* linha;
  } casos[] = {
      {120, "/home/ana/tarvex/RelatorioAnualDoAcervo.ptb: 1,00 Kb de 2,15 Gb (1,00 Kb/s)"},
      {72, "/.../tarvex/RelatorioAnualDoAcervo.ptb: 1,00 Kb de 2,15 Gb (1,00 Kb/s)"},
      {60, "RelatorioAnualDoAcervo.ptb: 1,00 Kb de 2,15 Gb (1,00 Kb/s)"},
      {50, "Relator...rvo.ptb: 1,00 Kb de 2,15 Gb (1,00 Kb/s)"},
      {40, "Re...tb: 1,00 Kb de 2,15 Gb (1,00 Kb/s)"},
      {20, ": 1,00 Kb de 2,15 G"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(DownloadConsole::LinhaTerminal(destino, tempo, caso.colunas), caso.linha) << caso.colunas;
  }
}

// Through a real transfer paced by a clock that moves a second at each
// reading (some twenty seconds for twenty blocks): on a terminal one line
// ended once; otherwise a line every five seconds at most, and a transfer
// shorter than that leaves only its last line.
TEST_F(TransferenciaTest, TheConsoleDrawsAtItsOwnPaceAndEndsTheLine) {
  const auto UmSegundoPorLeitura = [] {
    auto leituras = std::make_shared<int>(0);
    return Relogio(
        [leituras] { return std::chrono::steady_clock::time_point{} + std::chrono::seconds(++*leituras); });
  };
  Grava(raiz_ / "vinte.bin", Conteudo(30000));  // twenty blocks of 1500
  Grava(raiz_ / "dois.bin", Conteudo(3000));
  ServidorTftpArquivos servidor(raiz_);
  const struct {
    bool terminal;
    const char* arquivo;
    std::size_t tamanho;
    std::size_t linhasNoMaximo;
  } casos[] = {{true, "vinte.bin", 30000, 1}, {false, "vinte.bin", 30000, 5}, {false, "dois.bin", 3000, 1}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.arquivo) + (caso.terminal ? " on a terminal" : " into a file"));
    std::ostringstream saida;
    DownloadConsole console(saida, caso.terminal);
    OpcoesTransferencia opcoes = Opcoes(UmSegundoPorLeitura());
    opcoes.intervaloPainel = console.IntervaloDesenho();  // as the fetch does
    TransferenciaDownload transferencia(console, opcoes);
    transferencia.DefineTamanhoEsperado(static_cast<std::int64_t>(caso.tamanho));
    console.Mostra();
    console.Acompanha(&transferencia);
    const std::string destino = (pasta_.path() / caso.arquivo).string();
    ASSERT_TRUE(transferencia.BaixaTFTP("127.0.0.1", servidor.Porta(), caso.arquivo, destino, destino));
    console.Acompanha(nullptr);
    const std::string texto = saida.str();
    const std::string fim = caso.tamanho == 30000 ? " 29,30 Kb de 29,30 Kb (" : " 2,93 Kb de 2,93 Kb (";
    ASSERT_FALSE(texto.empty());
    EXPECT_EQ(texto.back(), '\n');
    EXPECT_NE(texto.substr(texto.rfind(destino)).find(fim), std::string::npos) << texto;  // the last drawing
    EXPECT_GE(Conta(texto, '\n'), 1u);
    EXPECT_LE(Conta(texto, '\n'), caso.linhasNoMaximo) << texto;
    if (caso.terminal) {
      EXPECT_GT(Conta(texto, '\r'), 2u) << texto;  // redrawn in place, about once a second
    } else {
      EXPECT_EQ(Conta(texto, '\r'), 0u);
    }
  }
}

// A stream buffer that raises SIGINT once a progress line has been written.
class InterrompeAoEscrever : public std::stringbuf {
 protected:
  int sync() override {
    if (!enviou_ && str().find(" de ") != std::string::npos) {
      enviou_ = true;
      ::raise(SIGINT);
    }
    return 0;
  }

 private:
  bool enviou_ = false;
};

TEST_F(TransferenciaTest, TheConsolePrintsTheProgressLineAndAnInterruptCancels) {
  Grava(raiz_ / "f.bin", Conteudo(6000));
  ServidorTftpArquivos servidor(raiz_);
  std::ostringstream saida;
  OpcoesTransferencia opcoes = Opcoes(DoisSegundos());
  opcoes.intervaloPainel = DownloadConsole::kIntervaloSemTerminal;
  {
    DownloadConsole console(saida, false);
    TransferenciaDownload transferencia(console, opcoes);
    console.DefineTitulo("Atualizando o Tarvex");
    transferencia.DefineTamanhoEsperado(6000);
    console.Mostra();
    console.Acompanha(&transferencia);
    const std::string destino = (pasta_.path() / "f.bin").string();
    ASSERT_TRUE(transferencia.BaixaTFTP("127.0.0.1", servidor.Porta(), "f.bin", destino, destino));
    console.Acompanha(nullptr);
  }
  const std::string texto = saida.str();
  EXPECT_EQ(texto.rfind("Atualizando o Tarvex\n", 0), 0u) << texto;
  EXPECT_NE(texto.find("f.bin: 5,86 Kb de 5,86 Kb (2,93 Kb/s)\n"), std::string::npos) << texto;

  // The server stops after one block; Ctrl+C ends the wait at once instead
  // of the time-out, and the handler before the transfer comes back when the
  // view stops following it.
  struct sigaction antes {};
  ::sigaction(SIGINT, nullptr, &antes);
  servidor.DefineFalhas(FalhasTftp{1, std::nullopt});
  InterrompeAoEscrever buffer;
  std::ostream saidaInterrompida(&buffer);
  opcoes.tempoEsperaTftp = std::chrono::seconds(30);
  DownloadConsole console(saidaInterrompida, true);  // draws its first line at once
  TransferenciaDownload transferencia(console, opcoes);
  transferencia.DefineTamanhoEsperado(6000);
  console.Mostra();
  console.Acompanha(&transferencia);
  const std::string destino = (pasta_.path() / "g.bin").string();
  EXPECT_FALSE(transferencia.BaixaTFTP("127.0.0.1", servidor.Porta(), "f.bin", destino, destino));
  EXPECT_TRUE(transferencia.Cancelado());
  console.Acompanha(nullptr);
  struct sigaction depois {};
  ::sigaction(SIGINT, nullptr, &depois);
  EXPECT_EQ(depois.sa_handler, antes.sa_handler);
}

}  // namespace
}  // namespace tarvex::ui
