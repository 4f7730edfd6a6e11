// The real atualizador against servers that misbehave on purpose, over
// loopback: replies with absent elements, lying lengths, broken or bomb-like
// compressed bodies, replies to another call, replies that trickle or break
// off, file services that never end, redirect elsewhere or send the wrong
// TFTP blocks. Whatever the server does, the updater must end within a time
// bound and a memory bound, leave the program's file as it was, start
// nothing and say what happened in its log. Only a nonsense the updater can
// see through, a listed size no disk could hold, lets the file arrive and
// the program start.
//
// (A file service that goes quiet is ended by the client's 60 s without a
// byte; that is tested with a short limit in the client's and the fetch's own
// tests rather than by waiting a minute here.)
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <thread>

#include "common/config/BibConfigFile.h"
#include "common/config/MD5.h"
#include "platform/net/client/PacoteTftp.h"
#include "platform/net/client/Udp.h"
#include "platform/net/tests/ServidorHttpCru.h"
#include "platform/remoting/tests/CorpoComprimido.h"
#include "platform/remoting/tests/ServidorRemotoCru.h"
#include "platform/system/core/DataHora.h"
#include "platform/system/core/Processos.h"
#include "platform/system/core/Texto.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"
#include "updater/core/AtualizadorFuncs.h"
#include "updater/tests/AtualizadorReal.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace teste;

// What any scenario may take: an updater that has not ended by then waits
// for ever, one that grows past the memory bound was driven by the reply.
constexpr std::chrono::seconds kLimiteTempo{30};
// AddressSanitizer keeps freed memory aside and pads every block: a build
// under it may take a few times what the same run takes otherwise.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kFatorSanitizador = 4;
#else
constexpr long kFatorSanitizador = 1;
#endif
constexpr long kLimiteMemoriaKb = 256 * 1024 * kFatorSanitizador;

const std::string kCaixaServidor = "[Erro] O Servidor Tarvex não foi encontrado!";
const std::string kCaixaDownload = "[Erro] Não foi possível fazer download dos arquivos necessários!";
const std::string kRotinaAutoAtualiza = "Rotina/Tabela: Atualizador: AutoAtualiza\r\n";
const std::string kRotinaAtualizaCliente = "Rotina/Tabela: AtualizaCliente\r\n";

// The program the run would start: it leaves a mark when it runs.
const std::string kPrograma = "#!/bin/sh\necho iniciado > \"$(dirname \"$0\")/iniciado.txt\"\n";
// The size the server's list gives for the new program.
constexpr std::int64_t kTamanhoPrograma = 1000;

// ---- Messages ---------------------------------------------------------------

// A reply message to an operation of the update service whose body, after
// the two names, is `valores` as given.
std::vector<uint8_t> RespostaCrua(const std::string& operacao, const std::vector<uint8_t>& valores) {
  std::vector<uint8_t> m = {'T', 'R', 'V', 'X', 1, 2, 0, 0};
  TROEscritor e(m);
  e.TextoCru("srvAtualizador");
  e.TextoCru(operacao);
  m.insert(m.end(), valores.begin(), valores.end());
  return m;
}

// The body after the names of a compressed reply: the two names, then
// `inicio`, `repeticoes` times `padrao`, then `fim`, compressed piece by piece
// with its real length declared.
std::vector<uint8_t> RespostaComprimida(const std::string& operacao, const std::vector<uint8_t>& inicio,
                                        std::span<const uint8_t> padrao, uint64_t repeticoes,
                                        const std::vector<uint8_t>& fim) {
  std::vector<uint8_t> corpo;
  TROEscritor e(corpo);
  e.TextoCru("srvAtualizador");
  e.TextoCru(operacao);
  corpo.insert(corpo.end(), inicio.begin(), inicio.end());
  const uint64_t tamanho = corpo.size() + repeticoes * padrao.size() + fim.size();
  return MensagemComprimida(2, static_cast<uint32_t>(tamanho),
                            ComprimeRepetido(corpo, padrao, repeticoes, fim));
}

