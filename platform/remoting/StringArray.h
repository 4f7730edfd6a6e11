// The Data Abstract interface's string array: an array of String held by
// value, the type of members such as TFiltroTitulo.Autores. Arrays carry no
// class name on the wire, so it needs no registration to be read.
#pragma once

#include <string>

#include "platform/remoting/ROClasses.h"

namespace tarvex {

class StringArray : public TROValueArray<std::string, TROTipo::String> {
 public:
  const TROClassInfo& Classe() const override { return ClassInfo(); }
  static const TROClassInfo& ClassInfo() {
    static const TROClassInfo info(
        "StringArray", &TROArray::ClassInfo(),
        [] { return std::unique_ptr<TROComplexType>(new StringArray); }, TROTipo::String, nullptr);
    return info;
  }
};

}  // namespace tarvex
