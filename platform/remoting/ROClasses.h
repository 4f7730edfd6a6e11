// Structures and arrays of the remote interface, and the class registry.
//
// Every structure describes its members once (TROClassInfo): name, wire kind
// and how to write, read and copy the member. The message writes and reads any
// structure from that description, in the wire order computed once per class
// from the member names (OrdemWire). A structure owns its nested structures
// and arrays; an array owns its elements.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/remoting/ROErros.h"
#include "platform/remoting/ROStream.h"

namespace tarvex {

// The wire order of two member names: compare character by character after
// clearing bit 0x20 of each code (so letters compare without case, digits come
// before letters and "_" after them); the first difference decides, smaller
// code first; a name that is the beginning of the other comes first.
bool PrecedeNaOrdemWire(std::string_view a, std::string_view b);
// Indexes of `nomes` in wire order.
std::vector<size_t> OrdemWire(const std::vector<std::string>& nomes);

// One member of a structure, as the message and Assign see it.
struct TROMembro {
  std::string Nome;
  TROTipo Tipo = TROTipo::Nil;
  const TROClassInfo* Classe = nullptr;  // structures and arrays
  std::function<void(const TROComplexType&, TROEscritor&)> Escreve;
  std::function<void(TROComplexType&, TROLeitor&)> Le;
  std::function<void(TROComplexType&, const TROComplexType&)> Copia;
};

// What the layer knows of a structure or array class.
struct TROClassInfo {
  TROClassInfo(std::string nome, const TROClassInfo* pai, std::unique_ptr<TROComplexType> (*cria)(),
               std::vector<TROMembro> membros = {});
  // Arrays: element kind and, for arrays of structures, the element class.
  TROClassInfo(std::string nome, const TROClassInfo* pai, std::unique_ptr<TROComplexType> (*cria)(),
               TROTipo itemTipo, const TROClassInfo* itemClasse);

  std::string Nome;
  const TROClassInfo* Pai = nullptr;
  std::unique_ptr<TROComplexType> (*Cria)() = nullptr;  // null for abstract bases
  std::vector<TROMembro> Membros;                       // declaration order
  std::vector<size_t> Ordem;                            // wire order, indexes into Membros
  bool EhMatriz = false;
  TROTipo ItemTipo = TROTipo::Nil;
  const TROClassInfo* ItemClasse = nullptr;

  // True when this class is `outra` or derives from it.
  bool DescendeDe(const TROClassInfo& outra) const;
};

// Base of every structure of the interface.
class TROComplexType {
 public:
  TROComplexType() { ++FVivos; }
  TROComplexType(const TROComplexType&) = delete;
  TROComplexType& operator=(const TROComplexType&) = delete;
  virtual ~TROComplexType() { --FVivos; }

  virtual const TROClassInfo& Classe() const = 0;
  const std::string& ClassName() const { return Classe().Nome; }

  // Deep copy from a structure of this class or one derived from it; any
  // other source, or none, raises the assignment error and changes nothing.
  virtual void Assign(const TROComplexType* fonte);

  static const TROClassInfo& ClassInfo();
  // Structures alive in the process (lets tests check that an answer frees
  // every nested object).
  static long Vivos() { return FVivos.load(); }

 protected:
  void VerificaFonte(const TROComplexType* fonte) const;

 private:
  static inline std::atomic<long> FVivos{0};
};

// Base of every array of the interface.
class TROArray : public TROComplexType {
 public:
  virtual int GetCount() const = 0;
  virtual TROTipo ItemType() const = 0;
  virtual const TROClassInfo* ItemClass() const { return nullptr; }
  virtual int ItemSize() const { return 4; }
  // Arrays of structures: the element at an index (possibly absent).
  virtual TROComplexType* GetItemRef(int indice) const;
  // Arrays of structures: stores an element; the base does nothing.
  virtual void SetItemRef(int indice, std::unique_ptr<TROComplexType> item);
  virtual void Resize(int novaQuantidade) = 0;
  virtual void Delete(int indice) = 0;
  virtual void Clear() = 0;
  virtual void Grow() = 0;
  virtual int Capacidade() const = 0;

  // Arrays of plain values: the message writes and reads them in place.
  virtual void EscreveItem(int indice, TROEscritor& escritor) const;
  virtual void LeItem(int indice, TROLeitor& leitor);

