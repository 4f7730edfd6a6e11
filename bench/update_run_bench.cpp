// An update run over a client folder that is already current, side by side
// with md5sum over the same files. A current run fetches nothing, so its cost
// should be reading and hashing each file once; everything else the run does
// (start-up, the remote calls, the file service, the per-file decisions, the
// program's start) should hardly show beside it.
//
// Set up once: a publish folder of 500 files (200 MiB, sizes from 1 KiB to a
// few MiB, some in sub-folders), the application-server stand-in in this
// process offering them as program 0, and a client folder holding identical
// copies with the same dates, the same updater and acesso.cfg pointing at the
// stand-in. The program's executable ("Bibliote.exe") is a script that exits
// at once.
//
//   BM_UpdateRunCurrent   the real atualizador as a process, "0", console mode;
//                         the stand-in has its answer ready, as a server whose
//                         file list was described before the call would.
//   BM_Md5sum             md5sum over the same 500 files, one process.
//   BM_UpdateRunCurrent_StandInHashing
//                         the same run against the stand-in as it is, which
//                         hashes the publish folder on every call (its own
//                         cost, on the same machine; for reference only).
//
// Each starts with an untimed run, so all measure with a warm page cache. The
// ratio of the first two is printed at the end.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/BibConfigFile.h"
#include "common/MD5.h"
#include "platform/remoting/ROBinMessage.h"
#include "platform/system/ArquivosSistema.h"
#include "platform/system/DataHora.h"
#include "platform/system/VersaoArquivo.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"
#include "tools/appserver/ServidorAplicacao.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvex;
using teste::ExecutaProcesso;
using teste::OpcoesProcesso;
using teste::SaidaProcesso;

constexpr int kArquivos = 500;
constexpr std::int64_t kTotal = std::int64_t(200) << 20;
constexpr const char* kNomeAtualizador = "atualizador-bench";
constexpr const char* kPrograma = "Bibliote.exe";  // program 0's executable

// A file as the server describes it, with what the checks need.
struct Publicado {
  std::string nome;
  std::int64_t tamanho = 0;
  DateTime data = 0;
  std::string md5;
};

void Falha(const std::string& texto) {
  throw std::runtime_error(texto);
}

// Pseudo-random bytes, fast enough that 200 MiB take a fraction of a second.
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

void DefineData(const fs::path& caminho, const timespec& tempo) {
  if (!DefineDataModificacao(caminho.string(), tempo)) Falha("cannot date " + caminho.string());
}

// The sizes of the data files: log-uniform between 1 KiB and 4 MiB, scaled so
// that they and the program's script add up to kTotal.
std::vector<std::int64_t> Tamanhos(int quantos, std::int64_t total) {
  std::mt19937 gerador(2026);
  std::uniform_real_distribution<double> expoente(10.0, 22.0);
  std::vector<double> pesos(quantos);
  double soma = 0;
  for (auto& p : pesos) soma += p = std::exp2(expoente(gerador));
  std::vector<std::int64_t> tamanhos(quantos);
  std::int64_t usado = 0;
  for (int i = 0; i < quantos; ++i) usado += tamanhos[i] = std::int64_t(pesos[i] / soma * double(total));
  tamanhos[0] += total - usado;
  return tamanhos;
}

// Everything the benchmarks share, built on first use and removed at the end.
class Ambiente {
 public:
  Ambiente() {
    try {
      Monta();
    } catch (...) {
      Remove();
      throw;
    }
  }
  ~Ambiente() { Remove(); }
  Ambiente(const Ambiente&) = delete;
  Ambiente& operator=(const Ambiente&) = delete;

