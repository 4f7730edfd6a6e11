// HTTP download of one file (libcurl): a GET whose request target is the
// URL's path exactly as given, redirects to http and https followed, the body
// of the final answer written to the destination whatever its status.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/net/client/Transferencia.h"

namespace tarvex {

class ClienteHttp {
 public:
  static constexpr std::chrono::milliseconds kTempoOciosoPadrao{60000};
  static constexpr int kMaxRedirecionamentos = 20;

  // tempoOcioso: the longest time the transfer may go without receiving a
  // byte, from the connection on (tests shorten it).
  explicit ClienteHttp(std::chrono::milliseconds tempoOcioso = kTempoOciosoPadrao);
  ClienteHttp(const ClienteHttp&) = delete;
  ClienteHttp& operator=(const ClienteHttp&) = delete;

  // Fetches url into destino. The URL is UTF-8 text sent as code page 1252,
  // as the suite's names travel. Everything after the host and port goes out
  // as the request target byte for byte: nothing is percent-encoded, no "."
  // or ".." is resolved, blanks and bytes of 0x80 and above travel as they
  // are. A control byte (CR, LF, NUL...) there would break the request line:
  // the URL is refused with ENetError before anything is sent.
  //
  // Redirects are followed (at most kMaxRedirecionamentos), to http and https
  // only; a redirect elsewhere is an ENetError. The destination's missing
  // folders are created first; the file itself is created (or replaced) when
  // the final answer arrives, so a connection that fails leaves an existing
  // file untouched. An error status (404, 500...) is not an error here: its
  // body is written and the status is in the result.
  //
  // limites.tamanhoMaximo, when given, is the most the file may hold: a body
  // that goes beyond it ends the transfer with ETamanhoExcedido. Once the
  // folders are made the limits are decided for the destination
  // (LimitesDoDestino): a usable limites.tamanhoPrevisto above the free space of
  // the destination's file system fails the transfer with EEspacoInsuficiente,
  // before the request; without a usable one, a chunk that would leave less than
  // limites.reservaLivre bytes free there ends it with EEspacoInsuficiente,
  // before it is written. No byte received for tempoOcioso ends it with
  // ETimeoutError; the time the observer's events take (a question the user
  // reads) does not count.
  //
  // observador (may be null) gets InicioTrabalho once and Trabalho after each
  // chunk written. Raises ENetError when the transfer fails on the network
  // (text: the URL and the reason) and EInOutError when the destination
  // cannot be created or written. A Cancela() ends it with cancelado = true.
  // An error raised by the observer ends the transfer and leaves Baixa as is.
  //
  // Each transfer, and each redirect it follows, runs on an easy handle of
  // its own: a libcurl handle is never reused.
  [[nodiscard]] ResultadoTransferencia Baixa(const std::string& url, const std::filesystem::path& destino,
                                             ObservadorTransferencia* observador = nullptr,
                                             const LimitesTransferencia& limites = {});

  // Ends the running transfer as soon as possible: from inside an event, from
  // another thread or from a signal handler. Each Baixa starts uncancelled.
  void Cancela() noexcept { cancelado_.store(true, std::memory_order_relaxed); }
  bool Cancelado() const noexcept { return cancelado_.load(std::memory_order_relaxed); }

 private:
  struct Transferencia;
  std::chrono::milliseconds tempoOcioso_;
  std::atomic<bool> cancelado_{false};
};

}  // namespace tarvex
