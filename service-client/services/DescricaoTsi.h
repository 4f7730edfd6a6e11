// What an interface description declares, as the generated code reports it:
// the checks of the registries and of the generated classes compare against it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/remoting/ROClasses.h"

namespace tarvex {

struct TsiClasseDeclarada {
  std::string Nome;
  bool Matriz = false;
  const TROClassInfo* Info = nullptr;
  std::vector<std::pair<std::string, std::string>> Membros;  // name and type word, declaration order
  std::string Elemento;                                      // arrays
};

struct TsiServicoDeclarado {
  std::string Wire, Proxy, IID;
  bool Externo = false;  // answered by the stand-in's own handlers, not by generated default answers
  std::vector<std::string> Operacoes;
};

struct TsiEnumeracaoDeclarada {
  std::string Nome;
  std::vector<std::string> Valores;
};

struct TsiDescricao {
  std::vector<TsiClasseDeclarada> Classes;
  std::vector<TsiServicoDeclarado> Servicos;
  std::vector<TsiEnumeracaoDeclarada> Enumeracoes;
  std::vector<std::string> OrdemClasses, OrdemProxies;  // the registration orders as written
};

}  // namespace tarvex
