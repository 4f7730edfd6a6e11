// Value encoding of the binary message: every value travels as one kind byte
// followed by its payload (docs/wire-format.md). The writer appends to a byte
// buffer; the reader walks a received buffer and refuses, with the layer's
// error, anything that is truncated, of the wrong kind or larger than the
// bytes left, so that a hostile reply never reads out of bounds nor makes it
// allocate more than the bytes received justify.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tarvex {

class TROComplexType;
class TROArray;
struct TROClassInfo;
class TROClassRegistry;

// The wire type vocabulary of the interface. The numbers are the kind bytes of
// the wire format and never change.
enum class TROTipo : uint8_t {
  Nil = 0x00,  // an absent structure, array or binary
  String = 0x01,
  WideString = 0x02,
  Integer = 0x03,
  Int64 = 0x04,
  Double = 0x05,
  Currency = 0x06,
  DateTime = 0x07,
  Boolean = 0x08,
  Enumeration = 0x09,
  Variant = 0x0A,
  Binary = 0x0B,
  Structure = 0x0C,
  Array = 0x0D,
};

const char* NomeTipo(TROTipo tipo);

// A Variant value: empty (null) or one of the plain kinds.
using TROVariante = std::variant<std::monostate, int32_t, int64_t, double, bool, std::string, std::u16string>;

// The layer's binary stream: the bytes of a Binary value.
class TROBinaryMemoryStream {
 public:
  TROBinaryMemoryStream() = default;
  explicit TROBinaryMemoryStream(std::vector<uint8_t> bytes) : Bytes(std::move(bytes)) {}
  std::vector<uint8_t> Bytes;
};

class TROEscritor {
 public:
  explicit TROEscritor(std::vector<uint8_t>& destino) : FDestino(destino) {}

  // Text inside the programs is UTF-8; a String travels as code page 1252.
  void String(const std::string& utf8);
  void WideString(const std::u16string& texto);
  void Integer(int32_t v);
  void Int64(int64_t v);
  void Double(double v);
  void Currency(int64_t dezMilesimos);
  void DateTime(double dias);
  void Boolean(bool v);
  void Enumeration(uint8_t ordinal);
  void Variant(const TROVariante& v);
  void Binary(const TROBinaryMemoryStream* v);
  // A structure: its class name, then its members in wire order. Absent
  // travels as absent.
  void Structure(const TROComplexType* v);
  // An array: its count, then each element.
  void Array(const TROArray* v);

  // Untagged primitives (header fields, lengths).
  void U8(uint8_t v) { FDestino.push_back(v); }
  void U32(uint32_t v);
  void U64(uint64_t v);
  void TextoCru(const std::string& bytes);  // length and bytes, no kind byte

 private:
  std::vector<uint8_t>& FDestino;
};

class TROLeitor {
 public:
  TROLeitor(std::span<const uint8_t> dados, const TROClassRegistry& registro);

  std::string String();
  std::u16string WideString();
  int32_t Integer();
  int64_t Int64();
  double Double();
  int64_t Currency();
  double DateTime();
  bool Boolean();
  // An ordinal below `quantos` (the enumeration's number of members).
  uint8_t Enumeration(unsigned quantos);
  TROVariante Variant();
  std::unique_ptr<TROBinaryMemoryStream> Binary();
  // A structure of the declared class or one derived from it, or null when
  // it was sent as absent.
  std::unique_ptr<TROComplexType> Structure(const TROClassInfo& declarada);
  // An array created from its declared class, or null when sent as absent.
  std::unique_ptr<TROArray> Array(const TROClassInfo& declarada);

  uint8_t U8();
  uint32_t U32();
  uint64_t U64();
  std::string TextoCru();

  size_t Restantes() const { return FDados.size() - FPos; }
  bool Fim() const { return FPos == FDados.size(); }

 private:
  void Espera(TROTipo tipo);
  TROTipo LeTipo();
  const uint8_t* Pega(size_t n);
  void LeMembros(TROComplexType& obj);

  std::span<const uint8_t> FDados;
  size_t FPos = 0;
  const TROClassRegistry& FRegistro;
  int FProfundidade = 0;
  size_t FOrcamentoElementos;  // array elements the body can still hold
};

}  // namespace tarvex
