// TFTP download of one file: our own small client (RFC 1350, with the block
// size option of RFC 2347/2348), because the request, the per-packet waiting
// time and the events are fixed exactly.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/net/client/Transferencia.h"

namespace tarvex {

class ClienteTftp {
 public:
  static constexpr const char* kModo = "netascii";
  static constexpr int kTamanhoBloco = 1500;
  static constexpr std::chrono::milliseconds kTempoEsperaPadrao{4000};

  // tempoEspera: the longest wait for the packet the transfer needs next
  // (tests shorten it).
  explicit ClienteTftp(std::chrono::milliseconds tempoEspera = kTempoEsperaPadrao);

  // Reads remote name nomeRemoto from host:porta into destino.
  //
  // destino is created (or emptied) before the request; its folder is not
  // created, so a missing folder raises EInOutError. The request is
  // RRQ nomeRemoto (UTF-8 sent as code page 1252), mode "netascii", option
  // "blksize" "1500". An option acknowledgement sets the block size; a plain
  // DATA answer means 512. Every block is acknowledged; a repeated block is
  // acknowledged again and not written twice. The data is written as
  // received: no line-end translation, whatever the mode says.
  //
  // observador (may be null) gets InicioTrabalho once the request is sent and
  // Trabalho with the bytes written so far after each new block.
  // Raises ETimeoutError when the packet the transfer needs next (the answer
  // to the request, then each new block) has not come within tempoEspera:
  // repeated, wrong-numbered or foreign packets do not extend that time, and
  // the time spent inside an event does not count (the wait starts when the
  // event returns). When an event has kept the client away for a second or
  // more and the transfer then times out or gets an ERROR packet (the server
  // gave up meanwhile), it starts again once from the first block, into the
  // same destination emptied, with a new request and a new InicioTrabalho.
  // Raises ETftpServerError with the server's text for an ERROR packet,
  // ENetError for a broken exchange, ETamanhoExcedido when the blocks go beyond
  // limites.tamanhoMaximo and, without a usable limites.tamanhoPrevisto
  // (LimitesDoDestino), EEspacoInsuficiente when a block would leave less than
  // limites.reservaLivre bytes free on the destination's file system (the server
  // is told with an ERROR packet, the block not written). A name holding a zero
  // byte, which would end the name early in the request, raises ENetError before
  // anything is created or sent, and a usable limites.tamanhoPrevisto above the
  // free space of the destination's file system raises EEspacoInsuficiente just
  // as early. A Cancela() ends the read (the server is told with an ERROR
  // packet) with cancelado = true; the destination keeps what came.
  [[nodiscard]] ResultadoTransferencia Baixa(const std::string& host, int porta,
                                             const std::string& nomeRemoto,
                                             const std::filesystem::path& destino,
                                             ObservadorTransferencia* observador = nullptr,
                                             const LimitesTransferencia& limites = {});

  // From inside an event, another thread or a signal handler. Each Baixa
  // starts uncancelled.
  void Cancela() noexcept { cancelado_.store(true, std::memory_order_relaxed); }
  bool Cancelado() const noexcept { return cancelado_.load(std::memory_order_relaxed); }

 private:
  std::chrono::milliseconds tempoEspera_;
  std::atomic<bool> cancelado_{false};
};

}  // namespace tarvex