// A TInfoAtualizador up to its file list's elements: class name, array kind
// and count.
std::vector<uint8_t> InicioRespostaComLista(uint32_t elementos) {
  std::vector<uint8_t> v;
  TROEscritor e(v);
  e.U8(0x0C);
  e.TextoCru("TInfoAtualizador");
  e.U8(0x0D);
  e.U32(elementos);
  return v;
}

// The members after the file list: MensagemErro "", Modulo 0, PortaHTTP
// 8080, Protocolo 0.
std::vector<uint8_t> FimResposta() {
  std::vector<uint8_t> v;
  TROEscritor e(v);
  e.String("");
  e.Integer(0);
  e.Integer(8080);
  e.Integer(0);
  return v;
}

// ---- A TFTP server played by hand -------------------------------------------

class TftpHostil {
 public:
  enum class Modo { BlocoErrado, BlocoRepetido, Estranho, SemFim };

  explicit TftpHostil(Modo modo)
      : modo_(modo), escuta_(udp::Socket::Abre(udp::Resolve("127.0.0.1", 0))), linha_([this] { Roda(); }) {}
  ~TftpHostil() {
    parar_ = true;
    linha_.join();
  }
  int Porta() const { return escuta_.PortaLocal(); }

 private:
  std::optional<std::string> Recebe(const udp::Socket& s, udp::Endereco& origem) const {
    char buffer[2048];
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (!parar_ && std::chrono::steady_clock::now() < limite) {
      if (!s.Espera(50)) continue;
      const long n = s.Recebe(buffer, sizeof buffer, origem);
      if (n >= 0) return std::string(buffer, static_cast<std::size_t>(n));
    }
    return std::nullopt;
  }
  static std::string Dados(std::uint16_t bloco) {
    std::string p(4 + 512, 'd');
    tftp::MontaCabecalhoDados(p.data(), bloco);
    return p;
  }

  void Roda() {
    udp::Endereco cliente, origem;
    if (!Recebe(escuta_, cliente)) return;  // the read request
    // Options left unanswered: plain blocks of 512 from a port of its own.
    const auto transferencia = udp::Socket::Abre(udp::Resolve("127.0.0.1", 0));
    const auto estranho = udp::Socket::Abre(udp::Resolve("127.0.0.1", 0));
    for (std::uint16_t bloco = 1; !parar_; ++bloco) {
      transferencia.Envia(Dados(bloco), cliente);
      const auto ack = Recebe(transferencia, origem);
      if (!ack || *ack != tftp::MontaAck(bloco)) return;  // an error packet: the client gave up
      if (modo_ != Modo::SemFim) break;
    }
    // Every half second a packet that is not the next block.
    while (!parar_) {
      switch (modo_) {
        case Modo::BlocoErrado:
          transferencia.Envia(Dados(9), cliente);
          break;
        case Modo::BlocoRepetido:
          transferencia.Envia(Dados(1), cliente);
          break;
        case Modo::Estranho:
          estranho.Envia(Dados(2), cliente);
          break;
        case Modo::SemFim:
          return;
      }
      for (int i = 0; i < 10 && !parar_; ++i) std::this_thread::sleep_for(50ms);
    }
  }

  Modo modo_;
  std::atomic<bool> parar_{false};
  udp::Socket escuta_;
  std::thread linha_;
};

// ---- The scenarios ----------------------------------------------------------

class ServidorHostil;

// A scenario's name as a test name: letters, digits and "_".
std::string NomeTeste(std::string nome) {
  for (char& ch : nome) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return nome;
}

struct Cenario {
  std::string nome;
  // Sets the servers' misbehaviour up.
  std::function<void(ServidorHostil&)> prepara;
  std::string caixa;  // in the box (standard error)
  std::vector<std::string> log;
  long memoriaKb = kLimiteMemoriaKb;
  // In neither the log nor standard error.
  std::vector<std::string> ausentes = {};
};

void PrintTo(const Cenario& c, std::ostream* saida) {
  *saida << c.nome;
}