  // Reading a message, arrays of structures: room for n more elements, which
  // the reader expects (a hint; the array may ignore it).
  virtual void PreparaLeitura(int n) { (void)n; }
  // Reading a message, arrays of structures: appends the element read (null
  // for an absent one). Unlike Resize followed by SetItemRef, no empty
  // element is made only to be freed again, so an absent element costs its
  // slot and nothing more.
  virtual void AnexaLido(std::unique_ptr<TROComplexType> item);

  static const TROClassInfo& ClassInfo();

 protected:
  void VerificaIndice(int indice) const;
  static int CapacidadeAposGrow(int c) { return c > 64 ? c + c / 4 : (c > 8 ? c + 16 : c + 4); }
};

// An array of owned structures of class E (E declares `static const TROClassInfo& ClassInfo()`).
template <class E>
class TROObjectArray : public TROArray {
 public:
  ~TROObjectArray() override { Clear(); }

  int GetCount() const override { return FQuantidade; }
  int Capacidade() const override { return static_cast<int>(FItens.size()); }
  TROTipo ItemType() const override { return TROTipo::Structure; }
  const TROClassInfo* ItemClass() const override { return &E::ClassInfo(); }

  E* GetItem(int indice) const {
    VerificaIndice(indice);
    return FItens[indice].get();
  }
  TROComplexType* GetItemRef(int indice) const override { return GetItem(indice); }

  // Stores an element, freeing the one it replaces; storing the element that
  // is already there frees nothing.
  void SetItem(int indice, std::unique_ptr<E> item) {
    VerificaIndice(indice);
    if (item.get() == FItens[indice].get()) {
      item.release();  // already owned at this index
      return;
    }
    FItens[indice] = std::move(item);
  }
  void SetItemRef(int indice, std::unique_ptr<TROComplexType> item) override {
    VerificaIndice(indice);
    SetItem(indice, ComoElemento(std::move(item)));
  }

  void Resize(int n) override {
    if (n < 0) throw EROException(FormataRO("Invalid array size %d", n));
    FItens.resize(n);  // frees the elements cut off
    for (int i = FQuantidade; i < n; ++i) FItens[i] = std::make_unique<E>();
    FQuantidade = n;
  }
  void Delete(int indice) override {
    if (indice < 0 || indice >= FQuantidade) throw EROException(FormataRO("Invalid index %d", indice));
    FItens.erase(FItens.begin() + indice);  // frees it and moves the later ones down
    --FQuantidade;
    FItens.resize(FQuantidade);
  }
  void Clear() override {
    FItens.clear();
    FItens.shrink_to_fit();
    FQuantidade = 0;
  }
  void Grow() override { FItens.resize(CapacidadeAposGrow(Capacidade())); }

  void PreparaLeitura(int n) override { FItens.reserve(static_cast<size_t>(FQuantidade) + n); }
  void AnexaLido(std::unique_ptr<TROComplexType> item) override {
    std::unique_ptr<E> elemento = ComoElemento(std::move(item));
    if (static_cast<size_t>(FQuantidade) < FItens.size()) {
      FItens[FQuantidade] = std::move(elemento);
    } else {
      FItens.push_back(std::move(elemento));
    }
    ++FQuantidade;
  }

  // Adds a fresh element at the end and answers it.
  E* Add() {
    Resize(FQuantidade + 1);
    return FItens[FQuantidade - 1].get();
  }

  void Assign(const TROComplexType* fonte) override {
    VerificaFonte(fonte);
    const auto& outra = static_cast<const TROObjectArray<E>&>(*fonte);
    if (&outra == this) return;
    Clear();
    Resize(outra.GetCount());
    for (int i = 0; i < outra.GetCount(); ++i)
      if (const E* e = outra.FItens[i].get()) FItens[i]->Assign(e);
  }

 private:
  // An element of any class reaches the array only when it is an E.
  static std::unique_ptr<E> ComoElemento(std::unique_ptr<TROComplexType> item) {
    if (item && !item->Classe().DescendeDe(E::ClassInfo()))
      throw EROException(
          FormataRO("Unexpected class found in stream; class \"%s\" does not descend from \"%s\".",
                    item->ClassName(), E::ClassInfo().Nome));
    return std::unique_ptr<E>(static_cast<E*>(item.release()));
  }

