// Date and time operators. Times and dates are read out of the text of
// ordinary values by the digit-run extractor: a time is hour and minute
// (the first and second run of digits: '10:30', '8.45'), a date is day,
// month and year (the first, second and third run: '1.3.85', '01/03/2000').
// A decimal number reads through its text form (10.30 reads as '10.3'); an
// integer counts as every run alike.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// (hour of a - hour of b) * 60 + (minute of a - minute of b), in the Tabment
// arithmetic: Empty_t where a time lacks a minute.
Types::Tabment minus_minu_t(const Types::Tabment& a, const Types::Tabment& b);

// The days from the date b to the date a, by the civil (Gregorian) calendar
// without time zones, so that daylight-saving changes lose no day. A year
// below 100 is 19yy, any other year is itself. Fehler "year1", "year2",
// "mon1", "mon2", "day1", "day2" (tested in this order) for a part that is
// missing or no single integer; Fehler "ungueltiges Datum: d.m.y" for a date
// that does not exist (31.2.2000, month 13, day 0) or lies beyond the year
// 2147483647.
Types::Tabment minus_tage_t(const Types::Tabment& a, const Types::Tabment& b);

// The month of the current local time, counted from 0 ('0' in January), as
// a text; the operands are not used.
Types::Tabment test2_t(const Types::Tabment& a, const Types::Tabment& b);

}  // namespace Tab_oper
