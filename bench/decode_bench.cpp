// Decoding of the update service's answer with 100 000 files, once with the
// whole interface registered (42 structure and array classes, as atualizador
// registers them) and once with the update service's four classes only. The
// reply names a class for every structure it carries (two per file), so the
// class lookup must not grow with the number of classes registered.
//
// Each iteration is one pair, decoded in turn with either registration; the
// ratio whole ÷ update-only is taken pair by pair and given as min / median /
// max (target: median <= 1.2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/RespostaAtualizacao.h"
#include "platform/remoting/ROBinMessage.h"
#include "service-client/services/SrvTarvexBib_Lib_Completa.h"
#include "service-client/update/SrvTarvexBib_Lib_Intf.h"

namespace {

using namespace tarvex;
using Relogio = std::chrono::steady_clock;

constexpr int kArquivos = 100000;

std::vector<uint8_t> Resposta() {
  TROBinMessage m;
  m.InitializeReply("srvAtualizador", "AtualizaCliente");
  m.WriteStruct("Result", bench::RespostaAtualizacao(kArquivos).get());
  m.Finalize();
  return m.WireBytes();
}

// Seconds to read the answer with exactly `classes` registered.
double Decodifica(const std::vector<uint8_t>& bytes, const std::vector<const TROClassInfo*>& classes) {
  for (const TROClassInfo* c : classes) RegisterROClass(*c);
  const auto inicio = Relogio::now();
  TROBinMessage l;
  l.LoadFromWire(bytes);
  auto lida = l.ReadStruct<TInfoAtualizador>("Result");
  const std::chrono::duration<double> gasto = Relogio::now() - inicio;
  if (!lida || lida->Arquivos()->GetCount() != kArquivos) std::abort();
  lida.reset();
  for (const TROClassInfo* c : classes) UnregisterROClass(*c);
  return gasto.count();
}

void BM_DecodeWholeInterface_vs_UpdateOnly(benchmark::State& state) {
  // The update service's own classes are in the interface's table from the
  // start; the other services' join it at the whole interface's start-up.
  const std::vector<const TROClassInfo*> atualizacao = TabelaSrvTarvexBib_Lib().Classes();
  InicializaSrvTarvexBib_Lib_Completa();
  FinalizaSrvTarvexBib_Lib_Completa();
  const std::vector<const TROClassInfo*> todas = TabelaSrvTarvexBib_Lib().Classes();
  const std::vector<uint8_t> bytes = Resposta();

  std::vector<double> razoes;
  double somaTodas = 0, somaAtualizacao = 0;
  for (auto _ : state) {
    const double a = Decodifica(bytes, todas);
    const double b = Decodifica(bytes, atualizacao);
    state.SetIterationTime(a);
    razoes.push_back(a / b);
    somaTodas += a;
    somaAtualizacao += b;
  }
  std::sort(razoes.begin(), razoes.end());
  const double n = static_cast<double>(state.iterations());
  state.counters["classes"] = static_cast<double>(todas.size());
  state.counters["us_per_file_whole"] = somaTodas / n / kArquivos * 1e6;
  state.counters["us_per_file_update_only"] = somaAtualizacao / n / kArquivos * 1e6;
  state.counters["ratio_min"] = razoes.front();
  state.counters["ratio_median"] = razoes[razoes.size() / 2];
  state.counters["ratio_max"] = razoes.back();
  std::printf(
      "decode of a %d-file reply, whole interface (%zu classes) / update classes only (%zu): "
      "%.2f / %.2f / %.2f (min / median / max of %zu pairs; target median <= 1.2)\n",
      kArquivos, todas.size(), atualizacao.size(), razoes.front(), razoes[razoes.size() / 2], razoes.back(),
      razoes.size());
}
BENCHMARK(BM_DecodeWholeInterface_vs_UpdateOnly)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