  std::vector<std::unique_ptr<E>> FItens;  // size is the capacity
  int FQuantidade = 0;
};

// An array of plain values held by value (strings, numbers).
template <class V, TROTipo Tipo>
class TROValueArray : public TROArray {
 public:
  int GetCount() const override { return FQuantidade; }
  int Capacidade() const override { return static_cast<int>(FItens.size()); }
  TROTipo ItemType() const override { return Tipo; }
  const V& GetItem(int indice) const {
    VerificaIndice(indice);
    return FItens[indice];
  }
  void SetItem(int indice, V valor) {
    VerificaIndice(indice);
    FItens[indice] = std::move(valor);
  }
  void Resize(int n) override {
    if (n < 0) throw EROException(FormataRO("Invalid array size %d", n));
    FItens.resize(n);
    for (int i = FQuantidade; i < n; ++i) FItens[i] = V{};
    FQuantidade = n;
  }
  void Delete(int indice) override {
    if (indice < 0 || indice >= FQuantidade) throw EROException(FormataRO("Invalid index %d", indice));
    FItens.erase(FItens.begin() + indice);
    --FQuantidade;
    FItens.resize(FQuantidade);
  }
  void Clear() override {
    FItens.clear();
    FQuantidade = 0;
  }
  void Grow() override { FItens.resize(CapacidadeAposGrow(Capacidade())); }
  void Assign(const TROComplexType* fonte) override {
    VerificaFonte(fonte);
    const auto& outra = static_cast<const TROValueArray&>(*fonte);
    FItens.assign(outra.FItens.begin(), outra.FItens.begin() + outra.FQuantidade);
    FQuantidade = outra.FQuantidade;
  }
  void EscreveItem(int indice, TROEscritor& escritor) const override;
  void LeItem(int indice, TROLeitor& leitor) override;

