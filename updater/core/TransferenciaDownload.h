// The transfer of one file and what it tells the user: the two clients (HTTP
// and TFTP), the progress texts and rates, the cancel flag and the throttling
// of the display. The fetch owns one per file and hands its texts to the
// front end's view (a PainelDownload), so the Qt window and the console say
// exactly the same thing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/net/client/ClienteHttp.h"
#include "platform/net/client/ClienteTftp.h"
#include "platform/net/client/Transferencia.h"
#include "platform/system/core/Localidade.h"

namespace tarvex::ui {

// The separators a size is written with.
using Separadores = SeparadoresNumericos;

// A size with its unit: whole bytes up to 1024, then two decimals in Kb, Mb,
// Gb, Tb and beyond (Pb, Eb, Zb, Yb; values past Yb stay in Yb), thousands
// grouped. FormataTamanho(1536, {".", ","}) gives "1,50 Kb".
std::string FormataTamanho(double valor, const Separadores& separadores);
std::string FormataTamanho(double valor);

// "<recebidos> de <total> (<taxa>/s)", the text of the size label.
std::string TextoProgresso(double recebidos, double total, double taxa, const Separadores& separadores);

// Shortens a path to fit a width by putting "..." in place of its middle
// folders, from the first folder after the root onward, the way Windows
// shortens paths for labels ("/home/.../pasta/arquivo.dll"). When even that
// is too wide the folders all go (".../arquivo.dll"), then the name stands
// alone. cabe tells whether a text fits.
std::string EncurtaCaminho(const std::string& caminho, const std::function<bool(const std::string&)>& cabe);

// Where the transfer shows its state. Calls come in the order of each
// event: texts first, then the bar. A view that must keep its window alive
// processes its pending events in MostraProgresso, which comes at most once
// per intervaloPainel.
class PainelDownload {
 public:
  virtual ~PainelDownload() = default;
  // "Atualização de " and the host (the label "Salvando:").
  virtual void MostraOrigem(const std::string& texto) = 0;
  // The destination file, to be shortened to the display's width. Both
  // texts come with their control bytes made visible (TextoVisivel): the
  // name is the server's, and a console draws them on the terminal.
  virtual void MostraDestino(const std::string& destino) = 0;
  // The progress bar's maximum.
  virtual void MostraMaximo(std::int64_t maximo) = 0;
  // The size label's text and the progress bar's position.
  virtual void MostraProgresso(const std::string& tempo, std::int64_t posicao) = 0;
};

using Relogio = std::function<std::chrono::steady_clock::time_point()>;

// 64 MiB: room for the log, the programs' own files and the system's work
// after a server has sent all it could for a file of unknown size.
constexpr std::int64_t kReservaLivrePadrao = std::int64_t{64} << 20;

struct OpcoesTransferencia {
  // The display is redrawn at most this often; the progress events of a fast
  // transfer come far more often than anybody can read them.
  std::chrono::milliseconds intervaloPainel{50};
  // The longest wait for the TFTP packet the transfer needs next.
  std::chrono::milliseconds tempoEsperaTftp = ClienteTftp::kTempoEsperaPadrao;
  // The longest an HTTP transfer may go without receiving a byte.
  std::chrono::milliseconds tempoOciosoHttp = ClienteHttp::kTempoOciosoPadrao;
  // Empty: the steady clock. Tests give their own to fix rates.
  Relogio relogio;
  // Separators of the texts; empty: the system's.
  std::optional<Separadores> separadores;
  // The free space a transfer of no usable size (an expected size not above
  // 0, or above the total size of the client folder's file system) leaves on
  // that file system at least: it stops with an error before it would leave
  // less. A transfer of a usable size needs only room for that size. Tests
  // set their own to see it stop.
  std::int64_t reservaLivre = kReservaLivrePadrao;
};

class TransferenciaDownload final : public ObservadorTransferencia {
 public:
  explicit TransferenciaDownload(PainelDownload& painel, OpcoesTransferencia opcoes = {});
  TransferenciaDownload(const TransferenciaDownload&) = delete;
  TransferenciaDownload& operator=(const TransferenciaDownload&) = delete;

  // GET of url into gravarEm (its missing folders created); destino is what
  // the display names. True unless cancelled; the client's errors pass.
  // Both transfers stop with an error once they bring more than the largest
  // size (DefineTamanhoMaximo; unset, the expected size when it is above 0):
  // the file could no longer match its digest. With a usable expected size
  // (above 0 and not above the disk's total size), both fail at once, before
  // the request, when the disk has less free space than that size, and a
  // disk that fills up fails them as any write does; without one, both stop
  // with an error before they would leave less than reservaLivre free on the
  // disk.
  [[nodiscard]] bool BaixaHTTP(const std::string& url, const std::string& destino,
                               const std::string& gravarEm);
  // TFTP read of nomeRemoto from host:porta into gravarEm (created first,
  // its folder not). True unless cancelled; the client's errors pass.
  [[nodiscard]] bool BaixaTFTP(const std::string& host, int porta, const std::string& nomeRemoto,
                               const std::string& destino, const std::string& gravarEm);

  // Marks the transfer cancelled and tells its client to stop. Touches only
  // atomics, so a signal handler may call it.
  void Interrompe() noexcept;

  void DefineTamanhoEsperado(std::int64_t tamanho) { tamanhoEsperado_ = tamanho; }
  // The most the file may hold, whatever the expected size.
  void DefineTamanhoMaximo(std::int64_t tamanho) { tamanhoMaximo_ = tamanho; }
  std::int64_t TamanhoEsperado() const { return tamanhoEsperado_; }
  const std::string& Destino() const { return destino_; }
  bool ModoTFTP() const { return modoTftp_.load(); }
  bool Cancelado() const { return cancelado_.load(); }
  // Bytes the current (or last) HTTP transfer has received.
  std::int64_t RecebidosHttp() const { return recebidosHttp_; }
  const Separadores& SeparadoresTexto() const { return separadores_; }

  // The client events (HTTP packet received; TFTP work begin and work).
  void InicioTrabalho(const ProgressoTransferencia& progresso) override;
  void Trabalho(const ProgressoTransferencia& progresso) override;

 private:
  using Instante = std::chrono::steady_clock::time_point;
  Instante Agora() const;
  // Whether this event is drawn: the first one, one at least intervaloPainel
  // after the last drawn, and the one that completes the file.
  bool HoraDeDesenhar(Instante agora, std::int64_t recebidos, std::int64_t total);
  void ComecaTransferencia(bool tftp);
  double Taxa(std::int64_t bytes, Instante agora, double seNenhumTempo) const;
  LimitesTransferencia Limites() const;

  PainelDownload& painel_;
  OpcoesTransferencia opcoes_;
  Separadores separadores_;
  ClienteHttp http_;
  ClienteTftp tftp_;

  std::string destino_;
  std::int64_t tamanhoEsperado_ = 0;
  std::optional<std::int64_t> tamanhoMaximo_;
  Instante inicio_{};
  std::atomic<bool> modoTftp_{false};
  std::atomic<bool> cancelado_{false};
  std::int64_t recebidosHttp_ = 0;
  bool desenhou_ = false;
  bool desenhouCompleto_ = false;
  Instante ultimoDesenho_{};
};

}  // namespace tarvex::ui
