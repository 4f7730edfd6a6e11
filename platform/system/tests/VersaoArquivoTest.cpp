/*
 * Builds small Windows and ELF images in memory and checks the version drawn from them, whole, cut
 * short, or with words overwritten. ExecutavelPe::Monta and ElfComNota lay the files out field by
 * field, and the tests then damage a copy at positions taken from the same layout, so builder and
 * offsets must change together. Most checks pass bytes to LeVersaoConteudo, while a few go through
 * LeVersaoArquivo and a real path. The last test reads the running test program itself.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/system/core/ArquivosSistema.h"
#include "platform/system/core/VersaoArquivo.h"
#include "platform/system/tests/PastaTemporaria.h"

namespace tarvex {
namespace {

// Writes the low 16 bits of v, low byte first, and ignores the higher bits. Nothing checks pos, so
// pos + 1 must lie inside the string.
void Poe16(std::string& b, size_t pos, uint32_t v) {
  b[pos] = static_cast<char>(v & 0xFF);
  b[pos + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Low half first: 0x00070002 becomes the bytes 02 00 07 00.
void Poe32(std::string& b, size_t pos, uint32_t v) {
  Poe16(b, pos, v & 0xFFFF);
  Poe16(b, pos + 2, v >> 16);
}

// A minimal Windows executable: headers, one ".rsrc" section holding the
// resource tree RT_VERSION / 1 / 0x409 and a VS_VERSIONINFO with its fixed
// file information (no string tables, which the reader does not need).
struct ExecutavelPe {
  static constexpr size_t kRecursos = 0x200;               // file position of the section
  static constexpr uint32_t kRva = 0x1000;                 // its address
  // The data entry at 0x48 takes 16 bytes, so the next free place is 0x58.
  static constexpr size_t kInfo = 0x58;                    // VS_VERSIONINFO inside the section
  // The 40 bytes are a 6-byte header, 15 UTF-16 letters of the key and its terminator (38 bytes),
  // padded to a multiple of four. That puts the fixed information at 0x280.
  static constexpr size_t kFixa = kRecursos + kInfo + 40;  // fixed file information

  static std::string Monta(bool pe32mais, uint32_t versaoAlta, uint32_t versaoBaixa) {
    // 0x200 bytes of headers and 0x100 of section. Fields not written below stay zero, among them
    // the counts of named resource entries.
    std::string b(0x300, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    Poe32(b, 0x3C, 0x40);
    // The explicit length keeps the two zero bytes, which a plain C string would drop.
    b.replace(0x40, 4, std::string("PE\0\0", 4));
    Poe16(b, 0x44, pe32mais ? 0x8664 : 0x14C);
    Poe16(b, 0x46, 1);  // one section
    // The 64-bit optional header is 16 bytes longer, and its directory count sits 16 bytes later
    // (108 against 92). Both forms end after 16 directories of 8 bytes: 92 + 4 + 128 = 224.
    const uint32_t tamOpcional = pe32mais ? 240 : 224;
    Poe16(b, 0x54, tamOpcional);
    const size_t opcional = 0x58;
    Poe16(b, opcional, pe32mais ? 0x20B : 0x10B);
    const size_t numDiretorios = opcional + (pe32mais ? 108 : 92);
    Poe32(b, numDiretorios, 16);
    // The + 4 skips the count and the + 16 skips two directories of 8 bytes, as the resource
    // directory is the third.
    Poe32(b, numDiretorios + 4 + 16, kRva);  // resource directory
    Poe32(b, numDiretorios + 4 + 20, 0x100);
    const size_t secao = opcional + tamOpcional;
    b.replace(secao, 5, ".rsrc");
    Poe32(b, secao + 8, 0x100);  // virtual size
    Poe32(b, secao + 12, kRva);
    Poe32(b, secao + 16, 0x100);  // raw size
    Poe32(b, secao + 20, kRecursos);

    const size_t r = kRecursos;
    Poe16(b, r + 14, 1);  // root: one entry, type 16
    Poe32(b, r + 16, 16);
    // The high bit marks a subdirectory, and the rest is an offset from the section start. 0x18 is
    // the 16-byte root header plus its one 8-byte entry.
    Poe32(b, r + 20, 0x80000000u | 0x18);
    Poe16(b, r + 0x18 + 14, 1);  // type: one entry, name 1
    Poe32(b, r + 0x28, 1);
    Poe32(b, r + 0x2C, 0x80000000u | 0x30);
    Poe16(b, r + 0x30 + 14, 1);  // name: one language
    Poe32(b, r + 0x40, 0x409);
    // Without the high bit the offset leads to a data entry and the descent ends.
    Poe32(b, r + 0x44, 0x48);  // data entry
    // Unlike the offsets above, this is an address: 0x1058, which the section header maps to file
    // position 0x258.
    Poe32(b, r + 0x48, kRva + kInfo);
    // 40 bytes up to the fixed information plus its 52 bytes.
    Poe32(b, r + 0x4C, 92);
    const size_t vi = r + kInfo;
    Poe16(b, vi, 92);
    Poe16(b, vi + 2, 52);
    const std::string chave = "VS_VERSION_INFO";
    for (size_t i = 0; i < chave.size(); ++i) Poe16(b, vi + 6 + 2 * i, static_cast<unsigned char>(chave[i]));
    Poe32(b, kFixa, 0xFEEF04BDu);
    Poe32(b, kFixa + 4, 0x10000);
    Poe32(b, kFixa + 8, versaoAlta);
    Poe32(b, kFixa + 12, versaoBaixa);
    // The distinct value exposes a reader that takes the wrong pair, as it would report 9.9.9.9.
    Poe32(b, kFixa + 16, 0x00090009);  // product version: not the file version
    Poe32(b, kFixa + 20, 0x00090009);
    return b;
  }
};

// A minimal 64-bit ELF file whose one note segment holds the given note.
std::string ElfComNota(bool bigEndian, const std::string& nome, uint32_t tipo, uint32_t alta,
                       uint32_t baixa) {
  // File header (64) and one program header (56), so the note starts at 120.
  std::string b(64 + 56, '\0');
  auto p16 = [&](size_t pos, uint32_t v) {
    if (bigEndian) {
      b[pos] = static_cast<char>(v >> 8);
      b[pos + 1] = static_cast<char>(v);
    } else {
      Poe16(b, pos, v);
    }
  };
  // Big-endian files hold the high half first, so the halves change places as well as the bytes
  // within them.
  auto p32 = [&](size_t pos, uint32_t v) {
    p16(pos + (bigEndian ? 2 : 0), v & 0xFFFF);
    p16(pos + (bigEndian ? 0 : 2), v >> 16);
  };
  // Takes a 32-bit value and zeroes the upper half, which is enough for these small offsets and
  // sizes.
  auto p64 = [&](size_t pos, uint32_t v) {
    p32(pos + (bigEndian ? 4 : 0), v);
    p32(pos + (bigEndian ? 0 : 4), 0);
  };
  // The literal is split because E is a hex digit and would be read as part of the \x7F escape.
  b.replace(0, 4,
            "\x7F"
            "ELF");
  b[4] = 2;
  b[5] = bigEndian ? 2 : 1;
  b[6] = 1;
  p64(0x20, 64);  // program headers
  p16(0x36, 56);
  p16(0x38, 1);
  std::string nota(12, '\0');
  // The name is stored with its terminator and padded to four bytes: "Tarvex" takes 7, padded to
  // 8.
  std::string corpo = nome + '\0';
  while (corpo.size() % 4) corpo += '\0';
  b += nota + corpo + std::string(8, '\0');
  const size_t posNota = 120;
  // The size counts the terminator but not the padding, so a reader has to round 7 up to 8 to find
  // the version words at 140.
  p32(posNota, static_cast<uint32_t>(nome.size() + 1));
  p32(posNota + 4, 8);
  p32(posNota + 8, tipo);
  p32(posNota + 12 + corpo.size(), alta);
  p32(posNota + 16 + corpo.size(), baixa);
  p32(64, 4);  // PT_NOTE
  p64(64 + 8, posNota);
  p64(64 + 0x20, static_cast<uint32_t>(b.size() - posNota));
  p64(64 + 0x30, 4);
  return b;
}

TEST(VersaoArquivo, ReadsTheFixedFileVersionOfAWindowsFile) {
  // Each word holds two numbers, high half first: 0x00070002 gives 7 and 2, 0x001F1000 gives 31
  // and 4096.
  const NumerosVersao esperado{7, 2, 31, 4096};
  for (bool pe32mais : {false, true}) {
    const std::string pe = ExecutavelPe::Monta(pe32mais, 0x00070002, 0x001F1000);
    EXPECT_EQ(LeVersaoConteudo(pe), esperado) << pe32mais;
  }
  const PastaTemporaria pasta;
  const std::string caminho = pasta / "Programa.exe";
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // file is read.
  std::ofstream(caminho, std::ios::binary) << ExecutavelPe::Monta(false, 0x00070002, 0x001F1000);
  EXPECT_EQ(LeVersaoArquivo(caminho), esperado);
}

TEST(VersaoArquivo, FilesWithoutAVersionGiveNone) {
  const PastaTemporaria pasta;
  const std::string texto = pasta / "leiame.txt";
  // Starts like an executable but has 15 bytes, too few to reach the header offset at 0x3C.
  std::ofstream(texto) << "MZ nothing here";
  EXPECT_FALSE(LeVersaoArquivo(texto).has_value());
  EXPECT_FALSE(LeVersaoArquivo(pasta / "nada.exe").has_value());
  EXPECT_FALSE(LeVersaoArquivo(pasta.path().string()).has_value());
  EXPECT_FALSE(LeVersaoConteudo("").has_value());

  std::string semRecurso = ExecutavelPe::Monta(false, 1, 1);
  Poe32(semRecurso, ExecutavelPe::kRecursos + 16, 3);  // an icon, not a version
  EXPECT_FALSE(LeVersaoConteudo(semRecurso).has_value());
  std::string semAssinatura = ExecutavelPe::Monta(false, 1, 1);
  Poe32(semAssinatura, ExecutavelPe::kFixa, 0);
  EXPECT_FALSE(LeVersaoConteudo(semAssinatura).has_value());
}

TEST(VersaoArquivo, ATruncatedWindowsFileGivesNoVersion) {
  const std::string pe = ExecutavelPe::Monta(false, 0x00010002, 0x00030004);
  for (size_t n = 0; n < pe.size(); ++n) {
    const auto v = LeVersaoConteudo(std::string_view(pe).substr(0, n));
    // The last version word ends at kFixa + 16 = 656. Lengths from there to 767 must still give
    // the version, although the section is cut short.
    if (n < ExecutavelPe::kFixa + 16) {
      EXPECT_FALSE(v.has_value()) << n;
    } else {
      EXPECT_EQ(v, (NumerosVersao{1, 2, 3, 4})) << n;
    }
  }
}

TEST(VersaoArquivo, HostileWordsNeverGiveAnotherFilesVersion) {
  // Every 32-bit word of the file, set to values that point beyond the end,
  // back to the start, or flag a subdirectory: the reader either gives no
  // version or the true one, unless the word is the version itself.
  const std::string pe = ExecutavelPe::Monta(false, 0x00010002, 0x00030004);
  const uint32_t hostis[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x80000018u, 0, 0x1000, 0xFFFF};
  // Steps of two also hit words that straddle two neighbouring fields.
  for (size_t pos = 0; pos + 4 <= pe.size(); pos += 2) {
    for (uint32_t valor : hostis) {
      std::string copia = pe;
      Poe32(copia, pos, valor);
      const auto v = LeVersaoConteudo(copia);
      // True when the four bytes written overlap the eight version bytes at 648 to 655, which
      // happens for even positions 646 to 654.
      const bool palavraDaVersao = pos + 4 > ExecutavelPe::kFixa + 8 && pos < ExecutavelPe::kFixa + 16;
      if (v && !palavraDaVersao) {
        EXPECT_EQ(*v, (NumerosVersao{1, 2, 3, 4})) << "word at " << pos << " = " << valor;
      }
    }
  }
}

TEST(VersaoArquivo, ALoopInTheResourceTreeEnds) {
  std::string pe = ExecutavelPe::Monta(false, 1, 2);
  // The language level points back at the root as a subdirectory.
  Poe32(pe, ExecutavelPe::kRecursos + 0x44, 0x80000000u);
  EXPECT_FALSE(LeVersaoConteudo(pe).has_value());
  pe = ExecutavelPe::Monta(false, 1, 2);
  Poe32(pe, ExecutavelPe::kRecursos + 0x2C, 0x80000000u);  // name level -> root
  EXPECT_FALSE(LeVersaoConteudo(pe).has_value());
}

TEST(VersaoArquivo, ReadsTheVersionNoteOfAnElfFile) {
  for (bool be : {false, true}) {
    EXPECT_EQ(LeVersaoConteudo(ElfComNota(be, "Tarvex", 1, 0x00020003, 0x00040005)),
              (NumerosVersao{2, 3, 4, 5}))
        << be;
    EXPECT_FALSE(LeVersaoConteudo(ElfComNota(be, "GNU", 1, 1, 1)).has_value());
    EXPECT_FALSE(LeVersaoConteudo(ElfComNota(be, "Tarvex", 3, 1, 1)).has_value());
  }
  std::string absurda = ElfComNota(false, "Tarvex", 1, 1, 1);
  // 120 is the start of the note, where its name size stands.
  Poe32(absurda, 120, 0xFFFFFFF0u);  // name size beyond the end
  EXPECT_FALSE(LeVersaoConteudo(absurda).has_value());
  const std::string elf = ElfComNota(false, "Tarvex", 1, 0x10002, 0x30004);
  for (size_t n = 0; n < elf.size(); ++n) {
    // The version's low word is the last thing in the file, so even a single missing byte must
    // give no version.
    EXPECT_FALSE(LeVersaoConteudo(std::string_view(elf).substr(0, n)).has_value()) << n;
  }
  for (size_t pos = 0; pos + 4 <= elf.size(); ++pos) {
    for (uint32_t valor : {0xFFFFFFFFu, 0x7FFFFFF0u, 0u, 120u}) {
      std::string copia = elf;
      Poe32(copia, pos, valor);
      const auto v = LeVersaoConteudo(copia);
      // Words reaching into the last eight bytes may change the version, so the check stops at
      // position 136 of the 148 bytes.
      if (v && pos + 4 <= elf.size() - 8) {
        EXPECT_EQ(*v, (NumerosVersao{1, 2, 3, 4})) << pos;
      }
    }
  }
}

TEST(VersaoArquivo, OurOwnExecutableCarriesTheProjectVersion) {
  const auto v = LeVersaoArquivo(CaminhoExecutavel());
  // Stops here when there is no version, as the lines below dereference v.
  ASSERT_TRUE(v.has_value());
  const std::string texto = std::to_string(v->principal) + "." + std::to_string(v->secundaria) + "." +
                            std::to_string(v->revisao) + "." + std::to_string(v->compilacao);
  EXPECT_EQ(texto, TARVEX_VERSAO_PROJETO);
}

}  // namespace
}  // namespace tarvex
