// The suite's enciphered configuration file: named sections of key/value
// pairs held in memory, stored as one line holding the MD5 of the plain text
// and the Blowfish cipher text of it, both in hexadecimal.
//
// Stored file (code page 1252, one line):
//   32 hex digits   MD5 of the body, upper case
//   cipher text     TBlowFishNordu::Encrypt(body, header), upper-case hex
//   CR LF
// The body is the comma text of the section list; each section item is the
// section name, "=" and the comma text of its "key=value" items.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/system/core/StringList.h"

namespace tarvex {

class TConfigFile;

// What an edition of the store adds to loading and saving. The updater's
// edition keeps the server-service table in step with the file; the
// generator's edition adds nothing.
class ExtensaoConfig {
 public:
  virtual ~ExtensaoConfig() = default;
  // After every load, whatever its result.
  virtual void AposCarregar(TConfigFile& config) = 0;
  // After every save, whatever its result.
  virtual void AposSalvar(TConfigFile& config) = 0;
};

class TConfigFile {
 public:
  explicit TConfigFile(std::unique_ptr<ExtensaoConfig> extensao = nullptr);
  virtual ~TConfigFile();
  TConfigFile(const TConfigFile&) = delete;
  TConfigFile& operator=(const TConfigFile&) = delete;

  // The value of a key; empty for a missing key or section and for a stored
  // "NULL". Names match without regard to case; nothing is trimmed.
  std::string LeValor(std::string_view Secao, std::string_view Chave) const;

  // Stores the trimmed value ("NULL" for an empty one), appending the key and
  // the section when missing. Names keep the caller's spelling. A blank
  // section or key name does nothing. Names and value are taken as the file
  // can hold them (up to a zero character, code page 1252, "?" for what it
  // lacks), so that a saved store always loads back to the same values.
  void DefineValor(std::string_view Secao, std::string_view Chave, std::string_view Valor);

  // True when the file's digest matches its decrypted body. A missing file (a
  // folder in its place counts as missing) or a first line shorter than 33
  // characters leaves the store unchanged; a
  // mismatch leaves the decrypted content in it. A file that exists but
  // cannot be read raises EInOutError.
  [[nodiscard]] bool CarregaArquivo(const std::string& NomeArquivo);

  // Writes the store through SubstituiArquivo: a new file beside the old one,
  // with its owner, group, permissions and extended attributes (ACLs), replaces
  // it once complete (a failed save leaves the previous file as it was); a link
  // is written through to its target, and a file with other hard links, or in a
  // folder that takes no new file, is rewritten in place. A file the caller may
  // not write is left alone. The hidden files that killed saves of the same
  // file left behind are removed. False on any failure.
  [[nodiscard]] bool SalvaArquivo(const std::string& NomeArquivo);
  // Why the last save failed: the system's error number (0 after a save that
  // succeeded, or when the failure came with none).
  int ErroSalvar() const { return erroSalvar_; }

  bool ExisteChave(std::string_view Secao, std::string_view Chave) const;
  bool ExisteSecao(std::string_view Secao) const;

  // Set when DefineValor changes a stored text; cleared by a successful load or save.
  bool Alterado() const { return alterado_; }

  // The section list: one item per section, "name=" and its comma text.
  TStringList& Secoes() { return secoes_; }
  const TStringList& Secoes() const { return secoes_; }

  // The body as it is stored before enciphering: code page 1252 bytes.
  std::string Corpo() const;

 protected:
  void MarcaAlterado() { alterado_ = true; }

 private:
  TStringList secoes_;
  bool alterado_ = false;
  int erroSalvar_ = 0;
  std::unique_ptr<ExtensaoConfig> extensao_;
};

}  // namespace tarvex
