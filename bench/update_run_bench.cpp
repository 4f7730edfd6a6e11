// Update runs over a client folder that is already current, each beside
// md5sum over the same files. A current run fetches nothing, so its cost
// should be reading and hashing each file once; everything else the run does
// (start-up, the remote calls, the file service, the per-file decisions, the
// program's start) should hardly show beside it.
//
// Every timed row is a series of interleaved pairs: one run of the measured
// command, then one of its reference, and the ratio of the two is taken pair
// by pair, so that a drift of the machine's speed touches both sides alike.
// Each row gives its ratios as min / median / max, and a table of all rows
// with their targets is printed at the end.
//
//   NoOp_500x200MiB/appserver     the real atualizador (a process, console
//                                 mode, program 0) against tarvex-appserver as
//                                 a process, over 500 files of 200 MiB (sizes
//                                 from 1 KiB to a few MiB, some in
//                                 sub-folders) ÷ md5sum of the same files
//   NoOp_500x200MiB/prepared      the same against a server whose answers were
//                                 prepared in advance (in this process)
//   NoOp_10000x4KiB/appserver     as above over 10 000 files of 4 KiB
//   NoOp_10000x4KiB/prepared
//   PeakRss_1GiB                  the peak resident memory of a run over one
//                                 file of 1 GiB (prepared answers), beside
//                                 md5sum's of the same file
//   AtualizaCliente_10000x4KiB    one AtualizaCliente call of tarvex-appserver
//                                 over the 10 000 unchanged files, after a first
//                                 one (request out, whole reply in), ÷ md5sum
//                                 of the same files
//
// "The same files" are those the run reads: the program's files and the
// updater's own (the run checks it first). Client and publish folder hold the
// same files (hard links: the same bytes, dates and inodes); a run that
// fetched anything would replace a client file and fail the row.
//
// TARVEX_BENCH_ATUALIZADOR and TARVEX_BENCH_APPSERVER name other builds of
// the two programs to measure instead of this build's (another version side
// by side with this one).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/config/MD5.h"
#include "platform/remoting/ROBinMessage.h"
#include "platform/remoting/ROIndyTCPChannel.h"
#include "platform/remoting/ROProxy.h"
#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/DataHora.h"
#include "platform/system/core/VersaoArquivo.h"
#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "platform/system/tests/ServidorTcpTeste.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"
#include "updater/tests/ExecucaoReal.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvex;
using Relogio = std::chrono::steady_clock;

constexpr const char* kNomeAtualizador = "atualizador-bench";  // its own name for the single-instance check
constexpr const char* kPrograma = "Bibliote.exe";              // program 0's executable
constexpr int kPortaArquivosPronto = 1;  // the file port the prepared server announces (never reached)

void Falha(const std::string& texto) {
  throw std::runtime_error(texto);
}

std::string Programa(const char* variavel, const char* padrao) {
  const char* valor = std::getenv(variavel);
  return valor && *valor ? valor : padrao;
}

// ---- Processes -------------------------------------------------------------------

struct Execucao {
  int codigo = -1;
  std::string saida, erro;
  double segundos = 0;
  double cpu = 0;    // user and system time
  long picoKiB = 0;  // peak resident memory, when asked for
};

// Runs a program to its end in `pasta` with `ambiente` set (an empty value
// unsets) and takes the system's account of it. The peak memory is taken by
// /usr/bin/time, a small process of its own: a child forked from this one
// would count this process's memory as its own.
Execucao Executa(const std::vector<std::string>& programa, const fs::path& pasta,
                 const std::map<std::string, std::string>& ambiente = {}, bool pico = false) {
  const fs::path memoria = pasta / ".bench-pico";
  std::vector<std::string> args;
  if (pico) args = {"/usr/bin/time", "-f", "%M", "-o", memoria.string()};
  args.insert(args.end(), programa.begin(), programa.end());
  teste::OpcoesProcesso opcoes;
  opcoes.pasta = pasta.string();
  opcoes.ambiente = ambiente;
  opcoes.limite = std::chrono::hours(12);  // a benchmark waits as long as the run takes
  const auto inicio = Relogio::now();
  teste::SaidaProcesso saida = teste::ExecutaProcesso(args, opcoes);
  Execucao r;
  r.segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
  r.codigo = saida.codigo;
  r.cpu = saida.cpuSegundos;
  r.saida = std::move(saida.saida);
  r.erro = std::move(saida.erro);
  if (pico) {
    r.picoKiB = std::atol(teste::Le(memoria).c_str());
    if (r.picoKiB <= 0) Falha("no peak memory from /usr/bin/time");
    fs::remove(memoria);
  }
  return r;
}

