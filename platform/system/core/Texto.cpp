/*
 * Converts text between UTF-8, UTF-16 and code page 1252, and builds case mapping, trimming,
 * integer reading and printable output on the same byte rules. The conversions from UTF-8 and the
 * case mapping walk the text through one strict decoder, which advances at least one byte per
 * call, so damaged input cannot stall a loop; each caller decides what a malformed byte becomes.
 * The functions keep no state, and the trimming ones return views into the caller's text, which
 * must outlive them.
 */
#include "platform/system/core/Texto.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "platform/system/core/Erros.h"

namespace tarvex {
namespace {

// Unicode code points of the bytes 0x80 to 0x9F; 0 marks the bytes the code
// page leaves undefined, which map to the C1 control of the same number.
constexpr std::array<char32_t, 32> kAlto = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       //
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Lies above 0x10FFFF, the last Unicode code point, so no decoded character can equal it.
constexpr char32_t kInvalido = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at text[i]; returns its code point (kInvalido for
// a malformed sequence, which then spans one byte) and advances i.
char32_t Decodifica(std::string_view text, size_t& i) {
  // The caller must ensure i < text.size(). The high bits of this first byte give the number of
  // continuation bytes, and its remaining bits start the code point.
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t cp;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    ++i;
    return kInvalido;
  }
  // i + extra is the index of the sequence's last byte. With a two-byte lead at index 3 of a
  // 4-byte text, 3 + 1 >= 4, so the sequence is cut short and the lead alone is consumed.
  if (i + extra >= text.size()) {
    ++i;
    return kInvalido;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kInvalido;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The smallest code point that needs each length, indexed by extra. It rejects overlong forms:
  // 0xC0 0x80 yields 0, below 0x80. Surrogates are rejected too, as they are not characters in
  // UTF-8.
  static constexpr char32_t kMinimo[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMinimo[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kInvalido;
  }
  i += extra + 1;
  return cp;
}

// The byte of a code point in code page 1252, or -1 when it has none.
int ByteDe(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int k = 0; k < 32; ++k) {
    // 0x20AC matches slot 0 and gives 0x80; 0x81 matches no entry but finds slot 1 zero and gives
    // 0x81. Code point 0 cannot match a zero slot, because it has already returned above.
    if (kAlto[k] == cp || (kAlto[k] == 0 && cp == char32_t(0x80 + k))) return 0x80 + k;
  }
  return -1;
}

char32_t Maiuscula(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // In this range the capital lies 32 below, as in ASCII: 0xE9 becomes 0xC9. 0xF7 is the division
  // sign, which has no case; the pairs outside the range are listed in the switch.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  switch (c) {
    case 0xFF:
      return 0x178;  // ÿ
    case 0x161:
      return 0x160;  // š
    case 0x153:
      return 0x152;  // œ
    case 0x17E:
      return 0x17D;  // ž
    default:
      return c;
  }
}

char32_t Minuscula(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // The inverse of the range in Maiuscula; 0xD7 is the multiplication sign and stays as it is.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  switch (c) {
    case 0x178:
      return 0xFF;
    case 0x160:
      return 0x161;
    case 0x152:
      return 0x153;
    case 0x17D:
      return 0x17E;
    default:
      return c;
  }
}

// Malformed bytes are copied unchanged. The two case mappings turn a character into one of the
// same UTF-8 length, so with them the result is as long as the input.
template <typename Mapa>
std::string MapeiaCaixa(std::string_view utf8, Mapa mapa) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t inicio = i;
    const char32_t cp = Decodifica(utf8, i);
    if (cp == kInvalido) {
      out.append(utf8.substr(inicio, i - inicio));
    } else {
      CodificaUtf8(mapa(cp), out);
    }
  }
  return out;
}

int DigitoNaBase(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  // Letters get 10 to 15 whatever the base, so in base 10 this test turns them down; a character
  // that is no digit keeps its -1.
  return d < base ? d : -1;
}

