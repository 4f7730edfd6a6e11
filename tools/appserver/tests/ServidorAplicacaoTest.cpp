#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>

#include "common/config/MD5.h"
#include "platform/net/client/ClienteHttp.h"
#include "platform/net/client/ClienteTftp.h"
#include "platform/net/tests/Ajuda.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/DataHora.h"
#include "platform/system/core/Texto.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/EsperaTeste.h"
#include "platform/system/tests/MemoriaTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"
#include "tools/appserver/ServidorAplicacao.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

bool PortaTcpAceita(int porta) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(porta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// Whether another program binding the port on loopback is refused.
bool PortaTcpOcupada(int porta) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(porta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ocupada = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
  ::close(s);
  return ocupada;
}

// Body of an HTTP/1.0 GET on loopback ("" when the status is not 200).
std::string HttpGet(int porta, const std::string& caminho) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(porta));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return "";
  }
  const std::string pedido = "GET " + caminho + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(s, pedido.data(), pedido.size(), 0);
  std::string resposta;
  char buf[4096];
  for (ssize_t n; (n = ::recv(s, buf, sizeof buf, 0)) > 0;) resposta.append(buf, n);
  ::close(s);
  if (resposta.rfind("HTTP/1.1 200", 0) != 0 && resposta.rfind("HTTP/1.0 200", 0) != 0) return "";
  return resposta.substr(resposta.find("\r\n\r\n") + 4);
}

// A publish folder, a configuration file written from `extra`, the stand-in
// started on a system-chosen port and a client pointed at it.
class StandIn : public ::testing::Test {
 protected:
  void Prepara(const std::string& extra = "") {
    // The test program itself carries the kit's version note: published as the updater.
    fs::copy_file(CaminhoExecutavel(), pasta.path() / "pub" / "Atualizador.exe");
    teste::Grava(pasta.path() / "pub" / "Bibliote.exe", "programa");
    teste::Grava(pasta.path() / "pub" / "Relatorios" / "rbIDE.ptb", std::string(70000, 'r'));
    teste::Grava(pasta.path() / "appserver.ini",
                 "; stand-in for the tests\n"
                 "[servidor]\n"
                 "publicacao = pub\n"
                 "log = chamadas.log\n"
                 "[programa 0]\n"
                 "arquivos = Bibliote.exe, Relatorios/rbIDE.ptb, Falta.dll\n" +
                     extra);
    servidor = std::make_unique<ServidorAplicacao>(LeConfigServidor(pasta.path() / "appserver.ini"));
    servidor->Inicia();
    canal.Port = servidor->Porta();
    servico = std::make_unique<TRORemoteService>(mensagem, canal);
    srv = servico->Como<IsrvAtualizador>();
  }
  void SetUp() override { fs::create_directories(pasta.path() / "pub"); }
  void TearDown() override {
    srv.reset();
    if (servidor) servidor->Para();
  }

  PastaTemporaria pasta;
  std::unique_ptr<ServidorAplicacao> servidor;
  TROIndyTCPChannel canal;
  TROBinMessage mensagem;
  std::unique_ptr<TRORemoteService> servico;
  std::shared_ptr<IsrvAtualizador> srv;
};