// ---- Folders ---------------------------------------------------------------------

// Pseudo-random bytes, fast enough that 1 GiB takes a second or two.
void GravaAleatorio(const fs::path& caminho, std::int64_t tamanho, std::uint64_t semente) {
  fs::create_directories(caminho.parent_path());
  std::ofstream f(caminho, std::ios::binary);
  std::vector<std::uint64_t> bloco(1 << 14);
  std::uint64_t x = semente * 0x9E3779B97F4A7C15ull + 1;
  for (std::int64_t resta = tamanho; resta > 0;) {
    for (auto& v : bloco) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v = x;
    }
    const auto n = std::min<std::int64_t>(resta, std::int64_t(bloco.size() * sizeof(std::uint64_t)));
    f.write(reinterpret_cast<const char*>(bloco.data()), n);
    resta -= n;
  }
  if (!f) Falha("cannot write " + caminho.string());
}

// The data files of a set: their names and sizes.
using Arquivos = std::vector<std::pair<std::string, std::int64_t>>;

// 500 files, log-uniform between 1 KiB and 4 MiB, 200 MiB in all.
Arquivos QuinhentosArquivos() {
  constexpr int kQuantos = 499;  // and the program's executable
  std::mt19937 gerador(2026);
  std::uniform_real_distribution<double> expoente(10.0, 22.0);
  std::vector<double> pesos(kQuantos);
  double soma = 0;
  for (auto& p : pesos) soma += p = std::exp2(expoente(gerador));
  static const char* const kPastas[] = {"", "Relatorios/", "Bibliotecas/"};
  static const char* const kExtensoes[] = {".dll", ".ptb", ".bpl"};
  Arquivos r;
  std::int64_t usado = 0;
  for (int i = 0; i < kQuantos; ++i) {
    char nome[64];
    std::snprintf(nome, sizeof nome, "%sarquivo%03d%s", kPastas[i % 3], i, kExtensoes[(i / 3) % 3]);
    const auto tamanho = std::int64_t(pesos[i] / soma * double(std::int64_t(200) << 20));
    r.emplace_back(nome, tamanho);
    usado += tamanho;
  }
  r[0].second += (std::int64_t(200) << 20) - usado;
  return r;
}

// 10 000 files of 4 KiB, a third of them in two sub-folders.
Arquivos DezMilArquivos() {
  static const char* const kPastas[] = {"", "Relatorios/", "Bibliotecas/"};
  Arquivos r;
  for (int i = 0; i < 10000; ++i) {
    char nome[64];
    std::snprintf(nome, sizeof nome, "%sa%05d.dll", kPastas[i % 3], i);
    r.emplace_back(nome, 4096);
  }
  return r;
}

Arquivos UmGiB() {
  return {{"Dados/grande.bin", std::int64_t(1) << 30}};
}

// A file as the server describes it.
struct Publicado {
  std::string nome;
  std::int64_t tamanho = 0;
  DateTime data = 0;
  std::string md5;
};

// A server of the update service whose answers were encoded in advance: each
// request is answered with the bytes prepared for its operation, so what the
// run waits for is only the transport.
class ServidorPronto {
 public:
  explicit ServidorPronto(std::map<std::string, std::vector<std::uint8_t>> respostas)
      : respostas_(std::move(respostas)) {}

