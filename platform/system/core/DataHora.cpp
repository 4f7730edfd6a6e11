/*
 * Converts date-times, held as a double counting days from 30 December 1899 with the time of day
 * as the fraction, to and from calendar parts, system times, DOS date words and text. The
 * conversions meet in CodificaDataHora and DecodificaDataHora, which rest on one pair of day-count
 * functions working from 1970; system times pass through the local time zone. Text output runs a
 * small pattern language over the decoded parts. The default patterns are process-wide state, read
 * from the environment's locale on first use and replaceable afterwards.
 */
#include "platform/system/core/DataHora.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cmath>
#include <ctime>
#include <string>

#include "platform/system/core/Erros.h"

namespace tarvex {
namespace {

constexpr int64_t kMsPorDia = 86400000;
// Day 0 of the date-times (30 December 1899) counted from 1 January 1970.
constexpr int64_t kDiaZero = -25569;

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar.
int64_t DiasDeCivil(int64_t y, int m, int d) {
  // Years are counted from March, so the leap day falls at a year's end and month lengths follow
  // one formula. For 1 January 1970, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to land in the 400-year
  // era below; yoe then stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DiasDeCivil: finds the era, the year within it, then the March-based month. January
// and February (mp 10 and 11) belong to the next calendar year, hence the final mes <= 2
// correction.
void CivilDeDias(int64_t z, int& ano, int& mes, int& dia) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  dia = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  mes = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  ano = static_cast<int>(yoe + era * 400 + (mes <= 2));
}

bool Bissexto(int ano) {
  return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; CodificaDataHora tests the month before
// calling.
int DiasDoMes(int ano, int mes) {
  static constexpr int kDias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return mes == 2 && Bissexto(ano) ? 29 : kDias[mes - 1];
}

struct Formatos {
  std::string dataCurta;
  std::string horaLonga;
};

// The environment's locale, read without touching the process's C locale.
Formatos FormatosDoAmbiente() {
  Formatos f;
  locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr))
    loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  if (loc != static_cast<locale_t>(nullptr)) {
    f.dataCurta = DeFormatoStrftime(nl_langinfo_l(D_FMT, loc));
    f.horaLonga = DeFormatoStrftime(nl_langinfo_l(T_FMT, loc));
    // The strings from nl_langinfo_l belong to the locale, so it is freed only after both have
    // been converted into strings of their own.
    freelocale(loc);
  }
  // A pattern can come out empty when its conversions have no counterpart here: a time format of
  // only "%r" is dropped whole and ends up as "hh:nn:ss".
  if (f.dataCurta.empty()) f.dataCurta = "dd/mm/yyyy";
  if (f.horaLonga.empty()) f.horaLonga = "hh:nn:ss";
  return f;
}

// Built on the first call and returned by reference, so the Define functions change what later
// formatting calls see.
Formatos& FormatosAtuais() {
  static Formatos formatos = FormatosDoAmbiente();
  return formatos;
}

// Pads with zeros on the left up to digitos; a longer number is never cut.
void Numero(std::string& out, int valor, int digitos) {
  std::string s = std::to_string(valor);
  if (static_cast<int>(s.size()) < digitos) s.insert(0, digitos - s.size(), '0');
  out += s;
}

}  // namespace

DateTime CodificaDataHora(int ano, int mes, int dia, int hora, int minuto, int segundo, int milissegundo) {
  if (ano < 1 || ano > 9999 || mes < 1 || mes > 12 || dia < 1 || dia > DiasDoMes(ano, mes) || hora < 0 ||
      hora > 23 || minuto < 0 || minuto > 59 || segundo < 0 || segundo > 59 || milissegundo < 0 ||
      milissegundo > 999) {
    throw EConvertError("Data ou hora inválida");
  }
  const int64_t dias = DiasDeCivil(ano, mes, dia) - kDiaZero;
  const int64_t ms = ((hora * 60LL + minuto) * 60 + segundo) * 1000 + milissegundo;
  // The fraction is added even before day zero: 29 December 1899 at 18:00 is -1 + 0.75 = -0.25.
  // DecodificaDataHora relies on this.
  return static_cast<double>(dias) + static_cast<double>(ms) / kMsPorDia;
}

PartesDataHora DecodificaDataHora(DateTime data) {
  // Rounding to whole milliseconds before splitting keeps a double's small error from showing as
  // one millisecond less, and lets a round-up carry into the next day.
  const auto total = static_cast<int64_t>(std::llround(data * kMsPorDia));
  int64_t dias = total / kMsPorDia;
  int64_t ms = total % kMsPorDia;
  // The remainder takes the sign of the total, so a negative one borrows a day: -0.25 gives day 0
  // and -21600000 ms, which becomes day -1 and 64800000 ms, or 18:00.
  if (ms < 0) {
    ms += kMsPorDia;
    --dias;
  }
  PartesDataHora p;
  CivilDeDias(dias + kDiaZero, p.ano, p.mes, p.dia);
  p.milissegundo = static_cast<int>(ms % 1000);
  ms /= 1000;
  p.segundo = static_cast<int>(ms % 60);
  ms /= 60;
  p.minuto = static_cast<int>(ms % 60);
  p.hora = static_cast<int>(ms / 60);
  return p;
}