// The servers a run of the real updater talks to, played by the test, and
// the client folder it runs in.
class ServidoresDoTeste : public ::testing::Test {
 public:
  // How one operation is answered: on the connection, as the scenario likes.
  using Resposta = std::function<void(int fd)>;

  std::map<std::string, Resposta> respostas;  // operations not named get an honest answer
  int protocolo = 0;                          // the file service the honest self-update answer names
  ServidorHttpCru::Roteiro roteiroHttp = [](ServidorHttpCru&, int, const std::string&) { return false; };
  std::optional<TftpHostil::Modo> modoTftp;
  // What the honest lists say: the program's file and what follows the
  // updater's own name.
  std::string nomePrograma = "Bibliote.exe";
  std::int64_t tamanhoPrograma = kTamanhoPrograma;
  std::string md5Programa = MD5ToHex(MD5DigestOfString(std::string(kTamanhoPrograma, 'n')));
  std::string sufixoAtualizador;

  // The honest answers, as the stand-in server would give them.
  std::vector<uint8_t> Honesta(const std::string& operacao, bool comprime = true) const {
    TROBinMessage m;
    m.MinSizeForCompression = comprime ? 4096 : 0x7FFFFFFF;
    m.InitializeReply("srvAtualizador", operacao);
    if (operacao == "AutoAtualiza" || operacao == "AtualizaCliente") {
      TInfoAtualizador info;
      info.SetModulo(0);
      info.SetProtocolo(protocolo);
      info.SetPortaHTTP(protocolo == 0 ? http_->Porta() : tftp_->Porta());
      auto arquivos = std::make_unique<TInfoArquivos>();
      TInfoArquivo* arquivo = arquivos->Add();
      if (operacao == "AutoAtualiza") {
        // The updater as it is: nothing to replace.
        const std::string local = (cliente_ / nome_).string();
        TVersaoLocal versao;
        VersaoArquivo(local, versao);
        arquivo->SetNome(nome_ + sufixoAtualizador);
        arquivo->Versao()->SetMajor(versao.Major);
        arquivo->Versao()->SetMinor(versao.Minor);
        arquivo->Versao()->SetRelease(versao.Release);
        arquivo->Versao()->SetBuild(versao.Build);
        arquivo->SetData(DataLocalArquivo(local));
        arquivo->SetTamanho(TamanhoArquivo(local));
        arquivo->SetMD5(MD5Arquivo(local));
      } else {
        // A new program, as the scenario lists it.
        arquivo->SetNome(nomePrograma);
        arquivo->SetData(CodificaDataHora(2024, 5, 17, 10, 30, 42));
        arquivo->SetTamanho(tamanhoPrograma);
        arquivo->SetMD5(md5Programa);
      }
      arquivo->SetExiste(true);
      info.SetArquivos(std::move(arquivos));
      m.WriteStruct("Result", &info);
    }
    m.Finalize();
    return m.WireBytes();
  }

 protected:
  // The client folder with a copy of the updater and the program, for the
  // scenario named.
  void PreparaCliente(const std::string& cenario) {
    // A copy under a name of its own: the single-instance lock is one per
    // file name on the whole machine.
    nome_ = "atualizador-hostil-" + NomeTeste(cenario) + "-" + std::to_string(IdProcessoAtual());
    fs::create_directories(cliente_);
    fs::copy_file(kAtualizador, cliente_ / nome_);
    Grava(cliente_ / "Bibliote.exe", kPrograma);
    fs::permissions(cliente_ / "Bibliote.exe", fs::perms::owner_all);
  }

  // Starts the servers as the scenario set them up.
  void IniciaServidores() {
    http_ = std::make_unique<ServidorHttpCru>(roteiroHttp);
    tftp_ = std::make_unique<TftpHostil>(modoTftp.value_or(TftpHostil::Modo::SemFim));
    remoto_ =
        std::make_unique<ServidorRemotoCru>([this](ServidorRemotoCru&, int fd, const std::string& operacao) {
          if (const auto r = respostas.find(operacao); r != respostas.end()) {
            r->second(fd);
          } else {
            ServidorRemotoCru::Responde(fd, Honesta(operacao));
          }
          return false;
        });
    ASSERT_TRUE(GravaAcesso(cliente_, "127.0.0.1", std::to_string(remoto_->Porta())));
  }

