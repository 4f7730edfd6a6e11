// The user the programs run for and the domain of that user's account.
//
// On this platform the user is the process's effective user, and the domain
// is the machine's short host name (the host name up to its first "."), which
// is what a local account's domain is.
#pragma once

#include <string>

namespace tarvex {

// The effective user's login name; the user number in decimal when the user
// database has no entry for it.
std::string NomeUsuarioEfetivo();

// The short host name. Raises EOSError when the system cannot give it.
std::string NomeMaquinaCurto();

}  // namespace tarvex