  int Porta() const { return tcp_.Porta(); }
  std::vector<std::string> Chamadas() const {
    std::lock_guard trava(mutex_);
    return chamadas_;
  }

 private:
  // One connection: its requests, each answered with its prepared bytes.
  void Atende(int c) {
    try {
      while (auto pedido = RecebeQuadro(c, 10000)) {
        TROBinMessage m;
        m.LoadFromWire(*pedido);
        std::string args;
        if (m.MessageName() == "AutoAtualiza" || m.MessageName() == "AtualizaCliente") {
          args = std::to_string(m.ReadEnumerated("Sistema", kQuantosTSistema));
        } else if (m.MessageName().rfind("IniciaSrv", 0) == 0) {
          args = std::to_string(m.ReadInteger("Porta"));
        }
        {
          std::lock_guard trava(mutex_);
          chamadas_.push_back(m.InterfaceName() + "." + m.MessageName() + "(" + args + ")");
        }
        EnviaQuadro(c, respostas_.at(m.MessageName()), 10000);
      }
    } catch (const std::exception&) {
      // A connection that breaks ends only itself.
    }
  }

  const std::map<std::string, std::vector<std::uint8_t>> respostas_;
  mutable std::mutex mutex_;
  std::vector<std::string> chamadas_;
  // Last: it accepts connections once everything above is in place.
  teste::ServidorTcpTeste tcp_{[this](teste::ServidorTcpTeste&, int c) { Atende(c); }};
};

// One set of files: a publish folder, a client folder holding the same files
// with the same dates, the updater and acesso.cfg, and the two servers: the
// stand-in as a process and a server with its answer prepared in advance.
class Cenario {
 public:
  explicit Cenario(const Arquivos& arquivos) {
    try {
      Monta(arquivos);
    } catch (...) {
      Remove();
      throw;
    }
  }
  ~Cenario() { Remove(); }
  Cenario(const Cenario&) = delete;
  Cenario& operator=(const Cenario&) = delete;

  // One update run of program 0 against the stand-in (appserver) or the
  // prepared server, checked: exit code 0, nothing on standard error (no box,
  // no download progress), the six calls of a run, no error logged.
  Execucao RodaAtualizador(bool appserver, bool pico = false) {
    Aponta(appserver ? portaAppserver_ : pronto_->Porta());
    const std::size_t antes = pronto_->Chamadas().size();
    Execucao r =
        Executa({(cliente_ / kNomeAtualizador).string(), "0"}, cliente_, teste::AmbienteConsole(), pico);
    if (r.codigo != 0 || !r.erro.empty()) {
      Falha("update run failed (" + std::to_string(r.codigo) + "): " + r.erro);
    }
    std::vector<std::string> chamadas;
    if (appserver) {
      for (int i = 0; i < 6; ++i) chamadas.push_back(appserver_->LeLinha());
    } else {
      const auto todas = pronto_->Chamadas();
      chamadas.assign(todas.begin() + static_cast<std::ptrdiff_t>(antes), todas.end());
    }
    const std::string porta = std::to_string(appserver ? portaArquivosAppserver_ : kPortaArquivosPronto);
    const std::vector<std::string> esperadas = {"srvAtualizador.AutoAtualiza(0)",
                                                "srvAtualizador.IniciaSrvHTTP(" + porta + ")",
                                                "srvAtualizador.FinalizaSrvHTTP()",
                                                "srvAtualizador.AtualizaCliente(0)",
                                                "srvAtualizador.IniciaSrvHTTP(" + porta + ")",
                                                "srvAtualizador.FinalizaSrvHTTP()"};
    if (chamadas != esperadas) Falha("unexpected calls of an update run");
    if (fs::exists(cliente_ / "temp" / "LogError.txt")) Falha("the update run logged an error");
    return r;
  }

