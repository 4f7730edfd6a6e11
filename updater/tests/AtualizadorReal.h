// What the tests that run the built atualizador share: where the built
// programs are, a copy of the updater under the test's own name, a run on the
// console whatever display the test's own session has, and the stand-in
// started over its configuration (the rest in ExecucaoReal.h).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "common/config/MD5.h"
#include "platform/system/tests/ProcessoTeste.h"
#include "updater/tests/ExecucaoReal.h"

namespace tarvex::teste {

inline const std::string kAtualizador = TARVEX_BINARY_DIR "/updater/atualizador";
inline const std::string kServidor = TARVEX_BINARY_DIR "/tools/appserver/tarvex-appserver";

inline std::string Md5(const std::filesystem::path& p) {
  return MD5ToHex(MD5DigestOfFile(p.string()));
}

// The name of this test's copy of the updater: the test's own name, so that
// the single-instance lock (by file name, on the whole machine) is shared
// only by its copies, never by those of another test or of another build's
// suite running at the same time. A parameterised case's "/" and the like become
// "_", so that the name stays a file name.
inline std::string NomeDaCopia(const std::string& prefixo = "atualizador") {
  std::string caso = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (char& c : caso) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return prefixo + "-" + caso + "-" + std::to_string(getpid());
}

// A run in the folder given with its boxes on the console.
inline OpcoesProcesso OpcoesConsole(const std::filesystem::path& pasta, std::chrono::milliseconds limite) {
  OpcoesProcesso op;
  op.pasta = pasta.string();
  op.ambiente = AmbienteConsole();
  op.limite = limite;
  return op;
}

// Starts the stand-in over its configuration file and gives the port it
// listens on, once it listens.
inline int IniciaServidor(std::unique_ptr<ProcessoFundo>& servidor, const std::filesystem::path& ini) {
  servidor.reset();
  servidor = std::make_unique<ProcessoFundo>(std::vector<std::string>{kServidor, ini.string()});
  return PortaAnunciada(*servidor);
}

}  // namespace tarvex::teste
