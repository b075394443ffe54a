/*
 * Exercises two timing logs, one behind Util and one behind Timed_func, which share a text layout
 * but keep separate totals. A timed call runs its function, hands back the result and adds the
 * seconds to its label; the tests read the outcome as a list of totals, as formatted text or as
 * captured console output. The logs outlive a single test, so a log is cleared before its totals
 * are checked. Console tests flush Trace before the capture, to keep waiting text out of it, and
 * again before the read, to bring their own text in.
 */
#include "core/util/timed_func.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/util/util_array.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

namespace {

using Totals = Timed_func::totals;

// In the rows the label takes 32 columns and the time 16, with " -> " between them. Neither this
// text nor the closing one ends in a newline, so the expected texts add it where it belongs.
const std::string heading =
    "FUNCTION_LABEL                   -> TOTAL_TIME      ";
const std::string closing = "END OF TIMED FUNCTION TOTALS";

// Only Util's log is emptied before each test. A test here that adds to Timed_func's log would
// have to clear that one itself.
class UtilTimingLog : public ::testing::Test {
 protected:
  void SetUp() override { Util::clear_tft(); }
};

TEST_F(UtilTimingLog, NewLabelsGoToTheFrontAndTotalsGrowInPlace) {
  Util::add_tft("a", 1.0);
  Util::add_tft("b", 2.0);
  // The second "a" adds to the entry already there, 1.0 + 3.0 = 4.0, and does not move it ahead of
  // "b".
  Util::add_tft("a", 3.0);
  EXPECT_EQ(Util::timed_function_totals(), (Totals{{"b", 2.0}, {"a", 4.0}}));
  EXPECT_EQ(Util::str_tft(), heading + "\n" +
                                 "b                                -> 2.              \n" +
                                 "a                                -> 4.              \n" +
                                 closing);
  Util::clear_tft();
  EXPECT_EQ(Util::str_tft(), heading + "\n" + closing);
}

TEST_F(UtilTimingLog, TotalsTextCutsAndFills) {
  // These two labels agree in their first 32 bytes, so their rows have the same label in the text
  // although the list holds two entries.
  const std::string long_a = std::string(32, 'x') + "aaaaaaaa";  // 40 bytes
  const std::string long_b = std::string(32, 'x') + "b";
  Util::add_tft(long_a, 0.016);
  Util::add_tft(long_b, 0.0);
  Util::add_tft("neg", -2.5);
  Util::add_tft("tiny", 1.5e-7);
  // Times show at most twelve significant digits, so this one comes out as 123456789.012.
  Util::add_tft("many", 123456789.0123456);
  // The list keeps labels whole and apart; the text cuts them.
  const Totals totals = Util::timed_function_totals();
  ASSERT_EQ(totals.size(), 5u);
  EXPECT_EQ(totals[3].first, long_b);
  EXPECT_EQ(totals[4].first, long_a);
  const std::string x32(32, 'x');
  EXPECT_EQ(Util::str_tft(), heading + "\n" +
                                 "many                             -> 123456789.012   \n" +
                                 "tiny                             -> 1.5e-07         \n" +
                                 "neg                              -> -2.5            \n" +
                                 x32 + " -> 0.              \n" +
                                 x32 + " -> 0.016           \n" + closing);
}

TEST_F(UtilTimingLog, PrintTruncated) {
  const std::vector<std::tuple<int64_t, std::string, std::string>> cases = {
      {5, "abc", "abc  "}, {5, "abcdefgh", "abcde"}, {0, "abc", ""}, {3, "", "   "}};
  for (const auto& [n, text, want] : cases) {
    EXPECT_EQ(Util::print_truncated(n, text), want);
    EXPECT_EQ(Timed_func::print_truncated(n, text), want);
  }
  // A negative width fails in both versions with the text of a failed substring, where a width of
  // 0 just gives an empty text.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::print_truncated(-1, "abc"); }), "String.sub / Bytes.sub");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Timed_func::print_truncated(-1, "abc"); }), "String.sub / Bytes.sub");
}

TEST_F(UtilTimingLog, ConsoleLines) {
  // The debug flag is shared by the whole process, so it is put back for the tests that follow.
  const bool saved = Util::debug;
  Trace::flush();
  testing::internal::CaptureStdout();
  Util::println_with_indent(2, "x");
  Util::debug = false;
  Util::print_if_verbose("hidden");
  Util::debug = true;
  Util::print_if_verbose("shown");
  Util::debug = saved;
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  x\nshown\n");
}

TEST_F(UtilTimingLog, TimedFunctionAddsItsDurationUnlessToldNot) {
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(Util::timed_function([] { return 42; }, "answer", true), 42);
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // verbose writes nothing here

  const Totals totals = Util::timed_function_totals();
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0].first, "answer");
  // Whole milliseconds of processor time.
  EXPECT_GE(totals[0].second, 0.0);
  // The total is in seconds: 0.016 would give 16 here. The tolerance takes up the rounding of the
  // double.
  EXPECT_NEAR(totals[0].second * 1000, std::round(totals[0].second * 1000), 1e-6);

  // Results come back as the function gives them: references stay
  // references, move-only values move.
  int cell = 5;
  // Comparing addresses shows that the caller gets cell itself and not a copy. The last argument,
  // false, keeps the call out of the log.
  EXPECT_EQ(&Util::timed_function([&]() -> int& { return cell; }, "ref", false, false), &cell);
  EXPECT_EQ(*Timed_func::timed_function([] { return std::make_unique<int>(3); }, "ptr", false, false), 3);

  bool called = false;
  Util::timed_function([&] { called = true; }, "skipped", false, false);
  EXPECT_TRUE(called);
  // This call leaves logging on, yet a function that throws adds no entry, so the count below
  // stays at the one from "answer".
  EXPECT_EQ(test_builders::text_of_failure<std::runtime_error>([&] { Util::timed_function([]() -> int { throw std::runtime_error("x"); }, "failed"); }), "x");
  EXPECT_EQ(Util::timed_function_totals().size(), 1u);
}

