// buscaArquivos end to end: real HTTP and TFTP file servers on loopback, a
// client folder and a log folder of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "common/config/MD5.h"
#include "platform/net/server/ServidorArquivos.h"
#include "platform/net/tests/ServidorHttpCru.h"
#include "platform/system/core/NomesTemporarios.h"
#include "platform/system/core/Processos.h"
#include "platform/system/core/Texto.h"
#include "platform/system/tests/DiscoMemoria.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "updater/core/AtualizadorFuncs.h"
#include "updater/core/TransferenciaDownload.h"
#include "updater/tests/Apoio.h"

namespace tarvex {
namespace {

using namespace teste;
using namespace std::chrono_literals;

// How buscaArquivos drove its view, kept beyond the view's life.
struct Registro {
  std::string titulo, origem, destino;
  std::int64_t maximo = -1;
  bool mostrada = false;
  int acompanhamentos = 0;  // transfers the view was given to follow
  bool acompanhando = false;
};

// A view that records how buscaArquivos drives it and can cancel from inside
// a progress event, or do what the test asks there.
class VistaGravada final : public VistaDownload {
 public:
  VistaGravada(Registro& registro, bool cancelaNoProgresso, std::function<void()> aoProgresso)
      : registro_(registro), cancelaNoProgresso_(cancelaNoProgresso), aoProgresso_(std::move(aoProgresso)) {}
  void DefineTitulo(const std::string& t) override { registro_.titulo = t; }
  void Mostra() override { registro_.mostrada = true; }
  void Acompanha(ui::TransferenciaDownload* transferencia) override {
    transferencia_ = transferencia;
    registro_.acompanhando = transferencia != nullptr;
    if (transferencia) ++registro_.acompanhamentos;
  }
  void MostraOrigem(const std::string& texto) override { registro_.origem = texto; }
  void MostraDestino(const std::string& destino) override { registro_.destino = destino; }
  void MostraMaximo(std::int64_t maximo) override { registro_.maximo = maximo; }
  void MostraProgresso(const std::string&, std::int64_t) override {
    if (aoProgresso_) aoProgresso_();
    if (cancelaNoProgresso_ && transferencia_) transferencia_->Interrompe();
  }

 private:
  Registro& registro_;
  bool cancelaNoProgresso_;
  std::function<void()> aoProgresso_;
  ui::TransferenciaDownload* transferencia_ = nullptr;
};

constexpr int kHttp = 0;
constexpr int kTftp = 1;

class BuscaArquivosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raiz_ = pasta_.path() / "publica";
    cliente_ = (pasta_.path() / "cliente").string() + "/";
    fs::create_directories(raiz_);
    fs::create_directories(cliente_);
    fs::create_directories(pasta_.path() / "bin");
    http_ = std::make_unique<ServidorHttpArquivos>(raiz_);
    tftp_ = std::make_unique<ServidorTftpArquivos>(raiz_);
    ambiente_.criaVista = [this]() -> std::unique_ptr<VistaDownload> {
      janela_ = Registro{};
      return std::make_unique<VistaGravada>(janela_, cancela_, aoProgresso_);
    };
    ambiente_.pausa = [this](std::chrono::milliseconds tempo) { pausas_.push_back(tempo); };
    AmbienteLog log;
    log.executavel = (pasta_.path() / "bin" / "atualizador").string();
    ambiente_.log = log;
  }

  // Publishes a file and describes it as the server would.
  std::unique_ptr<TInfoArquivo> Publica(const std::string& nome, const std::string& dados) {
    std::string relativo = nome;
    for (char& c : relativo) c = c == '\\' ? '/' : c;
    Grava(raiz_ / relativo, dados);
    auto info = std::make_unique<TInfoArquivo>();
    info->SetNome(nome);
    info->SetData(kData);
    info->SetTamanho(static_cast<std::int64_t>(dados.size()));
    info->SetMD5(MD5ToHex(MD5DigestOfString(dados)));
    return info;
  }
  bool Busca(const TInfoArquivo& info, int protocolo) {
    const int porta = protocolo == kHttp ? http_->Porta() : tftp_->Porta();
    return buscaArquivos(info, protocolo, porta, true, cliente_, "127.0.0.1", ambiente_);
  }
  fs::path ArquivoLog() const { return pasta_.path() / "bin" / "temp" / "LogError.txt"; }
  std::string Log() const { return DeCp1252(Le(ArquivoLog())); }
  // Nothing but the expected files stays in the client folder.
  // A small, sound file listed with each of the sizes in turn, over both
  // protocols: it arrives whole every time, and nothing is left beside it
  // nor logged.
  void ChegaListadoComCadaTamanho(std::initializer_list<std::int64_t> tamanhos) {
    const std::string conteudo = Conteudo(360);
    for (const std::int64_t tamanho : tamanhos) {
      for (const int protocolo : {kHttp, kTftp}) {
        SCOPED_TRACE(std::to_string(tamanho) + " " + std::to_string(protocolo));
        ArquivoAntigo("t.dll");
        const auto info = Publica("t.dll", conteudo);
        info->SetTamanho(tamanho);
        ASSERT_TRUE(Busca(*info, protocolo)) << Log();
        EXPECT_EQ(Le(cliente_ + "t.dll"), conteudo);
        EXPECT_EQ(ArquivosDoCliente(), std::vector<std::string>{"t.dll"});
      }
    }
    EXPECT_FALSE(fs::exists(ArquivoLog())) << Log();
  }

