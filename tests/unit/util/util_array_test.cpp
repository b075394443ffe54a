/*
 * Checks Util's helpers for lists, arrays, tables, options, numbers and random draws, mostly by
 * comparing results with small literal lists. Much of the weight lies on edge cases: unequal
 * lengths, positions out of range, empty input and the order in which callbacks run. Some tests
 * touch state of the whole process, namely the debug flags, two environment variables and the
 * random generator. The flags are put back afterwards, and the last test replays the generator's
 * sequence from its seed to find its own draws in it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/util/util.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

namespace {

using S = std::vector<std::string>;
using I = std::vector<int>;

// Turns a text into a list of one-character strings, so L("abc") is {"a", "b", "c"}.
S L(const std::string& s) {
  S r;
  for (char c : s) r.emplace_back(1, c);
  return r;
}

// Runs f with verbose debug mode set as given and returns what it wrote to standard error.
template <class F>
std::string stderr_of(bool verbose, F f) {
  // The flag is restored and the capture ended only after f returns, so f must not throw. A test
  // that expects a failure catches it inside f.
  const bool saved = Util::debug_verbose;
  Util::debug_verbose = verbose;
  Trace::flush();
  testing::internal::CaptureStderr();
  f();
  Util::debug_verbose = saved;
  Trace::flush();
  return testing::internal::GetCapturedStderr();
}

TEST(UtilArray, StartUpSwitchesOnlyAskWhetherAVariableExists) {
  struct Case {
    const char* verbose;  // nullptr: unset
    const char* silent;
    bool want_verbose, want_silent, want_debug;
  };
  // An empty value and "0" switch a flag on just as "1" does; only an unset variable leaves it
  // off. debug is on when either of the others is.
  const Case cases[] = {
      {nullptr, nullptr, false, false, false},
      {nullptr, "1", false, true, true},
      {"0", nullptr, true, false, true},
      {"", nullptr, true, false, true},
      {"1", "1", true, true, true},
  };
  for (const auto& c : cases) {
    // Both variables are set or removed in every round, so nothing carries over from the round
    // before.
    c.verbose ? setenv("VELK_DEBUG", c.verbose, 1) : unsetenv("VELK_DEBUG");
    c.silent ? setenv("VELK_DEBUG_SILENT", c.silent, 1) : unsetenv("VELK_DEBUG_SILENT");
    Util::init();
    EXPECT_EQ(Util::debug_verbose, c.want_verbose);
    EXPECT_EQ(Util::debug_silent, c.want_silent);
    EXPECT_EQ(Util::debug, c.want_debug);
  }
  unsetenv("VELK_DEBUG");
  unsetenv("VELK_DEBUG_SILENT");
  // Reads the variables once more now that they are gone, which leaves the flags off for later
  // tests.
  Util::init();
}

TEST(UtilArray, Locmap2MapsFromTheBackAndWarnsOnUnequalLengths) {
  // Subtraction shows swapped arguments, which a sum would hide: 5 - 1, 6 - 2 and 7 - 3 all give
  // 4.
  auto sub = [](int a, int b) { return a - b; };
  EXPECT_EQ(Util::locmap2(sub, I{5, 6, 7}, I{1, 2, 3}), (I{4, 4, 4}));

  I got;
  // The lists are paired from the front and the surplus 7 is dropped: 5 - 1 and 6 - 2 give 4 and
  // 4, where pairing from the back would give 5 and 5. The warning depends on the verbose flag,
  // the result does not.
  const std::string quiet = stderr_of(false, [&] { got = Util::locmap2(sub, I{5, 6, 7}, I{1, 2}); });
  EXPECT_EQ(got, (I{4, 4}));
  EXPECT_EQ(quiet, "");
  const std::string loud = stderr_of(true, [&] { got = Util::locmap2(sub, I{5, 6, 7}, I{1, 2}); });
  EXPECT_EQ(got, (I{4, 4}));
  EXPECT_EQ(loud, "{locmap2}WARNING: unequal list length. Any-collection?\n");

  std::vector<std::pair<int, int>> seen;
  // The calls run from the last pair to the first, while the results still come back in list
  // order. A callback with side effects sees this order.
  Util::locmap2([&](int a, int b) { seen.emplace_back(a, b); return 0; }, I{1, 2, 3}, I{4, 5, 6});
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{3, 6}, {2, 5}, {1, 4}}));

  // With failures at several positions, the last one in list order comes out.
  EXPECT_EQ(test_builders::text_of_failure([] {
              Util::locmap2([](int a, int) -> int { if (a > 1) throw Velk::Fehler(std::to_string(a)); return a; },
                            I{1, 2, 3}, I{0, 0, 0});
            }),
            "3");

  auto add3 = [](int a, int b, int c) { return a + b + c; };
  EXPECT_EQ(Util::locmap3(add3, I{1, 2}, I{10, 20}, I{100, 200}), (I{111, 222}));
  const std::string w3 = stderr_of(true, [&] { got = Util::locmap3(add3, I{}, I{1}, I{1}); });
  EXPECT_EQ(got, I{});
  EXPECT_EQ(w3, "{locmap3}WARNING: unequal list length. Any-collection?\n");
}

TEST(UtilArray, WalksInStep) {
  auto eq = [](int a, int b) { return a == b; };
  bool r = false;
  EXPECT_EQ(stderr_of(true, [&] { r = Util::list_exist2(eq, I{1, 2}, I{3, 2}); }), "");
  EXPECT_TRUE(r);
  // The warning comes only when the walk reaches the end of the shorter list without a match. In
  // the next case the first pair matches, so the extra 9 goes unnoticed.
  EXPECT_EQ(stderr_of(true, [&] { r = Util::list_exist2(eq, I{1, 2}, I{3}); }),
            "WARNING: unequal list length. Any-collection?\n");
  EXPECT_FALSE(r);
  EXPECT_EQ(stderr_of(true, [&] { r = Util::list_exist2(eq, I{1}, I{1, 9}); }), "");
  EXPECT_TRUE(r);

  EXPECT_EQ(Util::list_find2_first(eq, I{1, 2}, I{3, 2}), 2);
  // Running out of pairs raises Not_found here, and with unequal lengths there is no warning even
  // in verbose mode.
  EXPECT_EQ(stderr_of(true, [&] { EXPECT_EQ(test_builders::text_of_failure<Velk::Not_found>([&] { Util::list_find2_first(eq, I{1, 2}, I{3}); }), ""); }), "");

  std::string trace;
  Util::list_iter_special_last([&](int x) { trace += "f" + std::to_string(x); },
                               [&](int x) { trace += "g" + std::to_string(x); }, I{1, 2, 3});
  // A single element counts as the last one, so only the second function runs. For an empty list
  // neither does.
  Util::list_iter_special_last([&](int) { trace += "F"; }, [&](int x) { trace += "|g" + std::to_string(x); }, I{7});
  Util::list_iter_special_last([&](int) { trace += "X"; }, [&](int) { trace += "X"; }, I{});
  EXPECT_EQ(trace, "f1f2g3|g7");
  trace.clear();
  Util::list_iter_i([&](int64_t i, const std::string& s) { trace += std::to_string(i) + s; }, L("ab"));
  EXPECT_EQ(trace, "0a1b");
}

TEST(UtilArray, BuildingAndCuttingLists) {
  const S abc = L("abc");
  // Position 3 is the length of the list and appends. Positions beyond it and negative ones append
  // as well instead of failing.
  const std::pair<int64_t, std::string> inserts[] = {{0, "xyabc"}, {2, "abxyc"}, {3, "abcxy"}, {7, "abcxy"}, {-1, "abcxy"}};
  for (const auto& [pos, out] : inserts) EXPECT_EQ(Util::add_sublist_to_list_at_pos(L("xy"), abc, pos), L(out)) << pos;

  struct Split {
    int64_t n;
    std::string front, back;
  };
  // A negative count behaves like one that is too large: everything goes to the front part.
  const Split splits[] = {{0, "", "abc"}, {2, "ab", "c"}, {5, "abc", ""}, {-1, "abc", ""}};
  for (const auto& c : splits) {
    const auto [f, b] = Util::split_l(abc, c.n);
    EXPECT_EQ(f, L(c.front)) << c.n;
    EXPECT_EQ(b, L(c.back)) << c.n;
  }

  const std::pair<std::string, S> texts[] = {
      {"", {}}, {"a,b", {"a", "b"}}, {",a", {"", "a"}}, {"a,", {"a"}}, {"a,,b", {"a", "", "b"}}, {",", {""}}};
  for (const auto& [in, out] : texts) {
    // As in the table, only an empty piece at the very end is dropped, so "," gives one empty
    // piece. The reversed variant returns the same pieces in the opposite order.
    EXPECT_EQ(Util::split_simple(in, ','), out) << in;
    EXPECT_EQ(Util::split_simple_rev(in, ','), Util::rev(out)) << in;
  }

  EXPECT_EQ(Util::list_create(3, 'x'), (std::vector<char>{'x', 'x', 'x'}));
  // make_l takes the value first and the count second, the reverse of list_create. A count of 0
  // gives an empty list, a negative one fails.
  EXPECT_EQ(Util::make_l('x', 0), std::vector<char>{});
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::list_create(-1, 'x'); }), "Util.list_create");

  using P = std::vector<std::pair<std::string, std::string>>;
  // Each element is paired with every later one, so three elements give three pairs. Pairing goes
  // by position, so two equal elements still form a pair.
  EXPECT_EQ(Util::pairs(abc), (P{{"a", "b"}, {"a", "c"}, {"b", "c"}}));
  EXPECT_EQ(Util::pairs(L("a")), P{});
  EXPECT_EQ(Util::pairs(L("aa")), (P{{"a", "a"}}));
}

TEST(UtilArray, UniqueAndListMems) {
  EXPECT_EQ(Util::unique(L("abacb")), L("abc"));
  EXPECT_EQ(Util::unique(S{}), S{});
  // The result follows the first list and keeps its repeats, so both a's stay.
  EXPECT_EQ(Util::list_mems(L("abac"), L("ac")), L("aac"));
  EXPECT_EQ(Util::list_mems(L("abac"), S{}), S{});
  // Both agree with their quadratic counterparts on a larger list.
  I big;
  // 1013 is prime and does not divide 7919, so the values run through all 1013 remainders and
  // nearly three times over, which gives many repeats in a scattered order.
  for (int i = 0; i < 3000; ++i) big.push_back((i * 7919) % 1013);
  // 1012 is the largest value in big, 2000 does not occur, and the second 5 must not add further
  // hits.
  const I probe{5, 1012, 2000, 0, 5};
  EXPECT_EQ(Util::unique(big), Util::eli_dup2(big));
  EXPECT_EQ(Util::list_mems(big, probe), Util::intersect_l(big, probe));
  const double nan = std::nan("");
  // The two NaNs count as one value although == calls them unequal. array_mem, tested below, goes
  // the other way and does not find a NaN.
  EXPECT_EQ(Util::unique(std::vector<double>{nan, 1.0, nan}).size(), 2u);
}

TEST(UtilArray, ArraySearches) {
  const I a{3, 8, 5, 10};
  auto even = [](int x) { return x % 2 == 0; };
  EXPECT_EQ(Util::array_findi(even, a), 1);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Not_found>([&] { Util::array_findi([](int x) { return x > 99; }, a); }), "");
  EXPECT_TRUE(Util::array_exists(even, a));
  EXPECT_FALSE(Util::array_for_all(even, a));
  EXPECT_TRUE(Util::array_for_all(even, I{}));
  EXPECT_TRUE(Util::array_mem(5, a));
  EXPECT_FALSE(Util::array_mem(std::nan(""), std::vector<double>{std::nan("")}));
}

TEST(UtilArray, TablesKeepHiddenBindings) {
  Util::Hashtbl<std::string, I> t;
  Util::htl_list_add(t, std::string("k"), 1);
  // The second add puts 2 in front of the list it finds and binds the result as a new entry over
  // the old one. find sees {2, 1}, while iter and the key list also reach the hidden {1}.
  Util::htl_list_add(t, std::string("k"), 2);
  EXPECT_EQ(t.find("k"), (I{2, 1}));
  std::multiset<I> seen;
  t.iter([&](const std::string&, const I& v) { seen.insert(v); });
  EXPECT_EQ(seen, (std::multiset<I>{{2, 1}, {1}}));
  EXPECT_EQ(Util::htl_get_keys(t), (S{"k", "k"}));
  EXPECT_EQ(test_builders::text_of_failure<Velk::Not_found>([&] { t.find("absent"); }), "");

  Util::Hashtbl<int, int> u;
  Util::htl_add_cond(u, 1, 10);
  // The key is already bound, so 20 is not added: find still gives 10 and the length counts just
  // keys 1 and 2.
  Util::htl_add_cond(u, 1, 20);
  Util::htl_add_cond(u, 2, 30);
  EXPECT_EQ(u.find(1), 10);
  EXPECT_EQ(u.length(), 2u);
  EXPECT_TRUE(Util::hashtbl_value_for_all([](int v) { return v >= 10; }, u));
  int tried = 0;
  EXPECT_FALSE(Util::hashtbl_value_for_all([&](int) { ++tried; return false; }, u));
  // The walk stops at the first value that fails, although the table holds two.
  EXPECT_EQ(tried, 1);
  EXPECT_TRUE(Util::hashtbl_value_for_all([](int) { return false; }, Util::Hashtbl<int, int>{}));
  EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { Util::hashtbl_value_for_all([](int) -> bool { throw Velk::Fehler("p"); }, u); }), "p");
}

TEST(UtilArray, OptionsAndCleanUp) {
  EXPECT_EQ(Util::option_get(std::optional<int>(4)), 4);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Not_found>([&] { Util::option_get(std::optional<int>()); }), "");
  int hit = 0;
  Util::map_some([&](int x) { hit = x; return 0; }, std::optional<int>(7));
  // Without a value the function is not called, so hit stays 7 and does not become -1.
  Util::map_some([&](int) { hit = -1; return 0; }, std::optional<int>());
  EXPECT_EQ(hit, 7);

  std::string log;
  auto fin = [&](const std::string& y) { log += y; };
  EXPECT_EQ(Util::try_finalize([](int x) { return x + 1; }, 1, fin, std::string("done")), 2);
  // The clean-up also runs when the function throws, and the failure still reaches the caller. The
  // log therefore holds both texts.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { Util::try_finalize([](int) -> int { throw Velk::Fehler("f"); }, 1, fin, std::string("+again")); }), "f");
  EXPECT_EQ(log, "done+again");
  EXPECT_EQ(Util::compare_first_of_pair(std::make_pair(1, 9), std::make_pair(1, 0)), 0);
  EXPECT_EQ(Util::compare_first_of_pair(std::make_pair(0, 9), std::make_pair(1, 0)), -1);
}

TEST(UtilArray, SinglePurposeFunctions) {
  struct Pow {
    int64_t b, e, out;
  };
  // A negative exponent acts by its size, so 2 to the -3 gives 8. Results wrap as 63-bit integers:
  // 2 to the 62 is one above the largest value and comes out as the smallest.
  const Pow pows[] = {{0, 0, 1}, {3, 4, 81}, {5, 1, 5}, {2, -3, 8}, {7, -1, 7}, {-2, 3, -8}, {2, 62, -4611686018427387904LL}};
  for (const auto& p : pows) EXPECT_EQ(Util::pow(p.b, p.e), p.out) << p.b << "^" << p.e;
  EXPECT_EQ(Util::sum_i({}), 0);
  EXPECT_EQ(Util::sum_i({1, 2, -4}), -1);
  EXPECT_EQ(Util::sum_i({4611686018427387903LL, 1}), -4611686018427387904LL);  // wraps like a machine integer

  auto inc = [](int x) { return x + 1; };
  EXPECT_EQ(Util::do_n_times(inc, 0, 3), 3);
  EXPECT_EQ(Util::do_n_times(inc, 5, 0), 5);
  // The start value comes before the count. This case settles it: a count of -2 leaves 5 alone,
  // while five steps from -2 would give 3.
  EXPECT_EQ(Util::do_n_times(inc, 5, -2), 5);

  for (const char* yes : {"RGB", "RGB(1,2,3)"}) EXPECT_TRUE(Util::is_rgb(yes)) << yes;
  for (const char* no : {"RG", "rgb", "xRGB", ""}) EXPECT_FALSE(Util::is_rgb(no)) << no;
  EXPECT_EQ(Util::omit_first_char(""), "");
  EXPECT_EQ(Util::omit_first_char("x"), "");
  EXPECT_EQ(Util::omit_first_char("xy"), "y");
  EXPECT_EQ(Util::get_db_config_file(), "db.txt");
}

TEST(UtilArray, RandomTexts) {
  const std::string alphabet = "1234567890qwertzuiopasdfghjklyxcvbnmQWERTZUIOPASDFGHJKLYXCVBNM";
  // A length below one still gives one character.
  EXPECT_EQ(Util::random_str(0).size(), 1u);
  EXPECT_EQ(Util::random_str(-5).size(), 1u);
  const std::string r = Util::random_str(2000);
  EXPECT_EQ(r.size(), 2000u);
  EXPECT_EQ(r.find_first_not_of(alphabet), std::string::npos);
  // With 2000 even draws from 62 characters, missing even one is very unlikely, so more than 55
  // leaves ample room.
  EXPECT_GT(std::set<char>(r.begin(), r.end()).size(), 55u);  // draws cover the alphabet
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::random_int(0); }), "Random.int");
  // The bound must lie between 1 and 2^30 - 1, and results run from 0 to bound - 1. That is why a
  // bound of 1 can give only 0.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::random_int(int64_t{1} << 30); }), "Random.int");
  EXPECT_EQ(Util::random_int(1), 0);
  for (int i = 0; i < 1000; ++i) {
    const double u = Util::random_float();
    ASSERT_TRUE(u >= 0.0 && u < 1.0);
  }
}

// Runs beside each other draw from the one generator: the draws of one
// call (a random list) are one stretch of the process's sequence, with no
// other run's draw in between, and every draw of the others is taken whole.
TEST(UtilArray, ABatchOfDrawsIsOneStretchOfTheSequence) {
  // This is the largest bound random_int accepts. A wide range makes it unlikely that draws from
  // elsewhere in the sequence look like the batch.
  constexpr int64_t bound = (int64_t{1} << 30) - 1;
  std::atomic<bool> stop{false};
  std::atomic<int64_t> others_drew{0};
  std::vector<std::thread> others;
  for (int w = 0; w < 3; ++w) {
    others.emplace_back([&] {
      while (!stop) {
        if (Util::random_int(bound) >= bound || Util::random_float() >= 1.0) return;
        // The main thread waits for 1000 of these draws before it takes the batch, so the others
        // are known to be drawing by then.
        others_drew += 2;
      }
    });
  }
  while (others_drew < 1000) std::this_thread::yield();
  const std::vector<int64_t> batch = Util::random_ints(bound, 500);
  // The workers loop until they see this flag, so it has to be set before the join.
  stop = true;
  for (auto& t : others) t.join();
  ASSERT_EQ(batch.size(), 500u);
  EXPECT_TRUE(Util::random_ints(bound, 0).empty());
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::random_ints(0, 3); }), "Random.int");
  for (const double u : Util::random_floats(100)) ASSERT_TRUE(u >= 0.0 && u < 1.0);

  // The process's sequence: the fixed seed and the uniform draw below the
  // bound (outputs of the top partial block are drawn again).
  std::mt19937_64 g(0x56656c6b5eedULL);
  // limit is the highest multiple of b within the 64-bit range, which makes all remainders equally
  // likely. For this bound the largest output leaves a remainder of 15, so only the top 16 outputs
  // are drawn again.
  const uint64_t b = bound, limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % b;
  const auto next = [&] {
    uint64_t r = 0;
    do r = g(); while (r >= limit);
    return static_cast<int64_t>(r % b);
  };
  // Counts the draws skipped before the batch starts. The cap of about 105 million ends the search
  // if its first value does not turn up.
  int64_t seen = 0;
  while (next() != batch[0]) ASSERT_LT(++seen, int64_t{100} << 20) << "the batch is not in the sequence";
  // From the first match on, each value must be the very next in the sequence; a draw by another
  // thread inside the batch would show up here as a mismatch.
  for (size_t i = 1; i < batch.size(); ++i) ASSERT_EQ(next(), batch[i]) << i;
}

}  // namespace
