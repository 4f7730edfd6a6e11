// Proxies, the proxy registry and the remote-service component.
//
// A proxy turns each operation of a service interface into one request and
// one reply. The remote-service component hands out a new proxy for every
// interface asked of it, from the proxy class registered under the
// interface's identifier; all proxies of one component share its message and
// its channel, so their calls must not overlap.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/remoting/ROBinMessage.h"
#include "platform/remoting/ROIndyTCPChannel.h"

namespace tarvex {

class TROProxy {
 public:
  TROProxy(TROBinMessage& mensagem, TROTransportChannel& canal);
  TROProxy(std::string interfaceName, TROBinMessage& mensagem, TROTransportChannel& canal);
  virtual ~TROProxy() = default;
  TROProxy(const TROProxy&) = delete;
  TROProxy& operator=(const TROProxy&) = delete;

  // The service's wire name.
  virtual std::string GetInterfaceName() const = 0;
  // The name a request carries: the one given at construction, else GetInterfaceName().
  std::string NomeInterface() const;

  TROBinMessage& Message() const { return FMensagem; }
  TROTransportChannel& Channel() const { return FCanal; }

 protected:
  // Steps 2 and 3 of a call: takes the interface name and initialises the
  // message for the operation.
  TROBinMessage& IniciaChamada(const char* biblioteca, const char* operacao);
  // Steps 5 and 6: finalises the message and dispatches it on the channel.
  void Despacha();

 private:
  TROBinMessage& FMensagem;
  TROTransportChannel& FCanal;
  std::string FInterfaceName;
};

// How the registry creates a proxy of one class.
struct TROProxyClassInfo {
  std::string Nome;
  std::shared_ptr<TROProxy> (*Cria)(TROBinMessage&, TROTransportChannel&) = nullptr;
};

// Interface identifiers in their text form: 38 characters with braces,
// upper-case hexadecimal digits and hyphens.
std::string TextoIdentificador(std::string_view iid);

class TROProxyRegistry {
 public:
  // Enters the pair unless the identifier is there already (the first stays).
  void Registra(std::string_view iid, const TROProxyClassInfo& classe);
  // Removes the identifier's entry; an identifier not there is ignored.
  void Remove(std::string_view iid);
  const TROProxyClassInfo* Procura(std::string_view iid) const;
  size_t Quantidade() const { return FEntradas.size(); }

 private:
  std::vector<std::pair<std::string, const TROProxyClassInfo*>> FEntradas;
};

// The process's proxy registry, created on first use and living to the end.
TROProxyRegistry& RegistroProxiesRO();
void RegisterProxyClass(std::string_view iid, const TROProxyClassInfo& classe);
void UnregisterProxyClass(std::string_view iid);
const TROProxyClassInfo* FindProxyClass(std::string_view iid);

// The remote-service component: one message and one channel.
class TRORemoteService {
 public:
  TRORemoteService(TROBinMessage& mensagem, TROTransportChannel& canal, const TROProxyRegistry& registro);
  TRORemoteService(TROBinMessage& mensagem, TROTransportChannel& canal);

  // A new proxy of the class registered under the identifier, or null.
  std::shared_ptr<TROProxy> QueryInterface(std::string_view iid) const;

  // The checked interface cast: interface I (which declares `static constexpr
  // const char* IID`) of a new proxy; "Interface not supported" when no proxy
  // class serves it.
  template <class I>
  std::shared_ptr<I> Como() const {
    std::shared_ptr<I> intf = std::dynamic_pointer_cast<I>(QueryInterface(I::IID));
    if (!intf) throw EIntfCastError();
    return intf;
  }

  TROBinMessage& Message() const { return FMensagem; }
  TROTransportChannel& Channel() const { return FCanal; }

 private:
  TROBinMessage& FMensagem;
  TROTransportChannel& FCanal;
  const TROProxyRegistry& FRegistro;
};

}  // namespace tarvex
