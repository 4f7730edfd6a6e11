// What the download window costs a transfer: the same loopback fetch through
// the bare client (no observer), through the transfer core with a display
// that only takes the texts, and through the Qt window itself (offscreen).
// HTTP of a 256 MiB file and TFTP (block size 1500) of a 16 MiB file; the
// window redraws at most every 50 ms, so its cost should stay within 5%.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/Apoio.h"
#include "platform/net/client/ClienteHttp.h"
#include "platform/net/client/ClienteTftp.h"
#include "platform/net/server/ServidorArquivos.h"
#include "updater/console/DialogosConsole.h"
#include "updater/core/TransferenciaDownload.h"
#include "updater/qt/DownloadFRM.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

using bench::kTamanhoHttp;
using bench::kTamanhoTftp;

// The files, the servers and the Qt application, made once for the run.
class Ambiente : public bench::ServidoresArquivos {
 public:
  static Ambiente& Unico() {
    static Ambiente a;
    return a;
  }

  std::unique_ptr<QApplication> aplicacao;
  DialogosConsole dialogos;

 private:
  Ambiente() : ServidoresArquivos("tarvex-download-bench") {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char nome[] = "tarvex_bench_download";
    static char* argv[] = {nome, nullptr};
    aplicacao = std::make_unique<QApplication>(argc, argv);
  }
};

// A display that takes what it is given and shows nothing.
class PainelMudo final : public ui::PainelDownload {
 public:
  void MostraOrigem(const std::string& texto) override { benchmark::DoNotOptimize(texto.size()); }
  void MostraDestino(const std::string& destino) override { benchmark::DoNotOptimize(destino.size()); }
  void MostraMaximo(std::int64_t maximo) override { benchmark::DoNotOptimize(maximo); }
  void MostraProgresso(const std::string& tempo, std::int64_t posicao) override {
    benchmark::DoNotOptimize(tempo.size());
    benchmark::DoNotOptimize(posicao);
  }
};

// The Qt window following a transfer, as the fetch pairs them.
class JanelaComTransferencia {
 public:
  explicit JanelaComTransferencia(Dialogos& dialogos, ui::OpcoesTransferencia opcoes = {})
      : janela(dialogos), transferencia(janela, std::move(opcoes)) {
    janela.Mostra();
    janela.Acompanha(&transferencia);
  }
  ~JanelaComTransferencia() { janela.Acompanha(nullptr); }
  TfrmDownload janela;
  ui::TransferenciaDownload transferencia;
};

std::string Destino(const char* nome) {
  return (Ambiente::Unico().pasta / nome).string();
}

void Conclui(benchmark::State& estado, std::int64_t tamanho) {
  estado.SetBytesProcessed(estado.iterations() * tamanho);
}

void BM_Http_ClienteSemObservador(benchmark::State& estado) {
  Ambiente& a = Ambiente::Unico();
  ClienteHttp cliente;
  for (auto _ : estado) static_cast<void>(cliente.Baixa(a.UrlHttp(), Destino("http-cliente.bin")));
  Conclui(estado, kTamanhoHttp);
}

void BM_Http_TransferenciaDownload(benchmark::State& estado) {
  Ambiente& a = Ambiente::Unico();
  PainelMudo painel;
  ui::TransferenciaDownload transferencia(painel);
  const std::string destino = Destino("http-nucleo.bin");
  for (auto _ : estado) {
    if (!transferencia.BaixaHTTP(a.UrlHttp(), destino, destino)) estado.SkipWithError("cancelled");
  }
  Conclui(estado, kTamanhoHttp);
}

void BM_Http_JanelaQt(benchmark::State& estado) {
  Ambiente& a = Ambiente::Unico();
  JanelaComTransferencia j(a.dialogos);
  const std::string destino = Destino("http-janela.bin");
  for (auto _ : estado) {
    if (!j.transferencia.BaixaHTTP(a.UrlHttp(), destino, destino)) estado.SkipWithError("cancelled");
  }
  Conclui(estado, kTamanhoHttp);
}

void BM_Tftp_ClienteSemObservador(benchmark::State& estado) {
  Ambiente& a = Ambiente::Unico();
  ClienteTftp cliente;
  for (auto _ : estado)
    static_cast<void>(cliente.Baixa("127.0.0.1", a.tftp->Porta(), "tftp.bin", Destino("tftp-cliente.bin")));
  Conclui(estado, kTamanhoTftp);
}

void BM_Tftp_TransferenciaDownload(benchmark::State& estado) {
  Ambiente& a = Ambiente::Unico();
  PainelMudo painel;
  ui::TransferenciaDownload transferencia(painel);
  transferencia.DefineTamanhoEsperado(kTamanhoTftp);
  const std::string destino = Destino("tftp-nucleo.bin");
  for (auto _ : estado) {
    if (!transferencia.BaixaTFTP("127.0.0.1", a.tftp->Porta(), "tftp.bin", destino, destino)) {
      estado.SkipWithError("cancelled");
    }
  }
  Conclui(estado, kTamanhoTftp);
}

void BM_Tftp_JanelaQt(benchmark::State& estado) {
  Ambiente& a = Ambiente::Unico();
  JanelaComTransferencia j(a.dialogos);
  j.transferencia.DefineTamanhoEsperado(kTamanhoTftp);
  const std::string destino = Destino("tftp-janela.bin");
  for (auto _ : estado) {
    if (!j.transferencia.BaixaTFTP("127.0.0.1", a.tftp->Porta(), "tftp.bin", destino, destino))
      estado.SkipWithError("cancelled");
  }
  Conclui(estado, kTamanhoTftp);
}

// The cost of one drawing of the Qt window (texts, bar, path shortening and
// the messages processed): every block of the TFTP file is drawn. Divided by
// the block count and multiplied by the 20 drawings a second at most, it is
// the share of a transfer the window can take.
void BM_Tftp_JanelaQtDesenhaCadaBloco(benchmark::State& estado) {
  Ambiente& a = Ambiente::Unico();
  ui::OpcoesTransferencia opcoes;
  opcoes.intervaloPainel = std::chrono::milliseconds(0);
  JanelaComTransferencia j(a.dialogos, opcoes);
  j.transferencia.DefineTamanhoEsperado(kTamanhoTftp);
  const std::string destino = Destino("tftp-janela-cada-bloco.bin");
  for (auto _ : estado) {
    if (!j.transferencia.BaixaTFTP("127.0.0.1", a.tftp->Porta(), "tftp.bin", destino, destino))
      estado.SkipWithError("cancelled");
  }
  Conclui(estado, kTamanhoTftp);
  estado.counters["desenhos"] = static_cast<double>((kTamanhoTftp + 1499) / 1500);
}

// One progress event that is not drawn: a clock reading and a comparison.
void BM_EventoNaoDesenhado(benchmark::State& estado) {
  PainelMudo painel;
  ui::OpcoesTransferencia opcoes;
  opcoes.intervaloPainel = std::chrono::hours(1);
  ui::TransferenciaDownload transferencia(painel, opcoes);
  ProgressoTransferencia progresso;
  progresso.total = std::int64_t{1} << 62;  // never completed within the run
  for (auto _ : estado) {
    progresso.recebidos += 1500;
    transferencia.Trabalho(progresso);
  }
}

BENCHMARK(BM_Http_ClienteSemObservador)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Http_TransferenciaDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Http_JanelaQt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Tftp_ClienteSemObservador)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Tftp_TransferenciaDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Tftp_JanelaQt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Tftp_JanelaQtDesenhaCadaBloco)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_EventoNaoDesenhado);

}  // namespace
}  // namespace tarvex
