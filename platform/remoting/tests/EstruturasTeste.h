// Structures used by the layer's own tests, fuzz target and seed corpus: one
// of each wire kind, a nested structure, a derived structure, an array of
// structures and an array of strings.
#pragma once

#include "platform/remoting/ROBinMessage.h"
#include "platform/remoting/ROClasses.h"

namespace tarvex::teste {

enum class TCor : uint8_t { Vermelho, Verde, Azul };

class TFolha : public TROComplexType {
 public:
  TFolha() { ++Criadas; }
  // Leaves made in the process, freed or not: reading must make none for an
  // element that travels as absent.
  static inline long Criadas = 0;
  int32_t Valor = 0;
  std::string Rotulo;
  const TROClassInfo& Classe() const override { return ClassInfo(); }
  static const TROClassInfo& ClassInfo() {
    static const TROClassInfo info("TFolha", &TROComplexType::ClassInfo(),
                                   [] { return std::unique_ptr<TROComplexType>(new TFolha); },
                                   {MembroValor("Valor", TROTipo::Integer, &TFolha::Valor),
                                    MembroValor("Rotulo", TROTipo::String, &TFolha::Rotulo)});
    return info;
  }
};

// Derives from TFolha without members of its own.
class TFolhaDerivada : public TFolha {
 public:
  const TROClassInfo& Classe() const override { return ClassInfo(); }
  static const TROClassInfo& ClassInfo() {
    static const TROClassInfo info(
        "TFolhaDerivada", &TFolha::ClassInfo(),
        [] { return std::unique_ptr<TROComplexType>(new TFolhaDerivada); }, TFolha::ClassInfo().Membros);
    return info;
  }
};

class TFolhas : public TROObjectArray<TFolha> {
 public:
  const TROClassInfo& Classe() const override { return ClassInfo(); }
  static const TROClassInfo& ClassInfo() {
    static const TROClassInfo info(
        "TFolhas", &TROArray::ClassInfo(), [] { return std::unique_ptr<TROComplexType>(new TFolhas); },
        TROTipo::Structure, &TFolha::ClassInfo());
    return info;
  }
};

class TTextos : public TROValueArray<std::string, TROTipo::String> {
 public:
  const TROClassInfo& Classe() const override { return ClassInfo(); }
  static const TROClassInfo& ClassInfo() {
    static const TROClassInfo info(
        "TTextos", &TROArray::ClassInfo(), [] { return std::unique_ptr<TROComplexType>(new TTextos); },
        TROTipo::String, nullptr);
    return info;
  }
};

class TTudo : public TROComplexType {
 public:
  std::string Texto;
  std::u16string Largo;
  int32_t Inteiro = 0;
  int64_t Grande = 0;
  double Real = 0;
  int64_t Dinheiro = 0;
  double Quando = 0;
  bool Sim = false;
  TCor Cor = TCor::Vermelho;
  TROVariante Qualquer;
  mutable std::unique_ptr<TFolha> Folha;
  mutable std::unique_ptr<TFolhas> Folhas;
  mutable std::unique_ptr<TTextos> Textos;
  const TROClassInfo& Classe() const override { return ClassInfo(); }
  static const TROClassInfo& ClassInfo() {
    static const TROClassInfo info("TTudo", &TROComplexType::ClassInfo(),
                                   [] { return std::unique_ptr<TROComplexType>(new TTudo); },
                                   {
                                       MembroValor("Texto", TROTipo::String, &TTudo::Texto),
                                       MembroValor("Largo", TROTipo::WideString, &TTudo::Largo),
                                       MembroValor("Inteiro", TROTipo::Integer, &TTudo::Inteiro),
                                       MembroValor("Grande", TROTipo::Int64, &TTudo::Grande),
                                       MembroValor("Real", TROTipo::Double, &TTudo::Real),
                                       MembroValor("Dinheiro", TROTipo::Currency, &TTudo::Dinheiro),
                                       MembroValor("Quando", TROTipo::DateTime, &TTudo::Quando),
                                       MembroValor("Sim", TROTipo::Boolean, &TTudo::Sim),
                                       MembroValor("Cor", TROTipo::Enumeration, &TTudo::Cor, 3),
                                       MembroValor("Qualquer", TROTipo::Variant, &TTudo::Qualquer),
                                       MembroObjeto("Folha", &TTudo::Folha, false),
                                       MembroObjeto("Folhas", &TTudo::Folhas),
                                       MembroObjeto("Textos", &TTudo::Textos),
                                   });
    return info;
  }
};

inline void RegistraEstruturasTeste(TROClassRegistry& r) {
  r.Registra(TFolha::ClassInfo());
  r.Registra(TFolhaDerivada::ClassInfo());
  r.Registra(TFolhas::ClassInfo());
  r.Registra(TTextos::ClassInfo());
  r.Registra(TTudo::ClassInfo());
}

// What the fuzz target and the corpus replay do with one received message:
// read it as a reply holding a TTudo, a Binary and a Variant, then walk the
// answer the way the updater walks its file list: every element of the array
// of structures, each one tested before use since an element may travel as
// absent. Only the layer's errors may come out. Answers how many elements
// were present.
inline int LeRespostaTeste(std::span<const uint8_t> bytes) {
  static const bool registrado = (RegistraEstruturasTeste(RegistroClassesRO()), true);
  (void)registrado;
  TROBinMessage m;
  m.LoadFromWire(bytes);
  auto tudo = m.ReadStruct<TTudo>("Result");
  auto bin = m.ReadBinary("Dados");
  auto var = m.ReadVariant("Valor");
  int presentes = 0;
  if (!tudo || !tudo->Folhas) return presentes;
  for (int i = 0; i < tudo->Folhas->GetCount(); ++i) {
    const TFolha* folha = tudo->Folhas->GetItem(i);
    if (!folha) continue;
    volatile size_t lido = static_cast<size_t>(folha->Valor) + folha->Rotulo.size();
    (void)lido;
    ++presentes;
  }
  return presentes;
}

}  // namespace tarvex::teste
