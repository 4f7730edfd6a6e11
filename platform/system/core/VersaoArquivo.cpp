/*
 * Extracts a four-number version from the bytes of a PE or ELF file, whether they come from an
 * open file or from memory. Both sources sit behind Fonte, whose Le checks the range of a read
 * before the source performs it. LeVersao tries the PE reader first and the ELF one if that finds
 * nothing. The PE path loads the section table, then uses it to turn resource addresses into file
 * positions; the ELF path walks note sections and then note segments. A failed check yields
 * nullopt, not an exception.
 */
#include "platform/system/core/VersaoArquivo.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/system/core/ArquivoAberto.h"

namespace tarvex {
namespace {

// Random access to a file's bytes; every read is whole or fails.
class Fonte {
 public:
  virtual ~Fonte() = default;
  virtual uint64_t Tamanho() const = 0;
  // Performs no range check of its own in the memory source, so call it through Le only.
  virtual bool LeBruto(uint64_t pos, void* destino, size_t n) const = 0;

  bool Le(uint64_t pos, void* destino, size_t n) const {
    const uint64_t tamanho = Tamanho();
    // Written as a subtraction because pos + n could wrap for a huge pos; the first test keeps the
    // subtraction from going below zero. With 100 bytes, pos 96 and n 8, 8 > 4 fails the read.
    if (pos > tamanho || n > tamanho - pos) return false;
    return LeBruto(pos, destino, n);
  }
};

class FonteMemoria : public Fonte {
 public:
  // Keeps a view, not a copy: the bytes must outlive this object.
  explicit FonteMemoria(std::string_view dados) : dados_(dados) {}
  uint64_t Tamanho() const override { return dados_.size(); }
  bool LeBruto(uint64_t pos, void* destino, size_t n) const override {
    std::memcpy(destino, dados_.data() + pos, n);
    return true;
  }

 private:
  std::string_view dados_;
};

class FonteArquivo : public Fonte {
 public:
  explicit FonteArquivo(const ArquivoAberto& arquivo) : arquivo_(arquivo) {}
  uint64_t Tamanho() const override { return arquivo_.Estado().tamanho; }
  bool LeBruto(uint64_t pos, void* destino, size_t n) const override { return arquivo_.Le(pos, destino, n); }

 private:
  const ArquivoAberto& arquivo_;
};

// Little- or big-endian integers out of a small buffer already read.
struct Ordem {
  bool grande = false;
  // Takes the most significant byte first and shifts it up. The bytes 01 02 give 0x0201 in
  // little-endian order and 0x0102 when grande is set, whatever the host's own order.
  uint64_t Inteiro(const unsigned char* p, int bytes) const {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const int k = grande ? i : bytes - 1 - i;
      v = (v << 8) | p[k];
    }
    return v;
  }
  uint16_t U16(const unsigned char* p) const { return static_cast<uint16_t>(Inteiro(p, 2)); }
  uint32_t U32(const unsigned char* p) const { return static_cast<uint32_t>(Inteiro(p, 4)); }
  uint64_t U64(const unsigned char* p) const { return Inteiro(p, 8); }
};

constexpr Ordem kLittle{false};

// On failure v keeps its old value, so callers test the result before using it.
bool LeU16(const Fonte& f, uint64_t pos, uint16_t& v) {
  unsigned char b[2];
  if (!f.Le(pos, b, 2)) return false;
  v = kLittle.U16(b);
  return true;
}

bool LeU32(const Fonte& f, uint64_t pos, uint32_t& v) {
  unsigned char b[4];
  if (!f.Le(pos, b, 4)) return false;
  v = kLittle.U32(b);
  return true;
}

// Each word packs two numbers, the higher one first: 0x00020005 and 0x0001000A give 2, 5, 1, 10.
NumerosVersao DeDuplasPalavras(uint32_t ms, uint32_t ls) {
  return NumerosVersao{static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms & 0xFFFF),
                       static_cast<uint16_t>(ls >> 16), static_cast<uint16_t>(ls & 0xFFFF)};
}

// ---- PE: the version resource ----

struct Secao {
  uint32_t enderecoVirtual = 0;
  uint32_t tamanhoVirtual = 0;
  uint32_t tamanhoBruto = 0;
  uint32_t posicaoBruta = 0;
};