  std::vector<std::string> ArquivosDoCliente() const {
    std::vector<std::string> nomes;
    for (const auto& entrada : fs::recursive_directory_iterator(cliente_)) {
      nomes.push_back(fs::relative(entrada.path(), cliente_).string());
    }
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }
  void ArquivoAntigo(const std::string& nome) { Grava(fs::path(cliente_) / nome, "antigo"); }

  const DateTime kData = CodificaDataHora(2024, 5, 17, 10, 30, 42);
  PastaTemporaria pasta_;
  fs::path raiz_;
  std::string cliente_;
  std::unique_ptr<ServidorHttpArquivos> http_;
  std::unique_ptr<ServidorTftpArquivos> tftp_;
  AmbienteBusca ambiente_;
  Registro janela_;
  bool cancela_ = false;
  std::function<void()> aoProgresso_;  // runs at each progress the view draws
  std::vector<std::chrono::milliseconds> pausas_;
};

TEST_F(BuscaArquivosTest, FetchesDatesAndVerifiesFilesOverBothProtocols) {
  // Small, exactly two TFTP blocks of 1500 (an empty block ends it) and many blocks.
  for (const int protocolo : {kHttp, kTftp}) {
    for (const std::size_t tamanho : {std::size_t{10}, std::size_t{3000}, std::size_t{100001}}) {
      SCOPED_TRACE(std::to_string(protocolo) + " " + std::to_string(tamanho));
      pausas_.clear();
      const std::string nome = "arq" + std::to_string(tamanho) + ".dll";
      ArquivoAntigo(nome);
      const auto info = Publica(nome, Conteudo(tamanho, protocolo + 3));
      ASSERT_TRUE(Busca(*info, protocolo));
      EXPECT_EQ(Le(cliente_ + nome), Conteudo(tamanho, protocolo + 3));
      EXPECT_DOUBLE_EQ(DataLocalArquivo(cliente_ + nome), kData);
      EXPECT_FALSE(PrecisaAtualizar(cliente_ + nome, *info));
      EXPECT_EQ(pausas_, (std::vector<std::chrono::milliseconds>{1000ms, 1000ms}));
      EXPECT_EQ(janela_.titulo, "Atualizando o Tarvex");
      // The bar runs to the size the server's list gave (TFTP) or the answer announced (HTTP).
      EXPECT_EQ(janela_.maximo, static_cast<std::int64_t>(tamanho));
      EXPECT_TRUE(janela_.mostrada);
      EXPECT_EQ(janela_.acompanhamentos, 1);
      EXPECT_FALSE(janela_.acompanhando);  // not past the transfer
      EXPECT_EQ(janela_.origem, "Atualização de 127.0.0.1");
      EXPECT_EQ(janela_.destino, cliente_ + nome);  // the file named, not the temporary one written
    }
  }
  EXPECT_EQ(ArquivosDoCliente(), (std::vector<std::string>{"arq10.dll", "arq100001.dll", "arq3000.dll"}));
  EXPECT_FALSE(fs::exists(ArquivoLog()));
}

TEST_F(BuscaArquivosTest, AReplacedFileKeepsItsPermissions) {
  ArquivoAntigo("programa");
  fs::permissions(cliente_ + "programa", fs::perms(0750));
  const auto info = Publica("programa", "nova versao");
  ASSERT_TRUE(Busca(*info, kHttp));
  EXPECT_EQ(Le(cliente_ + "programa"), "nova versao");
  EXPECT_EQ(fs::status(cliente_ + "programa").permissions(), fs::perms(0750));
}

TEST_F(BuscaArquivosTest, AWindowsNameReachesTheServerAsWrittenAndLandsInSubFolders) {
  const auto info = Publica("sub\\pasta\\c.dll", "c");
  ASSERT_TRUE(Busca(*info, kHttp));
  // The server found the file by the name as written; a Windows name lands
  // in sub-folders, which the HTTP transfer creates.
  EXPECT_EQ(Le(cliente_ + "sub/pasta/c.dll"), "c");
}

TEST_F(BuscaArquivosTest, AnErrorStatusIsRejectedByTheDigestAndLeavesTheOldFile) {
  ArquivoAntigo("e.dll");
  // A file larger than the server's error page, so that the page fits the
  // listed size and only the digest can reject it.
  const auto info = Publica("e.dll", "a versão nova do arquivo");
  fs::remove(raiz_ / "e.dll");  // the server answers 404
  EXPECT_FALSE(Busca(*info, kHttp));
  EXPECT_EQ(Le(cliente_ + "e.dll"), "antigo");
  EXPECT_EQ(ArquivosDoCliente(), std::vector<std::string>{"e.dll"});
  EXPECT_FALSE(fs::exists(ArquivoLog()));  // a mismatch is not logged
}

