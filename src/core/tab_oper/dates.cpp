// Date and time operators. Day differences count calendar days directly
// (days since a fixed day of the proleptic Gregorian calendar), so neither
// the local time zone nor its daylight-saving rules enter them.
#include "core/tab_oper/dates.hpp"

#include <cstdint>
#include <ctime>
#include <string>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/numtext.hpp"
#include "core/types/velk_int.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

constexpr int64_t max_year = 2147483647;

// Fehler with the part's name unless it is a single integer value.
void check_part(const Tabment& t, const char* name) {
  if (t.kind() != tbt_kind::El_tab || t.el().kind() != value_kind::Int_v) throw Fehler(name);
}

int64_t machine(const Tabment& t) { return Velk_int::int_of_big_int(t.el().as_int()); }

struct civil_date {
  int64_t y, m, d;
};

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int64_t days_in_month(int64_t y, int64_t m) {
  static const int64_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// The date as written (day, month, year) with the year read: 19yy below 100.
// Fehler for a day that the calendar does not have.
civil_date checked_date(int64_t d, int64_t m, int64_t y) {
  const int64_t year = y >= 0 && y < 100 ? 1900 + y : y;
  if (year < 0 || year > max_year || m < 1 || m > 12 || d < 1 || d > days_in_month(year, m))
    throw Fehler("ungueltiges Datum: " + std::to_string(d) + "." + std::to_string(m) + "." +
                 std::to_string(y));
  return {year, m, d};
}

// Days since 1 March of the year 0 (years counted from March, so that the
// leap day ends a year).
int64_t day_number(const civil_date& c) {
  const int64_t y = c.m <= 2 ? c.y - 1 : c.y;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t year_of_era = y - era * 400;
  const int64_t month_from_march = c.m > 2 ? c.m - 3 : c.m + 9;
  const int64_t day_of_year = (153 * month_from_march + 2) / 5 + c.d - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era;
}

}  // namespace

Tabment minus_minu_t(const Tabment& a, const Tabment& b) {
  static const Tabment sixty = El_tab(Int_v(Velk_int::big_int_of_int(60)));
  const Tabment dm = minus_t(zahl2_t(a), zahl2_t(b));
  const Tabment dh = minus_t(zahl1_t(a), zahl1_t(b));
  return plus_t(mult_t(dh, sixty), dm);
}

Tabment minus_tage_t(const Tabment& a, const Tabment& b) {
  const Tabment y1 = zahl3_t(a), m1 = zahl2_t(a), d1 = zahl1_t(a);
  const Tabment y2 = zahl3_t(b), m2 = zahl2_t(b), d2 = zahl1_t(b);
  check_part(y1, "year1");
  check_part(y2, "year2");
  check_part(m1, "mon1");
  check_part(m2, "mon2");
  check_part(d1, "day1");
  check_part(d2, "day2");
  const civil_date first = checked_date(machine(d1), machine(m1), machine(y1));
  const civil_date second = checked_date(machine(d2), machine(m2), machine(y2));
  return El_tab(Int_v(Velk_int::big_int_of_int(day_number(first) - day_number(second))));
}

Tabment test2_t(const Tabment&, const Tabment&) {
  const std::time_t now = std::time(nullptr);
  std::tm fields{};
  if (localtime_r(&now, &fields) == nullptr) throw Sys_error("localtime: Invalid argument");
  return El_tab(String_v(std::to_string(fields.tm_mon)));
}

}  // namespace Tab_oper
