/*
 * Writes and reads the tagged values of the binary message. TROEscritor appends a kind byte and a
 * little-endian payload to the caller's buffer; TROLeitor consumes the same layout from a borrowed
 * span, moving FPos forward through Pega. Structures and arrays recurse through the member and
 * item functions of their class descriptions, so both sides must agree on the member order. The
 * reader checks kinds, lengths and nesting as it goes and throws at the first mismatch, and its
 * element budget is shared by the arrays of one message.
 */
#include "platform/remoting/ROStream.h"

#include <cstring>

#include "platform/remoting/ROClasses.h"
#include "platform/system/core/Texto.h"

namespace tarvex {

namespace {
// Structures nest only as deep as the interface's classes do; a reply that
// goes deeper is hostile.
constexpr int kProfundidadeMaxima = 64;

[[noreturn]] void Falha(const std::string& texto) {
  throw EROException(texto);
}
}  // namespace

// Serves the error texts. The switch has no default, so the final "?" covers a value outside the
// enumeration.
const char* NomeTipo(TROTipo tipo) {
  switch (tipo) {
    case TROTipo::Nil:
      return "Nil";
    case TROTipo::String:
      return "String";
    case TROTipo::WideString:
      return "WideString";
    case TROTipo::Integer:
      return "Integer";
    case TROTipo::Int64:
      return "Int64";
    case TROTipo::Double:
      return "Double";
    case TROTipo::Currency:
      return "Currency";
    case TROTipo::DateTime:
      return "DateTime";
    case TROTipo::Boolean:
      return "Boolean";
    case TROTipo::Enumeration:
      return "Enumeration";
    case TROTipo::Variant:
      return "Variant";
    case TROTipo::Binary:
      return "Binary";
    case TROTipo::Structure:
      return "Structure";
    case TROTipo::Array:
      return "Array";
  }
  return "?";
}

// ---- Writer -------------------------------------------------------------------

void TROEscritor::U32(uint32_t v) {
  // Low byte first whatever the machine's own order: 0x12345678 goes out as 78 56 34 12.
  for (int i = 0; i < 4; ++i) FDestino.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void TROEscritor::U64(uint64_t v) {
  for (int i = 0; i < 8; ++i) FDestino.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void TROEscritor::TextoCru(const std::string& bytes) {
  U32(static_cast<uint32_t>(bytes.size()));
  FDestino.insert(FDestino.end(), bytes.begin(), bytes.end());
}

// The length is taken after the conversion, so it counts code page bytes: "São" is 4 bytes in
// UTF-8 but travels as 01, 03 00 00 00, 53 E3 6F.
void TROEscritor::String(const std::string& utf8) {
  U8(static_cast<uint8_t>(TROTipo::String));
  TextoCru(ParaCp1252(utf8));
}
// The count is in UTF-16 units, not bytes: u"AB" travels as 02, 02 00 00 00, 41 00 42 00. A
// surrogate pair counts as two.
void TROEscritor::WideString(const std::u16string& texto) {
  U8(static_cast<uint8_t>(TROTipo::WideString));
  U32(static_cast<uint32_t>(texto.size()));
  for (char16_t c : texto) {
    U8(static_cast<uint8_t>(c));
    U8(static_cast<uint8_t>(c >> 8));
  }
}
// Negative numbers keep their two's complement bits: -2 becomes FE FF FF FF after the kind byte,
// and the reader's cast restores it.
void TROEscritor::Integer(int32_t v) {
  U8(static_cast<uint8_t>(TROTipo::Integer));
  U32(static_cast<uint32_t>(v));
}
void TROEscritor::Int64(int64_t v) {
  U8(static_cast<uint8_t>(TROTipo::Int64));
  U64(static_cast<uint64_t>(v));
}
namespace {
// Copies the bits unchanged, so 1.0 becomes 0x3FF0000000000000; a numeric cast would give 1 and
// lose fractions.
uint64_t BitsDe(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
double DoubleDe(uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}
}  // namespace
void TROEscritor::Double(double v) {
  U8(static_cast<uint8_t>(TROTipo::Double));
  U64(BitsDe(v));
}
// The amount travels as the integer given: nothing is scaled or rounded here, and the reader
// returns the same integer.
void TROEscritor::Currency(int64_t dezMilesimos) {
  U8(static_cast<uint8_t>(TROTipo::Currency));
  U64(static_cast<uint64_t>(dezMilesimos));
}
// The payload is laid out as for Double, but the separate kind byte makes the reader refuse one
// where the other is expected.
void TROEscritor::DateTime(double dias) {
  U8(static_cast<uint8_t>(TROTipo::DateTime));
  U64(BitsDe(dias));
}
void TROEscritor::Boolean(bool v) {
  U8(static_cast<uint8_t>(TROTipo::Boolean));
  U8(v ? 1 : 0);
}
void TROEscritor::Enumeration(uint8_t ordinal) {
  U8(static_cast<uint8_t>(TROTipo::Enumeration));
  U8(ordinal);
}
// Wraps a complete tagged value: the int32_t 7 travels as 0A 03 07 00 00 00, and an empty value as
// 0A 00.
void TROEscritor::Variant(const TROVariante& v) {
  U8(static_cast<uint8_t>(TROTipo::Variant));
  std::visit(
      [this](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        // The last branch takes whatever is left, now only std::u16string; a new alternative in
        // TROVariante needs a branch of its own before it.
        if constexpr (std::is_same_v<X, std::monostate>)
          U8(static_cast<uint8_t>(TROTipo::Nil));
        else if constexpr (std::is_same_v<X, int32_t>)
          Integer(x);
        else if constexpr (std::is_same_v<X, int64_t>)
          Int64(x);
        else if constexpr (std::is_same_v<X, double>)
          Double(x);
        else if constexpr (std::is_same_v<X, bool>)
          Boolean(x);
        else if constexpr (std::is_same_v<X, std::string>)
          String(x);
        else
          WideString(x);
      },
      v);
}
// Null and empty stay distinct: null is the single byte 00, while a stream without bytes is 0B 00
// 00 00 00.
void TROEscritor::Binary(const TROBinaryMemoryStream* v) {
  if (!v) {
    U8(static_cast<uint8_t>(TROTipo::Nil));
    return;
  }
  U8(static_cast<uint8_t>(TROTipo::Binary));
  U32(static_cast<uint32_t>(v->Bytes.size()));
  FDestino.insert(FDestino.end(), v->Bytes.begin(), v->Bytes.end());
}
void TROEscritor::Structure(const TROComplexType* v) {
  if (!v) {
    U8(static_cast<uint8_t>(TROTipo::Nil));
    return;
  }
  U8(static_cast<uint8_t>(TROTipo::Structure));
  // The class comes from the object itself, so a derived object travels under its own name with
  // its own members, even in a member declared with the base class.
  const TROClassInfo& classe = v->Classe();
  TextoCru(ParaCp1252(classe.Nome));
  // Ordem holds indexes into Membros. No member names or count are sent, so LeMembros must walk
  // the same order or it would read one member's bytes as another's.
  for (size_t i : classe.Ordem) classe.Membros[i].Escreve(*v, *this);
}
void TROEscritor::Array(const TROArray* v) {
  if (!v) {
    U8(static_cast<uint8_t>(TROTipo::Nil));
    return;
  }
  U8(static_cast<uint8_t>(TROTipo::Array));
  const int n = v->GetCount();
  U32(static_cast<uint32_t>(n));
  // With an item class the elements are structures, and a null one travels as Nil; without it the
  // array writes its own plain values.
  if (v->ItemClass()) {
    for (int i = 0; i < n; ++i) Structure(v->GetItemRef(i));
  } else {
    for (int i = 0; i < n; ++i) v->EscreveItem(i, *this);
  }
}

// ---- Reader -------------------------------------------------------------------

TROLeitor::TROLeitor(std::span<const uint8_t> dados, const TROClassRegistry& registro)
    : FDados(dados), FRegistro(registro), FOrcamentoElementos(dados.size()) {}

// Compares n with the bytes left instead of adding it to FPos, so a huge length cannot wrap round
// and pass. The pointer returned points into the received buffer, so callers copy what they keep.
const uint8_t* TROLeitor::Pega(size_t n) {
  if (n > Restantes()) Falha("Unexpected end of message");
  const uint8_t* p = FDados.data() + FPos;
  FPos += n;
  return p;
}

uint8_t TROLeitor::U8() {
  return *Pega(1);
}
uint32_t TROLeitor::U32() {
  const uint8_t* p = Pega(4);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t TROLeitor::U64() {
  const uint8_t* p = Pega(8);
  uint64_t v = 0;
  // Starts at the highest byte, shifting the earlier ones up: 01 02 followed by six zeros gives
  // 0x0201, or 513.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::string TROLeitor::TextoCru() {
  const uint32_t n = U32();
  const uint8_t* p = Pega(n);  // checks the length against the bytes left first
  return std::string(reinterpret_cast<const char*>(p), n);
}

TROTipo TROLeitor::LeTipo() {
  const uint8_t t = U8();
  // One comparison is enough because the kinds run without gaps from 0x00 to 0x0D: 0x0E is
  // refused. A kind added after Array must move this bound.
  if (t > static_cast<uint8_t>(TROTipo::Array))
    Falha("Unknown value kind " + std::to_string(t) + " in message");
  return static_cast<TROTipo>(t);
}

void TROLeitor::Espera(TROTipo tipo) {
  const TROTipo achado = LeTipo();
  if (achado != tipo)
    Falha(std::string("Unexpected value kind in message: expected ") + NomeTipo(tipo) + ", found " +
          NomeTipo(achado));
}

std::string TROLeitor::String() {
  Espera(TROTipo::String);
  return DeCp1252(TextoCru());
}
std::u16string TROLeitor::WideString() {
  Espera(TROTipo::WideString);
  const uint32_t n = U32();
  // Halving the bytes left avoids an overflow that doubling n could cause where size_t has 32
  // bits. With 9 bytes left, 4 units pass and 5 are refused.
  if (n > Restantes() / 2) Falha("Unexpected end of message");
  const uint8_t* p = Pega(size_t(n) * 2);
  std::u16string s(n, u'\0');
  for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return s;
}
int32_t TROLeitor::Integer() {
  Espera(TROTipo::Integer);
  return static_cast<int32_t>(U32());
}
int64_t TROLeitor::Int64() {
  Espera(TROTipo::Int64);
  return static_cast<int64_t>(U64());
}
double TROLeitor::Double() {
  Espera(TROTipo::Double);
  return DoubleDe(U64());
}
int64_t TROLeitor::Currency() {
  Espera(TROTipo::Currency);
  return static_cast<int64_t>(U64());
}
double TROLeitor::DateTime() {
  Espera(TROTipo::DateTime);
  return DoubleDe(U64());
}
bool TROLeitor::Boolean() {
  Espera(TROTipo::Boolean);
  const uint8_t b = U8();
  if (b > 1) Falha("Invalid Boolean value " + std::to_string(b) + " in message");
  return b == 1;
}
uint8_t TROLeitor::Enumeration(unsigned quantos) {
  Espera(TROTipo::Enumeration);
  const uint8_t o = U8();
  // Ordinals start at zero, so with quantos at 3 the values 0 to 2 pass and 3 is refused.
  if (o >= quantos) Falha("Invalid enumeration ordinal " + std::to_string(o) + " in message");
  return o;
}
TROVariante TROLeitor::Variant() {
  Espera(TROTipo::Variant);
  const size_t inicio = FPos;
  const TROTipo t = LeTipo();
  FPos = inicio;  // let the typed reader check the kind byte again
  switch (t) {
    case TROTipo::Nil:
      // Nil has no payload and no typed reader, so its kind byte is stepped over here.
      ++FPos;
      return std::monostate{};
    case TROTipo::Integer:
      return Integer();
    case TROTipo::Int64:
      return Int64();
    case TROTipo::Double:
      return Double();
    case TROTipo::Boolean:
      return Boolean();
    case TROTipo::String:
      return String();
    case TROTipo::WideString:
      return WideString();
    // Known kinds that a Variant may not hold end here, Variant itself included, so Variants
    // cannot nest.
    default:
      Falha(std::string("Invalid Variant kind ") + NomeTipo(t) + " in message");
  }
}
std::unique_ptr<TROBinaryMemoryStream> TROLeitor::Binary() {
  const TROTipo t = LeTipo();
  // Null means sent as absent; a present value of length zero gives an empty stream instead.
  if (t == TROTipo::Nil) return nullptr;
  if (t != TROTipo::Binary)
    Falha(std::string("Unexpected value kind in message: expected Binary, found ") + NomeTipo(t));
  const uint32_t n = U32();
  const uint8_t* p = Pega(n);
  return std::make_unique<TROBinaryMemoryStream>(std::vector<uint8_t>(p, p + n));
}

void TROLeitor::LeMembros(TROComplexType& obj) {
  const TROClassInfo& classe = obj.Classe();
  for (size_t i : classe.Ordem) classe.Membros[i].Le(obj, *this);
}

std::unique_ptr<TROComplexType> TROLeitor::Structure(const TROClassInfo& declarada) {
  const TROTipo t = LeTipo();
  if (t == TROTipo::Nil) return nullptr;
  if (t != TROTipo::Structure)
    Falha(std::string("Unexpected value kind in message: expected Structure, found ") + NomeTipo(t));
  const std::string nome = DeCp1252(TextoCru());
  const TROClassInfo* classe = FRegistro.Procura(nome);
  // Arrays are refused by this route because they carry no class name and are created from the
  // declared class in Array.
  if (!classe || !classe->Cria || classe->EhMatriz)
    throw EROException(FormataRO("Unknown class \"%s\" found in stream.", nome));
  // Checked before the object is created, so the caller can rely on the result fitting the
  // declared type.
  if (!classe->DescendeDe(declarada))
    throw EROException(
        FormataRO("Unexpected class found in stream; class \"%s\" does not descend from \"%s\".",
                  classe->Nome, declarada.Nome));
  // Structures and arrays share this counter, which bounds the recursion and so the stack: level
  // 64 is read and level 65 refused. A structure inside an array inside a structure uses three
  // levels.
  if (++FProfundidade > kProfundidadeMaxima) Falha("Structures nested too deeply in message");
  std::unique_ptr<TROComplexType> obj = classe->Cria();
  LeMembros(*obj);
  --FProfundidade;
  return obj;
}

std::unique_ptr<TROArray> TROLeitor::Array(const TROClassInfo& declarada) {
  const TROTipo t = LeTipo();
  if (t == TROTipo::Nil) return nullptr;
  if (t != TROTipo::Array)
    Falha(std::string("Unexpected value kind in message: expected Array, found ") + NomeTipo(t));
  // This tests the caller's declaration and not the received bytes, because the static_cast below
  // relies on an array class creating a TROArray.
  if (!declarada.EhMatriz || !declarada.Cria)
    Falha(FormataRO("Class \"%s\" is not an array class", declarada.Nome));
  const uint32_t n = U32();
  // Every element takes at least its kind byte: a count beyond the bytes left
  // is a lie, refused before anything is allocated for it.
  if (n > Restantes() || n > 0x7FFFFFFFu) Falha("Array count " + std::to_string(n) + " exceeds the message");
  if (++FProfundidade > kProfundidadeMaxima) Falha("Structures nested too deeply in message");
  std::unique_ptr<TROComplexType> obj = declarada.Cria();
  std::unique_ptr<TROArray> arr(static_cast<TROArray*>(obj.release()));
  const TROClassInfo* item = arr->ItemClass();
  if (item) {
    // Every element takes at least one byte of the body, so the counts of
    // all the arrays of an honest message add up to no more than its length:
    // room for the elements is made at once while they do, and an array that
    // claims more than is left of that grows only with the elements read.
    if (n <= FOrcamentoElementos) {
      arr->PreparaLeitura(static_cast<int>(n));
      FOrcamentoElementos -= n;
    }
    for (uint32_t i = 0; i < n; ++i) arr->AnexaLido(Structure(*item));
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      const int indice = static_cast<int>(i);
      // Grows by one slot for each element about to be read, so a false count fails at the first
      // missing element with little allocated.
      arr->Resize(indice + 1);
      arr->LeItem(indice, *this);
    }
  }
  --FProfundidade;
  return arr;
}

}  // namespace tarvex