TEST_F(BuscaArquivosTest, ADigestInUpperCaseFailsEveryFetch) {
  ArquivoAntigo("f.dll");
  const auto info = Publica("f.dll", "novo");
  info->SetMD5(MaiusculasAscii(info->MD5()));
  EXPECT_FALSE(Busca(*info, kTftp));
  EXPECT_EQ(Le(cliente_ + "f.dll"), "antigo");
  EXPECT_EQ(ArquivosDoCliente(), std::vector<std::string>{"f.dll"});
}

TEST_F(BuscaArquivosTest, TransferErrorsAreLoggedAndLeaveTheOldFile) {
  ArquivoAntigo("g.dll");
  const auto info = Publica("g.dll", Conteudo(5000));

  tftp_->DefineFalhas(FalhasTftp{std::nullopt, std::string("Disco cheio")});
  EXPECT_FALSE(Busca(*info, kTftp));
  const std::string log = Log();
  EXPECT_NE(log.find("Rotina/Tabela: Atualizador: buscaArquivos\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nErro: Erro: Disco cheio\r\n\r\n"), std::string::npos) << log;

  ambiente_.transferencia.tempoEsperaTftp = 300ms;
  tftp_->DefineFalhas(FalhasTftp{1, std::nullopt});  // one block, then silence: time-out
  EXPECT_FALSE(Busca(*info, kTftp));
  EXPECT_GT(Log().size(), log.size());

  http_->Para();  // nobody listens any more
  EXPECT_FALSE(Busca(*info, kHttp));
  EXPECT_EQ(Ocorrencias(Log(), "Rotina/Tabela: Atualizador: buscaArquivos"), 3u) << Log();

  EXPECT_EQ(Le(cliente_ + "g.dll"), "antigo");
  EXPECT_EQ(ArquivosDoCliente(), std::vector<std::string>{"g.dll"});
}

TEST_F(BuscaArquivosTest, ACancelFromAProgressEventFailsSilently) {
  cancela_ = true;
  ArquivoAntigo("h.dll");
  const auto info = Publica("h.dll", Conteudo(300000));
  for (const int protocolo : {kHttp, kTftp}) {
    pausas_.clear();
    EXPECT_FALSE(Busca(*info, protocolo));
    EXPECT_TRUE(pausas_.empty());  // nothing to date or verify
    EXPECT_EQ(Le(cliente_ + "h.dll"), "antigo");
  }
  EXPECT_EQ(ArquivosDoCliente(), std::vector<std::string>{"h.dll"});
  EXPECT_FALSE(fs::exists(ArquivoLog()));
}

TEST_F(BuscaArquivosTest, TftpDoesNotCreateMissingFolders) {
  const auto info = Publica("outra/i.dll", "i");
  EXPECT_FALSE(Busca(*info, kTftp));
  EXPECT_FALSE(fs::exists(cliente_ + "outra"));
  EXPECT_NE(Log().find("Rotina/Tabela: Atualizador: buscaArquivos"), std::string::npos);
  ASSERT_TRUE(Busca(*info, kHttp));
  EXPECT_EQ(Le(cliente_ + "outra/i.dll"), "i");
}

TEST_F(BuscaArquivosTest, NamesLeavingTheClientFolderAreRefusedAndLogged) {
  Grava(raiz_ / "x.dll", "x");
  for (const std::string nome : {"../x.dll", "..\\x.dll", "/tmp/x.dll"}) {
    const auto info = Publica("x.dll", "x");
    info->SetNome(nome);
    EXPECT_FALSE(Busca(*info, kHttp)) << nome;
    EXPECT_FALSE(Busca(*info, kTftp)) << nome;
    EXPECT_EQ(janela_.acompanhamentos, 0) << nome;  // no transfer started
  }
  EXPECT_FALSE(fs::exists(pasta_.path() / "x.dll"));
  EXPECT_TRUE(ArquivosDoCliente().empty());
  EXPECT_NE(Log().find("Erro: Erro: Nome de arquivo recusado: \"../x.dll\""), std::string::npos) << Log();
}

