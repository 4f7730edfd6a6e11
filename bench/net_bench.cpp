// Downloads over loopback, side by side with the curl command fetching the
// same file from the same server: HTTP of a 256 MiB file, TFTP (block size
// 1500) of a 16 MiB file, each also with a progress observer that behaves
// like the download window (cheap events, a redraw at most every 50 ms).
//
// One client serves all the iterations of a benchmark, but no libcurl handle
// is reused: each Baixa makes its own and frees it, as in the updater (a
// reused handle carries state from one transfer into the next), so the
// figures include making the handle and the connection every time.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/Apoio.h"
#include "platform/net/client/ClienteHttp.h"
#include "platform/net/client/ClienteTftp.h"
#include "platform/net/server/ServidorArquivos.h"

extern char** environ;

namespace tarvex {
namespace {

namespace fs = std::filesystem;

using bench::kTamanhoHttp;
using bench::kTamanhoTftp;

// The files and the servers, made once for the whole run and removed at exit.
bench::ServidoresArquivos& Servidores() {
  static bench::ServidoresArquivos servidores("tarvex-net-bench");
  return servidores;
}

// What the window does with an event: look at the clock, redraw every 50 ms.
class ObservadorJanela : public ObservadorTransferencia {
 public:
  void InicioTrabalho(const ProgressoTransferencia&) override { ultimo_ = std::chrono::steady_clock::now(); }
  void Trabalho(const ProgressoTransferencia& p) override {
    const auto agora = std::chrono::steady_clock::now();
    if (agora - ultimo_ < std::chrono::milliseconds(50)) return;
    ultimo_ = agora;
    texto_ = std::to_string(p.recebidos) + " de " + std::to_string(p.total) + " " + std::string(p.host);
    benchmark::DoNotOptimize(texto_);
  }

 private:
  std::chrono::steady_clock::time_point ultimo_;
  std::string texto_;
};

void RodaCurl(const std::vector<std::string>& argumentos) {
  std::vector<char*> argv;
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("curl não pôde ser iniciado");
  }
  int estado = 0;
  waitpid(pid, &estado, 0);
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) throw std::runtime_error("curl falhou");
}

void Confere(benchmark::State& state, const fs::path& destino, std::int64_t tamanho, int vezes = 1) {
  std::error_code ec;
  if (static_cast<std::int64_t>(fs::file_size(destino, ec)) != tamanho) state.SkipWithError("tamanho errado");
  fs::remove(destino, ec);
  state.SetBytesProcessed(state.iterations() * tamanho * vezes);
}

std::string UrlHttp() {
  return Servidores().UrlHttp();
}

void BM_HttpTarvex(benchmark::State& state, bool comEventos) {
  auto& a = Servidores();
  const fs::path destino = a.pasta / "destino-http.bin";
  ClienteHttp cliente;
  ObservadorJanela janela;
  for (auto _ : state) static_cast<void>(cliente.Baixa(UrlHttp(), destino, comEventos ? &janela : nullptr));
  Confere(state, destino, kTamanhoHttp);
}

void BM_HttpCurl(benchmark::State& state) {
  auto& a = Servidores();
  const fs::path destino = a.pasta / "destino-http.bin";
  for (auto _ : state) RodaCurl({"curl", "-s", "--noproxy", "*", "-o", destino.string(), UrlHttp()});
  Confere(state, destino, kTamanhoHttp);
}

void BM_TftpTarvex(benchmark::State& state, bool comEventos) {
  auto& a = Servidores();
  const fs::path destino = a.pasta / "destino-tftp.bin";
  ClienteTftp cliente;
  ObservadorJanela janela;
  for (auto _ : state) {
    static_cast<void>(
        cliente.Baixa("127.0.0.1", a.tftp->Porta(), "tftp.bin", destino, comEventos ? &janela : nullptr));
  }
  Confere(state, destino, kTamanhoTftp);
}

