/*
 * Gathers an interface's classes and proxies in order of position and enters them in the
 * registries, or takes them out again. Inicializa and Finaliza are counted as pairs: only the
 * first start registers and only the last end removes. The table keeps addresses, so the described
 * classes must outlive it.
 */
#include "platform/remoting/TabelaRegistroInterface.h"

#include <algorithm>

namespace tarvex {

void TTabelaRegistroInterface::AdicionaClasse(int posicao, const TROClassInfo& classe) {
  FClasses.push_back({posicao, &classe});
  // The stable sort keeps entries of equal position in the order added: positions 20, 10, 20
  // become 10, first 20, second 20.
  std::stable_sort(FClasses.begin(), FClasses.end(),
                   [](const Classe& a, const Classe& b) { return a.Posicao < b.Posicao; });
}

void TTabelaRegistroInterface::AdicionaProxy(int posicao, std::string iid, const TROProxyClassInfo& classe) {
  FProxies.push_back({posicao, std::move(iid), &classe});
  std::stable_sort(FProxies.begin(), FProxies.end(),
                   [](const Proxy& a, const Proxy& b) { return a.Posicao < b.Posicao; });
}

std::vector<const TROClassInfo*> TTabelaRegistroInterface::Classes() const {
  std::vector<const TROClassInfo*> r;
  for (const auto& c : FClasses) r.push_back(c.Info);
  return r;
}

std::vector<std::pair<std::string, const TROProxyClassInfo*>> TTabelaRegistroInterface::Proxies() const {
  std::vector<std::pair<std::string, const TROProxyClassInfo*>> r;
  for (const auto& p : FProxies) r.emplace_back(p.IID, p.Info);
  return r;
}

void TTabelaRegistroInterface::Inicializa(TROClassRegistry& classes, TROProxyRegistry& proxies) {
  // Later calls only raise the count, so entries must be added before the first one.
  if (FInicializacoes++ > 0) return;
  for (const auto& c : FClasses) classes.Registra(*c.Info);
  for (const auto& p : FProxies) proxies.Registra(p.IID, *p.Info);
}

void TTabelaRegistroInterface::Finaliza(TROClassRegistry& classes, TROProxyRegistry& proxies) {
  // After two starts, the first end lowers the count to 1 and returns; the second reaches 0 and
  // removes. The test for zero comes first so that an unmatched end cannot push the count below
  // it.
  if (FInicializacoes == 0 || --FInicializacoes > 0) return;
  for (const auto& c : FClasses) classes.Remove(*c.Info);
  for (const auto& p : FProxies) proxies.Remove(p.IID);
}

}  // namespace tarvex