bool EhBrancoOuControle(char c) {
  // Without the cast, a signed char would make the bytes of accented letters negative, and
  // trimming would eat them.
  return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

void CodificaUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Each malformed byte becomes one U+FFFD. No sequence yields more UTF-16 units than it has bytes,
// so the reserve suffices.
std::u16string ParaUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = Decodifica(utf8, i);
    if (cp == kInvalido) cp = 0xFFFD;
    if (cp >= 0x10000) {
      // Code points above 0xFFFF are split in two halves of 10 bits: 0x1F600 less 0x10000 is
      // 0xF600, giving 0xD83D and 0xDE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string DeUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // A high surrogate is joined only with a low one right after it, which the ++i below consumes:
    // 0xD83D 0xDE00 gives 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    }
    CodificaUtf8(c, out);
  }
  return out;
}

// One byte comes out per character, and one '?' for each malformed byte or character the code page
// does not hold.
std::string ParaCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = Decodifica(utf8, i);
    const int b = cp == kInvalido ? -1 : ByteDe(cp);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

// True exactly when ParaCp1252 would have to substitute nothing; an empty text fits.
bool CabeEmCp1252(std::string_view utf8) {
  size_t i = 0;
  while (i < utf8.size()) {
    const char32_t cp = Decodifica(utf8, i);
    if (cp == kInvalido || ByteDe(cp) < 0) return false;
  }
  return true;
}

std::string DeCp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      const char32_t cp = kAlto[b - 0x80];
      // A zero entry falls back to the byte's own number, which ByteDe maps back, so each byte
      // survives a round trip through UTF-8.
      CodificaUtf8(cp ? cp : char32_t(b), out);
    } else {
      CodificaUtf8(b, out);
    }
  }
  return out;
}

std::string Maiusculas(std::string_view utf8) {
  return MapeiaCaixa(utf8, Maiuscula);
}

std::string Minusculas(std::string_view utf8) {
  return MapeiaCaixa(utf8, Minuscula);
}

// Bytes from 0x80 up stay as they are, so accented letters keep their case, unlike in Maiusculas.
std::string MaiusculasAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

bool IguaisSemCaixa(std::string_view a, std::string_view b) {
  // Equal bytes are equal in any case; only differing texts need the mapping.
  if (a == b) return true;
  const auto ascii = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  // Plain ASCII texts (most names) compare letter by letter, without building
  // their upper-case copies.
  if (ascii(a) && ascii(b)) {
    const auto maiuscula = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return maiuscula(x) == maiuscula(y); });
  }
  // Malformed bytes pass through the mapping unchanged, so they match only identical bytes.
  return Maiusculas(a) == Maiusculas(b);
}

std::string_view AparaInicio(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && EhBrancoOuControle(text[i])) ++i;
  return text.substr(i);
}

std::string_view AparaFim(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && EhBrancoOuControle(text[n - 1])) --n;
  return text.substr(0, n);
}

std::string_view Apara(std::string_view text) {
  return AparaFim(AparaInicio(text));
}

// Accepts an optional sign, then an optional hexadecimal prefix ($, x or 0x), then digits to the
// end of the text: "-$10" is -16. Blanks are not skipped, and a sign or prefix without digits
// gives nullopt.
std::optional<int> LeInteiro(std::string_view Texto) {
  std::string_view s = Texto;
  bool negativo = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negativo = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && (s.front() == '$' || s.front() == 'x' || s.front() == 'X')) {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  // Hexadecimal numbers fill the 32 bits (so $FFFFFFFF is -1); decimal ones
  // must lie in the signed range.
  const unsigned long long limite = base == 16 ? 0xFFFFFFFFull : (negativo ? 2147483648ull : 2147483647ull);
  unsigned long long valor = 0;
  for (const char c : s) {
    const int d = DigitoNaBase(c, base);
    if (d < 0) return std::nullopt;
    valor = valor * base + static_cast<unsigned>(d);
    // Checked after each digit, so valor is at most 32 bits wide before the next multiplication
    // and the 64-bit arithmetic cannot wrap, however long the text.
    if (valor > limite) return std::nullopt;
  }
  auto resultado = static_cast<long long>(valor);
  // Reads the upper half of the 32-bit range as two's complement: $80000000 becomes -2147483648.
  // The sign is applied afterwards, so "-$FFFFFFFF" is 1.
  if (base == 16 && valor > INT_MAX) resultado -= 0x100000000ll;
  return static_cast<int>(negativo ? -resultado : resultado);
}