TEST_F(StandIn, AutoAtualizaEAtualizaClienteIdaEVolta) {
  Prepara();
  auto auto_ = srv->AutoAtualiza(TSistema::GERENCIADOR);
  ASSERT_NE(auto_, nullptr);
  EXPECT_EQ(auto_->Modulo(), 0);
  EXPECT_EQ(auto_->MensagemErro(), "");
  EXPECT_EQ(auto_->Protocolo(), 0);
  EXPECT_EQ(auto_->PortaHTTP(), servidor->PortaArquivos());
  EXPECT_GT(auto_->PortaHTTP(), 0);
  ASSERT_EQ(auto_->GetArquivos()->GetCount(), 1);
  const TInfoArquivo* atualizador = auto_->GetArquivos()->GetItem(0);
  const std::string caminho = (pasta.path() / "pub" / "Atualizador.exe").string();
  EXPECT_EQ(atualizador->Nome(), "Atualizador.exe");
  EXPECT_TRUE(atualizador->Existe());
  EXPECT_EQ(atualizador->MD5(), MD5ToHex(MD5DigestOfFile(caminho)));
  EXPECT_EQ(atualizador->Tamanho(), static_cast<int64_t>(fs::file_size(caminho)));
  EXPECT_EQ(atualizador->GetVersao()->Major(), 1);  // the kit's version note, 1.0.0.1
  EXPECT_EQ(atualizador->GetVersao()->Build(), 1);
  const DateTime local = DeTempoSistema(*DataModificacao(caminho));
  EXPECT_NEAR(atualizador->Data(), local, 2.0 / 86400);
  EXPECT_EQ(ParaDataHoraDos(atualizador->Data()), ParaDataHoraDos(local));

  auto cliente = srv->AtualizaCliente(TSistema::GERENCIADOR);
  ASSERT_EQ(cliente->GetArquivos()->GetCount(), 3);
  EXPECT_EQ(cliente->GetArquivos()->GetItem(0)->Nome(), "Bibliote.exe");
  EXPECT_EQ(cliente->GetArquivos()->GetItem(0)->MD5(), MD5ToHex(MD5DigestOfString("programa")));
  EXPECT_EQ(cliente->GetArquivos()->GetItem(0)->GetVersao()->Major(), 0);
  EXPECT_EQ(cliente->GetArquivos()->GetItem(1)->Nome(), "Relatorios/rbIDE.ptb");
  EXPECT_EQ(cliente->GetArquivos()->GetItem(1)->Tamanho(), 70000);
  EXPECT_FALSE(cliente->GetArquivos()->GetItem(2)->Existe());
  EXPECT_EQ(srv->AtualizaCliente(TSistema::PORTARIA)->GetArquivos()->GetCount(), 0);  // no list for 2

  srv->IniciaSrvHTTP(auto_->PortaHTTP());
  EXPECT_EQ(HttpGet(auto_->PortaHTTP(), "/Bibliote.exe"), "programa");
  EXPECT_EQ(HttpGet(auto_->PortaHTTP(), "/Relatorios/rbIDE.ptb").size(), 70000u);
  srv->FinalizaSrvHTTP();
  EXPECT_FALSE(PortaTcpAceita(auto_->PortaHTTP()));
  EXPECT_EQ(servidor->PortaHttpAtiva(), 0);
  srv->IniciaSrvFTP(auto_->PortaHTTP());
  EXPECT_EQ(servidor->PortaTftpAtiva(), auto_->PortaHTTP());
  srv->FinalizaSrvFTP();
  EXPECT_EQ(servidor->PortaTftpAtiva(), 0);

  const std::vector<std::string> esperado = {
      "srvAtualizador.AutoAtualiza(0)",
      "srvAtualizador.AtualizaCliente(0)",
      "srvAtualizador.AtualizaCliente(2)",
      "srvAtualizador.IniciaSrvHTTP(" + std::to_string(auto_->PortaHTTP()) + ")",
      "srvAtualizador.FinalizaSrvHTTP()",
      "srvAtualizador.IniciaSrvFTP(" + std::to_string(auto_->PortaHTTP()) + ")",
      "srvAtualizador.FinalizaSrvFTP()"};
  EXPECT_EQ(servidor->Chamadas(), esperado);
  std::ifstream log(pasta.path() / "chamadas.log");
  std::vector<std::string> linhas;
  for (std::string l; std::getline(log, l);) linhas.push_back(l);
  EXPECT_EQ(linhas, esperado);
}

