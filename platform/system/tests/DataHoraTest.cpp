/*
 * Checks the date and time routines: encoding to a day number and back, the packed DOS form,
 * system time, and text formats. Most tests walk a table of cases and print the failing input.
 * Time zone and default formats are shared by the whole process, so the tests that change them put
 * the former values back before they end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/system/core/DataHora.h"
#include "platform/system/core/Erros.h"

namespace tarvex {
namespace {

// Sets the process's time zone for one test and puts the old one back.
class FusoHorario {
 public:
  explicit FusoHorario(const char* tz) {
    // The text is copied at once, because setenv may invalidate the pointer that getenv returned.
    if (const char* antigo = std::getenv("TZ")) antigo_ = antigo;
    setenv("TZ", tz, 1);
    // The C library takes over a changed TZ here; without the call, conversions could go on using
    // the former zone.
    tzset();
  }
  ~FusoHorario() {
    if (antigo_) {
      setenv("TZ", antigo_->c_str(), 1);
    } else {
      // A variable that was unset must become unset again, since an empty TZ does not mean the
      // same as none.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> antigo_;
};

TEST(DataHora, CountsDaysFromTheLastDaysOf1899) {
  struct Caso {
    int ano, mes, dia, hora, minuto;
    double esperado;
  };
  // Day 0 is 30 December 1899. 1 March 1900 is day 61: 2 days to 1 January, then 31 and 28, as
  // 1900 had no leap day. The time is the fraction of a day, so 18:00 adds 0.75.
  const Caso casos[] = {
      {1899, 12, 30, 0, 0, 0.0},   {1899, 12, 31, 0, 0, 1.0},    {1900, 3, 1, 0, 0, 61.0},
      {1970, 1, 1, 0, 0, 25569.0}, {2000, 1, 1, 12, 0, 36526.5}, {2024, 2, 29, 18, 0, 45351.75},
  };
  for (const auto& c : casos) {
    EXPECT_DOUBLE_EQ(CodificaDataHora(c.ano, c.mes, c.dia, c.hora, c.minuto), c.esperado) << c.ano;
  }
}

TEST(DataHora, RejectsDatesAndTimesThatDoNotExist) {
  EXPECT_THROW(CodificaDataHora(2023, 2, 29), EConvertError);
  // A year divisible by 100 is a leap year only when 400 divides it too, hence the rejection here
  // and the acceptance of 29 February 2000 below.
  EXPECT_THROW(CodificaDataHora(1900, 2, 29), EConvertError);
  EXPECT_THROW(CodificaDataHora(2024, 13, 1), EConvertError);
  EXPECT_THROW(CodificaDataHora(2024, 4, 31), EConvertError);
  EXPECT_THROW(CodificaDataHora(2024, 1, 1, 24), EConvertError);
  EXPECT_THROW(CodificaDataHora(0, 1, 1), EConvertError);
  EXPECT_NO_THROW(CodificaDataHora(2000, 2, 29, 23, 59, 59, 999));
}

TEST(DataHora, DecodesWhatItEncodes) {
  // Includes a date before day 0 and times one millisecond away from midnight. A millisecond has
  // no exact binary fraction of a day, so a decoder that merely cut off the remainder could lose
  // one.
  const PartesDataHora casos[] = {
      {1899, 12, 30, 0, 0, 0, 0},    {1980, 1, 1, 0, 0, 0, 1},   {2024, 2, 29, 23, 59, 59, 999},
      {2107, 12, 31, 13, 5, 7, 500}, {1850, 6, 15, 6, 30, 0, 0}, {9999, 12, 31, 23, 59, 59, 0},
  };
  for (const auto& p : casos) {
    const PartesDataHora d = DecodificaDataHora(
        CodificaDataHora(p.ano, p.mes, p.dia, p.hora, p.minuto, p.segundo, p.milissegundo));
    EXPECT_EQ(std::tie(d.ano, d.mes, d.dia, d.hora, d.minuto, d.segundo, d.milissegundo),
              std::tie(p.ano, p.mes, p.dia, p.hora, p.minuto, p.segundo, p.milissegundo))
        << p.ano << "-" << p.mes << "-" << p.dia;
  }
}

TEST(DataHora, DosFormKeepsEvenSecondsAndItsYearRange) {
  // The date fills the upper 16 bits: years since 1980 from bit 9, month from bit 5, then the day.
  // Year 0, month 1 and day 1 give 0x21.
  EXPECT_EQ(ParaDataHoraDos(CodificaDataHora(1980, 1, 1)), 0x00210000u);
  const uint32_t dos = ParaDataHoraDos(CodificaDataHora(2020, 5, 17, 13, 45, 31, 900));
  ASSERT_NE(dos, 0u);
  // Seconds are stored in units of two and rounded down: 31.9 becomes 15 units, read back as 30.
  EXPECT_DOUBLE_EQ(*DeDataHoraDos(dos), CodificaDataHora(2020, 5, 17, 13, 45, 30));
  EXPECT_DOUBLE_EQ(*DeDataHoraDos(ParaDataHoraDos(CodificaDataHora(2107, 12, 31, 23, 59, 58))),
                   CodificaDataHora(2107, 12, 31, 23, 59, 58));
  // Zero stands for a date outside the range. Seven bits hold the years 1980 to 2107, so the dates
  // just outside both ends are tried.
  EXPECT_EQ(ParaDataHoraDos(CodificaDataHora(1979, 12, 31, 23, 59, 59)), 0u);
  EXPECT_EQ(ParaDataHoraDos(CodificaDataHora(2108, 1, 1)), 0u);
  EXPECT_FALSE(DeDataHoraDos(0).has_value());                            // month 0, day 0
  EXPECT_FALSE(DeDataHoraDos((0x21u << 16) | (24u << 11)).has_value());  // hour 24
}

TEST(DataHora, ConvertsSystemTimeToLocalTimeAndBack) {
  {
    const FusoHorario utc("UTC0");
    EXPECT_DOUBLE_EQ(DeTempoSistema(TempoSistema{0, 0}), 25569.0);
    // One and a half days after the epoch, plus a quarter of a second.
    EXPECT_DOUBLE_EQ(DeTempoSistema(TempoSistema{86400 + 43200, 250000000}),
                     CodificaDataHora(1970, 1, 2, 12, 0, 0, 250));
  }
  // In a POSIX zone a positive number lies west of Greenwich, so local time is UTC minus 3 hours
  // and the epoch falls at 21:00 the day before.
  const FusoHorario brasilia("BRT3");
  EXPECT_DOUBLE_EQ(DeTempoSistema(TempoSistema{0, 0}), CodificaDataHora(1969, 12, 31, 21, 0));
  const DateTime data = CodificaDataHora(2026, 12, 17, 20, 15, 42, 125);
  const auto tempo = ParaTempoSistema(data);
  ASSERT_TRUE(tempo.has_value());
  EXPECT_EQ(tempo->nanossegundos, 125000000);
  EXPECT_DOUBLE_EQ(DeTempoSistema(*tempo), data);
}

TEST(DataHora, FormatsWithDateAndTimePatterns) {
  // Date and time fields all differ, so a swapped field shows. In "hh:mm" the mm after the hour
  // must give the minute 08, not the month 03.
  const DateTime data = CodificaDataHora(2026, 3, 5, 7, 8, 9, 45);
  struct Caso {
    const char* formato;
    const char* esperado;
  };
  const Caso casos[] = {
      {"dd/mm/yyyy", "05/03/2026"}, {"d/m/yy", "5/3/26"},         {"hh:nn:ss", "07:08:09"},
      {"hh:mm", "07:08"},           {"h:n:s.zzz", "7:8:9.045"},   {"'dia' d \"de\" m", "dia 5 de 3"},
      {"yyyy-mm-dd", "2026-03-05"}, {"DD.MM.YYYY", "05.03.2026"},
  };
  for (const auto& c : casos) EXPECT_EQ(FormataDataHora(c.formato, data), c.esperado) << c.formato;
}

TEST(DataHora, DateAndTimeTextLeavesMidnightOut) {
  // The formats are saved first and restored at the end, so that later tests do not depend on this
  // one having run.
  const std::string dataAntes = FormatoDataCurta();
  const std::string horaAntes = FormatoHoraLonga();
  DefineFormatoDataCurta("dd/mm/yyyy");
  DefineFormatoHoraLonga("hh:nn:ss");
  EXPECT_EQ(DataHoraTexto(CodificaDataHora(2026, 12, 1)), "01/12/2026");
  EXPECT_EQ(DataHoraTexto(CodificaDataHora(2026, 12, 1, 0, 0, 1)), "01/12/2026 00:00:01");
  EXPECT_EQ(DataCurtaTexto(CodificaDataHora(2026, 12, 1, 18)), "01/12/2026");
  EXPECT_EQ(HoraLongaTexto(CodificaDataHora(2026, 12, 1, 18, 5)), "18:05:00");
  DefineFormatoDataCurta(dataAntes);
  DefineFormatoHoraLonga(horaAntes);
}

TEST(DataHora, ReadsTheLocalesStrftimePatterns) {
  struct Caso {
    const char* strftime;
    const char* esperado;
  };
  // Literal letters come out in quotes, as a bare d or h would be read as a pattern. The AM/PM
  // mark is dropped together with the space before it.
  const Caso casos[] = {
      {"%d/%m/%Y", "dd/mm/yyyy"},          {"%m/%d/%y", "mm/dd/yy"}, {"%H:%M:%S", "hh:nn:ss"},
      {"%I:%M:%S %p", "hh:nn:ss"},         {"%T", "hh:nn:ss"},       {"%d.%m.%Y", "dd.mm.yyyy"},
      {"%e de %m h", "d\" de \"mm\" h\""},
  };
  for (const auto& c : casos) EXPECT_EQ(DeFormatoStrftime(c.strftime), c.esperado) << c.strftime;
  // The defaults may vary with the machine's locale, so only their presence is checked.
  EXPECT_FALSE(FormatoDataCurta().empty());
  EXPECT_FALSE(FormatoHoraLonga().empty());
}

}  // namespace
}  // namespace tarvex