  // One update run of program 0 against the given stand-in, checked: exit
  // code 0, nothing on standard error (no box, no download progress), the six
  // calls of a run in order and no error logged.
  void RodaAtualizador(ServidorAplicacao& servidor) {
    const std::size_t antes = servidor.Chamadas().size();
    const SaidaProcesso r = ExecutaAtualizador();
    if (r.codigo != 0 || !r.erro.empty()) {
      Falha("update run failed (" + std::to_string(r.codigo) + "): " + r.erro);
    }
    const std::vector<std::string> chamadas = servidor.Chamadas();
    const std::string porta = std::to_string(servidor.PortaArquivos());
    const std::vector<std::string> esperadas = {"srvAtualizador.AutoAtualiza(0)",
                                                "srvAtualizador.IniciaSrvHTTP(" + porta + ")",
                                                "srvAtualizador.FinalizaSrvHTTP()",
                                                "srvAtualizador.AtualizaCliente(0)",
                                                "srvAtualizador.IniciaSrvHTTP(" + porta + ")",
                                                "srvAtualizador.FinalizaSrvHTTP()"};
    if (std::vector<std::string>(chamadas.begin() + static_cast<std::ptrdiff_t>(antes), chamadas.end()) !=
        esperadas) {
      Falha("unexpected calls of an update run");
    }
    if (fs::exists(cliente_ / "temp" / "LogError.txt")) Falha("the update run logged an error");
  }

  // md5sum over the client's copies of the 500 files, checked against the
  // server's digests.
  void RodaMd5sum() {
    OpcoesProcesso op;
    op.pasta = cliente_.string();
    const SaidaProcesso r = ExecutaProcesso(argsMd5sum_, op);
    if (r.codigo != 0 || r.saida.size() != tamanhoSaidaMd5sum_) Falha("md5sum failed: " + r.erro);
  }

  // Nothing in the client folder was replaced: every file keeps its inode and
  // date, and no transfer left a temporary file behind.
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

  // Points acesso.cfg at the given stand-in.
  void Aponta(const ServidorAplicacao& servidor) {
    TBibConfigFile cfg(EsquemaAtualizador());
    cfg.DefineValor("SrvTarvex", "IP", "127.0.0.1");
    cfg.DefineValor("SrvTarvex", "Porta", std::to_string(servidor.Porta()));
    if (!cfg.SalvaArquivo((cliente_ / "acesso.cfg").string())) Falha("cannot write acesso.cfg");
  }

  ServidorAplicacao& Pronto() { return *pronto_; }
  ServidorAplicacao& StandIn() { return *standIn_; }
  std::int64_t BytesLidos() const { return kTotal; }
  std::int64_t TamanhoAtualizador() const { return tamanhoAtualizador_; }

