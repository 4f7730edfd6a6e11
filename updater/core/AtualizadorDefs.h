// The updater's module table: one row per program of the suite that a
// shortcut starts through the updater, selected by the program number of the
// command line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarvex {

struct TLista {
  std::string Nome;              // display name, shown in the access window
  std::string Servidor;          // section of "acesso.cfg" / "acesso.ini" with the server address
  std::string Executavel;        // executable started in the client folder
  std::string Arquivos;          // the program's companion files, comma-separated (read by no routine)
  std::string MensagemServidor;  // shown when the application server cannot be reached
};

// Indexed 0 to 6 by the program number. Row 3 is empty in all five fields.
// The rows do not line up with TSistema from ordinal 3 on: the number goes to
// the update service unchanged and the server interprets it.
extern const std::array<TLista, 7> ListaSistemas;

}  // namespace tarvex