void BM_TftpCurl(benchmark::State& state) {
  auto& a = Servidores();
  const fs::path destino = a.pasta / "destino-tftp.bin";
  const std::string url = "tftp://127.0.0.1:" + std::to_string(a.tftp->Porta()) + "/tftp.bin";
  for (auto _ : state) RodaCurl({"curl", "-s", "--tftp-blksize", "1500", "-o", destino.string(), url});
  Confere(state, destino, kTamanhoTftp);
}

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <typename F>
double Segundos(F&& f) {
  const auto inicio = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// The ratios, measured by turns inside each iteration so that a busy machine
// weighs on every contender alike: our throughput over curl's (with the
// window-like observer, as the updater runs), and how much longer a transfer
// takes with that observer than without one.
void Comparacao(benchmark::State& state, const std::function<void(ObservadorTransferencia*)>& nosso,
                const std::function<void()>& curl, const fs::path& destino, std::int64_t tamanho) {
  ObservadorJanela janela;
  std::vector<double> sem, com, deCurl;
  // The order turns every iteration: a run right after another one pays
  // for the write-back of the file the previous one left.
  const std::function<void()> corridas[3] = {[&] { sem.push_back(Segundos([&] { nosso(nullptr); })); },
                                             [&] { com.push_back(Segundos([&] { nosso(&janela); })); },
                                             [&] { deCurl.push_back(Segundos(curl)); }};
  int volta = 0;
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < 3; ++i) total += Segundos(corridas[(volta + i) % 3]);
    ++volta;
    state.SetIterationTime(total);
  }
  state.counters["nosso_sobre_curl"] = Mediana(deCurl) / Mediana(com);
  state.counters["custo_eventos_pct"] = (Mediana(com) / Mediana(sem) - 1) * 100;
  Confere(state, destino, tamanho, 3);
}

void BM_ComparacaoHttp(benchmark::State& state) {
  auto& a = Servidores();
  const fs::path destino = a.pasta / "destino-http.bin";
  ClienteHttp cliente;
  Comparacao(
      state, [&](ObservadorTransferencia* o) { static_cast<void>(cliente.Baixa(UrlHttp(), destino, o)); },
      [&] {
        RodaCurl({"curl", "-s", "--noproxy", "*", "-o", destino.string(), UrlHttp()});
      },
      destino, kTamanhoHttp);
}

void BM_ComparacaoTftp(benchmark::State& state) {
  auto& a = Servidores();
  const fs::path destino = a.pasta / "destino-tftp.bin";
  const std::string url = "tftp://127.0.0.1:" + std::to_string(a.tftp->Porta()) + "/tftp.bin";
  ClienteTftp cliente;
  Comparacao(
      state,
      [&](ObservadorTransferencia* o) {
        static_cast<void>(cliente.Baixa("127.0.0.1", a.tftp->Porta(), "tftp.bin", destino, o));
      },
      [&] {
        RodaCurl({"curl", "-s", "--tftp-blksize", "1500", "-o", destino.string(), url});
      },
      destino, kTamanhoTftp);
}

// Small answers on one kept-alive connection, one request after the other:
// the file server answers each at once, its body not held back until the
// client has acknowledged the head (which would cost some 40 ms a request).
void BM_HttpPedidosMantidos(benchmark::State& state) {
  const auto& servidores = Servidores();
  const fs::path pequeno = servidores.raiz / "pequeno.txt";
  if (!fs::exists(pequeno)) std::ofstream(pequeno) << "pequeno";
  httplib::Client cliente("127.0.0.1", servidores.http->Porta());
  cliente.set_keep_alive(true);
  for (auto _ : state) {
    const auto r = cliente.Get("/pequeno.txt");
    if (!r || r->status != 200) state.SkipWithError("request failed");
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_HttpPedidosMantidos)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK_CAPTURE(BM_HttpTarvex, sem_eventos, false)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_HttpTarvex, com_eventos, true)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_HttpCurl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ComparacaoHttp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK_CAPTURE(BM_TftpTarvex, sem_eventos, false)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(BM_TftpTarvex, com_eventos, true)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TftpCurl)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ComparacaoTftp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
}  // namespace tarvex

BENCHMARK_MAIN();