// The port chosen for the file services stays the stand-in's from its start
// to its stop, also while no file service runs: nothing else on the machine
// can take it between two runs, and the file services start on it each time.
TEST_F(StandIn, APortaDosArquivosFicaComOServidorEntreOsServicos) {
  Prepara();
  const int porta = servidor->PortaArquivos();
  EXPECT_TRUE(PortaTcpOcupada(porta));  // before the first file service
  for (int vez = 0; vez < 2; ++vez) {
    srv->IniciaSrvHTTP(porta);
    EXPECT_EQ(HttpGet(porta, "/Bibliote.exe"), "programa");
    srv->FinalizaSrvHTTP();
    EXPECT_FALSE(PortaTcpAceita(porta));
    EXPECT_TRUE(PortaTcpOcupada(porta));  // between two file services
  }
  // Given back at the stop (a port that served connections is held a while
  // longer by the system, so another stand-in shows it).
  ServidorAplicacao outro(LeConfigServidor(pasta.path() / "appserver.ini"));
  outro.Inicia();
  const int devolvida = outro.PortaArquivos();
  EXPECT_TRUE(PortaTcpOcupada(devolvida));
  outro.Para();
  EXPECT_FALSE(PortaTcpOcupada(devolvida));
}

TEST_F(StandIn, FalhasConfiguradas) {
  Prepara(
      "[falhas]\n"
      "md5_maiusculo = sim\n"
      "nao_existe = Relatorios/rbIDE.ptb\n"
      "protocolo = 1\n"
      "porta_http = 8081\n"
      "[falhas AutoAtualiza]\n"
      "mensagem_erro = Servidor em manutenção\n"
      "modulo = 9\n"
      "[falhas IniciaSrvFTP]\n"
      "excecao = TVX00403- Sem licença\n"
      "excecao_classe = EDatabaseError\n");
  auto a = srv->AutoAtualiza(TSistema::GERENCIADOR);
  EXPECT_EQ(a->MensagemErro(), "Servidor em manutenção");
  EXPECT_EQ(a->Modulo(), 9);
  EXPECT_EQ(a->Protocolo(), 1);  // the operation's faults start from the general ones
  EXPECT_EQ(a->PortaHTTP(), 8081);
  auto c = srv->AtualizaCliente(TSistema::GERENCIADOR);
  EXPECT_EQ(c->MensagemErro(), "");
  EXPECT_EQ(c->Modulo(), 0);
  const std::string md5 = c->GetArquivos()->GetItem(0)->MD5();
  EXPECT_EQ(md5, MaiusculasAscii(MD5ToHex(MD5DigestOfString("programa"))));
  EXPECT_NE(md5.find_first_of("ABCDEF"), std::string::npos);
  EXPECT_TRUE(c->GetArquivos()->GetItem(0)->Existe());
  EXPECT_FALSE(c->GetArquivos()->GetItem(1)->Existe());
  try {
    srv->IniciaSrvFTP(1069);
    FAIL();
  } catch (const EROServerException& e) {
    EXPECT_STREQ(e.what(), "An exception was raised on the server: TVX00403- Sem licença");
    EXPECT_EQ(e.ClasseServidor(), "EDatabaseError");
  }
  EXPECT_EQ(servidor->PortaTftpAtiva(), 0);
}

TEST_F(StandIn, ListaVaziaEExcecaoEmTodasAsOperacoes) {
  Prepara("[falhas AtualizaCliente]\nlista_vazia = sim\n[falhas AutoAtualiza]\nexcecao = falhou\n");
  EXPECT_EQ(srv->AtualizaCliente(TSistema::GERENCIADOR)->GetArquivos()->GetCount(), 0);
  std::unique_ptr<TInfoAtualizador> r;
  EXPECT_THROW(r = srv->AutoAtualiza(TSistema::GERENCIADOR), EROServerException);
  EXPECT_EQ(r, nullptr);
  EXPECT_FALSE(mensagem.TemStream());
}

