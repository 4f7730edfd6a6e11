// Read access to the local machine's registry branch (HKEY_LOCAL_MACHINE) as a
// 32-bit program sees it.
//
// On Linux the registry is a registry export file in the "Windows Registry
// Editor Version 5.00" text format, named by TARVEX_REGISTRY: the export of an
// installation can be read as it stands. Values keep their types: string,
// expandable string, DWORD and binary (other "hex(n):" types are kept as raw
// bytes of their own type). A file holding keys under
// "HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node" is the export of a 64-bit system,
// where a 32-bit program's "SOFTWARE" is that sub-key; any other file is read
// as it stands. A text without the export header is a registry without keys,
// and so is the machine's registry when TARVEX_REGISTRY is unset or empty; a
// file that it names but that cannot be read, or that is no export, is no
// registry at all.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/core/Erros.h"

namespace tarvex {

// The first line of an export.
inline constexpr std::string_view kCabecalhoRegistro = "Windows Registry Editor Version 5.00";

// A read that the value's type does not allow.
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// The registry export file named by TARVEX_REGISTRY does not exist, cannot
// be read, or is no export (its first line is not the export header).
class ERegistroIlegivel : public EInOutError {
 public:
  // Erro: the system's error number of the read (ENOENT: no such file); 0
  // for a file that was read but is no export.
  ERegistroIlegivel(std::string Caminho, int Erro);
  const std::string& Caminho() const { return caminho_; }
  int Erro() const { return erro_; }

 private:
  std::string caminho_;
  int erro_;
};

enum class TTipoValorRegistro { Texto, TextoExpansivel, DWord, Binario, Outro };

struct TValorRegistro {
  TTipoValorRegistro Tipo = TTipoValorRegistro::Texto;
  std::string Texto;           // Texto and TextoExpansivel (UTF-8, unexpanded)
  uint32_t DWord = 0;          // DWord
  std::vector<uint8_t> Dados;  // Binario and Outro
};

class TRegistro {
 public:
  // The registry of TARVEX_REGISTRY: no keys when it is unset or empty.
  // Raises ERegistroIlegivel when it names a file that does not exist, cannot
  // be read or is no export (an empty file, another program's file), so that
  // a mistaken name reads as no registry rather than as an installation
  // without settings.
  static TRegistro MaquinaLocal();
  // The registry held by an export text (UTF-8, or UTF-16LE with its mark);
  // nothing when the text does not begin with the export header.
  static std::optional<TRegistro> DeExportacao(const std::string& Conteudo);
  // The registry held by an export file (no keys when it cannot be read).
  static TRegistro DeArquivo(const std::string& Caminho);
  // The registry held by an export text (UTF-8, or UTF-16LE with its mark).
  static TRegistro DeTexto(const std::string& Conteudo);

  // Key paths are relative to HKEY_LOCAL_MACHINE; a leading "\" is allowed.
  // Names of keys and values are compared without regard to case.
  bool ExisteChave(const std::string& Chave) const;
  std::optional<TValorRegistro> LeValor(const std::string& Chave, const std::string& Nome) const;

  // The value as text, or nullopt when the key or the value is missing. A
  // string of either kind is read as it is stored; a value of another type
  // raises ERegistryException unless it holds no bytes at all.
  std::optional<std::string> LeTexto(const std::string& Chave, const std::string& Nome) const;

 private:
  // Upper-cased key path -> upper-cased value name -> value.
  std::map<std::string, std::map<std::string, TValorRegistro>> chaves_;
  bool visao64_ = false;

  std::string Normaliza(const std::string& Chave) const;
};

}  // namespace tarvex