// A call made inside a call of the same label is part of the outer one's
// time: it reads no clock and adds nothing of its own; other labels inside
// are timed, and the label is open again after a failure.
TEST_F(UtilTimingLog, NestedCallsOfOneLabelAreTimedOnce) {
  int inner_calls = 0;
  Util::timed_function(
      [&] {
        // The label "cell" is open while the outer function runs, so these 1000 calls run their
        // function but add no entry and no time.
        for (int k = 0; k < 1000; ++k) Util::timed_function([&] { ++inner_calls; }, "cell");
        // The end of an inner call must not close the label; otherwise the next inner call would
        // be timed a second time within the outer one.
        EXPECT_TRUE(Timed_func::detail::label_open("cell"));
        Util::timed_function([] {}, "other");
      },
      "cell");
  EXPECT_EQ(inner_calls, 1000);
  EXPECT_FALSE(Timed_func::detail::label_open("cell"));
  const Totals totals = Util::timed_function_totals();
  ASSERT_EQ(totals.size(), 2u);
  // The inner label ends first, so the outer one is the newer entry.
  EXPECT_EQ(totals[0].first, "cell");
  EXPECT_EQ(totals[1].first, "other");

  // If the label stayed open after this failure, the next call of "cell" would pass for a nested
  // one and its time would be lost.
  EXPECT_EQ(test_builders::text_of_failure<std::runtime_error>([&] { Util::timed_function([]() -> int { throw std::runtime_error("x"); }, "cell"); }), "x");
  EXPECT_FALSE(Timed_func::detail::label_open("cell"));
  EXPECT_EQ(Util::timed_function([] { return 7; }, "cell"), 7);
  // The time of the last "cell" call goes into the existing entry, so there are still two.
  EXPECT_EQ(Util::timed_function_totals().size(), 2u);
}

TEST_F(UtilTimingLog, PrintersGetTheTextOnce) {
  Util::add_tft("a", 1.0);
  std::vector<std::string> got;
  // The printer gets the whole text in a single call, without the final newline that the console
  // form adds.
  Util::println_timed_function_totals([&](const std::string& t) { got.push_back(t); });
  EXPECT_EQ(got, std::vector<std::string>{Util::str_tft()});

  Trace::flush();
  testing::internal::CaptureStdout();
  Util::println_timed_function_totals();
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), Util::str_tft() + "\n");
}

