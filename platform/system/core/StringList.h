// An unsorted, case-insensitive list of strings with the comma-text and
// name=value rules of the suite's Windows programs. The enciphered
// configuration file stores its sections and keys in this form, so the
// writing and reading rules below must not change: files written by the
// suite's own programs depend on them, byte for byte.
//
// Items are UTF-8 text holding characters of code page 1252, which are one
// byte each in the files: where a rule counts characters, it counts those.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

class TStringList {
 public:
  TStringList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& operator[](int i) const { return items_.at(i); }
  const std::vector<std::string>& Items() const { return items_; }
  void Add(std::string item) { items_.push_back(std::move(item)); }
  void Delete(int i) { items_.erase(items_.begin() + i); }
  void Clear() { items_.clear(); }

  // Writing: items joined by ",". An item holding a blank, a control
  // character, a double quote or a comma (scanned up to its first zero
  // character) goes between double quotes with inner quotes doubled. A list
  // of one empty item is written as "" and an empty list as nothing.
  std::string CommaText() const;

  // Reading: the list is cleared, then filled from the text, which ends at its
  // first zero character. Quoted items may hold anything (an item whose
  // closing quote is missing is the rest of the text less its last
  // character); unquoted items end at a comma or at any character up to the
  // blank. Always advances, so any text, however damaged, is read in one pass.
  void SetCommaText(std::string_view text);

  // The text of an item before its first "=" (empty when it has none).
  static std::string_view NameOf(std::string_view item);

  // The first item whose name equals the given one without regard to case
  // (locale-aware), or -1.
  int IndexOfName(std::string_view name) const;

  // The value of a name: the item's text after the name and "=". Empty when
  // no item has that name.
  std::string Value(std::string_view name) const;

  // An empty value deletes the item of that name; any other replaces it, or
  // appends a new one, as name "=" value with the caller's spelling.
  void SetValue(std::string_view name, std::string_view value);

 private:
  std::vector<std::string> items_;
};

}  // namespace tarvex