  // md5sum over the files the run reads, checked.
  Execucao RodaMd5sum(bool pico = false) {
    Execucao r = Executa(argsMd5sum_, cliente_, {}, pico);
    if (r.codigo != 0 || r.saida.size() != tamanhoSaidaMd5sum_) Falha("md5sum failed: " + r.erro);
    return r;
  }

  // One AtualizaCliente call of the stand-in process, from this process: the
  // request out and the whole reply in, as the channel frames them (the
  // stand-in's cost). Unpacking and reading the reply is the client's and
  // comes after the time is taken.
  double ChamaAtualizaCliente() {
    TROBinMessage mensagem;
    TROIndyTCPChannel canal;
    mensagem.Initialize(canal, kBibliotecaSrvTarvexBib, "srvAtualizador", "AtualizaCliente");
    mensagem.WriteEnumerated("Sistema", 0);
    mensagem.Finalize();
    const auto inicio = Relogio::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(portaAppserver_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) Falha("cannot reach the stand-in");
    std::optional<std::vector<std::uint8_t>> resposta;
    try {
      EnviaQuadro(fd, mensagem.WireBytes(), 10000);
      resposta = RecebeQuadro(fd, 10000);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    const double segundos = std::chrono::duration<double>(Relogio::now() - inicio).count();
    if (!resposta) Falha("no answer to AtualizaCliente");
    TROBinMessage lida;
    lida.LoadFromWire(*resposta);
    const auto info = lida.ReadStruct<TInfoAtualizador>("Result");
    if (!info || info->Arquivos()->GetCount() != static_cast<int>(publicados_.size()) - 1) {
      Falha("unexpected answer to AtualizaCliente");
    }
    if (appserver_->LeLinha() != "srvAtualizador.AtualizaCliente(0)") Falha("unexpected call logged");
    return segundos;
  }

  // Nothing in the client folder was replaced: every file keeps its inode,
  // and no transfer left a temporary file behind.
  void ConfereNadaBaixado() const {
    for (const auto& [nome, inode] : inodes_) {
      struct stat st {};
      if (::stat((cliente_ / nome).c_str(), &st) != 0 || st.st_ino != inode) Falha(nome + " was fetched");
    }
    for (const auto& e : fs::recursive_directory_iterator(cliente_)) {
      if (e.path().filename().string().find(".baixando-") != std::string::npos)
        Falha("a transfer was started");
    }
  }

 private:
  void Aponta(int porta) {
    if (porta == portaApontada_) return;
    if (!teste::GravaAcesso(cliente_, "127.0.0.1", std::to_string(porta))) Falha("cannot write acesso.cfg");
    portaApontada_ = porta;
  }

  void Monta(const Arquivos& arquivos) {
    const fs::path pub = raiz_ / "pub";
    cliente_ = raiz_ / "cliente";
    fs::create_directories(pub);
    fs::create_directories(cliente_);

    // A fixed, even-second date in the past for every file, so the DOS date
    // the server sends and the client reads are the same.
    const TempoSistema data{std::time(nullptr) / 2 * 2 - 2 * 86400, 0};

    // The updater as it ships: without its debugging sections.
    const std::string atualizador = Programa("TARVEX_BENCH_ATUALIZADOR", TARVEX_ATUALIZADOR);
    const fs::path publicado = pub / kNomeAtualizador;
    if (teste::ExecutaProcesso({"/usr/bin/objcopy", "--strip-debug", atualizador, publicado.string()})
            .codigo != 0) {
      fs::remove(publicado);
      fs::copy_file(atualizador, publicado);
    }
    fs::permissions(publicado, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    teste::Grava(pub / kPrograma, "#!/bin/sh\nexit 0\n");
    fs::permissions(pub / kPrograma, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    std::vector<std::string> nomes = {kNomeAtualizador, kPrograma};
    std::uint64_t semente = 1;
    for (const auto& [nome, tamanho] : arquivos) {
      GravaAleatorio(pub / nome, tamanho, semente++);
      nomes.push_back(nome);
    }
    for (const auto& nome : nomes) {
      if (!DefineDataModificacao((pub / nome).string(), data)) Falha("cannot date " + nome);
      fs::create_directories((cliente_ / nome).parent_path());
      fs::create_hard_link(pub / nome, cliente_ / nome);
    }

    // The answer of a server that described its files beforehand, in the
    // stand-in's order (sorted names, the updater first for AutoAtualiza).
    std::sort(nomes.begin() + 1, nomes.end());
    argsMd5sum_ = {"/usr/bin/md5sum"};
    for (const auto& nome : nomes) {
      const std::string c = (pub / nome).string();
      Publicado p;
      p.nome = nome;
      p.tamanho = static_cast<std::int64_t>(fs::file_size(c));
      p.data = *DeDataHoraDos(ParaDataHoraDos(DeTempoSistema(*DataModificacao(c))));
      p.md5 = MD5ToHex(MD5DigestOfFile(c));
      publicados_.push_back(std::move(p));
      argsMd5sum_.push_back(nome);
      tamanhoSaidaMd5sum_ += 32 + 2 + nome.size() + 1;
    }
    for (const auto& p : publicados_) {
      struct stat st {};
      ::stat((cliente_ / p.nome).c_str(), &st);
      inodes_[p.nome] = st.st_ino;
    }

    // The prepared answers: the updater's own file for AutoAtualiza, the
    // program's files for AtualizaCliente, and the empty answers of the file
    // service's start and stop (a current run fetches nothing, so no file
    // service runs behind the port announced).
    std::map<std::string, std::vector<std::uint8_t>> respostas;
    for (const char* operacao : {"AutoAtualiza", "AtualizaCliente", "IniciaSrvHTTP", "FinalizaSrvHTTP"}) {
      const std::string op = operacao;
      TROBinMessage resposta;
      resposta.InitializeReply("srvAtualizador", op);
      if (op == "AutoAtualiza" || op == "AtualizaCliente") {
        TInfoAtualizador info;
        info.SetPortaHTTP(kPortaArquivosPronto);
        const std::size_t primeiro = op == "AutoAtualiza" ? 0 : 1;
        const std::size_t fim = op == "AutoAtualiza" ? 1 : publicados_.size();
        TInfoArquivos* lista = info.GetArquivos();
        lista->Resize(static_cast<int>(fim - primeiro));
        for (int i = 0; i < lista->GetCount(); ++i) {
          const Publicado& p = publicados_[primeiro + static_cast<std::size_t>(i)];
          TInfoArquivo* a = lista->GetItem(i);
          a->SetNome(p.nome);
          a->SetExiste(true);
          a->SetData(p.data);
          a->SetMD5(p.md5);
          a->SetTamanho(p.tamanho);
        }
        resposta.WriteStruct("Result", &info);
      }
      resposta.Finalize();
      respostas[op] = resposta.WireBytes();
    }
    pronto_ = std::make_unique<ServidorPronto>(std::move(respostas));

    teste::Grava(raiz_ / "appserver.ini",
                 "[servidor]\npublicacao = pub\natualizador = " + std::string(kNomeAtualizador) +
                     "\n[programa 0]\narquivos = *\n");
    appserver_ = std::make_unique<teste::ProcessoFundo>(std::vector<std::string>{
        Programa("TARVEX_BENCH_APPSERVER", TARVEX_APPSERVER), (raiz_ / "appserver.ini").string()});
    const std::string linha = appserver_->LeLinha(std::chrono::seconds(30));
    const auto doisPontos = linha.rfind(':');
    if (linha.find("listening on") == std::string::npos || doisPontos == std::string::npos) {
      Falha("the stand-in did not start: " + linha);
    }
    portaAppserver_ = std::stoi(linha.substr(doisPontos + 1));
    // The file port it announces, from its answer to the first call.
    {
      TROBinMessage mensagem;
      TROIndyTCPChannel canal;
      canal.Port = portaAppserver_;
      TRORemoteService servico(mensagem, canal);
      portaArquivosAppserver_ =
          servico.Como<IsrvAtualizador>()->AutoAtualiza(static_cast<TSistema>(0))->PortaHTTP();
      appserver_->LeLinha();
    }

    // A first run against each server proves the set-up current.
    RodaAtualizador(false);
    RodaAtualizador(true);
    ConfereNadaBaixado();
  }

  void Remove() {
    appserver_.reset();
    pronto_.reset();
  }

  PastaTemporaria raiz_;  // removed last, once the servers are gone
  fs::path cliente_;
  std::vector<Publicado> publicados_;  // the updater first
  std::vector<std::string> argsMd5sum_;
  std::size_t tamanhoSaidaMd5sum_ = 0;
  std::map<std::string, ino_t> inodes_;
  std::unique_ptr<ServidorPronto> pronto_;
  std::unique_ptr<teste::ProcessoFundo> appserver_;
  int portaAppserver_ = 0;
  int portaArquivosAppserver_ = 0;
  int portaApontada_ = -1;
};

// ---- Rows ------------------------------------------------------------------------

std::map<std::string, std::unique_ptr<Cenario>> cenarios;

Cenario& Prepara(const std::string& nome, const std::function<Arquivos()>& arquivos) {
  auto& c = cenarios[nome];
  if (!c) c = std::make_unique<Cenario>(arquivos());
  return *c;
}

struct Linha {
  std::string figura;
  std::string valores;
  std::string alvo;
};
std::vector<Linha> tabela;

std::string Tres(std::vector<double> v, const char* formato) {
  std::sort(v.begin(), v.end());
  char b[128];
  std::snprintf(b, sizeof b, formato, v.front(), v[v.size() / 2], v.back());
  return b;
}

// Wall time of a step and, for a process, the processor time it used (its
// wall time less what it spent waiting, on its server for instance).
struct Medida {
  double segundos = 0;
  double cpu = 0;
};

// Interleaved pairs: the measured step, then the reference; the iteration's
// time is the measured step's.
void Pares(benchmark::State& state, const std::string& figura, const std::string& alvo,
           const std::function<Cenario&()>& cenario, const std::function<Medida(Cenario&)>& medido,
           const std::function<Medida(Cenario&)>& referencia) {
  try {
    Cenario& c = cenario();
    std::vector<double> razoes, a, b, cpuA, cpuB;
    for (auto _ : state) {
      const Medida x = medido(c);
      const Medida y = referencia(c);
      a.push_back(x.segundos);
      b.push_back(y.segundos);
      cpuA.push_back(x.cpu);
      cpuB.push_back(y.cpu);
      razoes.push_back(a.back() / b.back());
      state.SetIterationTime(a.back());
    }
    std::sort(cpuA.begin(), cpuA.end());
    std::sort(cpuB.begin(), cpuB.end());
    state.counters["cpu_s"] = cpuA[cpuA.size() / 2];
    state.counters["reference_cpu_s"] = cpuB[cpuB.size() / 2];
    c.ConfereNadaBaixado();
    std::sort(razoes.begin(), razoes.end());
    state.counters["ratio_min"] = razoes.front();
    state.counters["ratio_median"] = razoes[razoes.size() / 2];
    state.counters["ratio_max"] = razoes.back();
    tabela.push_back({figura,
                      Tres(razoes, "%.2f / %.2f / %.2f") + "  (" + Tres(a, "%.3f/%.3f/%.3f") + " s ÷ " +
                          Tres(b, "%.3f/%.3f/%.3f") + " s)",
                      alvo});
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

Medida Run(Cenario& c, bool appserver) {
  const Execucao r = c.RodaAtualizador(appserver);
  return {r.segundos, r.cpu};
}
Medida Md5sum(Cenario& c) {
  const Execucao r = c.RodaMd5sum();
  return {r.segundos, r.cpu};
}

void BM_NoOp_500x200MiB_appserver(benchmark::State& state) {
  Pares(
      state, "no-op run, 500 files / 200 MiB, tarvex-appserver ÷ md5sum", "<= 1.3",
      []() -> Cenario& { return Prepara("500", QuinhentosArquivos); },
      [](Cenario& c) { return Run(c, true); }, Md5sum);
}
void BM_NoOp_500x200MiB_prepared(benchmark::State& state) {
  Pares(
      state, "no-op run, 500 files / 200 MiB, prepared answers ÷ md5sum", "<= 1.3",
      []() -> Cenario& { return Prepara("500", QuinhentosArquivos); },
      [](Cenario& c) { return Run(c, false); }, Md5sum);
}
void BM_NoOp_10000x4KiB_appserver(benchmark::State& state) {
  Pares(
      state, "no-op run, 10 000 x 4 KiB, tarvex-appserver ÷ md5sum", "<= 1.5",
      []() -> Cenario& { return Prepara("10000", DezMilArquivos); }, [](Cenario& c) { return Run(c, true); },
      Md5sum);
}
void BM_NoOp_10000x4KiB_prepared(benchmark::State& state) {
  Pares(
      state, "no-op run, 10 000 x 4 KiB, prepared answers ÷ md5sum", "<= 1.3",
      []() -> Cenario& { return Prepara("10000", DezMilArquivos); }, [](Cenario& c) { return Run(c, false); },
      Md5sum);
}
void BM_AtualizaCliente_10000x4KiB_second(benchmark::State& state) {
  Pares(
      state, "tarvex-appserver AtualizaCliente, 10 000 unchanged files, second call ÷ md5sum", "<= 0.2",
      []() -> Cenario& {
        Cenario& c = Prepara("10000", DezMilArquivos);
        c.ChamaAtualizaCliente();  // the first call
        return c;
      },
      [](Cenario& c) {
        return Medida{c.ChamaAtualizaCliente(), 0};
      },
      Md5sum);
}

void BM_PeakRss_1GiB(benchmark::State& state) {
  try {
    Cenario& c = Prepara("1GiB", UmGiB);
    std::vector<double> atualizador, md5sum, razoes;
    for (auto _ : state) {
      const Execucao a = c.RodaAtualizador(false, true);
      const Execucao b = c.RodaMd5sum(true);
      atualizador.push_back(double(a.picoKiB) / 1024);
      md5sum.push_back(double(b.picoKiB) / 1024);
      razoes.push_back(a.segundos / b.segundos);
      state.SetIterationTime(a.segundos);
    }
    c.ConfereNadaBaixado();
    state.counters["peak_rss_MiB"] = *std::max_element(atualizador.begin(), atualizador.end());
    state.counters["md5sum_peak_rss_MiB"] = *std::max_element(md5sum.begin(), md5sum.end());
    tabela.push_back({"peak RSS of a no-op run over one 1 GiB file (MiB)",
                      Tres(atualizador, "%.1f / %.1f / %.1f") +
                          "  (md5sum: " + Tres(md5sum, "%.1f/%.1f/%.1f") + " MiB; time ratio " +
                          Tres(razoes, "%.2f/%.2f/%.2f") + ")",
                      "<= 64"});
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

BENCHMARK(BM_NoOp_500x200MiB_appserver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_NoOp_500x200MiB_prepared)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_NoOp_10000x4KiB_appserver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_NoOp_10000x4KiB_prepared)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_AtualizaCliente_10000x4KiB_second)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK(BM_PeakRss_1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  InicializaSrvTarvexBib_Lib_Intf();  // to read the stand-in's answers here
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  cenarios.clear();  // stops the servers and removes the folders
  FinalizaSrvTarvexBib_Lib_Intf();
  std::printf("\n%-78s %-70s %s\n", "figure", "min / median / max", "target (median)");
  for (const auto& l : tabela)
    std::printf("%-78s %-70s %s\n", l.figura.c_str(), l.valores.c_str(), l.alvo.c_str());
  return 0;
}
