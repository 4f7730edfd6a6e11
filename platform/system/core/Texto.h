// Text helpers over the kit's strings.
//
// Inside the programs text is UTF-8. The files, the wire and the logs of the
// suite hold Windows code page 1252: convert with ParaCp1252 / DeCp1252 where
// bytes are fixed. Upper and lower case and case-insensitive comparison cover
// the code page 1252 repertoire (accented letters included), which is what the
// suite's Windows programs do with their locale-aware routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

// UTF-8 to code page 1252. A character outside the code page becomes "?";
// a malformed UTF-8 sequence counts as one such character per byte.
std::string ParaCp1252(std::string_view utf8);

// Whether ParaCp1252 keeps every character of the text: true when it is
// well-formed UTF-8 and the code page has each of its characters.
bool CabeEmCp1252(std::string_view utf8);

// Code page 1252 to UTF-8. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same
// number, as Windows maps them, so every byte string survives a round trip.
std::string DeCp1252(std::string_view bytes);

// Locale-aware upper and lower case over the code page 1252 repertoire.
// Characters without a case pair in that repertoire are left as they are.
std::string Maiusculas(std::string_view utf8);
std::string Minusculas(std::string_view utf8);

// Appends the UTF-8 bytes of one code point (up to 0x10FFFF) to out.
void CodificaUtf8(char32_t cp, std::string& out);

// UTF-8 to UTF-16 (a malformed UTF-8 sequence becomes U+FFFD per byte), and
// UTF-16 to UTF-8 (surrogate pairs joined; a lone surrogate is kept as its
// own code point).
std::u16string ParaUtf16(std::string_view utf8);
std::string DeUtf16(std::u16string_view utf16);

// Plain ASCII upper case: only "a" to "z" change.
std::string MaiusculasAscii(std::string_view text);

// True when a and b are equal without regard to case (locale-aware).
bool IguaisSemCaixa(std::string_view a, std::string_view b);

// Removes blanks and control characters (every character up to the blank)
// from both ends, from the start or from the end.
std::string_view Apara(std::string_view text);
std::string_view AparaInicio(std::string_view text);
std::string_view AparaFim(std::string_view text);

// The length of the longest start of a UTF-8 text that has at most `limite`
// bytes and ends between two characters: a text cut there never ends in the
// middle of one.
std::size_t CorteUtf8(std::string_view texto, std::size_t limite);

// 64-bit FNV-1a: a stable digest, the same in every build and on every
// machine.
std::uint64_t Fnv1a(std::string_view texto);

// The low `digitos` hexadecimal digits of the value, in lower case, with
// leading zeros.
std::string Hexadecimal(std::uint64_t valor, std::size_t digitos);

// Whether the text holds a control byte: 0x00 to 0x1F or 0x7F.
bool TemByteDeControle(std::string_view texto);

// What TextoVisivel does with the three layout bytes CR, LF and TAB.
enum class Leiaute {
  Escapado,  // shown like every other control byte: a text on one line of its own (a log entry's)
  Mantido,   // kept as they are: the line breaks and tabs of a box's text
};

// A text that came from outside (a name, a server's message, an error text
// that quotes one) as a box, a console line or the log may show it: each
// control byte written as "\x" and two upper-case hexadecimal digits ("\x0D",
// "\x1B"), each C1 control character (U+0080 to U+009F, which some terminals
// obey as escape sequences) as "\u" and four ("\u009B"); everything else as
// it is. Such a text can then neither start a line of its own nor drive the
// terminal, and the bytes still show for whoever reads it. With
// Leiaute::Mantido, CR, LF and TAB stay as they are, so that a message written
// on several lines keeps them in a box; ESC, BEL, the zero byte and every
// other control are shown as above all the same.
std::string TextoVisivel(std::string_view texto, Leiaute leiaute = Leiaute::Escapado);

// A whole number as the platform's integer conversion reads it: an optional
// sign, then decimal digits, or hexadecimal digits after "$", "x" or "0x"
// (x in either case). nullopt for anything else, a number out of the 32-bit
// range included.
std::optional<int> LeInteiro(std::string_view Texto);

// The platform's integer conversion of a text (StrToInt): leading blanks are
// skipped, then LeInteiro's rules apply. Raises EConvertError
// "'<text>' is not a valid integer value" for anything else.
int ParaInteiro(std::string_view Texto);

}  // namespace tarvex