TEST_F(StandIn, SemRespostaEstouraOTempoDoCliente) {
  Prepara("[falhas AutoAtualiza]\nsem_resposta = sim\n");
  canal.ReadTimeout = 400;
  try {
    srv->AutoAtualiza(TSistema::GERENCIADOR);
    FAIL();
  } catch (const EROChannelError& e) {
    EXPECT_STREQ(e.what(), "Read timed out.");
  }
  // On a busy machine the client may give up before the server has even
  // read the request: the call log is in order once it has.
  ASSERT_TRUE(teste::EsperaAte([&] { return !servidor->Chamadas().empty(); }));
  // The server still answers the next call.
  canal.ReadTimeout = 10000;
  srv->FinalizaSrvHTTP();
  EXPECT_EQ(servidor->Chamadas(),
            (std::vector<std::string>{"srvAtualizador.AutoAtualiza(0)", "srvAtualizador.FinalizaSrvHTTP()"}));
}

TEST(ServidorAplicacao, OutrosServicosEntramPelaMesmaTabela) {
  PastaTemporaria pasta;
  ConfigServidor config;
  config.Publicacao = pasta.path();
  ServidorAplicacao servidor(config);
  servidor.RegistraOperacao("srvTeste", "Dobro",
                            [](TROBinMessage& p, TROBinMessage& r, const FalhasServidor&, std::string& args) {
                              const int32_t x = p.ReadInteger("x");
                              args = std::to_string(x);
                              r.WriteInteger("Result", 2 * x);
                            });
  servidor.Inicia();
  TROIndyTCPChannel canal;
  canal.Port = servidor.Porta();
  TROBinMessage m;
  m.Initialize(canal, "SrvTarvexBib_Lib", "srvTeste", "Dobro");
  m.WriteInteger("x", 21);
  m.Finalize();
  canal.Dispatch(m);
  EXPECT_EQ(m.ReadInteger("Result"), 42);
  m.Initialize(canal, "SrvTarvexBib_Lib", "srvTeste", "Nada");
  m.Finalize();
  try {
    canal.Dispatch(m);
    ADD_FAILURE();
  } catch (const EROServerException& e) {
    EXPECT_STREQ(e.what(), "An exception was raised on the server: Unknown operation srvTeste.Nada");
  }
  EXPECT_EQ(servidor.Chamadas(), (std::vector<std::string>{"srvTeste.Dobro(21)", "srvTeste.Nada(?)"}));
}

TEST(ConfigServidor, ErrosDeConfiguracao) {
  PastaTemporaria pasta;
  const std::pair<const char*, const char*> casos[] = {
      {"[servidor]\nporta = abc\n", "'abc' is not a valid integer value"},
      {"[falhas]\nqualquer = 1\n", "unknown key 'qualquer' in a [falhas] section"},
      {"[outra]\n", "unknown section [outra]"},
      {"[servidor]\nporta\n", "line without '=': porta"},
      {"[tftp]\nretransmissao_ms = 0\n", "'0' is not a number of milliseconds above zero"},
      {"[tftp]\ndesistencia_ms = -5000\n", "'-5000' is not a number of milliseconds above zero"},
      {"[tftp]\ndesistencia_ms = 5s\n", "'5s' is not a valid integer value"},
  };
  for (auto [texto, erro] : casos) {
    teste::Grava(pasta.path() / "c.ini", texto);
    try {
      LeConfigServidor(pasta.path() / "c.ini");
      ADD_FAILURE() << texto;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), erro);
    }
  }
  EXPECT_THROW(LeConfigServidor(pasta.path() / "nada.ini"), EInOutError);
}

