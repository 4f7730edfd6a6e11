// The access question's rules, whatever shows it (the Qt window or the
// console): when it may be asked, which address passes its checks, and where a
// confirmed address is stored.
#pragma once

#include <cstdint>
#include <string>

#include "common/apl/Dialogos.h"

namespace tarvex {

class Acesso {
 public:
  // dir: the client folder, ending in "/"; sistema: the program number, whose
  // row of the module table names the program and the server section.
  Acesso(Dialogos& dialogos, std::string dir, std::uint8_t sistema)
      : dialogos_(dialogos), dir_(std::move(dir)), sistema_(sistema) {}

  // The question is never asked while "acesso.ini" is in the client folder.
  bool Permitido() const;

  enum class Campo { Nenhum, IP, Porta };
  // The confirmation's checks, in order: an empty IP, an empty port (neither
  // trimmed), and a port that is not a whole number. Shows the box and names
  // the field that needs the user; Nenhum when the address may be used.
  Campo Verifica(const std::string& ip, const std::string& porta) const;

  // Stores the address (both texts trimmed) in the client folder's
  // "acesso.cfg", under the program's server section.
  void GravaAcesso(const std::string& ip, const std::string& porta) const;

  // The program's name, as the question shows it.
  const std::string& NomePrograma() const;
  const std::string& Dir() const { return dir_; }
  Dialogos& dialogos() const { return dialogos_; }

 private:
  Dialogos& dialogos_;
  std::string dir_;
  std::uint8_t sistema_;
};

}  // namespace tarvex
