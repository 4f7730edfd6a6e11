// Encoding and decoding of the update service's answer (a TInfoAtualizador
// with n files) by the binary message, compression included as the message
// uses it by default. Cost per file should stay flat from 10 to 100 000 files.
#include <benchmark/benchmark.h>

#include "bench/RespostaAtualizacao.h"
#include "platform/remoting/ROBinMessage.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"

namespace {

using namespace tarvex;

// The answer is built once before the loop, so only message creation, writing, Finalize and the
// size query are timed.
void Codifica(benchmark::State& estado) {
  const int n = static_cast<int>(estado.range(0));
  auto r = bench::RespostaAtualizacao(n);
  size_t tamanho = 0;
  for (auto _ : estado) {
    TROBinMessage m;
    m.InitializeReply("srvAtualizador", "AtualizaCliente");
    m.WriteStruct("Result", r.get());
    m.Finalize();
    // Overwritten on each pass, not summed, so the counter below reports the size of one message.
    tamanho = m.WireBytes().size();
    benchmark::DoNotOptimize(tamanho);
  }
  estado.counters["bytes_comprimidos"] = static_cast<double>(tamanho);
  // The rate is n times the iterations over the elapsed time, and kInvert turns it into seconds
  // per file: 1000 files in 2 ms per pass give 500 000 files/s, shown as 2 µs.
  estado.counters["por_arquivo"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Decodifica(benchmark::State& estado) {
  // The library may enter this function several times; the static initializer runs the set-up
  // once, before any ReadStruct.
  static const bool registrado = (InicializaSrvTarvexBib_Lib_Intf(), true);
  (void)registrado;
  const int n = static_cast<int>(estado.range(0));
  auto r = bench::RespostaAtualizacao(n);
  TROBinMessage m;
  m.InitializeReply("srvAtualizador", "AtualizaCliente");
  m.WriteStruct("Result", r.get());
  m.Finalize();
  const std::vector<uint8_t> bytes = m.WireBytes();
  for (auto _ : estado) {
    // A new message for each pass starts from the same encoded bytes and carries no reading state
    // over; its construction counts in the time.
    TROBinMessage l;
    l.LoadFromWire(bytes);
    auto lida = l.ReadStruct<TInfoAtualizador>("Result");
    benchmark::DoNotOptimize(lida.get());
  }
  estado.counters["bytes_comprimidos"] = static_cast<double>(bytes.size());
  estado.counters["por_arquivo"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(Codifica)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Decodifica)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