DateTime Agora() {
  timespec agora{};
  clock_gettime(CLOCK_REALTIME, &agora);
  return DeTempoSistema(TempoSistema{agora.tv_sec, agora.tv_nsec});
}

// Gives local time, and cuts nanoseconds down to whole milliseconds rather than rounding them.
DateTime DeTempoSistema(const TempoSistema& tempo) {
  tm local{};
  const time_t segundos = static_cast<time_t>(tempo.segundos);
  localtime_r(&segundos, &local);
  const int64_t dias = DiasDeCivil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday) - kDiaZero;
  const int64_t ms =
      ((local.tm_hour * 60LL + local.tm_min) * 60 + local.tm_sec) * 1000 + tempo.nanossegundos / 1000000;
  return static_cast<double>(dias) + static_cast<double>(ms) / kMsPorDia;
}

std::optional<TempoSistema> ParaTempoSistema(DateTime data) {
  // Checked before decoding, since llround has no defined result for NaN or infinity; the bound
  // also keeps the year within an int.
  if (!std::isfinite(data) || std::fabs(data) > 1e8) return std::nullopt;
  const PartesDataHora p = DecodificaDataHora(data);
  tm local{};
  local.tm_year = p.ano - 1900;
  local.tm_mon = p.mes - 1;
  local.tm_mday = p.dia;
  local.tm_hour = p.hora;
  local.tm_min = p.minuto;
  local.tm_sec = p.segundo;
  // Lets mktime decide from the zone's rules whether daylight saving applies on that date.
  local.tm_isdst = -1;
  const time_t t = mktime(&local);
  if (t == static_cast<time_t>(-1) && !(local.tm_year == 69 && local.tm_mon == 11 && local.tm_mday == 31)) {
    return std::nullopt;
  }
  return TempoSistema{t, std::int64_t{p.milissegundo} * 1000000};
}

// Returns 0 for what the format cannot hold: its seven year bits cover 1980 to 2107. Zero cannot
// be a real date, as month and day would be 0, and DeDataHoraDos gives nothing for it. Seconds are
// kept in steps of two, so 59 comes back as 58.
uint32_t ParaDataHoraDos(DateTime data) {
  if (!std::isfinite(data) || std::fabs(data) > 1e7) return 0;
  const PartesDataHora p = DecodificaDataHora(data);
  if (p.ano < 1980 || p.ano > 2107) return 0;
  const uint32_t dataDos = static_cast<uint32_t>(((p.ano - 1980) << 9) | (p.mes << 5) | p.dia);
  const uint32_t horaDos = static_cast<uint32_t>((p.hora << 11) | (p.minuto << 5) | (p.segundo / 2));
  return (dataDos << 16) | horaDos;
}