// The configuration example of the README runs as it is written: copied
// beside a folder "pub", the stand-in reads it and starts.
TEST(ConfigServidor, OExemploDoReadmeFuncionaComoEscrito) {
  const std::string readme = teste::Le(fs::path(TARVEX_SOURCE_DIR) / "README.md");
  const auto secao = readme.find("## Application-server stand-in");
  ASSERT_NE(secao, std::string::npos);
  const auto inicio = readme.find("```ini\n", secao);
  ASSERT_NE(inicio, std::string::npos);
  const auto fim = readme.find("```\n", inicio + 7);
  ASSERT_NE(fim, std::string::npos);
  PastaTemporaria pasta;
  fs::create_directories(pasta.path() / "pub");
  teste::Grava(pasta.path() / "appserver.ini", readme.substr(inicio + 7, fim - inicio - 7));
  const ConfigServidor config = LeConfigServidor(pasta.path() / "appserver.ini");
  EXPECT_EQ(config.Publicacao, pasta.path() / "pub");
  EXPECT_EQ(config.Porta, 0);
  EXPECT_EQ(config.Programas.at(0), (std::vector<std::string>{"Bibliote.exe", "Relatorios/rbIDE.ptb"}));
  // The updater under the name the build and the install give it: a client's
  // updater of another name fetches a second one and hands over to it.
  EXPECT_EQ(config.Atualizador, "atualizador");
  EXPECT_EQ(config.TftpRetransmissao, std::chrono::milliseconds(1000));
  EXPECT_EQ(config.TftpDesistencia, std::chrono::milliseconds(5000));
  ServidorAplicacao servidor(config);
  servidor.Inicia();
  EXPECT_GT(servidor.Porta(), 0);
  servidor.Para();
}

// bytes_por_segundo paces the file services the stand-in starts: 70 000
// bytes at 100 000 a second, in pieces of a tenth of a second's worth, take
// six tenths of a second at least (unpaced, a millisecond).
TEST_F(StandIn, UmLimiteDeTaxaCadenciaOsServicosDeArquivos) {
  Prepara("[servidor]\nbytes_por_segundo = 100000\n");
  auto auto_ = srv->AutoAtualiza(TSistema::GERENCIADOR);
  srv->IniciaSrvHTTP(auto_->PortaHTTP());
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpGet(auto_->PortaHTTP(), "/Relatorios/rbIDE.ptb").size(), 70000u);
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, std::chrono::milliseconds(550));
  srv->FinalizaSrvHTTP();
}

// Several clients fetch at once: a file service runs until every client
// that started it has finalised it. A client finalises in the middle of
// another's transfer (at its first progress), which goes on whole; the
// service stops with the last finalisation. A finalisation without a start
// before them (a client whose start failed) holds nobody's place.
TEST_F(StandIn, VariosClientesAoMesmoTempo) {
  // Paced, so that the HTTP answer is still being sent at its first progress.
  Prepara("[servidor]\nbytes_por_segundo = 350000\n");
  const int porta = srv->AutoAtualiza(TSistema::GERENCIADOR)->PortaHTTP();
  const fs::path destino = pasta.path() / "recebido.ptb";
  struct Servico {
    const char* nome;
    std::function<void()> inicia, finaliza;
    std::function<int()> ativa;
    std::function<void(ObservadorTransferencia&)> baixa;
  };
  const Servico servicos[] = {
      {"HTTP", [&] { srv->IniciaSrvHTTP(porta); }, [&] { srv->FinalizaSrvHTTP(); },
       [&] { return servidor->PortaHttpAtiva(); },
       [&](ObservadorTransferencia& o) {
         ClienteHttp cliente;
         static_cast<void>(cliente.Baixa(
             "http://127.0.0.1:" + std::to_string(porta) + "/Relatorios/rbIDE.ptb", destino, &o));
       }},
      {"TFTP", [&] { srv->IniciaSrvFTP(porta); }, [&] { srv->FinalizaSrvFTP(); },
       [&] { return servidor->PortaTftpAtiva(); },
       [&](ObservadorTransferencia& o) {
         ClienteTftp cliente(std::chrono::milliseconds(2000));
         static_cast<void>(cliente.Baixa("127.0.0.1", porta, "Relatorios/rbIDE.ptb", destino, &o));
       }},
  };
  for (const Servico& s : servicos) {
    SCOPED_TRACE(s.nome);
    s.finaliza();  // without a start
    s.inicia();    // one client
    s.inicia();    // another
    teste::Gravador gravador;
    int finalizacoes = 0;
    gravador.aoTrabalho = [&](const ProgressoTransferencia&) {
      if (finalizacoes++ == 0) s.finaliza();  // the first client is done
    };
    EXPECT_NO_THROW(s.baixa(gravador));
    EXPECT_GE(finalizacoes, 2);
    EXPECT_TRUE(teste::Le(destino) == std::string(70000, 'r'));
    EXPECT_EQ(s.ativa(), porta);
    s.finaliza();  // the other client is done
    EXPECT_EQ(s.ativa(), 0);
  }
  EXPECT_FALSE(PortaTcpAceita(porta));
}

