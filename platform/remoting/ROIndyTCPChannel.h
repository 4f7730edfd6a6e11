// The TCP channel: sends a finished request to the application server and
// reads the reply back into the same message. Each message travels framed by
// its length (a 32-bit little-endian count, then the message's bytes).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/remoting/ROBinMessage.h"

namespace tarvex {

// What a proxy needs of a channel: dispatch a message and wait for the reply.
class TROTransportChannel {
 public:
  virtual ~TROTransportChannel() = default;
  // Sends the finalised request and loads the reply into the same message;
  // raises the channel's error when the exchange fails, and the server's
  // exception when the reply is one.
  virtual void Dispatch(TROBinMessage& mensagem) = 0;
};

class TROIndyTCPChannel : public TROTransportChannel {
 public:
  std::string Host = "127.0.0.1";
  int Port = 8090;
  int ReadTimeout = 10000;     // milliseconds the whole reply may take, once the request is out
  int ConnectTimeout = 10000;  // milliseconds the connection may take

  // One connection per call: connect, send, read the reply, close.
  void Dispatch(TROBinMessage& mensagem) override;
};

// Framing over a connected socket, shared by the channel and the stand-in
// server. Each gives the whole frame at most `esperaMs` (a deadline, however
// the bytes are spread over it) and raises EROChannelError on time-out,
// broken connection or an oversized frame.
void EnviaQuadro(int fd, std::span<const uint8_t> mensagem, int esperaMs);
// Reads one frame; nothing (no value) when the peer closed the connection
// cleanly before the frame began. The buffer grows with the bytes that really
// arrive, whatever length the frame announces.
std::optional<std::vector<uint8_t>> RecebeQuadro(int fd, int esperaMs);

}  // namespace tarvex
