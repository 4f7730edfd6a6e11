#include "platform/system/core/StringList.h"

#include "platform/system/core/Texto.h"

namespace tarvex {
namespace {

inline unsigned char U(char c) {
  return static_cast<unsigned char>(c);
}

bool PrecisaAspas(std::string_view item) {
  for (char c : item) {
    if (c == '\0') return false;
    if (U(c) <= ' ' || c == '"' || c == ',') return true;
  }
  return false;
}

void EscreveEntreAspas(std::string_view item, std::string& out) {
  out += '"';
  for (char c : item) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Removes the item's last character. Items are UTF-8 text whose characters
// are those of code page 1252, one byte each in the files, so a character is
// a whole UTF-8 sequence; a stray byte that starts none counts as one.
void TiraUltimoCaractere(std::string& item) {
  size_t inicio = item.size() - 1;
  while (inicio > 0 && item.size() - inicio < 4 && (U(item[inicio]) & 0xC0) == 0x80) --inicio;
  const unsigned char lider = U(item[inicio]);
  const size_t tamanho = lider < 0x80             ? 1
                         : (lider & 0xE0) == 0xC0 ? 2
                         : (lider & 0xF0) == 0xE0 ? 3
                         : (lider & 0xF8) == 0xF0 ? 4
                                                  : 0;
  item.resize(tamanho == item.size() - inicio ? inicio : item.size() - 1);
}

// A quoted item starting at text[p] (the opening quote). Doubled quotes stand
// for one; with no closing quote the item is the rest of the text, less its
// last character, and reading ends.
std::string LeEntreAspas(std::string_view text, size_t& p) {
  std::string item;
  size_t i = p + 1;
  while (i < text.size()) {
    if (text[i] == '"') {
      if (i + 1 < text.size() && text[i + 1] == '"') {
        item += '"';
        i += 2;
        continue;
      }
      p = i + 1;
      return item;
    }
    item += text[i++];
  }
  if (!item.empty()) TiraUltimoCaractere(item);
  p = text.size();
  return item;
}

}  // namespace

std::string TStringList::CommaText() const {
  if (items_.size() == 1 && items_[0].empty()) return "\"\"";
  std::string out;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) out += ',';
    if (PrecisaAspas(items_[i])) {
      EscreveEntreAspas(items_[i], out);
    } else {
      out += items_[i];
    }
  }
  return out;
}

void TStringList::SetCommaText(std::string_view text) {
  items_.clear();
  text = text.substr(0, text.find('\0'));
  auto pulaBrancos = [&](size_t& p) {
    while (p < text.size() && U(text[p]) <= ' ') ++p;
  };
  size_t p = 0;
  pulaBrancos(p);
  while (p < text.size()) {
    if (text[p] == '"') {
      items_.push_back(LeEntreAspas(text, p));
    } else {
      const size_t inicio = p;
      while (p < text.size() && U(text[p]) > ' ' && text[p] != ',') ++p;
      items_.emplace_back(text.substr(inicio, p - inicio));
    }
    pulaBrancos(p);
    if (p < text.size() && text[p] == ',') {
      if (p + 1 == text.size()) items_.emplace_back();
      ++p;
      pulaBrancos(p);
    }
  }
}

std::string_view TStringList::NameOf(std::string_view item) {
  const size_t igual = item.find('=');
  return igual == std::string_view::npos ? std::string_view() : item.substr(0, igual);
}

int TStringList::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (IguaisSemCaixa(NameOf(items_[i]), name)) return static_cast<int>(i);
  }
  return -1;
}

std::string TStringList::Value(std::string_view name) const {
  const int i = IndexOfName(name);
  if (i < 0) return {};
  const std::string& item = items_[i];
  const size_t inicio = name.size() + 1;
  return inicio < item.size() ? item.substr(inicio) : std::string();
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  const int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string item;
  item.reserve(name.size() + 1 + value.size());
  item.append(name).append("=").append(value);
  if (i >= 0) {
    items_[i] = std::move(item);
  } else {
    items_.push_back(std::move(item));
  }
}

}  // namespace tarvex