// A file is hashed when it is first described and again only once its size,
// date or inode changed: bytes changed under the same size, date and inode
// are taken for the file described before (that is what keeps a second call
// over an unchanged folder cheap).
TEST_F(StandIn, DescreveDeNovoSoOArquivoQueMudou) {
  Prepara();
  const fs::path arquivo = pasta.path() / "pub" / "Bibliote.exe";
  const auto md5 = [&] {
    return srv->AtualizaCliente(TSistema::GERENCIADOR)->GetArquivos()->GetItem(0)->MD5();
  };
  const auto data = [&] { return *DataModificacao(arquivo.string()); };
  const auto reescreve = [&](const std::string& dados) {
    std::fstream f(arquivo, std::ios::binary | std::ios::in | std::ios::out);
    f << dados;
  };
  ASSERT_EQ(md5(), MD5ToHex(MD5DigestOfString("programa")));

  const TempoSistema antes = data();
  reescreve("PROGRAMA");                                        // same size, same inode ...
  ASSERT_TRUE(DefineDataModificacao(arquivo.string(), antes));  // ... and the same date
  EXPECT_EQ(md5(), MD5ToHex(MD5DigestOfString("programa")))
      << "described again though nothing it is keyed by changed";

  ASSERT_TRUE(DefineDataModificacao(arquivo.string(), TempoSistema{antes.segundos - 10, 0}));
  EXPECT_EQ(md5(), MD5ToHex(MD5DigestOfString("PROGRAMA"))) << "date changed";

  const TempoSistema depois = data();
  reescreve("programa e mais");
  ASSERT_TRUE(DefineDataModificacao(arquivo.string(), depois));
  EXPECT_EQ(md5(), MD5ToHex(MD5DigestOfString("programa e mais"))) << "size changed";

  // A new file under the same name, with the same size and date: a new inode.
  teste::Grava(pasta.path() / "novo", "PROGRAMA E MAIS");
  ASSERT_TRUE(DefineDataModificacao((pasta.path() / "novo").string(), depois));
  fs::rename(pasta.path() / "novo", arquivo);
  EXPECT_EQ(md5(), MD5ToHex(MD5DigestOfString("PROGRAMA E MAIS"))) << "file replaced";

  fs::remove(arquivo);
  EXPECT_FALSE(srv->AtualizaCliente(TSistema::GERENCIADOR)->GetArquivos()->GetItem(0)->Existe());
}