  SaidaProcesso Roda() {
    return ExecutaProcesso({(cliente_ / nome_).string(), "0"}, OpcoesConsole(cliente_, kLimiteTempo));
  }

  std::string Log() const { return DeCp1252(Le(cliente_ / "temp" / "LogError.txt")); }

 public:
  PastaTemporaria pasta_;
  fs::path cliente_ = pasta_ / "cliente";
  std::string nome_;
  std::unique_ptr<ServidorHttpCru> http_;
  std::unique_ptr<TftpHostil> tftp_;
  std::unique_ptr<ServidorRemotoCru> remoto_;
};

class ServidorHostil : public ServidoresDoTeste, public ::testing::WithParamInterface<Cenario> {
 protected:
  void SetUp() override { PreparaCliente(GetParam().nome); }
};

TEST_P(ServidorHostil, EndsBoundedLeavesTheProgramAloneAndLogs) {
  const Cenario& c = GetParam();
  const std::string atualizador = Le(cliente_ / nome_);
  c.prepara(*this);
  IniciaServidores();

  const SaidaProcesso r = Roda();
  EXPECT_FALSE(r.estourou) << "still running after " << kLimiteTempo.count() << " s";
  EXPECT_EQ(r.sinal, 0) << r.erro;
  EXPECT_EQ(r.codigo, 0) << r.erro;
  RecordProperty("rss_maximo_kb", std::to_string(r.rssMaximoKb));
  EXPECT_LT(r.rssMaximoKb, c.memoriaKb);
  EXPECT_NE(r.erro.find(c.caixa), std::string::npos) << r.erro.substr(0, 2000);
  EXPECT_LT(r.erro.size(), 256u * 1024);  // boxes and progress lines, never the server's megabytes
  const std::string log = Log();
  for (const auto& trecho : c.log)
    EXPECT_NE(log.find(trecho), std::string::npos) << trecho << "\n" << log.substr(0, 2000);
  EXPECT_LT(log.size(), 256u * 1024);
  for (const auto& trecho : c.ausentes) {
    EXPECT_EQ(log.find(trecho), std::string::npos) << TextoVisivel(trecho) << "\n" << TextoVisivel(log);
    EXPECT_EQ(r.erro.find(trecho), std::string::npos) << TextoVisivel(trecho) << "\n" << TextoVisivel(r.erro);
  }
  EXPECT_EQ(Le(cliente_ / "Bibliote.exe"), kPrograma);
  EXPECT_EQ(Le(cliente_ / nome_), atualizador);
  for (const auto& e : fs::directory_iterator(cliente_)) {
    EXPECT_EQ(e.path().filename().string().find(".baixando-"), std::string::npos) << e.path();
  }
  // The run has returned once every program it started has ended (they keep
  // its output): a program started would have left its mark by now.
  EXPECT_FALSE(fs::exists(cliente_ / "iniciado.txt"));
}

// Answers the operation with these bytes, framed.
ServidorHostil::Resposta Mensagem(std::vector<uint8_t> mensagem) {
  return [m = std::move(mensagem)](int fd) { ServidorRemotoCru::Responde(fd, m); };
}

// A file list of one element, sent as absent: an element the run must not read.
std::vector<uint8_t> ListaComAusente(const std::string& operacao) {
  std::vector<uint8_t> valores = InicioRespostaComLista(1);
  valores.push_back(0x00);
  const auto fim = FimResposta();
  valores.insert(valores.end(), fim.begin(), fim.end());
  return RespostaCrua(operacao, valores);
}

const uint8_t kZero[1] = {0x00};

