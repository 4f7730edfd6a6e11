// MD5 of a large file, Blowfish ECB throughput and a full configuration load
// and save, each beside OpenSSL's implementation of the same algorithm.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/blowfish.h>
#include <openssl/md5.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "common/config/BibConfigFile.h"
#include "common/config/BlowFishECB.h"
#include "common/config/MD5.h"

namespace {

// Must stay a whole multiple of the 1 MiB block that ArquivoGrande writes: 256 MiB / 1 MiB = 256
// writes. With a remainder the file would be shorter than the length that is mapped and counted as
// bytes processed.
constexpr size_t kTamanhoArquivo = size_t(256) << 20;

// One 256 MiB file for both MD5 benchmarks, written once and kept in the page
// cache so that both measure hashing, not the disk.
const std::string& ArquivoGrande() {
  // The lambda runs once, on the first call, and truncates any file of that name. The stream is
  // closed as the lambda returns, so the data is flushed before a benchmark opens the path.
  static const std::string caminho = [] {
    const auto p = std::filesystem::temp_directory_path() / "tarvex-bench-md5.bin";
    std::ofstream f(p, std::ios::binary);
    std::vector<char> bloco(1 << 20);
    // A fixed seed gives the same bytes on every run; the one random block is then repeated
    // through the file.
    std::mt19937 gerador(5);
    for (auto& c : bloco) c = static_cast<char>(gerador());
    for (size_t i = 0; i < kTamanhoArquivo / bloco.size(); ++i) f.write(bloco.data(), bloco.size());
    return p.string();
  }();
  return caminho;
}

void BM_MD5DigestOfFile(benchmark::State& state) {
  const std::string& caminho = ArquivoGrande();
  for (auto _ : state) benchmark::DoNotOptimize(tarvex::MD5DigestOfFile(caminho));
  state.SetBytesProcessed(int64_t(state.iterations()) * kTamanhoArquivo);
}
BENCHMARK(BM_MD5DigestOfFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_OpenSSL_MD5_OverMapping(benchmark::State& state) {
  const std::string& caminho = ArquivoGrande();
  // Opening, mapping and unmapping are inside the timed loop, so the page faults of a fresh
  // mapping count in each iteration, as does the file opening.
  for (auto _ : state) {
    const int fd = open(caminho.c_str(), O_RDONLY);
    void* view = mmap(nullptr, kTamanhoArquivo, PROT_READ, MAP_PRIVATE, fd, 0);
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5(static_cast<const unsigned char*>(view), kTamanhoArquivo, digest);
    benchmark::DoNotOptimize(digest);
    munmap(view, kTamanhoArquivo);
    close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kTamanhoArquivo);
}
BENCHMARK(BM_OpenSSL_MD5_OverMapping)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

constexpr size_t kTamanhoBuffer = size_t(16) << 20;

void BM_BlowfishECB(benchmark::State& state) {
  const tarvex::aByte chave(56, 0x5A);
  // The key schedule is set up before the loop, so only encryption is timed; 56 bytes is
  // Blowfish's longest key.
  auto cifra = tarvex::TBlowfishECBNordu::CreateWithKey(chave, 0, 56);
  tarvex::aByte claro(kTamanhoBuffer, 0x11), cifrado(kTamanhoBuffer);
  for (auto _ : state) {
    cifra->EncryptBuffer(claro, 0, cifrado, 0, static_cast<int>(kTamanhoBuffer));
    benchmark::DoNotOptimize(cifrado.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kTamanhoBuffer);
}
BENCHMARK(BM_BlowfishECB)->Unit(benchmark::kMillisecond);

void BM_OpenSSL_BlowfishECB(benchmark::State& state) {
  // Same key and plaintext as BM_BlowfishECB, so that the two rates compare.
  const std::vector<unsigned char> chave(56, 0x5A);
  BF_KEY k;
  BF_set_key(&k, 56, chave.data());
  std::vector<unsigned char> claro(kTamanhoBuffer, 0x11), cifrado(kTamanhoBuffer);
  for (auto _ : state) {
    // BF_ecb_encrypt takes one 8-byte block a call: 16 MiB / 8 = 2,097,152 calls an iteration. The
    // buffer size must stay a multiple of 8, or the last call would run past the end.
    for (size_t i = 0; i < kTamanhoBuffer; i += 8) BF_ecb_encrypt(&claro[i], &cifrado[i], &k, BF_ENCRYPT);
    benchmark::DoNotOptimize(cifrado.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kTamanhoBuffer);
}
BENCHMARK(BM_OpenSSL_BlowfishECB)->Unit(benchmark::kMillisecond);

void BM_ConfigLoadAndSave(benchmark::State& state) {
  const auto caminho = (std::filesystem::temp_directory_path() / "tarvex-bench.cfg").string();
  tarvex::TBibConfigFile cfg(tarvex::EsquemaTolvane());
  // Writes the file that the first iteration loads; later iterations load what the previous one
  // saved.
  static_cast<void>(cfg.SalvaArquivo(caminho));
  for (auto _ : state) {
    // A new object each time, so no value is left over from the previous load; its construction is
    // timed too.
    tarvex::TBibConfigFile lido(tarvex::EsquemaTolvane());
    benchmark::DoNotOptimize(lido.CarregaENormaliza(caminho));
    benchmark::DoNotOptimize(lido.SalvaArquivo(caminho));
  }
  std::filesystem::remove(caminho);
}
BENCHMARK(BM_ConfigLoadAndSave)->Unit(benchmark::kMicrosecond);

}  // namespace
