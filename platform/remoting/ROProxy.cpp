/*
 * Runs the common part of a remote call and finds the proxy class for an interface identifier. A
 * call goes through IniciaChamada, then the writing of its parameters into the returned message,
 * then Despacha, after which the same message holds the reply. TRORemoteService looks identifiers
 * up in a TROProxyRegistry and creates proxies that borrow its message and channel, so both must
 * outlive them.
 */
#include "platform/remoting/ROProxy.h"

#include <algorithm>

#include "platform/system/core/Texto.h"

namespace tarvex {

TROProxy::TROProxy(TROBinMessage& mensagem, TROTransportChannel& canal)
    : FMensagem(mensagem), FCanal(canal) {}

TROProxy::TROProxy(std::string interfaceName, TROBinMessage& mensagem, TROTransportChannel& canal)
    : TROProxy(mensagem, canal) {
  FInterfaceName = std::move(interfaceName);
}

// The virtual GetInterfaceName is asked at call time because the derived class does not exist yet
// while the base constructor runs. An empty given name counts as none.
std::string TROProxy::NomeInterface() const {
  return FInterfaceName.empty() ? GetInterfaceName() : FInterfaceName;
}

TROBinMessage& TROProxy::IniciaChamada(const char* biblioteca, const char* operacao) {
  FMensagem.Initialize(FCanal, biblioteca, NomeInterface(), operacao);
  return FMensagem;
}

// Finalize must come first, since the channel sends the message's bytes as they stand.
void TROProxy::Despacha() {
  FMensagem.Finalize();
  FCanal.Dispatch(FMensagem);
}

std::string TextoIdentificador(std::string_view iid) {
  return MaiusculasAscii(Apara(iid));
}

// Keeps the address of classe, not a copy, so the object must live as long as its entry.
void TROProxyRegistry::Registra(std::string_view iid, const TROProxyClassInfo& classe) {
  std::string texto = TextoIdentificador(iid);
  if (Procura(texto)) return;
  FEntradas.emplace_back(std::move(texto), &classe);
}

void TROProxyRegistry::Remove(std::string_view iid) {
  const std::string texto = TextoIdentificador(iid);
  // Registra lets in no duplicates, so erasing the first match is enough.
  auto it = std::find_if(FEntradas.begin(), FEntradas.end(), [&](const auto& e) { return e.first == texto; });
  if (it != FEntradas.end()) FEntradas.erase(it);
}

const TROProxyClassInfo* TROProxyRegistry::Procura(std::string_view iid) const {
  const std::string texto = TextoIdentificador(iid);
  for (const auto& e : FEntradas)
    if (e.first == texto) return e.second;
  return nullptr;
}

TROProxyRegistry& RegistroProxiesRO() {
  static TROProxyRegistry registro;
  return registro;
}
void RegisterProxyClass(std::string_view iid, const TROProxyClassInfo& classe) {
  RegistroProxiesRO().Registra(iid, classe);
}
void UnregisterProxyClass(std::string_view iid) {
  RegistroProxiesRO().Remove(iid);
}
const TROProxyClassInfo* FindProxyClass(std::string_view iid) {
  return RegistroProxiesRO().Procura(iid);
}

TRORemoteService::TRORemoteService(TROBinMessage& mensagem, TROTransportChannel& canal,
                                   const TROProxyRegistry& registro)
    : FMensagem(mensagem), FCanal(canal), FRegistro(registro) {}

TRORemoteService::TRORemoteService(TROBinMessage& mensagem, TROTransportChannel& canal)
    : TRORemoteService(mensagem, canal, RegistroProxiesRO()) {}

std::shared_ptr<TROProxy> TRORemoteService::QueryInterface(std::string_view iid) const {
  const TROProxyClassInfo* classe = FRegistro.Procura(iid);
  // An unknown identifier and a class without a creator both give null, which Como turns into
  // EIntfCastError.
  if (!classe || !classe->Cria) return nullptr;
  return classe->Cria(FMensagem, FCanal);  // a new proxy every time; nothing is cached
}

}  // namespace tarvex