// Good for one call of Versao per object: that call appends to secoes_ and sets base_, and Posicao
// and Entrada give right answers only once both are filled. The source is held by reference and
// must outlive the reader.
class LeitorPe {
 public:
  explicit LeitorPe(const Fonte& f) : f_(f) {}

  std::optional<NumerosVersao> Versao() {
    uint16_t mz = 0;
    uint32_t pe = 0;
    if (!LeU16(f_, 0, mz) || mz != 0x5A4D || !LeU32(f_, 0x3C, pe)) return std::nullopt;
    uint32_t assinatura = 0;
    uint16_t numSecoes = 0, tamOpcional = 0, magico = 0;
    if (!LeU32(f_, pe, assinatura) || assinatura != 0x00004550) return std::nullopt;
    // Offsets count from the four-byte signature: the 20-byte file header follows it, so the
    // optional header starts at 24. Widening pe to 64 bits keeps these sums from wrapping.
    if (!LeU16(f_, uint64_t{pe} + 6, numSecoes) || !LeU16(f_, uint64_t{pe} + 20, tamOpcional)) {
      return std::nullopt;
    }
    const uint64_t opcional = uint64_t{pe} + 24;
    if (!LeU16(f_, opcional, magico)) return std::nullopt;
    uint64_t posNumDiretorios;
    // PE32 and PE32+ differ in the width of some fields before the directory count, which puts it
    // 16 bytes later in the second.
    if (magico == 0x10B) {
      posNumDiretorios = 92;
    } else if (magico == 0x20B) {
      posNumDiretorios = 108;
    } else {
      return std::nullopt;
    }
    uint32_t numDiretorios = 0;
    if (!LeU32(f_, opcional + posNumDiretorios, numDiretorios) || numDiretorios <= 2) return std::nullopt;
    // The resource directory is the third data directory.
    const uint64_t diretorio = opcional + posNumDiretorios + 4 + 2 * 8;
    // The directory entry must lie inside the optional header's stated size, or section table
    // bytes would be read as a directory. For PE32 it ends at 92 + 4 + 16 + 8 = 120, so a smaller
    // header is refused.
    if (diretorio + 8 > opcional + tamOpcional) return std::nullopt;
    uint32_t rvaRecursos = 0, tamRecursos = 0;
    if (!LeU32(f_, diretorio, rvaRecursos) || !LeU32(f_, diretorio + 4, tamRecursos) || rvaRecursos == 0) {
      return std::nullopt;
    }
    // Real files have a handful of sections; more than the old loader's limit
    // are not looked at, so that a hostile count costs nothing.
    const uint64_t tabela = opcional + tamOpcional;
    for (uint32_t i = 0; i < std::min<uint32_t>(numSecoes, kMaxSecoes); ++i) {
      unsigned char b[40];
      if (!f_.Le(tabela + uint64_t{i} * 40, b, sizeof b)) return std::nullopt;
      // Secao lists the virtual address before the virtual size, the reverse of their order on
      // disk, hence 12 before 8.
      secoes_.push_back(
          Secao{kLittle.U32(b + 12), kLittle.U32(b + 8), kLittle.U32(b + 16), kLittle.U32(b + 20)});
    }
    base_ = rvaRecursos;

    // Type RT_VERSION (16), then the resource named 1 or else the first, then
    // the first language.
    uint32_t nivel = 0;
    if (!Entrada(
            0, [](uint32_t nome) { return nome == 16; }, true, nivel))
      return std::nullopt;
    uint32_t recurso = 0;
    // The second search runs only when no resource is numbered 1; a failed search leaves recurso
    // untouched.
    if (!Entrada(
            nivel, [](uint32_t nome) { return nome == 1; }, true, recurso) &&
        !Entrada(
            nivel, [](uint32_t) { return true; }, true, recurso)) {
      return std::nullopt;
    }
    uint32_t dados = 0;
    if (!Entrada(
            recurso, [](uint32_t) { return true; }, false, dados))
      return std::nullopt;
    uint32_t rvaDados = 0, tamDados = 0;
    uint64_t posEntrada = 0;
    // Two kinds of address meet here: dados is an offset from the resource base, while the
    // rvaDados read from that entry is already relative to the image, so InfoVersao gets it
    // without base_.
    if (!Posicao(base_ + uint64_t{dados}, 16, posEntrada) || !LeU32(f_, posEntrada, rvaDados) ||
        !LeU32(f_, posEntrada + 4, tamDados)) {
      return std::nullopt;
    }
    return InfoVersao(rvaDados, tamDados);
  }

