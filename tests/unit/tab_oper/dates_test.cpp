// Date and time operators.
#include "core/tab_oper/dates.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

std::string fehler_of(const std::function<void()>& f) {
  return test_builders::text_of_failure(f, "");
}

TEST(MinusMinuT, MinutesBetweenTimes) {
  // Both sides become minutes since midnight: 10:30 is 630 and 8:45 is 525, which leaves 105. The
  // decimal 10.30 has the text 10.3 and so means 10:03. The integer 5 stands for 5:05, that is 305
  // - 180 = 125. A missing minute gives the empty value, not a failure.
  check_op2(minus_minu_t, {
                              {"later first", Txt("10:30"), Txt("8:45"), "105"},
                              {"earlier first", Txt("8:45"), Txt("10:30"), "-105"},
                              {"decimal reads as its text", P(10.30), Txt("10:00"), "3"},
                              {"other separators", W("8h45"), Txt("8.15"), "30"},
                              {"no minute on the left", Txt("10"), Txt("8:45"), "_"},
                              {"no minute on the right", Txt("10:30"), Txt("8"), "_"},
                              {"an integer is hour and minute", Z(5), Txt("3:00"), "125"},
                          });
}

TEST(MinusTageT, CivilCalendarDays) {
  // Two-digit years belong to the 1900s, so 1.3.00 lies in 1900 and February has 28 days. From
  // 31/12/99 to 01/01/2001 it is one day plus the 366 of 2000. The century has 100 * 365 days and
  // 24 leap days, 36524.
  check_op2(minus_tage_t,
            {
                {"two-digit year", Txt("1.3.85"), Txt("1.2.85"), "28"},
                {"backwards", Txt("1.2.85"), Txt("1.3.85"), "-28"},
                {"itself", Txt("17.6.85"), Txt("17.6.85"), "0"},
                {"leap year 2024", Txt("1.3.2024"), Txt("1.2.2024"), "29"},
                {"a four-digit year is that year", Txt("1.3.2000"), Txt("1.2.2000"), "29"},
                {"1900 is no leap year", Txt("1.3.00"), Txt("1.2.00"), "28"},
                {"across years", Txt("01/01/2001"), Txt("31/12/99"), "367"},
                {"across centuries", Txt("1.1.2000"), Txt("1.1.1900"), "36524"},
                {"an integer is day, month and year", Z(5), Txt("1.5.5"), "4"},
            });
}

TEST(MinusTageT, NoDayLostToDaylightSaving) {
  // The differences must not depend on the local zone: try a zone that
  // changes to summer time between the dates.
  const char* old = std::getenv("TZ");
  // Copied at once, because setenv may invalidate the text that getenv points to.
  const std::string saved = old ? old : "";
  setenv("TZ", "Europe/Zurich", 1);
  // Makes the C library take over the changed TZ before the dates are computed.
  tzset();
  EXPECT_EQ(str(minus_tage_t(Txt("1.4.85"), Txt("1.3.85"))), "31");
  EXPECT_EQ(str(minus_tage_t(Txt("1.11.2023"), Txt("1.10.2023"))), "31");
  // Summer time began on 26 March 2023, so these midnights are only 23 hours apart. Whole days cut
  // from elapsed seconds would give 0.
  EXPECT_EQ(str(minus_tage_t(Txt("27.3.2023"), Txt("26.3.2023"))), "1");
  // An unset TZ differs from an empty one, so it is removed again, not set to the empty copy.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(MinusTageT, Failures) {
  // The left date is checked first, so two incomplete dates report year1. A tag or a tuple around
  // a date counts as a missing year.
  const std::vector<Op2_case> cases{
      {"no year first", Txt("1.3"), Txt("1.2.85"), "year1"},
      {"no year second", Txt("1.3.85"), Txt("1.2"), "year2"},
      {"both incomplete", Txt("1"), Txt("1"), "year1"},
      {"tagged value", Tg("d", Txt("1.3.85")), Txt("1.2.85"), "year1"},
      {"tuple", Txt("1.3.85"), Tu({Txt("1.2.85"), Txt("1.1.85")}), "year2"},
      {"impossible day", Txt("31.2.2000"), Txt("1.1.2000"), "ungueltiges Datum: 31.2.2000"},
      {"day 32", Txt("32.1.85"), Txt("1.1.85"), "ungueltiges Datum: 32.1.85"},
      {"month 13", Txt("1.1.85"), Txt("1.13.85"), "ungueltiges Datum: 1.13.85"},
      {"day 0", Txt("0.1.85"), Txt("1.1.85"), "ungueltiges Datum: 0.1.85"},
      {"29 February of a common year", Txt("29.2.2023"), Txt("1.1.2023"),
       "ungueltiges Datum: 29.2.2023"},
      {"year beyond the calendar", Txt("1.1.99999999999"), Txt("1.1.2000"),
       "ungueltiges Datum: 1.1.99999999999"},
  };
  for (const Op2_case& k : cases)
    EXPECT_EQ(fehler_of([&] { minus_tage_t(k.a, k.b); }), k.want) << k.name;
  // Twenty digits do not fit a 64-bit integer, so reading the number already fails. The
  // eleven-digit year above can be read and is refused as a date.
  EXPECT_EQ(test_builders::quiet_kind_and_text_of_failure(
                [] { minus_tage_t(Txt("1.1.99999999999999999999"), Txt("1.1.2000")); }),
            "Failure: int_of_string");
}

TEST(Test2T, MonthFromZero) {
  const std::time_t now = std::time(nullptr);
  std::tm fields{};
  localtime_r(&now, &fields);
  const Tabment m = test2_t(Z(1), Empty_t);
  // Ends the test here if the value is no text, since the next step reads it as one.
  ASSERT_EQ(m.el().kind(), value_kind::String_v);
  // The month may turn between the two readings only at midnight of a
  // month's last day.
  const int got = std::atoi(m.el().as_text().c_str());
  // The operator reads the clock after now was taken, so it can only be one month ahead. The
  // remainder turns December, 11, into January, 0.
  EXPECT_TRUE(got == fields.tm_mon || got == (fields.tm_mon + 1) % 12) << got;
}

}  // namespace