TEST_F(BuscaArquivosTest, NamesWithControlBytesAreRefusedBeforeAnyTransfer) {
  using namespace std::string_literals;
  // "x.dll" is what a name cut at its zero byte would fetch.
  const auto info = Publica("x.dll", "x");
  for (const std::string& nome : {"x.dll\0.txt"s, "x.dll\x01"s, "x.dll\r\nRotina/Tabela: forjado"s,
                                  "x\x1B[2J.dll"s, "x.dll\x1F"s, "x.dll\x7F"s}) {
    info->SetNome(nome);
    for (const int protocolo : {kHttp, kTftp}) {
      EXPECT_FALSE(Busca(*info, protocolo)) << TextoVisivel(nome);
      EXPECT_EQ(janela_.acompanhamentos, 0) << TextoVisivel(nome);  // no transfer started
    }
  }
  EXPECT_TRUE(ArquivosDoCliente().empty());
  const std::string log = Log();
  EXPECT_NE(log.find("Erro: Erro: Nome de arquivo recusado: \"x.dll\\x00.txt\"\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Nome de arquivo recusado: \"x.dll\\x0D\\x0ARotina/Tabela: forjado\"\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("\r\nRotina/Tabela: forjado"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1B'), std::string::npos) << TextoVisivel(log);
}

TEST_F(BuscaArquivosTest, NamesUpToTheFileSystemsLimitAreFetchedOverBothProtocols) {
  // The temporary name "<name>.baixando-<tail>" would pass 255 bytes.
  for (const std::size_t tamanho : {std::size_t{236}, std::size_t{250}, std::size_t{255}}) {
    const std::string nome = std::string(tamanho - 4, 'n') + ".dll";
    // Two bytes a letter, so that a cut may fall inside one.
    std::string acentuado = tamanho % 2 ? "a" : "";
    while (acentuado.size() + 4 < tamanho) acentuado += "ç";
    acentuado += ".dll";
    for (const std::string& n : {nome, acentuado}) {
      for (const int protocolo : {kHttp, kTftp}) {
        SCOPED_TRACE(std::to_string(n.size()) + " " + std::to_string(protocolo));
        ArquivoAntigo(n);
        const auto info = Publica(n, Conteudo(3000, protocolo + 1));
        ASSERT_TRUE(Busca(*info, protocolo)) << Log();
        EXPECT_EQ(Le(cliente_ + n), Conteudo(3000, protocolo + 1));
        fs::remove(cliente_ + n);
      }
    }
  }
  EXPECT_TRUE(ArquivosDoCliente().empty());
}

TEST_F(BuscaArquivosTest, LeftOversOfALongNameAreFoundUnderItsCutName) {
  ProcessoFundo terminado({"/bin/true"});
  const long morto = terminado.Pid();
  terminado.Espera();
  const std::string nome = std::string(246, 'l') + ".dll";  // 250 bytes
  // What a killed run left: the name cut to fit 255 bytes with its marker and tail.
  const auto sobra = [&](const std::string& arquivo, const std::string& aleatorio) {
    const std::string marca = ".baixando-" + MarcaMaquina() + "-" + std::to_string(morto) + "-" + aleatorio;
    const std::string s = arquivo.substr(0, std::min(arquivo.size(), 255 - marca.size())) + marca;
    Grava(fs::path(cliente_) / s, "pedaço");
    return s;
  };
  const std::string longa = sobra(nome, "0000000c");
  const std::string longaOutra = sobra(nome, "0012d687");
  // A short file whose name begins the long one: its left-overs are its own.
  const std::string curta = sobra(nome.substr(0, 20), "00000001");
  ASSERT_EQ(longa.size(), 255u);
  ArquivoAntigo(nome);
  ASSERT_TRUE(Busca(*Publica(nome, "novo"), kHttp));
  EXPECT_FALSE(fs::exists(cliente_ + longa));
  EXPECT_FALSE(fs::exists(cliente_ + longaOutra));
  EXPECT_EQ(ArquivosDoCliente(), (std::vector<std::string>{curta, nome}));
  ASSERT_TRUE(Busca(*Publica(nome.substr(0, 20), "c"), kTftp));
  EXPECT_EQ(ArquivosDoCliente(), (std::vector<std::string>{nome.substr(0, 20), nome}));
}

TEST(TamanhoPermitido, AnEmptyFileAllowsNothingAndAnUnusableSizeTheFixedCap) {
  const std::string outro = MD5ToHex(MD5DigestOfString("x"));
  EXPECT_EQ(TamanhoPermitido(1000, outro), 1000);
  EXPECT_EQ(TamanhoPermitido(1000, kMD5Vazio), 1000);
  EXPECT_EQ(TamanhoPermitido(0, kMD5Vazio), 0);
  EXPECT_EQ(TamanhoPermitido(0, MaiusculasAscii(kMD5Vazio)),
            kTamanhoSemLista);  // as the digest check compares
  EXPECT_EQ(TamanhoPermitido(0, outro), kTamanhoSemLista);
  EXPECT_EQ(TamanhoPermitido(-1, kMD5Vazio), kTamanhoSemLista);
  EXPECT_EQ(TamanhoPermitido(std::numeric_limits<std::int64_t>::min(), outro), kTamanhoSemLista);
  EXPECT_EQ(MD5ToHex(MD5DigestOfString("")), kMD5Vazio);
}

// Up to 16 MiB of body without a length, then the connection closes.
bool CorpoLongo(ServidorHttpCru& s, int fd, const std::string&) {
  return ServidorHttpCru::CorpoSemFim(s, fd, 256);
}

TEST_F(BuscaArquivosTest, AnAnnouncedEmptyFileTakesNoByteOverBothProtocols) {
  ArquivoAntigo("v.dll");
  const auto info = Publica("v.dll", Conteudo(100000));
  info->SetTamanho(0);
  info->SetMD5(std::string(kMD5Vazio));
  ServidorHttpCru longo(CorpoLongo);
  EXPECT_FALSE(buscaArquivos(*info, kHttp, longo.Porta(), true, cliente_, "127.0.0.1", ambiente_));
  EXPECT_FALSE(Busca(*info, kTftp));
  EXPECT_EQ(Le(cliente_ + "v.dll"), "antigo");
  EXPECT_EQ(ArquivosDoCliente(), std::vector<std::string>{"v.dll"});
  EXPECT_EQ(Ocorrencias(Log(), "mais que os 0 bytes anunciados"), 2u) << Log();
  // A file that is empty indeed still arrives.
  for (const int protocolo : {kHttp, kTftp}) {
    ArquivoAntigo("vazio.dll");
    ASSERT_TRUE(Busca(*Publica("vazio.dll", ""), protocolo)) << protocolo;
    EXPECT_EQ(Le(cliente_ + "vazio.dll"), "");
  }
}

// A size no disk could hold, as a server that lists nonsense sends it:
// 9 223 372 036 854 775 807 bytes.
constexpr std::int64_t kTamanhoAbsurdo = std::numeric_limits<std::int64_t>::max();

TEST_F(BuscaArquivosTest, WithoutAUsableSizeTheDisksReserveEndsTheTransfer) {
  // A disk of the test's own, and a reserve that leaves these transfers 2 MiB
  // of its free space, for a file twice that size.
  const DiscoMemoria disco(cliente_, 8 << 20);
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  ArquivoAntigo("w.dll");
  const auto info = Publica("w.dll", Conteudo(4 << 20));
  const std::int64_t reserva = disco.Livre() - (std::int64_t{2} << 20);
  ambiente_.transferencia.reservaLivre = reserva;
  ServidorHttpCru longo(CorpoLongo);
  // A size larger than the whole disk is no more use than none.
  for (const std::int64_t tamanho : {std::int64_t{0}, std::int64_t{-1}, disco.Total() + 1, kTamanhoAbsurdo}) {
    info->SetTamanho(tamanho);
    EXPECT_FALSE(buscaArquivos(*info, kHttp, longo.Porta(), true, cliente_, "127.0.0.1", ambiente_))
        << tamanho;
    EXPECT_FALSE(Busca(*info, kTftp)) << tamanho;
  }
  EXPECT_EQ(Le(cliente_ + "w.dll"), "antigo");
  EXPECT_EQ(ArquivosDoCliente(), std::vector<std::string>{"w.dll"});
  EXPECT_EQ(Ocorrencias(Log(), "o disco ficaria com menos de " + std::to_string(reserva) + " bytes livres"),
            8u)
      << Log();
}

// A server that lists a size larger than the whole disk of the client folder
// for a small, sound file: the size counts as none, as 0 and -1 do, so the
// file arrives within the transfers' reserve (64 MiB, for which this disk has
// room) and its digest decides; beside it, the file listed with its own size.
TEST_F(BuscaArquivosTest, ASizeLargerThanTheWholeDiskCountsAsNoneAndTheFileArrives) {
  const DiscoMemoria disco(cliente_, ui::kReservaLivrePadrao + (8 << 20));
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  ChegaListadoComCadaTamanho(
      {std::int64_t{360}, disco.Total() + 1, kTamanhoAbsurdo, std::int64_t{0}, std::int64_t{-1}});
}

// A file system that reports no size (memory mounted without a set size,
// bounded by memory only; some network and FUSE mounts) says nothing of its
// room: every file arrives, listed with its own size or with none, and the
// writes alone could fail it.
TEST_F(BuscaArquivosTest, OnADiskThatReportsNoSizeEveryFileArrives) {
  const DiscoMemoria disco(cliente_, 0);
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  ASSERT_EQ(disco.Total(), 0);
  ChegaListadoComCadaTamanho({std::int64_t{360}, std::int64_t{0}});
}

// A disk far fuller than the transfers' reserve allows: every file the list
// gives a size for arrives as long as it fits, the last one taking all the
// room left.
TEST_F(BuscaArquivosTest, OnANearlyFullDiskEveryListedFileThatFitsArrives) {
  const DiscoMemoria disco(cliente_, 4 << 20);
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  ASSERT_LT(disco.Livre(), ui::kReservaLivrePadrao);
  for (const int protocolo : {kHttp, kTftp}) {
    SCOPED_TRACE(protocolo);
    ArquivoAntigo("Bibliote.exe");
    ASSERT_TRUE(Busca(*Publica("Bibliote.exe", Conteudo(249, protocolo + 1)), protocolo)) << Log();
    ArquivoAntigo("grande.dll");
    ASSERT_TRUE(Busca(*Publica("grande.dll", Conteudo(1 << 20, protocolo + 1)), protocolo)) << Log();
    const auto livre = static_cast<std::size_t>(disco.Livre());
    ASSERT_TRUE(Busca(*Publica("resto.dll", Conteudo(livre, protocolo + 1)), protocolo)) << Log();
    EXPECT_EQ(disco.Livre(), 0);
    EXPECT_EQ(ArquivosDoCliente(), (std::vector<std::string>{"Bibliote.exe", "grande.dll", "resto.dll"}));
    for (const char* nome : {"Bibliote.exe", "grande.dll", "resto.dll"}) {
      EXPECT_EQ(Le(cliente_ + nome), Le(raiz_ / nome)) << nome;
      fs::remove(cliente_ + nome);
    }
  }
}

// On the same disk what cannot fit fails, and leaves the old file and the
// disk's free space as they were: a file listed larger than the room left at
// once, before its transfer; a file of no usable size at the reserve.
TEST_F(BuscaArquivosTest, OnANearlyFullDiskWhatCannotFitFailsAndLeavesTheDiskAsItWas) {
  const DiscoMemoria disco(cliente_, 4 << 20);
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  ArquivoAntigo("g.dll");
  const std::int64_t livre = disco.Livre();
  const auto info = Publica("g.dll", Conteudo(static_cast<std::size_t>(livre) + 1));
  ServidorHttpCru longo(CorpoLongo);
  const std::string reserva =
      "o disco ficaria com menos de " + std::to_string(ui::kReservaLivrePadrao) + " bytes livres";
  const auto necessarios = [&](std::int64_t tamanho) {
    return "são necessários " + std::to_string(tamanho) + " bytes e o disco tem " + std::to_string(livre) +
           " bytes livres";
  };
  const std::int64_t total = disco.Total();
  ASSERT_LT(livre, total);  // the old file takes some
  const struct {
    std::int64_t tamanho;
    std::string erro;
    bool antesDoPedido;
  } casos[] = {
      {livre + 1, necessarios(livre + 1), true},
      {total, necessarios(total), true},  // the whole disk: a size it could hold
      {total + 1, reserva, false},
      {kTamanhoAbsurdo, reserva, false},
      {0, reserva, false},
      {-1, reserva, false},
  };
  for (const auto& c : casos) {
    for (const int protocolo : {kHttp, kTftp}) {
      SCOPED_TRACE(std::to_string(c.tamanho) + " " + std::to_string(protocolo));
      info->SetTamanho(c.tamanho);
      fs::remove(ArquivoLog());
      const int porta = protocolo == kHttp ? longo.Porta() : tftp_->Porta();
      EXPECT_FALSE(buscaArquivos(*info, protocolo, porta, true, cliente_, "127.0.0.1", ambiente_));
      EXPECT_NE(Log().find(c.erro), std::string::npos) << Log();
      if (c.antesDoPedido) {
        EXPECT_EQ(janela_.maximo, -1);  // no transfer began
      }
      EXPECT_EQ(Le(cliente_ + "g.dll"), "antigo");
      EXPECT_EQ(ArquivosDoCliente(), std::vector<std::string>{"g.dll"});
      EXPECT_EQ(disco.Livre(), livre);
    }
  }
}

// A file that fit when its transfer began, on a disk that another program
// fills meanwhile: the transfer fails as any write does, and the old file
// stays.
TEST_F(BuscaArquivosTest, ADiskThatFillsUpDuringATransferFailsItAndKeepsTheOldFile) {
  const DiscoMemoria disco(cliente_, 4 << 20);
  if (!disco.Montado()) GTEST_SKIP() << "this process may not mount a memory file system";
  ArquivoAntigo("h.dll");
  const auto info = Publica("h.dll", Conteudo(2 << 20));
  aoProgresso_ = [&] {
    if (disco.Livre() > 0) disco.Enche("ocupa");
  };
  for (const int protocolo : {kHttp, kTftp}) {
    SCOPED_TRACE(protocolo);
    EXPECT_FALSE(Busca(*info, protocolo));
    EXPECT_EQ(Le(cliente_ + "h.dll"), "antigo");
    EXPECT_EQ(ArquivosDoCliente(), (std::vector<std::string>{"h.dll", "ocupa"}));
    EXPECT_NE(Log().find("Não foi possível gravar o arquivo"), std::string::npos) << Log();
    fs::remove(cliente_ + "ocupa");
    fs::remove(ArquivoLog());
  }
}

TEST_F(BuscaArquivosTest, ADateBetweenTwoDosStepsIsFetchedAgainNextTime) {
  const auto info = Publica("j.dll", "j");
  info->SetData(CodificaDataHora(2024, 5, 17, 10, 30, 43));
  ASSERT_TRUE(Busca(*info, kHttp));
  EXPECT_DOUBLE_EQ(DataLocalArquivo(cliente_ + "j.dll"), kData);
  EXPECT_TRUE(PrecisaAtualizar(cliente_ + "j.dll", *info));
}

TEST_F(BuscaArquivosTest, MoreBytesThanTheListSaysFailTheFetchAndAreLogged) {
  ArquivoAntigo("m.dll");
  const auto info = Publica("m.dll", Conteudo(20000));
  info->SetTamanho(6000);  // the list promises less than the server sends
  for (const int protocolo : {kHttp, kTftp}) {
    SCOPED_TRACE(protocolo);
    EXPECT_FALSE(Busca(*info, protocolo));
    EXPECT_EQ(Le(cliente_ + "m.dll"), "antigo");
  }
  EXPECT_EQ(ArquivosDoCliente(), std::vector<std::string>{"m.dll"});
  EXPECT_NE(Log().find("mais que os 6000 bytes anunciados"), std::string::npos) << Log();
}

TEST_F(BuscaArquivosTest, AnHttpServerThatGoesQuietTimesOutAndIsLogged) {
  ServidorHttpCru mudo([](ServidorHttpCru& s, int fd, const std::string&) {
    ServidorHttpCru::Envia(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nparte");
    s.EsperaParar();
    return false;
  });
  ArquivoAntigo("q.dll");
  const auto info = Publica("q.dll", std::string(100, 'q'));
  ambiente_.transferencia.tempoOciosoHttp = 700ms;
  EXPECT_FALSE(buscaArquivos(*info, kHttp, mudo.Porta(), true, cliente_, "127.0.0.1", ambiente_));
  EXPECT_EQ(Le(cliente_ + "q.dll"), "antigo");
  EXPECT_EQ(ArquivosDoCliente(), std::vector<std::string>{"q.dll"});
  EXPECT_NE(Log().find("Erro: Erro: Tempo esgotado"), std::string::npos) << Log();
}

// A transfer's left-over as a run left it: "<file>.baixando-<machine>-<process>-<random>".
std::string NomeSobra(const std::string& arquivo, const std::string& maquina, long processo,
                      const std::string& aleatorio) {
  return arquivo + ".baixando-" + maquina + "-" + std::to_string(processo) + "-" + aleatorio;
}

// A machine mark that is not this machine's.
std::string OutraMaquina() {
  return MarcaMaquina() == "0123456789ab" ? "ba9876543210" : "0123456789ab";
}

// Names that only look like left-overs, which no clean-up touches.
std::vector<std::string> NomesMalFormados(const std::string& arquivo, long processo) {
  const std::string m = MarcaMaquina();
  const std::string p = std::to_string(processo);
  return {arquivo + ".baixando-x-1",
          arquivo + ".baixando-9-",
          arquivo + ".baixando-" + m + "-" + p + "-0a1b2c",
          arquivo + ".baixando-" + m.substr(1) + "-" + p + "-0a1b2c3d",
          arquivo + ".baixando-" + m + "-" + p + "-0A1B2C3D",
          arquivo + ".baixando-" + m + "--0a1b2c3d",
          arquivo + ".baixando-" + m + "-" + p + "-0a1b2c3d-1"};
}

TEST_F(BuscaArquivosTest, LeftOversOfGoneProcessesAreRemovedOnTheNextFetchOfTheirFile) {
  // A process that has ended, and one that still runs.
  ProcessoFundo terminado({"/bin/true"});
  const long morto = terminado.Pid();
  terminado.Espera();
  ProcessoFundo vivo({"/bin/sleep", "60"});
  const std::string aqui = MarcaMaquina();
  const auto sobra = [&](const std::string& arquivo, const std::string& maquina, long processo,
                         const std::string& aleatorio) {
    const std::string nome = NomeSobra(arquivo, maquina, processo, aleatorio);
    Grava(fs::path(cliente_) / nome, "pedaço");
    return nome;
  };
  const std::string morta1 = sobra("k.dll", aqui, morto, "00000001");
  const std::string morta2 = sobra("sub/k.dll", aqui, morto, "00000007");
  const std::string deOutro = sobra("outro.dll", aqui, morto, "00000003");
  // May be transfers under way: of a process that runs here (this one
  // included), and of another machine, where the number of a process gone
  // here may well run.
  std::vector<std::string> ficam = {sobra("k.dll", aqui, vivo.Pid(), "00000002"),
                                    sobra("k.dll", aqui, IdProcessoAtual(), "00000004"),
                                    sobra("k.dll", OutraMaquina(), morto, "00000005")};
  // The older form tells no machine: judged by its age alone.
  ficam.push_back("k.dll.baixando-" + std::to_string(morto) + "-1");
  Grava(fs::path(cliente_) / ficam.back(), "pedaço");
  for (const std::string& nome : NomesMalFormados("k.dll", morto)) {
    Grava(fs::path(cliente_) / nome, "não é de uma transferência");
    ficam.push_back(nome);
  }
  ArquivoAntigo("k.dll");

  const auto info = Publica("k.dll", "k");
  ASSERT_TRUE(Busca(*info, kHttp));
  EXPECT_FALSE(fs::exists(fs::path(cliente_) / morta1));
  ficam.insert(ficam.end(), {"k.dll", deOutro, "sub", morta2});
  std::sort(ficam.begin(), ficam.end());
  EXPECT_EQ(ArquivosDoCliente(), ficam);
  // Each folder's left-overs go with the fetch of their own file.
  ASSERT_TRUE(Busca(*Publica("sub/k.dll", "k"), kHttp));
  ASSERT_TRUE(Busca(*Publica("outro.dll", "o"), kTftp));
  EXPECT_FALSE(fs::exists(fs::path(cliente_) / morta2));
  EXPECT_FALSE(fs::exists(fs::path(cliente_) / deOutro));
  EXPECT_TRUE(fs::exists(fs::path(cliente_) / ficam.front()));
}

// Whatever made it, a left-over that nothing has changed for a day is no
// transfer in progress (a transfer writes its file all the time); one day
// less a little, it may be.
TEST_F(BuscaArquivosTest, LeftOversUnchangedForADayGoWhoeverMadeThem) {
  ProcessoFundo vivo({"/bin/sleep", "60"});
  const std::vector<std::string> sobras = {NomeSobra("k.dll", MarcaMaquina(), vivo.Pid(), "00000002"),
                                           NomeSobra("k.dll", MarcaMaquina(), IdProcessoAtual(), "00000004"),
                                           NomeSobra("k.dll", OutraMaquina(), vivo.Pid(), "00000005"),
                                           "k.dll.baixando-" + std::to_string(vivo.Pid()) + "-1",
                                           ".k.dll.salvando-" + std::to_string(vivo.Pid()) + "-aZ09xY"};
  const std::vector<std::string> malFormados = NomesMalFormados("k.dll", vivo.Pid());
  for (const auto& adiante : {kIdadeAbandono - 1min, kIdadeAbandono + 1min}) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::minutes>(adiante).count());
    for (const auto& nome : sobras) Grava(fs::path(cliente_) / nome, "pedaço");
    for (const auto& nome : malFormados) Grava(fs::path(cliente_) / nome, "não é de uma transferência");
    ArquivoAntigo("k.dll");
    ambiente_.sobras = std::make_shared<SobrasTransferencias>(
        [adiante] { return std::chrono::system_clock::now() + adiante; });
    ASSERT_TRUE(Busca(*Publica("k.dll", "k"), kTftp));
    const bool abandonadas = adiante > kIdadeAbandono;
    for (std::size_t i = 0; i < sobras.size(); ++i) {
      // A save's hidden file is no transfer's: a fetch never takes it.
      const bool vai = abandonadas && i + 1 < sobras.size();
      EXPECT_EQ(fs::exists(fs::path(cliente_) / sobras[i]), !vai) << sobras[i];
    }
    for (const auto& nome : malFormados) EXPECT_TRUE(fs::exists(fs::path(cliente_) / nome)) << nome;
  }
}

TEST(TextoServidorTest, LongTextsAreCutOnACharacterAndMarked) {
  const std::string limite(kLimiteTextoServidor, 'a');
  EXPECT_EQ(TextoServidor(""), "");
  EXPECT_EQ(TextoServidor("Sistema em manutenção"), "Sistema em manutenção");
  EXPECT_EQ(TextoServidor(limite), limite);
  EXPECT_EQ(TextoServidor(limite + "b"), limite + "…");
  // "ç" (two bytes) across the limit goes whole.
  const std::string antes(kLimiteTextoServidor - 1, 'a');
  EXPECT_EQ(TextoServidor(antes + "çã"), antes + "…");
  EXPECT_EQ(TextoServidor(std::string(256 * 1024 * 1024 / 64, 'x')).size(), kLimiteTextoServidor + 3);
  // Control bytes made visible first: a name cannot start a log line of its own.
  EXPECT_EQ(TextoServidor("a.dll\r\nRotina/Tabela: forjado"), "a.dll\\x0D\\x0ARotina/Tabela: forjado");
  EXPECT_EQ(TextoServidor(std::string(kLimiteTextoServidor, '\n')).size(), kLimiteTextoServidor + 3);
  // A box's text keeps its lines and tabs, within the same limit; an escape
  // sequence still shows.
  EXPECT_EQ(TextoServidor("Sistema em manutenção.\r\nTente mais tarde.\tRamal 21\x1B[2J", Leiaute::Mantido),
            "Sistema em manutenção.\r\nTente mais tarde.\tRamal 21\\x1B[2J");
  EXPECT_EQ(TextoServidor(std::string(kLimiteTextoServidor + 1, '\n'), Leiaute::Mantido),
            std::string(kLimiteTextoServidor, '\n') + "…");
  EXPECT_EQ(TextoServidor(std::string(kLimiteTextoServidor, '\x1B'), Leiaute::Mantido).size(),
            kLimiteTextoServidor + 3);
}

}  // namespace
}  // namespace tarvex