 private:
  std::vector<V> FItens;
  int FQuantidade = 0;
};

// ---- Member descriptions -------------------------------------------------
//
// A structure's ClassInfo() lists its members with these helpers, over its
// own fields (the helpers run inside the class, so the fields stay private).

namespace ro_detalhe {

template <class V>
void EscreveValor(TROEscritor& e, TROTipo tipo, const V& v) {
  if constexpr (std::is_enum_v<V>) {
    e.Enumeration(static_cast<uint8_t>(v));
  } else if constexpr (std::is_same_v<V, std::string>) {
    e.String(v);
  } else if constexpr (std::is_same_v<V, std::u16string>) {
    e.WideString(v);
  } else if constexpr (std::is_same_v<V, bool>) {
    e.Boolean(v);
  } else if constexpr (std::is_same_v<V, int32_t>) {
    e.Integer(v);
  } else if constexpr (std::is_same_v<V, int64_t>) {
    tipo == TROTipo::Currency ? e.Currency(v) : e.Int64(v);
  } else if constexpr (std::is_same_v<V, double>) {
    tipo == TROTipo::DateTime ? e.DateTime(v) : e.Double(v);
  } else if constexpr (std::is_same_v<V, TROVariante>) {
    e.Variant(v);
  } else {
    static_assert(sizeof(V) == 0, "kind without a wire encoding");
  }
}

template <class V>
V LeValor(TROLeitor& l, TROTipo tipo, unsigned quantosEnum) {
  if constexpr (std::is_enum_v<V>) {
    return static_cast<V>(l.Enumeration(quantosEnum));
  } else if constexpr (std::is_same_v<V, std::string>) {
    return l.String();
  } else if constexpr (std::is_same_v<V, std::u16string>) {
    return l.WideString();
  } else if constexpr (std::is_same_v<V, bool>) {
    return l.Boolean();
  } else if constexpr (std::is_same_v<V, int32_t>) {
    return l.Integer();
  } else if constexpr (std::is_same_v<V, int64_t>) {
    return tipo == TROTipo::Currency ? l.Currency() : l.Int64();
  } else if constexpr (std::is_same_v<V, double>) {
    return tipo == TROTipo::DateTime ? l.DateTime() : l.Double();
  } else if constexpr (std::is_same_v<V, TROVariante>) {
    return l.Variant();
  } else {
    static_assert(sizeof(V) == 0, "kind without a wire encoding");
  }
}

}  // namespace ro_detalhe

// A plain member held in field `campo` of T. `quantosEnum` is the number of
// members of an enumeration (ordinals at or above it are refused on reading).
template <class T, class V>
TROMembro MembroValor(std::string nome, TROTipo tipo, V T::*campo, unsigned quantosEnum = 256) {
  TROMembro m;
  m.Nome = std::move(nome);
  m.Tipo = tipo;
  m.Escreve = [campo, tipo](const TROComplexType& o, TROEscritor& e) {
    ro_detalhe::EscreveValor(e, tipo, static_cast<const T&>(o).*campo);
  };
  m.Le = [campo, tipo, quantosEnum](TROComplexType& o, TROLeitor& l) {
    static_cast<T&>(o).*campo = ro_detalhe::LeValor<V>(l, tipo, quantosEnum);
  };
  m.Copia = [campo](TROComplexType& alvo, const TROComplexType& fonte) {
    static_cast<T&>(alvo).*campo = static_cast<const T&>(fonte).*campo;
  };
  return m;
}

// A nested structure or array held in field `campo` of T (a mutable
// unique_ptr, because the member's getter creates the object on first read).
// Writing and copying go through that getter's rule: an absent object is
// created empty first. With `criaAoLer` false the member has a plain getter
// and an absent object travels as absent.
template <class T, class E>
TROMembro MembroObjeto(std::string nome, std::unique_ptr<E> T::*campo, bool criaAoLer = true) {
  TROMembro m;
  m.Nome = std::move(nome);
  m.Tipo = E::ClassInfo().EhMatriz ? TROTipo::Array : TROTipo::Structure;
  m.Classe = &E::ClassInfo();
  auto obtem = [campo, criaAoLer](const TROComplexType& o) -> E* {
    auto& p = const_cast<T&>(static_cast<const T&>(o)).*campo;
    if (!p && criaAoLer) p = std::make_unique<E>();
    return p.get();
  };
  m.Escreve = [obtem](const TROComplexType& o, TROEscritor& e) {
    if constexpr (std::is_base_of_v<TROArray, E>)
      e.Array(obtem(o));
    else
      e.Structure(obtem(o));
  };
  m.Le = [campo](TROComplexType& o, TROLeitor& l) {
    std::unique_ptr<E> novo;
    if constexpr (std::is_base_of_v<TROArray, E>)
      novo.reset(static_cast<E*>(l.Array(E::ClassInfo()).release()));
    else
      novo.reset(static_cast<E*>(l.Structure(E::ClassInfo()).release()));
    static_cast<T&>(o).*campo = std::move(novo);
  };
  m.Copia = [obtem, campo](TROComplexType& alvo, const TROComplexType& fonte) {
    E* f = obtem(fonte);
    if (!f) {  // only without a creating getter
      static_cast<T&>(alvo).*campo = nullptr;
      return;
    }
    obtem(alvo);
    auto& a = static_cast<T&>(alvo).*campo;
    if (!a) a = std::make_unique<E>();
    a->Assign(f);
  };
  return m;
}

// Stores `novo` into an owned nested member. The object held before is freed,
// unless it is the very object given (then nothing changes).
template <class E>
void TrocaObjeto(std::unique_ptr<E>& campo, std::unique_ptr<E> novo) {
  if (novo.get() == campo.get()) {
    novo.release();
    return;
  }
  campo = std::move(novo);
}

// ---- Class registry ------------------------------------------------------

// The ordered list of structure and array classes that the message can create
// from a class name in a reply.
class TROClassRegistry {
 public:
  // Enters a class; a class already there is left alone. A different class of
  // the same name raises "Class \"%s\" is already registered".
  void Registra(const TROClassInfo& classe);
  // Removes a class; one that is not there is ignored.
  void Remove(const TROClassInfo& classe);
  // The first class whose name matches without regard to case, or null.
  // Looked up by name, never by walking the list: a reply names a class for
  // every structure it carries.
  const TROClassInfo* Procura(std::string_view nome) const;
  bool Contem(const TROClassInfo& classe) const;
  size_t Quantidade() const { return FClasses.size(); }

 private:
  void Indexa(const std::string& chave);

  std::vector<const TROClassInfo*> FClasses;  // in registration order
  // The classes whose names match without regard to case share a key (the
  // name in upper case); the first of them in registration order is the one
  // found, under the key and under each of their exact names.
  std::unordered_map<std::string, std::vector<const TROClassInfo*>> FPorChave;
  std::unordered_map<std::string_view, const TROClassInfo*> FPorNome;
};

// The process's class registry, created on first use and living to the end.
TROClassRegistry& RegistroClassesRO();

void RegisterROClass(const TROClassInfo& classe);
void UnregisterROClass(const TROClassInfo& classe);
const TROClassInfo* FindROClass(std::string_view nome);

// Server exceptions: a class name the server may give, and how to raise it.
// Unregistered names raise EROServerException.
using TROLancaExcecao = void (*)(const std::string& classeServidor, const std::string& mensagemServidor);
void RegisterExceptionClass(const std::string& nome, TROLancaExcecao lanca);
void UnregisterExceptionClass(const std::string& nome);
[[noreturn]] void LancaExcecaoServidor(const std::string& classeServidor,
                                       const std::string& mensagemServidor);

}  // namespace tarvex
