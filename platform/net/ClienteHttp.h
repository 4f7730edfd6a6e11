// HTTP download of one file (libcurl): a GET of the URL as given, redirects
// followed, the body of the final answer written to the destination whatever
// its status.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/net/Transferencia.h"

namespace tarvex {

class ClienteHttp {
 public:
  ClienteHttp();
  ~ClienteHttp();
  ClienteHttp(const ClienteHttp&) = delete;
  ClienteHttp& operator=(const ClienteHttp&) = delete;

  // Fetches url into destino. The URL goes out exactly as given (UTF-8 text is
  // sent as code page 1252 bytes, as the suite's names travel; nothing is
  // percent-encoded, no "." or ".." is resolved). The destination's missing
  // folders are created first; the file itself is created (or replaced) when
  // the final answer arrives, so a connection that fails leaves an existing
  // file untouched. An error status (404, 500...) is not an error here: its
  // body is written and the status is in the result.
  //
  // observador (may be null) gets InicioTrabalho once and Trabalho after each
  // chunk written. Raises ENetError when the transfer fails on the network
  // (text: the URL and libcurl's reason) and EInOutError when the destination
  // cannot be created or written. A Cancela() ends it with cancelado = true.
  // An error raised by the observer ends the transfer and leaves Baixa as is.
  ResultadoTransferencia Baixa(const std::string& url, const std::filesystem::path& destino,
                               ObservadorTransferencia* observador = nullptr);

  // Ends the running transfer as soon as possible: from inside an event, from
  // another thread or from a signal handler. Each Baixa starts uncancelled.
  void Cancela() noexcept { cancelado_.store(true, std::memory_order_relaxed); }
  bool Cancelado() const noexcept { return cancelado_.load(std::memory_order_relaxed); }

 private:
  struct Transferencia;
  void* curl_;  // CURL*, reused so that connections and buffers are kept between transfers
  std::atomic<bool> cancelado_{false};
};

}  // namespace tarvex