std::optional<DateTime> DeDataHoraDos(uint32_t dos) {
  const int ano = static_cast<int>(dos >> 25) + 1980;
  const int mes = static_cast<int>((dos >> 21) & 0x0F);
  const int dia = static_cast<int>((dos >> 16) & 0x1F);
  const int hora = static_cast<int>((dos >> 11) & 0x1F);
  const int minuto = static_cast<int>((dos >> 5) & 0x3F);
  const int segundo = static_cast<int>(dos & 0x1F) * 2;
  // The bit fields can hold impossible values, such as month 15 or second 62; CodificaDataHora's
  // range check turns these into an empty result.
  try {
    return CodificaDataHora(ano, mes, dia, hora, minuto, segundo);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

std::string FormataDataHora(std::string_view formato, DateTime data) {
  const PartesDataHora p = DecodificaDataHora(data);
  std::string out;
  // Set by an hour field and cleared by the next field of another kind, so "m" means minutes in
  // "hh:mm" but the month in "dd/mm". Separators and quoted text leave it as it is.
  bool aposHora = false;
  size_t i = 0;
  while (i < formato.size()) {
    const char c = formato[i];
    if (c == '"' || c == '\'') {
      const size_t fim = formato.find(c, i + 1);
      // A quote that is never closed takes the rest of the pattern as literal text.
      const size_t ate = fim == std::string_view::npos ? formato.size() : fim;
      out.append(formato.substr(i + 1, ate - i - 1));
      i = ate == formato.size() ? ate : ate + 1;
      continue;
    }
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A run of the same letter, in either case, forms one field, and its length picks the padding
    // or the year's width.
    size_t n = 1;
    while (i + n < formato.size() && std::tolower(static_cast<unsigned char>(formato[i + n])) == l) ++n;
    switch (l) {
      case 'd':
        Numero(out, p.dia, n >= 2 ? 2 : 1);
        aposHora = false;
        break;
      case 'm':
        if (aposHora) {
          Numero(out, p.minuto, n >= 2 ? 2 : 1);
        } else {
          Numero(out, p.mes, n >= 2 ? 2 : 1);
        }
        aposHora = false;
        break;
      case 'y':
        if (n <= 2) {
          Numero(out, p.ano % 100, 2);
        } else {
          Numero(out, p.ano, 4);
        }
        aposHora = false;
        break;
      case 'h':
        Numero(out, p.hora, n >= 2 ? 2 : 1);
        aposHora = true;
        break;
      case 'n':
        Numero(out, p.minuto, n >= 2 ? 2 : 1);
        aposHora = false;
        break;
      case 's':
        Numero(out, p.segundo, n >= 2 ? 2 : 1);
        aposHora = false;
        break;
      case 'z':
        Numero(out, p.milissegundo, n >= 3 ? 3 : 1);
        aposHora = false;
        break;
      default:
        out.append(formato.substr(i, n));
        break;
    }
    i += n;
  }
  return out;
}

std::string FormatoDataCurta() {
  return FormatosAtuais().dataCurta;
}
std::string FormatoHoraLonga() {
  return FormatosAtuais().horaLonga;
}
// An empty pattern is kept as given and makes the date text empty; the fallback applies only to
// the locale's patterns.
void DefineFormatoDataCurta(std::string formato) {
  FormatosAtuais().dataCurta = std::move(formato);
}
void DefineFormatoHoraLonga(std::string formato) {
  FormatosAtuais().horaLonga = std::move(formato);
}

std::string DataCurtaTexto(DateTime data) {
  return FormataDataHora(FormatosAtuais().dataCurta, data);
}
std::string HoraLongaTexto(DateTime data) {
  return FormataDataHora(FormatosAtuais().horaLonga, data);
}

std::string DataHoraTexto(DateTime data) {
  const PartesDataHora p = DecodificaDataHora(data);
  std::string texto = DataCurtaTexto(data);
  // The decoded parts are tested, so a fraction that rounds to midnight shows the date alone. With
  // the fallback patterns, 25569.5 gives "01/01/1970 12:00:00" and 25569 just "01/01/1970".
  if (p.hora != 0 || p.minuto != 0 || p.segundo != 0 || p.milissegundo != 0) {
    texto += ' ';
    texto += HoraLongaTexto(data);
  }
  return texto;
}

std::string DeFormatoStrftime(std::string_view formato) {
  std::string out;
  std::string literal;
  auto fechaLiteral = [&] {
    if (literal.empty()) return;
    bool temLetra = false;
    for (char c : literal) temLetra = temLetra || std::isalpha(static_cast<unsigned char>(c));
    // Text with letters is quoted so that FormataDataHora does not read them as fields: "%d de %m"
    // becomes dd" de "mm.
    out += temLetra ? "\"" + literal + "\"" : literal;
    literal.clear();
  };
  for (size_t i = 0; i < formato.size(); ++i) {
    if (formato[i] != '%' || i + 1 >= formato.size()) {
      literal += formato[i];
      continue;
    }
    char c = formato[++i];
    // The E and O modifiers ask for alternative forms, which have no counterpart here, so "%Ey" is
    // read as "%y".
    if ((c == 'E' || c == 'O') && i + 1 < formato.size()) c = formato[++i];
    const char* parte = nullptr;
    switch (c) {
      case 'd':
        parte = "dd";
        break;
      case 'e':
        parte = "d";
        break;
      case 'm':
        parte = "mm";
        break;
      case 'Y':
        parte = "yyyy";
        break;
      case 'y':
        parte = "yy";
        break;
      case 'H':
      case 'I':
        parte = "hh";
        break;
      case 'k':
      case 'l':
        parte = "h";
        break;
      case 'M':
        // Minutes become "nn", which means minutes wherever it stands, while "mm" depends on the
        // field before it.
        parte = "nn";
        break;
      case 'S':
        parte = "ss";
        break;
      case 'T':
        parte = "hh:nn:ss";
        break;
      case 'R':
        parte = "hh:nn";
        break;
      case 'D':
        parte = "mm/dd/yy";
        break;
      case 'F':
        parte = "yyyy-mm-dd";
        break;
      case '%':
        literal += '%';
        continue;
      default:
        // Other conversions are dropped without closing the literal, so the text on both sides
        // joins.
        continue;
    }
    fechaLiteral();
    out += parte;
  }
  fechaLiteral();
  // Dropped conversions can leave spaces at the ends: "%I:%M:%S %p" yields "hh:nn:ss " before this
  // trim.
  const size_t fim = out.find_last_not_of(' ');
  out.erase(fim == std::string::npos ? 0 : fim + 1);
  const size_t inicio = out.find_first_not_of(' ');
  out.erase(0, inicio == std::string::npos ? out.size() : inicio);
  return out;
}

}  // namespace tarvex
