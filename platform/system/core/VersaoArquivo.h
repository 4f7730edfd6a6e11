// File versions. The suite's files are Windows executables and libraries whose
// version resource holds a fixed file version of four numbers; our own Linux
// executables carry the same four numbers in an ELF note ("Tarvex", type 1,
// two 32-bit words: major << 16 | minor, release << 16 | build) that the build
// adds with tarvex_stamp_version.
//
// Files come from anywhere, so the reader trusts no offset or size in them: it
// reads only the few small pieces it needs, each checked against the file's
// end, follows the resource tree for its three fixed levels only, and never
// allocates by a size the file states.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

class ArquivoAberto;

struct NumerosVersao {
  uint16_t principal = 0;
  uint16_t secundaria = 0;
  uint16_t revisao = 0;
  uint16_t compilacao = 0;

  bool operator==(const NumerosVersao&) const = default;
};

// The fixed file version of a PE file's version resource, or the version note
// of an ELF file; nullopt for a file with neither, a file that cannot be read,
// and a damaged one.
std::optional<NumerosVersao> LeVersaoArquivo(const std::string& caminho);
// The same for a file already open (its other readings share the open).
std::optional<NumerosVersao> LeVersaoArquivo(const ArquivoAberto& arquivo);

// The same for a file's contents held in memory.
std::optional<NumerosVersao> LeVersaoConteudo(std::string_view conteudo);

// Name and type of the version note.
inline constexpr std::string_view kNomeNotaVersao = "Tarvex";
inline constexpr uint32_t kTipoNotaVersao = 1;

}  // namespace tarvex