 private:
  // File position of n bytes at a relative virtual address, when a section's
  // raw data holds them all.
  bool Posicao(uint64_t rva, uint64_t n, uint64_t& pos) const {
    for (const Secao& s : secoes_) {
      if (rva < s.enderecoVirtual) continue;
      const uint64_t desloc = rva - s.enderecoVirtual;
      // The first test guards the subtraction in the second. For a section at 0x3000 with 0x200
      // raw bytes stored at 0x1000, address 0x3010 becomes position 0x1010, but 16 bytes at 0x31F8
      // are refused because only 8 remain.
      if (desloc >= s.tamanhoBruto || n > s.tamanhoBruto - desloc) continue;
      pos = uint64_t{s.posicaoBruta} + desloc;
      return pos + n <= f_.Tamanho();
    }
    return false;
  }

  // Finds in the resource directory at offset dir (from the resource base) the
  // first entry with a numeric name the test accepts and the given kind
  // (subdirectory or data); gives its offset.
  template <typename Teste>
  bool Entrada(uint32_t dir, Teste aceita, bool subdiretorio, uint32_t& destino) const {
    uint64_t pos = 0;
    if (!Posicao(base_ + uint64_t{dir}, 16, pos)) return false;
    uint16_t comNome = 0, comId = 0;
    if (!LeU16(f_, pos + 12, comNome) || !LeU16(f_, pos + 14, comId)) return false;
    // The header holds separate counts for text names and numeric ones; their entries form one run
    // of 8 bytes each after its 16 bytes.
    const uint32_t total = std::min<uint32_t>(uint32_t{comNome} + comId, kMaxEntradas);
    for (uint32_t i = 0; i < total; ++i) {
      uint64_t posEntrada = 0;
      if (!Posicao(base_ + uint64_t{dir} + 16 + uint64_t{i} * 8, 8, posEntrada)) return false;
      unsigned char b[8];
      if (!f_.Le(posEntrada, b, 8)) return false;
      const uint32_t nome = kLittle.U32(b);
      const uint32_t alvo = kLittle.U32(b + 4);
      // The top bit of each word is a flag: in the name it marks a text name, in the target a
      // subdirectory. It is masked off the offset, so 0x80000018 leads to 0x18.
      const bool nomeTexto = (nome & 0x80000000u) != 0;
      const bool ehSub = (alvo & 0x80000000u) != 0;
      if (nomeTexto || ehSub != subdiretorio || !aceita(nome)) continue;
      destino = alvo & 0x7FFFFFFFu;
      return true;
    }
    return false;
  }

  // VS_VERSIONINFO: lengths, type, the key "VS_VERSION_INFO" in UTF-16, padding
  // to 32 bits, then the fixed file information with its signature.
  std::optional<NumerosVersao> InfoVersao(uint32_t rva, uint32_t tamanho) const {
    // Three 16-bit fields take 6 bytes and the key with its zero 32, which makes 38, padded to 40.
    // The 16 bytes after that reach just past the two version words.
    constexpr size_t kInicioFixa = 40;
    constexpr size_t kNecessario = kInicioFixa + 16;
    if (tamanho < kNecessario) return std::nullopt;
    uint64_t pos = 0;
    if (!Posicao(rva, kNecessario, pos)) return std::nullopt;
    std::array<unsigned char, kNecessario> b{};
    if (!f_.Le(pos, b.data(), b.size())) return std::nullopt;
    const uint16_t comprimento = kLittle.U16(b.data());
    const uint16_t comprimentoValor = kLittle.U16(b.data() + 2);
    if (comprimento < kNecessario || comprimentoValor < 16) return std::nullopt;
    constexpr std::string_view kChave = "VS_VERSION_INFO";
    // Runs one step past the key so that its terminating zero is compared too; a longer key with
    // the same start fails.
    for (size_t i = 0; i <= kChave.size(); ++i) {
      const uint16_t c = kLittle.U16(b.data() + 6 + 2 * i);
      if (c != (i < kChave.size() ? static_cast<unsigned char>(kChave[i]) : 0)) return std::nullopt;
    }
    if (kLittle.U32(b.data() + kInicioFixa) != 0xFEEF04BDu) return std::nullopt;
    return DeDuplasPalavras(kLittle.U32(b.data() + kInicioFixa + 8),
                            kLittle.U32(b.data() + kInicioFixa + 12));
  }

