/*
 * Configures the wrapped Indy channel; naming another host and port leaves the read timeout
 * unchanged.
 */
#include "updater/core/CanalServidor.h"

namespace tarvex {

CanalTcp::CanalTcp() {
  canal_.Host = "127.0.0.1";
  canal_.Port = 8099;
  canal_.ReadTimeout = 10000;
}

void CanalTcp::DefineServidor(const std::string& host, int porta) {
  canal_.Host = host;
  canal_.Port = porta;
}

}  // namespace tarvex
