// What the single-instance step costs a start: a no-op start of the real
// atualizador (console, program 0, every file current, against
// tarvex-appserver as a process) alone, and beside a neighbour that keeps
// forking subshells which run no program of their own (a shell, a Python or
// PHP worker, a browser's renderer). The two rows should be alike: a start
// takes its lock without looking at other programs' processes.
//
//   NoOpStart/alone
//   NoOpStart/forking_neighbour
//
// TARVEX_BENCH_ATUALIZADOR and TARVEX_BENCH_APPSERVER name other builds of
// the two programs to measure instead of this build's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/system/tests/ArquivosTeste.h"
#include "platform/system/tests/PastaTemporaria.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "updater/tests/ExecucaoReal.h"

namespace {

namespace fs = std::filesystem;
using namespace tarvex;

// Its own name: the single-instance lock of another copy running on the
// machine (a user's, another suite's) would refuse a copy of the same name.
constexpr const char* kNomeAtualizador = "atualizador-bench-instancia";

std::string Programa(const char* variavel, const char* padrao) {
  const char* valor = std::getenv(variavel);
  return valor && *valor ? valor : padrao;
}

// A client folder that is current against a publish folder served by the
// stand-in: a start asks the server, fetches nothing and starts the program.
class Cliente {
 public:
  Cliente() {
    const fs::path pub = pasta_ / "pub";
    fs::create_directories(pub);
    fs::create_directories(cliente_);
    const std::string atualizador = Programa("TARVEX_BENCH_ATUALIZADOR", TARVEX_ATUALIZADOR);
    teste::Grava(pub / "Bibliote.exe", "#!/bin/sh\nexit 0\n");
    fs::copy_file(atualizador, pub / kNomeAtualizador);
    for (const char* nome : {kNomeAtualizador, "Bibliote.exe"}) {
      fs::copy_file(pub / nome, cliente_ / nome);
      fs::last_write_time(cliente_ / nome, fs::last_write_time(pub / nome));
    }
    fs::permissions(cliente_ / kNomeAtualizador, fs::perms::owner_exec, fs::perm_options::add);
    teste::Grava(pasta_ / "appserver.ini",
                 "[servidor]\npublicacao = pub\nporta = 0\natualizador = " + std::string(kNomeAtualizador) +
                     "\n"
                     "[programa 0]\narquivos = Bibliote.exe\n");
    servidor_ = std::make_unique<teste::ProcessoFundo>(std::vector<std::string>{
        Programa("TARVEX_BENCH_APPSERVER", TARVEX_APPSERVER), (pasta_ / "appserver.ini").string()});
    if (!teste::GravaAcesso(cliente_, "127.0.0.1", std::to_string(teste::PortaAnunciada(*servidor_))))
      throw std::runtime_error("acesso.cfg");
    Inicia();  // proves the set-up: nothing to fetch, no box
  }

  void Inicia() const {
    teste::OpcoesProcesso op;
    op.pasta = cliente_.string();
    op.ambiente = teste::AmbienteConsole();
    const auto r = teste::ExecutaProcesso({(cliente_ / kNomeAtualizador).string(), "0"}, op);
    if (r.codigo != 0 || !r.erro.empty()) throw std::runtime_error("the start was no no-op: " + r.erro);
  }

 private:
  PastaTemporaria pasta_;
  fs::path cliente_ = pasta_ / "cliente";
  std::unique_ptr<teste::ProcessoFundo> servidor_;
};

void BM_NoOpStart(benchmark::State& state, bool vizinho) {
  const Cliente cliente;
  std::unique_ptr<teste::ProcessoFundo> bifurca;
  if (vizinho)
    bifurca = std::make_unique<teste::ProcessoFundo>(
        std::vector<std::string>{"/bin/sh", "-c", "while :; do ( sleep 3; : ) & sleep 0.3; done"});
  for (auto _ : state) cliente.Inicia();
}

BENCHMARK_CAPTURE(BM_NoOpStart, alone, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK_CAPTURE(BM_NoOpStart, forking_neighbour, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