  static constexpr uint32_t kMaxSecoes = 96;
  // Entries looked at per resource directory; real ones hold a few.
  static constexpr uint32_t kMaxEntradas = 4096;

  const Fonte& f_;
  std::vector<Secao> secoes_;
  uint64_t base_ = 0;
};

// ---- ELF: the version note ----

// Notes looked at in one file, over all its note sections and segments: real
// files have a handful, and a hostile one must not make the walk long.
constexpr int kMaxNotas = 4096;

// Walks the notes of [inicio, inicio + tamanho) for ours.
std::optional<NumerosVersao> ProcuraNota(const Fonte& f, const Ordem& ordem, int& notasVistas,
                                         uint64_t inicio, uint64_t tamanho, uint64_t alinhamento) {
  // The rounding mask in alinha needs a power of two, so any stated alignment other than 8 counts
  // as 4.
  if (alinhamento != 8) alinhamento = 4;
  const uint64_t tamArquivo = f.Tamanho();
  if (inicio > tamArquivo) return std::nullopt;
  const uint64_t fim = inicio + std::min(tamanho, tamArquivo - inicio);
  auto alinha = [&](uint64_t v) { return (v + alinhamento - 1) & ~(alinhamento - 1); };
  uint64_t pos = inicio;
  // notasVistas belongs to the caller and is carried from one area to the next, so the cap covers
  // the whole file. Each turn moves on by at least the 12-byte header, so the walk ends.
  for (; notasVistas < kMaxNotas && pos + 12 <= fim; ++notasVistas) {
    unsigned char cab[12];
    if (!f.Le(pos, cab, sizeof cab)) return std::nullopt;
    const uint64_t tamNome = ordem.U32(cab);
    const uint64_t tamDesc = ordem.U32(cab + 4);
    const uint32_t tipo = ordem.U32(cab + 8);
    const uint64_t posNome = pos + 12;
    if (tamNome > fim - posNome) return std::nullopt;
    // For a note at 0 with a 7-byte name, the name ends at 19 and the descriptor starts at 20, or
    // at 24 with alignment 8. Rounding can pass the end, so it is checked before the next
    // subtraction.
    const uint64_t posDesc = alinha(posNome + tamNome);
    if (posDesc > fim || tamDesc > fim - posDesc) return std::nullopt;
    // The exact name length, 7 with its zero, is tested before the read because it is what keeps
    // the name within its 16-byte buffer.
    if (tipo == kTipoNotaVersao && tamNome == kNomeNotaVersao.size() + 1 && tamDesc == 8) {
      char nome[16];
      unsigned char desc[8];
      if (f.Le(posNome, nome, tamNome) && f.Le(posDesc, desc, sizeof desc) &&
          std::string_view(nome, tamNome - 1) == kNomeNotaVersao && nome[tamNome - 1] == '\0') {
        return DeDuplasPalavras(ordem.U32(desc), ordem.U32(desc + 4));
      }
    }
    pos = alinha(posDesc + tamDesc);
  }
  return std::nullopt;
}

