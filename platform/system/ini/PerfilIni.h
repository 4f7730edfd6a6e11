// INI profile files, read and written the way the Windows profile functions do
// it, because the suite's installation procedures exchange settings with the
// programs through such files.
//
// The rules kept here:
// - section and key names are compared without regard to case;
// - a key is replaced in place, or added at the end of its section (the
//   section at the end of the file), and every other line keeps its bytes;
// - a value is read with blanks trimmed, without one pair of matching single
//   or double quotation marks around it, cut to 2047 characters and ended at
//   its first zero byte (the profile functions give C strings);
// - the file holds code page 1252 text; new lines end with CR LF. A UTF-8
//   byte-order mark is three characters of the first line, so a section
//   header right behind it is no header, as with the profile functions;
// - a file name without a folder names a file in the "Windows folder", the
//   folder in TARVEX_WINDIR (the current folder when it is not set).
// Files created here are readable and writable by their owner only, since
// they may carry database passwords; an existing file is rewritten in place,
// so it keeps its owner and permissions.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/system/core/Erros.h"

namespace tarvex {

// Longest value a read gives back, in characters.
inline constexpr size_t kTamanhoMaximoValorPerfil = 2047;

// How a file's bytes are read.
enum class TCodificacaoPerfil {
  // Code page 1252, whatever the file begins with: the profile functions' rule.
  Cp1252,
  // UTF-8 when the file begins with the UTF-8 byte-order mark (what editors
  // write when asked for UTF-8), else code page 1252. A file read as UTF-8 is
  // written back as UTF-8 behind its mark; a new file is code page 1252.
  Cp1252OuUtf8ComMarca,
};

// A write that the profile functions refused.
class EIniFileException : public Exception {
 public:
  using Exception::Exception;
};

// The path a profile file name stands for (bare names in the Windows folder).
std::string CaminhoPerfil(const std::string& NomeArquivo);

// The value of Chave in Secao, or Padrao when the file, the section or the key
// is missing. A missing or unreadable file reads as empty.
std::string LePerfil(const std::string& NomeArquivo, std::string_view Secao, std::string_view Chave,
                     std::string_view Padrao);

// Whether the file holds the section (names compared without regard to case).
bool SecaoExistePerfil(const std::string& NomeArquivo, std::string_view Secao);

// Sets Chave in Secao to Valor, creating the file, the section or the key.
// False when the file cannot be read back or written.
[[nodiscard]] bool GravaPerfil(const std::string& NomeArquivo, std::string_view Secao, std::string_view Chave,
                               std::string_view Valor);

class DocumentoPerfil;

// An INI file by name. The file is read once, at the first access, and kept
// in memory: reads and writes work on that copy, by the same rules as the
// functions above, and UpdateFile writes the whole text back once. A run of
// many keys over a large file thus costs one read and one write of it.
// Names and values go in and out as UTF-8 whatever the file holds; a value of
// a file read as UTF-8 is cut to 2047 characters, not bytes.
class TIniFile {
 public:
  explicit TIniFile(std::string NomeArquivo, TCodificacaoPerfil Codificacao = TCodificacaoPerfil::Cp1252);
  ~TIniFile();
  TIniFile(TIniFile&&) noexcept;
  TIniFile& operator=(TIniFile&&) noexcept;

  const std::string& NomeArquivo() const { return nome_; }

  std::string ReadString(std::string_view Secao, std::string_view Chave, std::string_view Padrao) const;
  // The value as a whole number; Padrao when missing or not a whole number.
  int ReadInteger(std::string_view Secao, std::string_view Chave, int Padrao) const;
  bool SectionExists(std::string_view Secao) const;
  // How reading the file went: 0 when it was read, ENOENT when there is no
  // file of that name, else the system's error number for a file that exists
  // but could not be read. The file reads as empty whenever it is not 0.
  int ErroLeitura() const;

  // Changes the copy in memory. Raises EIniFileException "Unable to write to
  // <file name>" when the file exists but could not be read.
  void WriteString(std::string_view Secao, std::string_view Chave, std::string_view Valor);
  // Writes the text back when anything was written since the last update
  // (creating the file with mode 0600 when it is new); raises
  // EIniFileException "Unable to write to <file name>" when refused. Nothing
  // is written without it.
  void UpdateFile();

 private:
  DocumentoPerfil& Documento() const;

  std::string nome_;
  TCodificacaoPerfil codificacao_;
  mutable std::unique_ptr<DocumentoPerfil> documento_;
};

}  // namespace tarvex