// A compressed answer to AutoAtualiza with an empty file list and an error
// message of `tamanho` letters "x".
std::vector<uint8_t> RespostaComMensagemErro(uint32_t tamanho) {
  static const uint8_t kX[1] = {'x'};
  std::vector<uint8_t> inicio = InicioRespostaComLista(0);
  TROEscritor(inicio).U8(0x01);
  TROEscritor(inicio).U32(tamanho);
  std::vector<uint8_t> fim;
  TROEscritor(fim).Integer(0);
  TROEscritor(fim).Integer(8080);
  TROEscritor(fim).Integer(0);
  return RespostaComprimida("AutoAtualiza", inicio, kX, tamanho, fim);
}

// A self-update answer that carries the server's message and no file.
std::vector<uint8_t> RespostaComMensagem(const std::string& mensagem) {
  TROBinMessage m;
  m.InitializeReply("srvAtualizador", "AutoAtualiza");
  TInfoAtualizador info;
  info.SetModulo(0);
  info.SetMensagemErro(mensagem);
  info.SetArquivos(std::make_unique<TInfoArquivos>());
  m.WriteStruct("Result", &info);
  m.Finalize();
  return m.WireBytes();
}

std::vector<Cenario> Cenarios() {
  std::vector<Cenario> c;
  c.push_back(
      {"elemento ausente na auto-atualizacao",
       [](ServidorHostil& s) { s.respostas["AutoAtualiza"] = Mensagem(ListaComAusente("AutoAtualiza")); },
       kCaixaServidor,
       {kRotinaAutoAtualiza, "o item 0 da lista de arquivos do servidor veio ausente"}});
  c.push_back({"elemento ausente nos arquivos do programa",
               [](ServidorHostil& s) {
                 s.respostas["AtualizaCliente"] = Mensagem(ListaComAusente("AtualizaCliente"));
               },
               kCaixaDownload,
               {kRotinaAtualizaCliente, "o item 0 da lista de arquivos do servidor veio ausente"}});
  c.push_back({"comprimento enorme",
               [](ServidorHostil& s) {
                 std::vector<uint8_t> v = {0x0C, 0xF0, 0xFF, 0xFF, 0xFF};
                 s.respostas["AutoAtualiza"] = Mensagem(RespostaCrua("AutoAtualiza", v));
               },
               kCaixaServidor,
               {kRotinaAutoAtualiza, "Unexpected end of message"}});
  c.push_back({"quadro enorme anunciado",
               [](ServidorHostil& s) {
                 s.respostas["AutoAtualiza"] = [](int fd) {
                   ServidorRemotoCru::Envia(fd, {0xFF, 0xFF, 0xFF, 0xFF});
                 };
               },
               kCaixaServidor,
               {kRotinaAutoAtualiza, "exceeds the limit"}});
  c.push_back({"contagem de elementos enorme",
               [](ServidorHostil& s) {
                 s.respostas["AutoAtualiza"] =
                     Mensagem(RespostaCrua("AutoAtualiza", InicioRespostaComLista(0x7FFFFFF0u)));
               },
               kCaixaServidor,
               {kRotinaAutoAtualiza, "exceeds the message"}});
  c.push_back({"compressao truncada",
               [](ServidorHostil& s) {
                 // Bytes that hardly compress, so that half the stream is
                 // plausibly long for the length it declares.
                 std::string texto(50000, '\0');
                 unsigned x = 1;
                 for (char& ch : texto) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
                 TROBinMessage m;
                 m.MinSizeForCompression = 1;
                 m.InitializeReply("srvAtualizador", "AutoAtualiza");
                 m.WriteString("Result", texto);
                 m.Finalize();
                 auto cortada = m.WireBytes();
                 cortada.resize(cortada.size() / 2);
                 s.respostas["AutoAtualiza"] = Mensagem(cortada);
               },
               kCaixaServidor,
               {kRotinaAutoAtualiza, "Corrupt compressed message"}});
  // A compressed bomb: 268 million absent elements in some 260 KB.
  c.push_back({"bomba de elementos ausentes",
               [](ServidorHostil& s) {
                 constexpr uint32_t kAusentes = 268'000'000;
                 s.respostas["AutoAtualiza"] = Mensagem(RespostaComprimida(
                     "AutoAtualiza", InicioRespostaComLista(kAusentes), kZero, kAusentes, FimResposta()));
               },
               kCaixaServidor,
               {kRotinaAutoAtualiza, "Compressed message declares an impossible size"}});
  // A message of 255 MiB in a frame of some 260 KB.
  c.push_back(
      {"mensagem de erro de 255 MiB",
       [](ServidorHostil& s) { s.respostas["AutoAtualiza"] = Mensagem(RespostaComMensagemErro(255u << 20)); },
       kCaixaServidor,
       {kRotinaAutoAtualiza, "Compressed message declares an impossible size"}});
  // Within the limit, the message is shown and logged cut.
  c.push_back(
      {"mensagem de erro de 32 MiB",
       [](ServidorHostil& s) { s.respostas["AutoAtualiza"] = Mensagem(RespostaComMensagemErro(32u << 20)); },
       "[Erro] xxxxxxxxxx",
       {"Rotina/Tabela: AutoAtualiza\r\n", "Erro no servidor: xxxxxxxxxx", "x…\r\n"}});
  // A notice on two lines prints on two lines of the console; its escape
  // sequence reaches neither the terminal nor the log, and the log's entry
  // keeps its five lines.
  c.push_back({"mensagem de erro em linhas com sequencia de escape",
               [](ServidorHostil& s) {
                 s.respostas["AutoAtualiza"] = Mensagem(
                     RespostaComMensagem("Sistema em manutenção.\r\nTente mais tarde.\tRamal 21\x1B[2J"));
               },
               "[Erro] Sistema em manutenção.\nTente mais tarde.\tRamal 21\\x1B[2J\n",
               {"Rotina/Tabela: AutoAtualiza\r\n",
                "\r\nErro: Erro no servidor: Sistema em manutenção.\\x0D\\x0ATente mais tarde.\\x09Ramal "
                "21\\x1B[2J\r\n\r\n"},
               kLimiteMemoriaKb,
               {"\x1B", "\r\nTente mais tarde."}});
  c.push_back({"resposta de outra operacao",
               [](ServidorHostil& s) {
                 s.respostas["AutoAtualiza"] = [&s](int fd) {
                   ServidorRemotoCru::Responde(fd, s.Honesta("AtualizaCliente"));
                 };
               },
               kCaixaServidor,
               {kRotinaAutoAtualiza, "Reply does not answer the request srvAtualizador.AutoAtualiza"}});
  c.push_back({"resposta gotejada",
               [](ServidorHostil& s) {
                 s.respostas["AutoAtualiza"] = [&s](int fd) {
                   // Each byte well within the read time-out, the whole reply far beyond it.
                   for (uint8_t b : ServidorRemotoCru::Quadro(s.Honesta("AutoAtualiza", false))) {
                     if (s.remoto_->Parando() || !ServidorRemotoCru::Envia(fd, {b})) return;
                     std::this_thread::sleep_for(300ms);
                   }
                 };
               },
               kCaixaServidor,
               {kRotinaAutoAtualiza, "Read timed out."}});
  c.push_back({"conexao cortada no meio da resposta",
               [](ServidorHostil& s) {
                 s.respostas["AutoAtualiza"] = [&s](int fd) {
                   auto quadro = ServidorRemotoCru::Quadro(s.Honesta("AutoAtualiza", false));
                   quadro.resize(quadro.size() / 2);
                   ServidorRemotoCru::Envia(fd, quadro);
                   std::this_thread::sleep_for(100ms);
                   ServidorRemotoCru::Corta(fd);
                 };
               },
               kCaixaServidor,
               {kRotinaAutoAtualiza, "Connection"}});
  c.push_back({"corpo HTTP sem fim",
               [](ServidorHostil& s) {
                 s.roteiroHttp = [](ServidorHttpCru& h, int fd, const std::string&) {
                   return ServidorHttpCru::CorpoSemFim(h, fd);
                 };
               },
               kCaixaDownload,
               {"Rotina/Tabela: Atualizador: buscaArquivos\r\n", "mais que os 1000 bytes anunciados",
                kRotinaAtualizaCliente}});
  c.push_back({"redirecionamento para ftp",
               [](ServidorHostil& s) {
                 s.roteiroHttp = [](ServidorHttpCru&, int fd, const std::string&) {
                   ServidorHttpCru::Envia(fd,
                                          "HTTP/1.1 302 Found\r\nLocation: "
                                          "ftp://127.0.0.1:21/Bibliote.exe\r\nContent-Length: 0\r\n\r\n");
                   return false;
                 };
               },
               kCaixaDownload,
               {"redirecionamento recusado para ftp://127.0.0.1:21/Bibliote.exe", kRotinaAtualizaCliente}});
  for (const auto& [nome, modo] : {std::pair{"TFTP bloco errado", TftpHostil::Modo::BlocoErrado},
                                   std::pair{"TFTP bloco repetido", TftpHostil::Modo::BlocoRepetido},
                                   std::pair{"TFTP pacotes de estranhos", TftpHostil::Modo::Estranho}}) {
    c.push_back({nome,
                 [modo](ServidorHostil& s) {
                   s.protocolo = 1;
                   s.modoTftp = modo;
                 },
                 kCaixaDownload,
                 {"Tempo esgotado aguardando resposta do servidor TFTP", kRotinaAtualizaCliente}});
  }
  c.push_back({"TFTP sem fim",
               [](ServidorHostil& s) {
                 s.protocolo = 1;
                 s.modoTftp = TftpHostil::Modo::SemFim;
               },
               kCaixaDownload,
               {"mais que os 1000 bytes anunciados", kRotinaAtualizaCliente}});
  // Names with control bytes, in either list and over either protocol: a
  // zero byte would cut the name at every system call (the search for a free
  // temporary name would never end while the cut name existed), CR LF would
  // write an entry of its own into the log, and an escape sequence would
  // reach the terminal.
  using namespace std::string_literals;
  struct Nome {
    std::string rotulo;
    std::string bytes;    // put into the name
    std::string visivel;  // how the log shows them
  };
  const Nome nomes[] = {{"zero", "\0.txt"s, "\\x00.txt"},
                        {"controle 01", "\x01"s, "\\x01"},
                        {"tabulacao", "\t"s, "\\x09"},
                        {"controle 1F", "\x1F"s, "\\x1F"},
                        {"DEL", "\x7F"s, "\\x7F"}};
  for (const Nome& n : nomes) {
    for (const int protocolo : {0, 1}) {
      const std::string via = protocolo == 0 ? " HTTP" : " TFTP";
      c.push_back({"nome com " + n.rotulo + " na lista do programa" + via,
                   [n, protocolo](ServidorHostil& s) {
                     s.protocolo = protocolo;
                     s.nomePrograma = "Bibliote.exe" + n.bytes;
                   },
                   kCaixaDownload,
                   {"Nome de arquivo recusado: \"Bibliote.exe" + n.visivel + "\"", kRotinaAtualizaCliente,
                    "Erro ao fazer download do arquivo: Bibliote.exe" + n.visivel + "\r\n"}});
      c.push_back({"nome com " + n.rotulo + " na auto-atualizacao" + via,
                   [n, protocolo](ServidorHostil& s) {
                     s.protocolo = protocolo;
                     s.sufixoAtualizador = n.bytes;
                   },
                   kCaixaDownload,
                   {"Nome de arquivo recusado: \"atualizador-hostil-", n.visivel + "\"\r\n",
                    kRotinaAtualizaCliente}});
    }
  }
  c.push_back({"nome com CR LF que forjaria uma entrada do log",
               [](ServidorHostil& s) { s.nomePrograma = "Bibliote.exe\r\nRotina/Tabela: forjado"; },
               kCaixaDownload,
               {"Erro ao fazer download do arquivo: Bibliote.exe\\x0D\\x0ARotina/Tabela: forjado\r\n"},
               kLimiteMemoriaKb,
               {"\r\nRotina/Tabela: forjado"}});
  for (const int protocolo : {0, 1}) {
    c.push_back({std::string("nome com sequencia de escape") + (protocolo == 0 ? " HTTP" : " TFTP"),
                 [protocolo](ServidorHostil& s) {
                   s.protocolo = protocolo;
                   s.nomePrograma = "Bibliote\x1B[2J\x1B]0;forjado\x07.exe";
                 },
                 kCaixaDownload,
                 {"Bibliote\\x1B[2J\\x1B]0;forjado\\x07.exe"},
                 kLimiteMemoriaKb,
                 {"\x1B"}});
  }
  // An announced empty file: not one byte may come.
  c.push_back({"Tamanho 0 e corpo HTTP sem fim",
               [](ServidorHostil& s) {
                 s.tamanhoPrograma = 0;
                 s.md5Programa = MD5ToHex(MD5DigestOfString(""));
                 s.roteiroHttp = [](ServidorHttpCru& h, int fd, const std::string&) {
                   return ServidorHttpCru::CorpoSemFim(h, fd);
                 };
               },
               kCaixaDownload,
               {"mais que os 0 bytes anunciados", kRotinaAtualizaCliente}});
  c.push_back({"Tamanho 0 e TFTP sem fim",
               [](ServidorHostil& s) {
                 s.protocolo = 1;
                 s.modoTftp = TftpHostil::Modo::SemFim;
                 s.tamanhoPrograma = 0;
                 s.md5Programa = MD5ToHex(MD5DigestOfString(""));
               },
               kCaixaDownload,
               {"mais que os 0 bytes anunciados", kRotinaAtualizaCliente}});
  return c;
}

