// Waiting in a test for what another process or thread does where nothing can
// be waited on directly (a file another process writes, a count of running
// programs): the condition is checked every few milliseconds until it holds.
// The limit only bounds a failure, so it is generous: a busy machine may take
// many times the usual time, and a condition that holds ends the wait at once.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace tarvex::teste {

inline constexpr std::chrono::seconds kLimiteEspera{60};

// True once the condition holds; false when it still does not at the limit.
// The condition is checked every `passo`: a cheap one that a test checks
// many times in a row may be checked more often.
inline bool EsperaAte(const std::function<bool()>& condicao, std::chrono::milliseconds limite = kLimiteEspera,
                      std::chrono::milliseconds passo = std::chrono::milliseconds(5)) {
  const auto fim = std::chrono::steady_clock::now() + limite;
  while (!condicao()) {
    if (std::chrono::steady_clock::now() >= fim) return condicao();
    std::this_thread::sleep_for(passo);
  }
  return true;
}

}  // namespace tarvex::teste