std::optional<NumerosVersao> VersaoElf(const Fonte& f) {
  unsigned char id[64];
  // 52 bytes are the whole 32-bit header; the 64-bit one needs 64, asked for once the class is
  // known.
  if (!f.Le(0, id, 52)) return std::nullopt;
  // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
  // escape.
  if (std::memcmp(id,
                  "\x7F"
                  "ELF",
                  4) != 0)
    return std::nullopt;
  const bool bits64 = id[4] == 2;
  if (!bits64 && id[4] != 1) return std::nullopt;
  if (id[5] != 1 && id[5] != 2) return std::nullopt;
  const Ordem ordem{id[5] == 2};
  if (bits64 && !f.Le(0, id, 64)) return std::nullopt;

  uint64_t phoff, shoff;
  uint16_t phentsize, phnum, shentsize, shnum;
  if (bits64) {
    phoff = ordem.U64(id + 0x20);
    shoff = ordem.U64(id + 0x28);
    phentsize = ordem.U16(id + 0x36);
    phnum = ordem.U16(id + 0x38);
    shentsize = ordem.U16(id + 0x3A);
    shnum = ordem.U16(id + 0x3C);
  } else {
    phoff = ordem.U32(id + 0x1C);
    shoff = ordem.U32(id + 0x20);
    phentsize = ordem.U16(id + 0x2A);
    phnum = ordem.U16(id + 0x2C);
    shentsize = ordem.U16(id + 0x2E);
    shnum = ordem.U16(id + 0x30);
  }

  int notasVistas = 0;
  // Note sections first (present unless the file was stripped of its section
  // table), then the note segments.
  const size_t minSecao = bits64 ? 64 : 40;
  // The stated entry size is the stride, so larger entries work; smaller ones are refused because
  // the fields read would spill into the next entry.
  if (shoff != 0 && shentsize >= minSecao) {
    for (uint32_t i = 0; i < shnum; ++i) {
      unsigned char s[64];
      // A table cut short ends this loop only; the segments are still tried.
      if (!f.Le(shoff + uint64_t{i} * shentsize, s, minSecao)) break;
      if (ordem.U32(s + 4) != 7) continue;  // SHT_NOTE
      const uint64_t pos = bits64 ? ordem.U64(s + 0x18) : ordem.U32(s + 0x10);
      const uint64_t tam = bits64 ? ordem.U64(s + 0x20) : ordem.U32(s + 0x14);
      const uint64_t alin = bits64 ? ordem.U64(s + 0x30) : ordem.U32(s + 0x20);
      if (auto v = ProcuraNota(f, ordem, notasVistas, pos, tam, alin)) return v;
    }
  }
  const size_t minPrograma = bits64 ? 56 : 32;
  if (phoff != 0 && phentsize >= minPrograma) {
    for (uint32_t i = 0; i < phnum; ++i) {
      unsigned char p[56];
      if (!f.Le(phoff + uint64_t{i} * phentsize, p, minPrograma)) break;
      if (ordem.U32(p) != 4) continue;  // PT_NOTE
      const uint64_t pos = bits64 ? ordem.U64(p + 0x08) : ordem.U32(p + 0x04);
      const uint64_t tam = bits64 ? ordem.U64(p + 0x20) : ordem.U32(p + 0x10);
      const uint64_t alin = bits64 ? ordem.U64(p + 0x30) : ordem.U32(p + 0x1C);
      if (auto v = ProcuraNota(f, ordem, notasVistas, pos, tam, alin)) return v;
    }
  }
  return std::nullopt;
}

std::optional<NumerosVersao> LeVersao(const Fonte& f) {
  // The two formats start with different bytes, so no file can match both. A fresh reader per call
  // starts with an empty section list.
  if (auto v = LeitorPe(f).Versao()) return v;
  return VersaoElf(f);
}

}  // namespace

std::optional<NumerosVersao> LeVersaoArquivo(const std::string& caminho) {
  // The temporary file object lives until the inner call returns, which is long enough because the
  // result holds plain numbers.
  return LeVersaoArquivo(ArquivoAberto(caminho));
}

std::optional<NumerosVersao> LeVersaoArquivo(const ArquivoAberto& arquivo) {
  // The state is consulted only after the file is known to be open; anything but a regular file
  // gives nullopt before a version read is tried.
  if (!arquivo.Aberto() || !arquivo.Estado().regular) return std::nullopt;
  return LeVersao(FonteArquivo(arquivo));
}

std::optional<NumerosVersao> LeVersaoConteudo(std::string_view conteudo) {
  return LeVersao(FonteMemoria(conteudo));
}

}  // namespace tarvex
