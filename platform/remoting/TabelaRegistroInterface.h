// The registration table that the generated units of the interface fill: each
// unit adds its structure and array classes and its proxies at their places in
// the interface's registration order, and the interface's start-up registers
// the whole table in that order with the remote-call layer.
//
// The table is the same for any interface description, so it is written once
// here rather than generated; the units and the process's table itself
// (TabelaSrvTarvexBib_Lib) are generated.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/remoting/ROClasses.h"
#include "platform/remoting/ROProxy.h"

namespace tarvex {

// An interface's classes and proxies with their places in the interface's
// declaration order (from 1, classes and proxies counted apart). Start-up
// registers them in that order, shutdown unregisters them in the same order.
class TTabelaRegistroInterface {
 public:
  void AdicionaClasse(int posicao, const TROClassInfo& classe);
  void AdicionaProxy(int posicao, std::string iid, const TROProxyClassInfo& classe);

  // Entries in registration order.
  std::vector<const TROClassInfo*> Classes() const;
  std::vector<std::pair<std::string, const TROProxyClassInfo*>> Proxies() const;

  // Only the first start-up registers; shutdown unregisters when the count
  // of start-ups returns to zero.
  void Inicializa(TROClassRegistry& classes, TROProxyRegistry& proxies);
  void Finaliza(TROClassRegistry& classes, TROProxyRegistry& proxies);
  int Inicializacoes() const { return FInicializacoes; }

 private:
  struct Classe {
    int Posicao;
    const TROClassInfo* Info;
  };
  struct Proxy {
    int Posicao;
    std::string IID;
    const TROProxyClassInfo* Info;
  };
  std::vector<Classe> FClasses;
  std::vector<Proxy> FProxies;
  int FInicializacoes = 0;
};

}  // namespace tarvex