// Each connection is served by a thread of its own; once the connection ends
// its thread must go, stack and all, or a server that has served some tens of
// thousands of calls can start no thread more. Each call's thread is let end
// before the next call, so that what is measured is what ended connections
// keep, not threads still on their way out (nor the memory pools the
// allocator makes for threads that overlap).
TEST_F(StandIn, ConexoesEncerradasNaoGuardamSuasLinhas) {
  Prepara();
  const long linhas = teste::LinhasProcesso();  // the server's own, before any connection
  ASSERT_GT(linhas, 0);
  const auto Chama = [&] {
    srv->FinalizaSrvFTP();  // one connection per call
    ASSERT_TRUE(teste::EsperaAte([&] { return teste::LinhasProcesso() <= linhas; }, std::chrono::seconds(30),
                                 std::chrono::milliseconds(1)))
        << "a connection's thread still ran after 30 s";
    ASSERT_EQ(teste::LinhasProcesso(), linhas);
  };
  Chama();
  const long antes = teste::MemoriaProcessoKiB("VmSize");
  constexpr int kConexoes = 300;
  for (int i = 0; i < kConexoes; ++i) {
    Chama();
    if (HasFatalFailure()) return;
  }
  const long depois = teste::MemoriaProcessoKiB("VmSize");
  ASSERT_GT(antes, 0);
  // A thread's stack alone is 8 MiB: 300 kept would add 2.4 GiB.
  EXPECT_LT(depois - antes, 256 * 1024) << "address space grew by " << (depois - antes) / 1024 << " MiB";
  EXPECT_EQ(servidor->Chamadas().size(), static_cast<size_t>(kConexoes + 1));
}

// The program as the end-to-end tests run it: one command, the port on the
// first line, one line per call, a clean stop on SIGTERM.
TEST(ProgramaAppserver, IniciaAtendeEParaComSigterm) {
  PastaTemporaria pasta;
  teste::Grava(pasta.path() / "pub" / "Atualizador.exe", "x");
  teste::Grava(pasta.path() / "a.ini", "[servidor]\npublicacao = pub\nporta = 0\n");
  teste::ProcessoFundo programa(
      {TARVEX_BINARY_DIR "/tools/appserver/tarvex-appserver", (pasta.path() / "a.ini").string()});
  const std::string linha = programa.LeLinha();
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(linha, m, std::regex("^tarvex-appserver listening on 127\\.0\\.0\\.1:([0-9]+)")))
      << linha;
  TROIndyTCPChannel canal;
  canal.Port = std::stoi(m[1]);
  TROBinMessage mensagem;
  InicializaSrvTarvexBib_Lib_Intf();
  {
    TsrvAtualizador_Proxy proxy(mensagem, canal);
    EXPECT_EQ(proxy.AutoAtualiza(TSistema::SRVSIP)->GetArquivos()->GetItem(0)->Tamanho(), 1);
  }
  FinalizaSrvTarvexBib_Lib_Intf();
  EXPECT_EQ(programa.LeLinha(), "srvAtualizador.AutoAtualiza(6)");
  programa.Sinal(SIGTERM);
  EXPECT_EQ(programa.Espera(), 0);  // -1 when a signal, not its own exit, ended it
}

// A publish folder that is missing, or a file in its place, stops the program
// before it listens, with one line that names the folder; beside an existing
// folder it starts (above).
TEST(ProgramaAppserver, RecusaUmaPastaDePublicacaoQueNaoExiste) {
  struct Caso {
    const char* nome;
    bool arquivoNoLugar;
    const char* erro;
  };
  const Caso casos[] = {
      {"missing", false, "does not exist"},
      {"a file in its place", true, "is not a folder"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    PastaTemporaria pasta;
    if (caso.arquivoNoLugar) teste::Grava(pasta.path() / "pub", "x");
    teste::Grava(pasta.path() / "a.ini", "[servidor]\npublicacao = pub\nporta = 0\n");
    teste::OpcoesProcesso op;
    op.limite = std::chrono::seconds(20);
    const teste::SaidaProcesso r = teste::ExecutaProcesso(
        {TARVEX_BINARY_DIR "/tools/appserver/tarvex-appserver", (pasta.path() / "a.ini").string()}, op);
    EXPECT_FALSE(r.estourou) << "it started without its publish folder";
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(r.saida, "");
    EXPECT_EQ(r.erro, "tarvex-appserver: The publish folder \"" + (pasta.path() / "pub").string() + "\" " +
                          caso.erro + "\n");
  }
}

}  // namespace
}  // namespace tarvex
