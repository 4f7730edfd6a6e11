// Errors of the remote-call layer. The texts are the ones the suite's programs
// show and log, so they are kept exactly.
#pragma once

#include <string>

#include "platform/system/core/Erros.h"

namespace tarvex {

// Any failure of the remote-call layer: a malformed or unexpected reply, an
// index out of range in an array, a class that cannot be registered.
class EROException : public Exception {
 public:
  using Exception::Exception;
};

// The server answered a call with an exception. Its message always begins
// "An exception was raised on the server: ", followed by the server's text.
class EROServerException : public EROException {
 public:
  EROServerException(const std::string& classeServidor, const std::string& mensagemServidor);
  // The class name the server gave for its exception.
  const std::string& ClasseServidor() const { return FClasseServidor; }
  const std::string& MensagemServidor() const { return FMensagemServidor; }

 private:
  std::string FClasseServidor;
  std::string FMensagemServidor;
};

// The channel could not connect, the connection broke, or the reply did not
// arrive within the read time-out.
class EROChannelError : public EROException {
 public:
  using EROException::EROException;
};

// A remote-service component was asked for an interface that no proxy serves.
class EIntfCastError : public Exception {
 public:
  EIntfCastError() : Exception("Interface not supported") {}
};

// printf-like formatting of the layer's messages ("%s" and "%d" only).
std::string FormataRO(const char* modelo, const std::string& a);
std::string FormataRO(const char* modelo, const std::string& a, const std::string& b);
std::string FormataRO(const char* modelo, long long n);

}  // namespace tarvex
