// Date-times of the suite: days since 30 December 1899 as a double, the
// fraction being the time of day. Files carry their dates in local time with
// the two-second resolution of a DOS date-time; the helpers here convert
// between these forms and format dates the way the programs show them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

using DateTime = double;

struct PartesDataHora {
  int ano = 0;
  int mes = 0;
  int dia = 0;
  int hora = 0;
  int minuto = 0;
  int segundo = 0;
  int milissegundo = 0;
};

// Builds a date-time from its parts; raises EConvertError for a date or time
// that does not exist (month 13, 30 February, hour 24...).
DateTime CodificaDataHora(int ano, int mes, int dia, int hora = 0, int minuto = 0, int segundo = 0,
                          int milissegundo = 0);

// The parts of a date-time, rounded to the millisecond.
PartesDataHora DecodificaDataHora(DateTime data);

// The current local date and time.
DateTime Agora();

// A moment of the system clock: seconds and nanoseconds since 1970 (UTC), as
// file times are kept.
struct TempoSistema {
  std::int64_t segundos = 0;
  std::int64_t nanossegundos = 0;
  bool operator==(const TempoSistema&) const = default;
};

// A moment of the system clock as a local date-time, and back. The way back
// fails (nullopt) for a date-time the system cannot represent.
DateTime DeTempoSistema(const TempoSistema& tempo);
std::optional<TempoSistema> ParaTempoSistema(DateTime data);

// DOS date-time (date in the high word, time in the low word, seconds halved).
// Years outside 1980..2107 have no DOS form: the result is 0. The seconds are
// cut down to an even number and milliseconds dropped.
uint32_t ParaDataHoraDos(DateTime data);
// The date-time of a DOS date-time; nullopt when its fields name no valid date.
std::optional<DateTime> DeDataHoraDos(uint32_t dos);

// Formatting patterns: d, dd (day), m, mm (month; minutes right after an hour),
// yy, yyyy (year), h, hh (hour), n, nn (minute), s, ss (second), z, zzz
// (millisecond); text in single or double quotes and every other character are
// copied as they stand.
std::string FormataDataHora(std::string_view formato, DateTime data);

// The process's short date and long time formats. They start as the
// environment's locale gives them and the programs may replace them at start-up
// (the updater sets "dd/mm/yyyy"), before any other thread runs.
std::string FormatoDataCurta();
std::string FormatoHoraLonga();
void DefineFormatoDataCurta(std::string formato);
void DefineFormatoHoraLonga(std::string formato);

// Date in the short date format, time in the long time format, and both joined
// by a blank, the time being left out when it is exactly midnight.
std::string DataCurtaTexto(DateTime data);
std::string HoraLongaTexto(DateTime data);
std::string DataHoraTexto(DateTime data);

// Turns a strftime pattern (as the C library's locale data gives it) into a
// formatting pattern of FormataDataHora; parts it cannot express are dropped.
std::string DeFormatoStrftime(std::string_view formato);

}  // namespace tarvex
