// The text a stand-in answer logs between the parentheses of a call: the in
// and in/out values in order, separated by ", ". Structures show their class
// name, arrays their class name and count, Binary its byte count, absent
// objects "nil".
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>

#include "platform/remoting/ROClasses.h"

namespace tarvex {

class TextoChamada {
 public:
  template <class V>
  void Junta(const V& v) {
    if constexpr (std::is_convertible_v<V, const TROBinaryMemoryStream*>) {
      JuntaBinario(v);
      return;
    } else if constexpr (std::is_convertible_v<V, const TROComplexType*>) {
      JuntaObjeto(v);
      return;
    }
    Separa();
    if constexpr (std::is_enum_v<V>) {
      FTexto += std::to_string(static_cast<int>(v));
    } else if constexpr (std::is_same_v<V, bool>) {
      FTexto += v ? "True" : "False";
    } else if constexpr (std::is_same_v<V, std::string>) {
      FTexto += v;
    } else if constexpr (std::is_same_v<V, std::u16string>) {
      FTexto += "(WideString " + std::to_string(v.size()) + ")";
    } else if constexpr (std::is_same_v<V, double>) {
      char b[32];
      std::snprintf(b, sizeof b, "%.15g", v);
      FTexto += b;
    } else if constexpr (std::is_arithmetic_v<V>) {
      FTexto += std::to_string(v);
    } else {
      FTexto += "(Variant)";
    }
  }
  void JuntaBinario(const TROBinaryMemoryStream* v) {
    Separa();
    FTexto += v ? "(Binary " + std::to_string(v->Bytes.size()) + ")" : "nil";
  }
  void JuntaObjeto(const TROComplexType* v) {
    Separa();
    if (!v) {
      FTexto += "nil";
    } else if (auto* a = dynamic_cast<const TROArray*>(v)) {
      FTexto += v->ClassName() + "[" + std::to_string(a->GetCount()) + "]";
    } else {
      FTexto += v->ClassName();
    }
  }
  const std::string& Texto() const { return FTexto; }

 private:
  void Separa() {
    if (FPrimeiro)
      FPrimeiro = false;
    else
      FTexto += ", ";
  }
  std::string FTexto;
  bool FPrimeiro = true;
};

}  // namespace tarvex
