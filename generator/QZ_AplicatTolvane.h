// The generator's own application utilities: identifier validation, the text
// before a marker, a critical section entered with retries, and appending a
// switch to a Windows service's command line. The routines both programs
// share (TextoApos, ServicoExiste) are in common/util/QZ_Aplicat.h.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/core/Texto.h"  // LeInteiro

namespace tarvex {

// True when Texto holds only ASCII digits, "_" and ASCII letters of either
// case (an empty text is valid). Letters are compared after upper-casing both
// sides by the code page 1252 rules.
bool NomeValido(std::string_view Texto);

// The part of Texto before the first occurrence of Marca, trimmed; Texto
// unchanged when Marca does not occur in it (an empty Marca never does).
std::string TextoAntes(std::string_view Marca, std::string_view Texto);

// A critical section shared by threads; the thread inside may enter again.
class TSecaoCritica {
 public:
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }

 private:
  std::recursive_mutex m_;
};

// Enters Secao. An attempt that fails with an error is retried after Ms
// milliseconds until the section is entered. The generator has no window, so
// there are no window messages to serve between attempts.
void EntraSecaoCritica(TSecaoCritica& Secao, int Ms);
void SaiSecaoCritica(TSecaoCritica& Secao);

// Appends a blank and Parametro to the command line of the service
// NomeServico unless Parametro already occurs in it (case-sensitive plain
// substring test). True only when the command line was changed; false when
// the service manager or the service cannot be opened or the change fails.
bool AdicionaParametroServico(const std::string& NomeServico, const std::string& Parametro);

}  // namespace tarvex