TEST_F(UtilTimingLog, ConcurrentAdditionsAreNotLost) {
  constexpr int workers = 4, rounds = 500;
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([w] {
      for (int r = 0; r < rounds; ++r) {
        // Runs side by side: one adds to a shared label, one to its own,
        // and every one reads the totals now and then.
        Util::add_tft("shared", 1.0);
        Util::add_tft("own" + std::to_string(w), 1.0);
        if (r % 50 == 0) (void)Util::str_tft();
      }
    });
  }
  for (auto& t : threads) t.join();
  Totals got = Util::timed_function_totals();
  // Which thread adds its label first depends on scheduling, so both lists are sorted. "shared"
  // must reach 4 * 500 = 2000 and each own label 500; sums of 1.0 this small are exact in a
  // double, so plain equality works.
  std::sort(got.begin(), got.end());
  Totals want{{"shared", workers * rounds * 1.0}};
  for (int w = 0; w < workers; ++w) want.emplace_back("own" + std::to_string(w), rounds * 1.0);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// Timed_func keeps its own log and numbers every call.
TEST(TimedFunc, TracesNestedCallsWithNumbersAndDepth) {
  Timed_func::clear_tft();
  Util::clear_tft();
  // Earlier tests may have used up numbers, so the expected ones count from here: "outer" takes
  // first, "inner" first + 1, "quiet" first + 2 and "after" first + 3.
  const int64_t first = Timed_func::timed_function_id_counter();
  const std::string n1 = std::to_string(first), n2 = std::to_string(first + 1),
                    n4 = std::to_string(first + 3);
  Trace::flush();
  testing::internal::CaptureStdout();
  const int result = Timed_func::timed_function(
      [] {
        return Timed_func::timed_function([] { return 7; }, "inner", true) + 1;
      },
      "outer", true);
  Timed_func::timed_function([] {}, "quiet", false, false);
  Timed_func::timed_function([] {}, "after", true);
  Trace::flush();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 8);

  std::vector<std::string> lines;
  // p is the start of the current line and q its newline. Text after the last newline is left out,
  // so a line counts only when it is finished.
  for (std::size_t p = 0, q; (q = out.find('\n', p)) != std::string::npos; p = q + 1) {
    lines.push_back(out.substr(p, q - p));
  }
  // Three verbose calls write a start and a finish line each, which makes six. The indexes below
  // rely on that.
  ASSERT_EQ(lines.size(), 6u) << out;
  // the lines end in measured times: their start and end are fixed
  const auto expect_finish = [](const std::string& line, const std::string& start) {
    EXPECT_EQ(line.rfind(start, 0), 0u) << line;
    EXPECT_TRUE(line.ends_with(" seconds.")) << line;
  };
  EXPECT_EQ(lines[0], " Starting [ID: #" + n1 + "] \"outer\".");
  // The inner call runs one level deeper, which shows as one more leading space.
  EXPECT_EQ(lines[1], "  Starting [ID: #" + n2 + "] \"inner\".");
  expect_finish(lines[2], "  Finishing [ID: #" + n2 + "] \"inner\" after ");
  expect_finish(lines[3], " Finishing [ID: #" + n1 + "] \"outer\" after ");
  EXPECT_EQ(lines[4], " Starting [ID: #" + n4 + "] \"after\".");  // "quiet" took a number
  expect_finish(lines[5], " Finishing [ID: #" + n4 + "] \"after\" after ");

  const Totals totals = Timed_func::timed_function_totals();
  // Entries are added as calls finish, newest in front, so "inner", which ended before "outer",
  // stands last. "quiet" was told not to log.
  ASSERT_EQ(totals.size(), 3u);
  EXPECT_EQ(totals[0].first, "after");
  EXPECT_EQ(totals[1].first, "outer");
  EXPECT_EQ(totals[2].first, "inner");
  EXPECT_TRUE(Util::timed_function_totals().empty());  // the logs are apart
  EXPECT_EQ(Timed_func::timed_function_depth(), 0);
}

// The depth has to be counted back even when the function throws, or later trace lines would be
// indented too far. A failed call writes no finish line and adds no entry.
TEST(TimedFunc, FailurePassesThroughAndDepthComesBack) {
  Timed_func::clear_tft();
  Trace::flush();
  testing::internal::CaptureStdout();
  const std::string failure = test_builders::text_of_failure<Velk::Failure>(
      [&] { Timed_func::timed_function([]() -> int { throw Velk::Failure("x"); }, "f", true); });
  Trace::flush();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(failure, "x");
  EXPECT_EQ(out.find("Finishing"), std::string::npos);
  EXPECT_TRUE(Timed_func::timed_function_totals().empty());
  EXPECT_EQ(Timed_func::timed_function_depth(), 0);

  Timed_func::add_tft("x", 0.5);
  Timed_func::add_tft("x", 0.25);
  EXPECT_EQ(Timed_func::str_tft(),
            heading + "\nx                                -> 0.75            \n" + closing);
}

}  // namespace