// Returns the longest length up to limite that splits no character. For the two bytes 0xC3 0xA9
// and a limit of 1, texto[1] is a continuation byte, so the cut moves back to 0.
std::size_t CorteUtf8(std::string_view texto, std::size_t limite) {
  if (limite >= texto.size()) return texto.size();
  // Back to the start of a character: continuation bytes are 10xxxxxx.
  while (limite > 0 && (static_cast<unsigned char>(texto[limite]) & 0xC0) == 0x80) --limite;
  return limite;
}

std::uint64_t Fnv1a(std::string_view texto) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  // The unsigned loop variable keeps bytes from 0x80 up from being sign-extended into the XOR. The
  // product wraps modulo 2^64, as FNV-1a requires, and the XOR must come before it.
  for (const unsigned char c : texto) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

std::string Hexadecimal(std::uint64_t valor, std::size_t digitos) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  std::string texto(digitos, '0');
  // Fills from the right, four bits a step, so the width is fixed: 0x1AF gives "01af" with 4
  // digits and just "af" with 2.
  for (std::size_t i = digitos; i-- > 0; valor >>= 4) texto[i] = kDigitos[valor & 0xF];
  return texto;
}

namespace {

bool ByteDeControle(unsigned char b) {
  return b < 0x20 || b == 0x7F;
}

}  // namespace

// Tabs and line ends count as control bytes here, whatever layout TextoVisivel would keep.
bool TemByteDeControle(std::string_view texto) {
  return std::any_of(texto.begin(), texto.end(),
                     [](char c) { return ByteDeControle(static_cast<unsigned char>(c)); });
}

std::string TextoVisivel(std::string_view texto, Leiaute leiaute) {
  std::string r;
  r.reserve(texto.size());
  const auto escreve = [&r](const char* prefixo, unsigned char b) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    r += prefixo;
    r += kHex[b >> 4];
    r += kHex[b & 0xF];
  };
  for (size_t i = 0; i < texto.size(); ++i) {
    const auto b = static_cast<unsigned char>(texto[i]);
    // With Leiaute::Mantido line ends and tabs stay; this test must come first, as ByteDeControle
    // would match them too.
    if (leiaute == Leiaute::Mantido && (b == '\r' || b == '\n' || b == '\t')) {
      r += texto[i];
    } else if (ByteDeControle(b)) {
      escreve("\\x", b);
    } else if (b == 0xC2 && i + 1 < texto.size() &&
               (static_cast<unsigned char>(texto[i + 1]) & 0xE0) == 0x80) {
      // U+0080 to U+009F: 0xC2 followed by 0x80 to 0x9F.
      escreve("\\u00", static_cast<unsigned char>(texto[++i]));
    } else {
      r += texto[i];
    }
  }
  return r;
}

// Only leading spaces are skipped: "  12" is 12, while "12 " throws because LeInteiro finds a
// space where a digit belongs. The message quotes the text as it was given.
int ParaInteiro(std::string_view Texto) {
  size_t i = 0;
  while (i < Texto.size() && Texto[i] == ' ') ++i;
  const auto valor = LeInteiro(Texto.substr(i));
  if (!valor) throw EConvertError("'" + std::string(Texto) + "' is not a valid integer value");
  return *valor;
}

}  // namespace tarvex
