/*
 * Orders, copies and looks up the structures and arrays of the remote layer from their class
 * descriptions, and formats and raises its errors. A TROClassInfo works out its wire order when
 * built; Assign walks the member list of that description after following the parent links to
 * check the source. The class registry keeps one list and two name indexes, which Registra and
 * Remove change together and Procura reads. A separate map holds the raisers for server
 * exceptions, with EROServerException as the fallback.
 */
#include "platform/remoting/ROClasses.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/system/core/Texto.h"

namespace tarvex {

EROServerException::EROServerException(const std::string& classeServidor, const std::string& mensagemServidor)
    : EROException(FormataRO("An exception was raised on the server: %s", mensagemServidor)),
      FClasseServidor(classeServidor),
      FMensagemServidor(mensagemServidor) {}

namespace {
// Replaces the first occurrence only; a text without the mark comes back unchanged.
std::string Substitui(std::string modelo, std::string_view marca, const std::string& valor) {
  auto pos = modelo.find(marca);
  if (pos != std::string::npos) modelo.replace(pos, marca.size(), valor);
  return modelo;
}
}  // namespace

std::string FormataRO(const char* modelo, const std::string& a) {
  return Substitui(modelo, "%s", a);
}
std::string FormataRO(const char* modelo, const std::string& a, const std::string& b) {
  return Substitui(Substitui(modelo, "%s", a), "%s", b);
}
std::string FormataRO(const char* modelo, long long n) {
  return Substitui(modelo, "%d", std::to_string(n));
}

// ---- Wire order -------------------------------------------------------------

bool PrecedeNaOrdemWire(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Example: "Items" precedes "Item_1", because 's' (0x73) becomes 0x53 while '_' stays 0x5F.
    const unsigned ca = static_cast<unsigned char>(a[i]) & ~0x20u;
    const unsigned cb = static_cast<unsigned char>(b[i]) & ~0x20u;
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

std::vector<size_t> OrdemWire(const std::vector<std::string>& nomes) {
  std::vector<size_t> ordem(nomes.size());
  for (size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
  // Names that differ only in case compare equal, so the stable sort keeps them in declaration
  // order. Example: {"Nome", "id", "Idade"} gives {1, 2, 0}; "id" matches the start of "Idade" and
  // wins by length.
  std::stable_sort(ordem.begin(), ordem.end(),
                   [&](size_t x, size_t y) { return PrecedeNaOrdemWire(nomes[x], nomes[y]); });
  return ordem;
}

// ---- Class descriptions -------------------------------------------------------

TROClassInfo::TROClassInfo(std::string nome, const TROClassInfo* pai,
                           std::unique_ptr<TROComplexType> (*cria)(), std::vector<TROMembro> membros)
    : Nome(std::move(nome)), Pai(pai), Cria(cria), Membros(std::move(membros)) {
  std::vector<std::string> nomes;
  for (const auto& m : Membros) nomes.push_back(m.Nome);
  // The indexes refer to Membros as it stands here; changing that list or its names later would
  // leave Ordem out of step.
  Ordem = OrdemWire(nomes);
}

TROClassInfo::TROClassInfo(std::string nome, const TROClassInfo* pai,
                           std::unique_ptr<TROComplexType> (*cria)(), TROTipo itemTipo,
                           const TROClassInfo* itemClasse)
    : Nome(std::move(nome)),
      Pai(pai),
      Cria(cria),
      EhMatriz(true),
      ItemTipo(itemTipo),
      ItemClasse(itemClasse) {}

bool TROClassInfo::DescendeDe(const TROClassInfo& outra) const {
  // Classes are compared by address, not by name, so each class needs a single TROClassInfo. The
  // walk ends at a base whose Pai is null.
  for (const TROClassInfo* c = this; c; c = c->Pai)
    if (c == &outra) return true;
  return false;
}

// ---- Structures and arrays ------------------------------------------------------

const TROClassInfo& TROComplexType::ClassInfo() {
  static const TROClassInfo info("TROComplexType", nullptr, nullptr);
  return info;
}

void TROComplexType::VerificaFonte(const TROComplexType* fonte) const {
  // The null test comes first because Classe() is called on the source. A derived source passes; a
  // base source for a derived target does not.
  if (!fonte || !fonte->Classe().DescendeDe(Classe()))
    throw EAssignError(
        FormataRO("Cannot assign a %s to a %s", fonte ? fonte->ClassName() : "nil", ClassName()));
}

void TROComplexType::Assign(const TROComplexType* fonte) {
  VerificaFonte(fonte);
  if (fonte == this) return;
  // The target's own list decides what is copied: extra members of a derived source are left out,
  // and Pai's list is not visited, so inherited members must be listed again. Copia casts both
  // objects unchecked and relies on the check above.
  for (const auto& m : Classe().Membros) m.Copia(*this, *fonte);
}

const TROClassInfo& TROArray::ClassInfo() {
  static const TROClassInfo info("TROArray", &TROComplexType::ClassInfo(), nullptr, TROTipo::Nil, nullptr);
  return info;
}

void TROArray::VerificaIndice(int indice) const {
  // The limit is the count, not the capacity: with 3 elements in 8 slots, index 3 already raises.
  if (indice < 0 || indice >= GetCount())
    throw EROException(FormataRO("Array index out of bounds (%d).", indice));
}

TROComplexType* TROArray::GetItemRef(int indice) const {
  VerificaIndice(indice);
  return nullptr;
}

// The element is taken by value, so one handed to this base version is freed.
void TROArray::SetItemRef(int, std::unique_ptr<TROComplexType>) {}

void TROArray::AnexaLido(std::unique_ptr<TROComplexType> item) {
  const int indice = GetCount();
  Resize(indice + 1);
  SetItemRef(indice, std::move(item));
}

void TROArray::EscreveItem(int, TROEscritor&) const {
  throw EROException(FormataRO("Array \"%s\" holds no plain values", ClassName()));
}
void TROArray::LeItem(int, TROLeitor&) {
  throw EROException(FormataRO("Array \"%s\" holds no plain values", ClassName()));
}

template <class V, TROTipo Tipo>
void TROValueArray<V, Tipo>::EscreveItem(int indice, TROEscritor& escritor) const {
  ro_detalhe::EscreveValor(escritor, Tipo, GetItem(indice));
}
template <class V, TROTipo Tipo>
void TROValueArray<V, Tipo>::LeItem(int indice, TROLeitor& leitor) {
  // The value is read before SetItem checks the index, so a bad index raises with the value
  // already consumed. The 256 matters only to enumerations, and none is instantiated below.
  SetItem(indice, ro_detalhe::LeValor<V>(leitor, Tipo, 256));
}
// The two bodies above are visible only in this source file, so a new pair of value type and kind
// needs its own line here or it will not link.
template class TROValueArray<std::string, TROTipo::String>;
template class TROValueArray<std::u16string, TROTipo::WideString>;
template class TROValueArray<int32_t, TROTipo::Integer>;
template class TROValueArray<int64_t, TROTipo::Int64>;
template class TROValueArray<double, TROTipo::Double>;
template class TROValueArray<double, TROTipo::DateTime>;

// ---- Class registry ------------------------------------------------------------

void TROClassRegistry::Registra(const TROClassInfo& classe) {
  if (Contem(classe)) return;
  // Only the exact name clashes; names differing in case may coexist under one key. The test
  // precedes every insertion, so a refused class leaves the registry unchanged.
  if (FPorNome.count(classe.Nome))
    throw EROException(FormataRO("Class \"%s\" is already registered", classe.Nome));
  // Only the address is kept, and the keys of FPorNome are views, so the class and its Nome must
  // stay alive and unchanged while registered.
  FClasses.push_back(&classe);
  const std::string chave = Maiusculas(classe.Nome);
  FPorChave[chave].push_back(&classe);
  Indexa(chave);
}

void TROClassRegistry::Remove(const TROClassInfo& classe) {
  auto it = std::find(FClasses.begin(), FClasses.end(), &classe);
  if (it == FClasses.end()) return;
  FClasses.erase(it);
  FPorNome.erase(classe.Nome);
  const std::string chave = Maiusculas(classe.Nome);
  auto& mesmas = FPorChave[chave];
  mesmas.erase(std::find(mesmas.begin(), mesmas.end(), &classe));
  // An empty list must not remain, since Procura and Indexa take its front element. Otherwise the
  // next class in line takes over the key.
  if (mesmas.empty()) {
    FPorChave.erase(chave);
  } else {
    Indexa(chave);
  }
}

// Points every exact name of the key at the first class of the key.
void TROClassRegistry::Indexa(const std::string& chave) {
  const auto& mesmas = FPorChave.at(chave);
  // Example: with "Cliente" and then "CLIENTE" registered, both names find the first; once that is
  // removed, both find the second, "Cliente" through the upper-case key.
  for (const TROClassInfo* c : mesmas) FPorNome[c->Nome] = mesmas.front();
}

const TROClassInfo* TROClassRegistry::Procura(std::string_view nome) const {
  // A reply names its classes as they were registered: the exact name finds
  // them without mapping case.
  if (auto it = FPorNome.find(nome); it != FPorNome.end()) return it->second;
  auto it = FPorChave.find(Maiusculas(nome));
  return it == FPorChave.end() ? nullptr : it->second.front();
}

bool TROClassRegistry::Contem(const TROClassInfo& classe) const {
  return std::find(FClasses.begin(), FClasses.end(), &classe) != FClasses.end();
}

TROClassRegistry& RegistroClassesRO() {
  static TROClassRegistry registro;
  return registro;
}

void RegisterROClass(const TROClassInfo& classe) {
  RegistroClassesRO().Registra(classe);
}
void UnregisterROClass(const TROClassInfo& classe) {
  RegistroClassesRO().Remove(classe);
}
const TROClassInfo* FindROClass(std::string_view nome) {
  return RegistroClassesRO().Procura(nome);
}

namespace {
std::map<std::string, TROLancaExcecao>& RegistroExcecoes() {
  static std::map<std::string, TROLancaExcecao> registro;
  return registro;
}
}  // namespace

void RegisterExceptionClass(const std::string& nome, TROLancaExcecao lanca) {
  // emplace keeps an existing entry, so a second raiser for the same name is ignored until the
  // first is unregistered.
  RegistroExcecoes().emplace(MaiusculasAscii(nome), lanca);
}
void UnregisterExceptionClass(const std::string& nome) {
  RegistroExcecoes().erase(MaiusculasAscii(nome));
}

void LancaExcecaoServidor(const std::string& classeServidor, const std::string& mensagemServidor) {
  auto it = RegistroExcecoes().find(MaiusculasAscii(classeServidor));
  // A raiser is expected to throw; if it returns, the general exception below is raised, so this
  // function never returns to its caller.
  if (it != RegistroExcecoes().end()) it->second(classeServidor, mensagemServidor);
  throw EROServerException(classeServidor, mensagemServidor);
}

}  // namespace tarvex