INSTANTIATE_TEST_SUITE_P(Cenarios, ServidorHostil, ::testing::ValuesIn(Cenarios()),
                         [](const ::testing::TestParamInfo<Cenario>& info) {
                           return NomeTeste(info.param.nome);
                         });

// A server that lists a size no disk could hold for a new program that is
// small and sound, as one was seen to list 9 223 372 036 854 775 807 bytes
// for a file of 360: the size counts as none, the file arrives within the
// transfers' reserve, its digest decides, and the program starts.
class TamanhoImpossivel : public ServidoresDoTeste {
 protected:
  void SetUp() override { PreparaCliente("tamanho impossivel"); }
};

TEST_F(TamanhoImpossivel, TheFileArrivesAndTheProgramStarts) {
  std::string novo = "#!/bin/sh\necho novo > \"$(dirname \"$0\")/iniciado.txt\"\n#";
  novo.resize(359, 'x');
  novo += '\n';
  tamanhoPrograma = std::numeric_limits<std::int64_t>::max();
  md5Programa = MD5ToHex(MD5DigestOfString(novo));
  roteiroHttp = [novo](ServidorHttpCru&, int fd, const std::string&) {
    ServidorHttpCru::Envia(fd, "HTTP/1.1 200 OK\r\nContent-Length: 360\r\nConnection: close\r\n\r\n" + novo);
    return false;
  };
  IniciaServidores();

  const SaidaProcesso r = Roda();
  EXPECT_FALSE(r.estourou) << "still running after " << kLimiteTempo.count() << " s";
  EXPECT_EQ(r.codigo, 0) << r.erro;
  EXPECT_EQ(r.erro.find("[Erro]"), std::string::npos) << r.erro;
  EXPECT_EQ(Le(cliente_ / "Bibliote.exe"), novo);
  EXPECT_EQ(Le(cliente_ / "iniciado.txt"), "novo\n");  // the new program ran
  EXPECT_FALSE(fs::exists(cliente_ / "temp" / "LogError.txt")) << Log();
}

}  // namespace
}  // namespace tarvex