 private:
  // The client's updater with program 0, as its shortcut starts it, in
  // console mode.
  SaidaProcesso ExecutaAtualizador() const {
    OpcoesProcesso op;
    op.pasta = cliente_.string();
    op.ambiente = {
        {"TARVEX_UI", "console"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    op.limite = std::chrono::minutes(5);
    return ExecutaProcesso({(cliente_ / kNomeAtualizador).string(), "0"}, op);
  }

  void Monta() {
    const fs::path pub = raiz_ / "pub";
    cliente_ = raiz_ / "cliente";
    fs::create_directories(pub);
    fs::create_directories(cliente_);

    // A fixed, even-second date in the past for every published file, so the
    // DOS date the server sends and the client reads are the same.
    const timespec data{std::time(nullptr) / 2 * 2 - 2 * 86400, 0};

    // The updater as it ships: without its debugging sections.
    const fs::path atualizador = pub / kNomeAtualizador;
    const SaidaProcesso strip =
        ExecutaProcesso({"/usr/bin/objcopy", "--strip-debug", TARVEX_ATUALIZADOR, atualizador.string()});
    if (strip.codigo != 0) {
      fs::remove(atualizador);
      fs::copy_file(TARVEX_ATUALIZADOR, atualizador);
    }
    fs::permissions(atualizador, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    tamanhoAtualizador_ = static_cast<std::int64_t>(fs::file_size(atualizador));

    // The program's executable, then 499 data files.
    const std::string script = "#!/bin/sh\nexit 0\n";
    std::vector<std::string> nomes = {kPrograma};
    {
      std::ofstream(pub / kPrograma, std::ios::binary) << script;
      fs::permissions(pub / kPrograma, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    }
    const auto tamanhos = Tamanhos(kArquivos - 1, kTotal - std::int64_t(script.size()));
    static const char* const kPastas[] = {"", "Relatorios/", "Bibliotecas/"};
    static const char* const kExtensoes[] = {".dll", ".ptb", ".bpl"};
    for (int i = 0; i < kArquivos - 1; ++i) {
      char nome[64];
      std::snprintf(nome, sizeof nome, "%sarquivo%03d%s", kPastas[i % 3], i, kExtensoes[(i / 3) % 3]);
      nomes.push_back(nome);
      GravaAleatorio(pub / nome, tamanhos[i], static_cast<std::uint64_t>(i) + 1);
    }

    // Identical copies in the client folder, with the same dates.
    for (const auto& nome : nomes) {
      fs::create_directories((cliente_ / nome).parent_path());
      fs::copy_file(pub / nome, cliente_ / nome);
    }
    fs::copy_file(atualizador, cliente_ / kNomeAtualizador);
    for (const auto& nome : nomes) {
      DefineData(pub / nome, data);
      DefineData(cliente_ / nome, data);
    }
    DefineData(atualizador, data);
    DefineData(cliente_ / kNomeAtualizador, data);

    // The answer of a server that described its files beforehand, in the
    // stand-in's order (sorted names).
    std::sort(nomes.begin(), nomes.end());
    for (const auto& nome : nomes) {
      const std::string c = (pub / nome).string();
      Publicado p;
      p.nome = nome;
      p.tamanho = static_cast<std::int64_t>(fs::file_size(c));
      p.data = *DeDataHoraDos(ParaDataHoraDos(DeTempoSistema(*DataModificacao(c))));
      p.md5 = MD5ToHex(MD5DigestOfFile(c));
      if (LeVersaoArquivo(c)) Falha("a data file reads as versioned: " + nome);
      publicados_.push_back(std::move(p));
      argsMd5sum_.push_back(nome);
      tamanhoSaidaMd5sum_ += 32 + 2 + nome.size() + 1;
    }
    argsMd5sum_.insert(argsMd5sum_.begin(), "/usr/bin/md5sum");

    ConfigServidor config;
    config.Publicacao = pub;
    config.Atualizador = kNomeAtualizador;
    config.Programas[0] = {"*"};
    standIn_ = std::make_unique<ServidorAplicacao>(config);
    pronto_ = std::make_unique<ServidorAplicacao>(config);
    ServidorAplicacao* pronto = pronto_.get();
    pronto_->RegistraOperacao("srvAtualizador", "AtualizaCliente",
                              [this, pronto](TROBinMessage& pedido, TROBinMessage& resposta,
                                             const FalhasServidor&, std::string& args) {
                                const int sistema = pedido.ReadEnumerated("Sistema", kQuantosTSistema);
                                args = std::to_string(sistema);
                                TInfoAtualizador info;
                                info.SetModulo(sistema);
                                info.SetProtocolo(0);
                                info.SetPortaHTTP(pronto->PortaArquivos());
                                TInfoArquivos* lista = info.GetArquivos();
                                lista->Resize(sistema == 0 ? static_cast<int>(publicados_.size()) : 0);
                                for (int i = 0; i < lista->GetCount(); ++i) {
                                  const Publicado& p = publicados_[static_cast<std::size_t>(i)];
                                  auto a = std::make_unique<TInfoArquivo>();
                                  a->SetNome(p.nome);
                                  a->SetExiste(true);
                                  a->GetVersao();
                                  a->SetData(p.data);
                                  a->SetMD5(p.md5);
                                  a->SetTamanho(p.tamanho);
                                  lista->SetItem(i, std::move(a));
                                }
                                resposta.WriteStruct("Result", &info);
                              });
    pronto_->Inicia();
    standIn_->Inicia();

    // A first run proves the set-up current; then a file with one byte
    // changed, its size and date kept, must be fetched again, which only the
    // digest can tell: the run does reach the MD5 of each file.
    GuardaInodes();
    Aponta(*pronto_);
    RodaAtualizador(*pronto_);
    ConfereNadaBaixado();
    const Publicado& escolhido = publicados_.back();
    const fs::path alterado = cliente_ / escolhido.nome;
    char primeiro = 0;
    std::ifstream(alterado, std::ios::binary).get(primeiro);
    {
      std::fstream f(alterado, std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(0);
      f.put(static_cast<char>(primeiro ^ 0x5A));
    }
    DefineData(alterado, data);
    if (MD5ToHex(MD5DigestOfFile(alterado.string())) == escolhido.md5 ||
        static_cast<std::int64_t>(fs::file_size(alterado)) != escolhido.tamanho) {
      Falha("the control file was not changed as meant");
    }
    const SaidaProcesso r = ExecutaAtualizador();
    struct stat st {};
    ::stat(alterado.c_str(), &st);
    if (r.codigo != 0 || st.st_ino == inodes_[escolhido.nome] ||
        MD5ToHex(MD5DigestOfFile(alterado.string())) != escolhido.md5) {
      Falha("a changed file was not fetched again: " + r.erro);
    }
    GuardaInodes();
  }

  void GuardaInodes() {
    for (const auto& p : publicados_) {
      struct stat st {};
      if (::stat((cliente_ / p.nome).c_str(), &st) != 0) Falha("missing " + p.nome);
      inodes_[p.nome] = st.st_ino;
    }
  }

  void Remove() {
    pronto_.reset();
    standIn_.reset();
  }

  PastaTemporaria raiz_;  // removed last, once the servers are gone
  fs::path cliente_;
  std::vector<Publicado> publicados_;
  std::vector<std::string> argsMd5sum_;
  std::size_t tamanhoSaidaMd5sum_ = 0;
  std::map<std::string, ino_t> inodes_;
  std::int64_t tamanhoAtualizador_ = 0;
  std::unique_ptr<ServidorAplicacao> pronto_;
  std::unique_ptr<ServidorAplicacao> standIn_;
};

std::unique_ptr<Ambiente> ambiente;

Ambiente& Prepara() {
  if (!ambiente) ambiente = std::make_unique<Ambiente>();
  return *ambiente;
}

std::map<std::string, double> segundosPorRun;

// Runs `passo` once untimed (warm cache), then `iteracoes` times timed.
template <typename Passo>
void Mede(benchmark::State& state, const std::string& chave, Passo passo) {
  try {
    Prepara();
    passo();
    const auto inicio = std::chrono::steady_clock::now();
    for (auto _ : state) passo();
    const std::chrono::duration<double> gasto = std::chrono::steady_clock::now() - inicio;
    segundosPorRun[chave] = gasto.count() / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * ambiente->BytesLidos());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void BM_UpdateRunCurrent(benchmark::State& state) {
  Mede(state, "run", [] {
    Ambiente& a = *ambiente;
    a.Aponta(a.Pronto());
    a.RodaAtualizador(a.Pronto());
    a.ConfereNadaBaixado();
  });
  if (ambiente) state.counters["updater_bytes"] = static_cast<double>(ambiente->TamanhoAtualizador());
}
BENCHMARK(BM_UpdateRunCurrent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_Md5sum(benchmark::State& state) {
  Mede(state, "md5sum", [] { ambiente->RodaMd5sum(); });
}
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_UpdateRunCurrent_StandInHashing(benchmark::State& state) {
  Mede(state, "standin", [] {
    Ambiente& a = *ambiente;
    a.Aponta(a.StandIn());
    a.RodaAtualizador(a.StandIn());
    a.ConfereNadaBaixado();
  });
}
BENCHMARK(BM_UpdateRunCurrent_StandInHashing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto a = segundosPorRun.find("run");
  const auto b = segundosPorRun.find("md5sum");
  if (a != segundosPorRun.end() && b != segundosPorRun.end()) {
    std::printf(
        "update run / md5sum over the same %d files (%.0f MiB): %.3f s / %.3f s = %.2f (target <= 1.30)\n",
        kArquivos, double(kTotal) / (1 << 20), a->second, b->second, a->second / b->second);
  }
  ambiente.reset();  // stops the stand-ins and removes the folders
  return 0;
}
