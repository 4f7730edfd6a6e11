// The remote-call channel of the update run: where its calls go, then the
// calls themselves. The program uses the TCP channel; tests put an in-process
// channel to the stand-in server in its place.
#pragma once

#include <string>

#include "platform/remoting/ROIndyTCPChannel.h"

namespace tarvex {

class CanalServidor : public TROTransportChannel {
 public:
  // The server's host and port for the calls that follow.
  virtual void DefineServidor(const std::string& host, int porta) = 0;
};

// The TCP channel with the updater's settings: 127.0.0.1:8099 until the run
// names the server, and 10 000 ms for each reply.
class CanalTcp final : public CanalServidor {
 public:
  CanalTcp();
  void DefineServidor(const std::string& host, int porta) override;
  void Dispatch(TROBinMessage& mensagem) override { canal_.Dispatch(mensagem); }

 private:
  TROIndyTCPChannel canal_;
};

}  // namespace tarvex
