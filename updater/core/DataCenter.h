// Data-centre set-up: when "config.ini" sits beside the updater, each user's
// client folder lies under the installation folder it names, in a folder
// called after the user's client identifier from the directory service.
#pragma once

#include <string>

namespace tarvex {

// The installation folder of "config.ini" in pastaAtualizador: key "INSTALL"
// of section "DATACENTER", trimmed. True when one is configured; the folder
// then uses "/" throughout and ends in one.
[[nodiscard]] bool DiretorioDataCenter(std::string& pasta, const std::string& pastaAtualizador);

// The logged-on user's description in the directory service
// ("WinNT://" domain "/" user). True when it is not empty. A failed binding is
// logged; a user without a description is logged with their full name.
[[nodiscard]] bool IdentificacaoCliente(std::string& identificacao);

}  // namespace tarvex
