// Local files that the generator reads: the exchange INI file of a
// configuration export and import (50 keys), and a registry export holding a
// binary value over many lines. Each run reads its file from the page cache.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "generator/TolvaneINI.h"
#include "platform/system/ini/Registro.h"

namespace {

namespace fs = std::filesystem;

// An exchange INI file of about 5 MB: 120 000 keys of other programs in the
// configuration's section "BD", then the configuration's own keys.
const std::string& IniGrande() {
  static const std::string caminho = [] {
    const auto p = fs::temp_directory_path() / "tarvex-bench-troca.ini";
    std::ofstream f(p, std::ios::binary);
    f << "[BD]\r\n";
    for (int k = 0; k < 120000; ++k) f << "Chave" << k << "=valor de exemplo da chave " << k << "\r\n";
    f.close();
    tarvex::ExportaIni(tarvex::TBibConfigFile(tarvex::EsquemaTolvane()), p.string());
    return p.string();
  }();
  return caminho;
}

void BM_ExportaIni_5MB(benchmark::State& state) {
  const std::string& ini = IniGrande();
  const tarvex::TBibConfigFile config(tarvex::EsquemaTolvane());
  for (auto _ : state) benchmark::DoNotOptimize(tarvex::ExportaIni(config, ini));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(ini)));
}
BENCHMARK(BM_ExportaIni_5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportaIni_5MB(benchmark::State& state) {
  const std::string& ini = IniGrande();
  tarvex::TBibConfigFile config(tarvex::EsquemaTolvane());
  for (auto _ : state) benchmark::DoNotOptimize(tarvex::ImportaIni(config, ini));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(ini)));
}
BENCHMARK(BM_ImportaIni_5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A binary value of 25 bytes per line over state.range(0) lines.
void BM_RegistroValorLongo(benchmark::State& state) {
  std::string texto =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\N]\r\n\"B\"=hex:";
  for (int64_t i = 0; i < state.range(0); ++i) {
    texto += "  00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,\\\r\n";
  }
  texto += "  ff\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(tarvex::TRegistro::DeTexto(texto));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(texto.size()));
}
BENCHMARK(BM_RegistroValorLongo)
    ->Arg(4000)
    ->Arg(32000)
    ->Arg(96000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
