// The exchange INI file: the configuration's sections and keys in plain text,
// for installation procedures that cannot read the enciphered file. It holds
// one section per section of the generator's schema and in it one key per
// default of that section, in the schema's order, with the configuration's
// values (database passwords in clear: the file is made readable by its
// owner only when it is created here). The file is code page 1252, or UTF-8
// when it begins with the UTF-8 byte-order mark, as editors save a file asked
// for in UTF-8; it is written back in the encoding it was read in.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "common/config/BibConfigFile.h"
#include "platform/system/ini/PerfilIni.h"

namespace tarvex {

// The exchange INI file of that name, read by the rule above.
TIniFile ArquivoTroca(const std::string& NomeArquivo);

// Sets every key of the schema in Config from the exchange INI file; a key the
// file lacks takes the schema's default. False when an error stopped it (the
// keys set until then stay set).
bool ImportaIni(TBibConfigFile& Config, const std::string& NomeArquivo);
bool ImportaIni(TBibConfigFile& Config, const TIniFile& Ini);

// Writes every key of the schema from Config into the exchange INI file,
// keeping whatever else the file holds. False when an error stopped it (the
// keys written until then stay written).
bool ExportaIni(const TBibConfigFile& Config, const std::string& NomeArquivo);

// Saves Config into ArquivoCfg. A save that fails leaves one line on Avisos
// naming the file and the system's reason; the file stays as it was.
bool SalvaConfig(TConfigFile& Config, const std::string& ArquivoCfg, std::ostream& Avisos);

// Why a file could not be read, Arquivo naming it ("arquivo \"x.ini\""):
// "o <Arquivo> não existe" for ENOENT, else "não foi possível ler o <Arquivo>"
// and the system's reason in parentheses.
std::string MotivoLeitura(std::string_view Arquivo, int Erro);

// The one line on Avisos of an import that wrote nothing: Motivo, then that
// ArquivoCfg stayed as it was (Existia) or was not created.
void AvisaNadaImportado(std::ostream& Avisos, std::string_view Motivo, const std::string& ArquivoCfg,
                        bool Existia);

// Importa: imports ArquivoIni into the configuration file ArquivoCfg and saves
// it; otherwise exports ArquivoCfg (the schema's defaults when it does not
// exist) into ArquivoIni. An import writes nothing, says why on Avisos and
// gives false when the exchange file holds a schema value with a character
// that code page 1252, the configuration file's, lacks; and, into an existing
// configuration, when the exchange file is missing, cannot be read or holds
// none of the schema's sections. Into a missing configuration such a file
// saves the schema's defaults. A failed save is told on Avisos too
// (SalvaConfig) but is no failure of the conversion. Otherwise true unless an
// error escaped the conversion; an existing configuration file that cannot be
// read raises EInOutError.
bool ConverteIniCfg(const std::string& ArquivoIni, const std::string& ArquivoCfg, bool Importa,
                    std::ostream& Avisos);

}  // namespace tarvex
