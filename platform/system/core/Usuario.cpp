/*
 * Asks the operating system for the effective user's name and the machine's host name, each on
 * every call with nothing kept between calls.
 */
#include "platform/system/core/Usuario.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/system/core/Erros.h"

namespace tarvex {

std::string NomeUsuarioEfetivo() {
  const uid_t uid = geteuid();
  std::vector<char> buffer(16384);
  passwd entrada{};
  passwd* resultado = nullptr;
  if (getpwuid_r(uid, &entrada, buffer.data(), buffer.size(), &resultado) == 0 && resultado != nullptr &&
      resultado->pw_name != nullptr) {
    return resultado->pw_name;
  }
  return std::to_string(uid);
}

std::string NomeMaquinaCurto() {
  char nome[256] = {};
  // One byte is held back from a zeroed buffer, so a name cut to fit still ends in a zero.
  if (gethostname(nome, sizeof nome - 1) != 0) {
    throw EOSError(std::string("Não foi possível obter o nome da máquina: ") + std::strerror(errno));
  }
  std::string curto(nome);
  const size_t ponto = curto.find('.');
  if (ponto != std::string::npos) curto.resize(ponto);
  return curto;
}

}  // namespace tarvex
