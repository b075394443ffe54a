// The shortcuts of the insertion into a fresh set against the rows placed one
// by one: grouping rows by key with sum columns (the gib group-sum), and
// sets of atomic values. Results are compared structurally, tree shapes and
// integer spellings included, and so are failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/stroke/insert_grouping.hpp"
#include "driver_test_util.hpp"

using namespace stroke_test;

namespace {

Tabment Z(const char* digits) { return El_tab(Int_v(Strint::strint_of_string(digits))); }
Tabment T(const char* s) { return El_tab(String_v(s)); }
Tabment W(const char* s) { return El_tab(Stringi_v(s)); }

// The result's printout and shape, or the failure text.
std::string outcome(const std::function<Tabment()>& f, Tabment& out) {
  return test_builders::result_or<std::exception>(
      [&] {
        out = f();
        return show(out) + "\n  shape " + tree_shape(out);
      },
      [](const std::exception& e) { return std::string("failure: ") + e.what(); });
}

// A restructuring into a set: the target's element parts, the sum and max
// columns, and the rows.
struct group_case {
  const char* what;
  std::vector<scheme> parts;
  std::vector<Tabment> rows;
  std::vector<std::string> sum = {"S"};
  std::vector<std::string> max = {};
  std::vector<std::string> avg = {};
};

Stroke::par case_par(const group_case& c) {
  Stroke::par p;
  p.list(Syntax_util::Sum) = c.sum;
  p.list(Syntax_util::Max) = c.max;
  p.list(Syntax_util::Avg) = c.avg;
  return p;
}

dtd case_dtd(const group_case& c) { return Scheme_util::normal_dtd({{"TABMENT", Coll_s(Set, Ts(c.parts))}}); }

Tabment case_source(const group_case& c) {
  const scheme s = c.rows.empty() ? Ts(c.parts) : Tab_tree::type_t(c.rows.front());
  return Cl(List, s, c.rows);
}

// The record the insertion works with: the target's names injected.
Stroke::par insertion_par(const group_case& c) {
  Stroke::par p = case_par(c);
  std::vector<std::string> injnames;
  for (const std::string& n : Stroke::names_rightsides(case_dtd(c)))
    if (n != "TABMENT" && !Stroke::mem_name(n, c.sum) && !Stroke::mem_name(n, c.max) &&
        !Stroke::mem_name(n, c.avg))
      injnames.push_back(n);
  p.injs = Stroke::inj(injnames);
  return p;
}

// The insertion with each row handed over on its own: placed into the set
// directly, by the general placement.
Tabment one_by_one(const group_case& c, const std::vector<Tabment>& rows) {
  const dtd d = case_dtd(c);
  const Stroke::par p = insertion_par(c);
  Tabment acc = Scheme_util::emptys(Scheme_util::type_n("TABMENT", d));
  for (const Tabment& row : rows) acc = Stroke::insert(p, d, row, acc);
  return acc;
}
Tabment one_by_one(const group_case& c) { return one_by_one(c, c.rows); }

// What stroke does after the insertion: final values, ordering, numbering.
Tabment finish(const group_case& c, const Tabment& inserted) { return finish_insertion(case_par(c), inserted); }

// The insertion stage on the whole source and the row-by-row one, then the
// whole restructuring against the rows' insertion finished: equal or why not.
std::string compare_group(const group_case& c) {
  Tabment a, b, full, want;
  const std::string ia = outcome([&] { return Stroke::stroke0(case_source(c), case_par(c), case_dtd(c)); }, a);
  const std::string ib = outcome([&] { return one_by_one(c); }, b);
  if (ia != ib || (ia.rfind("failure", 0) != 0 && generic_compare(a, b) != 0))
    return "insertion, at once: " + ia + "\nby rows: " + ib;
  if (ia.rfind("failure", 0) == 0) return {};
  // The rows under a tag, as a table file gives them: the key of the tag
  // does not fit, so the insertion places the rows of the tag lengthened.
  const Tabment table = Tg("BIG", case_source(c));
  const Tabment rows = Stroke::lengthen(insertion_par(c), table);
  if (rows.kind() == tbt_kind::Coll_t) {
    Tabment ta, tb;
    const std::string wa = outcome([&] { return Stroke::stroke0(table, case_par(c), case_dtd(c)); }, ta);
    const std::string wb = outcome([&] { return one_by_one(c, elems(rows)); }, tb);
    if (wa != wb || (wa.rfind("failure", 0) != 0 && generic_compare(ta, tb) != 0))
      return "insertion under a tag, at once: " + wa + "\nby rows: " + wb;
  }
  const std::string fa = outcome([&] { return Stroke::stroke(case_source(c), case_par(c), case_dtd(c)); }, full);
  const std::string fb = outcome([&] { return finish(c, b); }, want);
  if (fa != fb || (fa.rfind("failure", 0) != 0 && generic_compare(full, want) != 0))
    return "stroke: " + fa + "\nby rows: " + fb;
  // A result that says its rows are single values of one form per column
  // (which spares the writers their walk) says so rightly.
  if (fa.rfind("failure", 0) != 0 && full.kind() == tbt_kind::Coll_t &&
      full.coll_knows(coll_facts::value_rows) &&
      !Types_util::rows_of_single_values(Coll_t(full.coll_sym(), full.coll_scheme(), full.coll_contents())))
    return "stroke: rows of single values claimed for " + fa;
  return {};
}

Tabment row(std::vector<Tabment> tags) { return Tu(std::move(tags)); }

const std::vector<scheme> key_sum = {J("K"), J("S")};

}  // namespace

TEST(GroupSum, EqualsRowsOneByOne) {
  std::vector<Tabment> with_empty_row;  // rows are looked at ahead of their turn
  for (int i = 0; i < 40; ++i)
    with_empty_row.push_back(i == 16 ? row({}) : row({Tg("K", T(i % 2 ? "a" : "b")), TI("S", i)}));
  const char* const big = "123456789012345678901234567890";
  const char* const top = "9223372036854775807";
  const group_case cases[] = {
      {"empty table", key_sum, {}},
      {"one row", key_sum, {row({Tg("K", T("k1")), TI("S", 5)})}},
      {"duplicated text keys",
       key_sum,
       {row({Tg("K", T("k2")), TI("S", 5)}), row({Tg("K", T("k1")), TI("S", 7)}),
        row({Tg("K", T("k2")), TI("S", -2)}), row({Tg("K", T("k3")), TI("S", 0)}),
        row({Tg("K", T("k1")), TI("S", 1)})}},
      {"keys of mixed kinds (10 equals \"10\", \"10\" < \"9\" < 10)",
       key_sum,
       {row({Tg("K", I(10)), TI("S", 1)}), row({Tg("K", T("9")), TI("S", 2)}),
        row({Tg("K", T("10")), TI("S", 3)}), row({Tg("K", W("a")), TI("S", 4)}),
        row({Tg("K", T("A")), TI("S", 5)}), row({Tg("K", F(10.0)), TI("S", 6)}),
        row({Tg("K", I(9)), TI("S", 7)})}},
      {"zero and negative sums",
       key_sum,
       {row({TI("K", 1), TI("S", 0)}), row({TI("K", 2), TI("S", -5)}), row({TI("K", 1), TI("S", 0)}),
        row({TI("K", 2), TI("S", 5)}), row({TI("K", -1), TI("S", -7)})}},
      {"sums beyond 64 bits, and back",
       key_sum,
       {row({Tg("K", T("a")), Tg("S", Z(top))}), row({Tg("K", T("a")), Tg("S", Z(top))}),
        row({Tg("K", T("b")), Tg("S", Z(big))}), row({Tg("K", T("b")), TI("S", 1)}),
        row({Tg("K", T("a")), Tg("S", Z("-9223372036854775807"))}),
        row({Tg("K", T("a")), Tg("S", Z("-9223372036854775807"))}),
        row({Tg("K", T("c")), Tg("S", Z("-9223372036854775808"))}), row({Tg("K", T("c")), TI("S", -1)})}},
      {"integers as written (leading zeros, minus zero)",
       key_sum,
       {row({Tg("K", T("a")), Tg("S", Z("007"))}), row({Tg("K", T("a")), TI("S", 3)}),
        row({Tg("K", T("b")), Tg("S", Z("-0"))}), row({Tg("K", T("b")), TI("S", 0)}),
        row({Tg("K", Z("007")), TI("S", 1)}), row({Tg("K", I(7)), TI("S", 1)})}},
      {"decimals, alone and after integers",
       key_sum,
       {row({Tg("K", T("a")), Tg("S", F(0.1))}), row({Tg("K", T("a")), Tg("S", F(0.2))}),
        row({Tg("K", T("b")), TI("S", 2)}), row({Tg("K", T("b")), Tg("S", F(0.5))}),
        row({Tg("K", T("b")), TI("S", 3)}),
        row({Tg("K", T("c")), Tg("S", El_tab(Ratio_v(Strint::one(), Strint::strint_of_string("3"))))}),
        row({Tg("K", T("c")), TI("S", 1)})}},
      {"text keys with multi-byte characters, folded and not",
       key_sum,
       {row({Tg("K", T("stra\xc3\x9f" "e")), TI("S", 1)}), row({Tg("K", T("\xc3\x84pfel")), TI("S", 2)}),
        row({Tg("K", T("STRA\xc3\x9f" "E")), TI("S", 4)}), row({Tg("K", T("\xc3\xa4pfel")), TI("S", 8)}),
        row({Tg("K", T("\xc3\x84PFEL")), TI("S", 16)})}},
      {"words compare byte for byte",
       key_sum,
       {row({Tg("K", W("abc")), TI("S", 1)}), row({Tg("K", W("ABC")), TI("S", 2)}),
        row({Tg("K", W("abc")), TI("S", 4)}), row({Tg("K", W("\xc3\xa4")), TI("S", 8)})}},
      {"words alike in their first eight bytes, and a word ending in a zero byte",
       key_sum,
       {row({Tg("K", W("abcdefghij")), TI("S", 1)}), row({Tg("K", W("abcdefgh")), TI("S", 2)}),
        row({Tg("K", W("abcdefghi")), TI("S", 4)}), row({Tg("K", W("abcdefgg")), TI("S", 8)}),
        row({Tg("K", W("abcdefghij")), TI("S", 16)}), row({Tg("K", W("ab")), TI("S", 32)}),
        row({Tg("K", El_tab(Stringi_v(std::string("ab\0", 3)))), TI("S", 64)}),
        row({Tg("K", W("abcdefgh\xff")), TI("S", 128)}), row({Tg("K", W("ab")), TI("S", 256)}),
        row({Tg("K", W("abcdefghz")), TI("S", 512)})}},
      {"texts and words in one key column",
       key_sum,
       {row({Tg("K", W("abc")), TI("S", 1)}), row({Tg("K", W("ABC")), TI("S", 2)}),
        row({Tg("K", T("Abc")), TI("S", 4)}), row({Tg("K", W("abc")), TI("S", 8)})}},
      {"rows without the sum, with it twice, with it empty",
       key_sum,
       {row({Tg("K", T("a"))}), row({Tg("K", T("a")), TI("S", 2), TI("S", 3)}),
        row({Tg("K", T("b")), Tg("S", Empty_t)}), row({Tg("K", T("b")), TI("S", 1)}),
        row({TI("S", 9), Tg("K", T("a"))})}},
      {"a key holding the sum's name: the merge looks into it",
       key_sum,
       {row({Tg("K", Tu({T("a"), TI("S", 5)})), TI("S", 1)}), row({Tg("K", Tu({T("a"), TI("S", 5)})), TI("S", 2)}),
        row({Tg("K", T("a")), TI("S", 4)})}},
      {"a row without the key: the rows go one by one",
       key_sum,
       {row({Tg("K", T("a")), TI("S", 1)}), row({TI("S", 2)}), row({Tg("K", T("a")), TI("S", 4)})}},
      {"a sum named like a value type meets the values of other columns",
       {J("K"), J("ZAHL")},
       {row({Tg("K", T("a")), TI("ZAHL", 1)}), row({Tg("K", I(3)), TI("ZAHL", 2)})},
       {"ZAHL"}},
      {"two keys, a sum and a maximum",
       {J("S"), J("A"), J("X"), J("B")},
       {row({Tg("A", T("x")), TI("B", 1), TI("S", 1), TI("X", 4)}),
        row({Tg("A", T("x")), TI("B", 2), TI("S", 2), TI("X", 1)}),
        row({Tg("A", T("X")), TI("B", 1), TI("S", 4), TI("X", 9)}),
        row({TI("B", 2), Tg("A", T("y")), TI("S", 8)})},
       {"S"},
       {"X"}},
      {"two sum columns, one named twice",
       {J("K"), J("S"), J("R"), J("S")},
       {row({TI("K", 1), TI("S", 1), TI("R", 10)}), row({TI("K", 1), TI("S", 2), TI("R", 20)}),
        row({TI("K", 2), TI("R", 5)})},
       {"S", "R"}},
      {"an empty row far down the table", key_sum, with_empty_row},
      {"keys only", {J("A"), J("B")}, {row({TI("A", 1), TI("B", 2)}), row({TI("B", 2), TI("A", 1)}), row({TI("A", 0), TI("B", 2)})}, {}},
      {"an average and a count",
       {J("K"), J("N"), J("D")},
       {row({Tg("K", T("a")), TI("N", 1), TI("D", 10)}), row({Tg("K", T("b")), TI("N", 1), TI("D", -3)}),
        row({Tg("K", T("a")), TI("N", 1), TI("D", 5)}), row({Tg("K", T("a")), TI("N", 1)}),
        row({Tg("K", T("b")), TI("D", 4), TI("D", 6)}), row({Tg("K", T("c")), TI("N", 1)})},
       {"N"},
       {},
       {"D"}},
      {"averages beyond 64 bits, of decimals and of nothing",
       {J("K"), J("D")},
       {row({Tg("K", T("a")), Tg("D", Z(top))}), row({Tg("K", T("a")), Tg("D", Z(top))}),
        row({Tg("K", T("b")), Tg("D", F(0.5))}), row({Tg("K", T("b")), TI("D", 2)}),
        row({Tg("K", T("c")), Tg("D", Empty_t)}), row({Tg("K", T("c")), TI("D", 2)}),
        row({Tg("K", T("d")), Tg("D", Z("007"))}), row({Tg("K", T("d")), Tg("D", Z("-0"))})},
       {},
       {},
       {"D"}},
      {"an average named twice, and one also summed",
       {J("K"), J("D"), J("E"), J("D")},
       {row({Tg("K", T("a")), TI("D", 1), TI("E", 2)}), row({Tg("K", T("a")), TI("D", 3), TI("E", 4)})},
       {"E"},
       {},
       {"D", "E"}},
      {"columns the target does not name",
       key_sum,
       {row({TI("A", 1), Tg("B", W("x")), Tg("K", T("a")), TI("S", 1)}),
        row({TI("A", 2), Tg("B", W("y")), Tg("K", T("b")), TI("S", 2)}),
        row({TI("A", 3), Tg("B", Empty_t), Tg("K", T("a")), TI("S", 4)}),
        row({Tg("K", T("a")), TI("S", 8), Tg("B", F(0.5))})}},
      {"a column the target does not name holds a structure",
       key_sum,
       {row({Tg("K", T("a")), TI("S", 1), TI("A", 1)}), row({Tg("K", T("a")), TI("S", 2), Tg("A", Tu({TI("K", 5), I(2)}))}),
        row({Tg("K", T("b")), TI("S", 4), TI("A", 3)})}},
      {"values of a column the target does not name, of a type the target takes",
       {J("K"), J("ZAHL"), J("S")},
       {row({Tg("K", T("a")), TI("A", 7), TI("S", 1)}), row({Tg("K", T("a")), TI("A", 8), TI("S", 2)}),
        row({Tg("K", T("b")), TI("S", 4), TI("A", 9)})}},
      {"values of a column the target does not name, of a type it sums",
       {J("K"), J("ZAHL")},
       {row({Tg("K", T("a")), TI("A", 7)}), row({Tg("K", T("a")), TI("A", 8)}), row({Tg("K", T("b")), TI("A", 9)})},
       {"ZAHL"}},
  };
  for (const group_case& c : cases) {
    const std::string why = compare_group(c);
    EXPECT_TRUE(why.empty()) << c.what << "\n" << why;
  }
}

// Rows under a tag are looked at for the depth of their parts as the key of
// the tag would look at them: a row nested too deep for that walk fails as
// it does there (the walks of the rows alone, two levels higher, would not).
TEST(GroupSum, DeepRowUnderATagFails) {
  Tabment deep = T("x");
  for (int i = 0; i < Types::max_depth - 2; ++i) deep = Tg("Z", deep);
  const group_case c{"deep", key_sum, {row({Tg("K", T("a")), TI("S", 1)}), row({Tg("K", T("b")), deep})}};
  const Tabment table = Tg("BIG", case_source(c));
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>(
                [&] { Stroke::stroke0(table, case_par(c), case_dtd(c)); }),
            "at_comp_st");
}

// Random rows of one key column and a sum or average column, keys and
// values of every kind, now and then a row the shortcuts do not take.
TEST(GroupSum, RandomRowsEqualRowsOneByOne) {
  static const char* const texts[] = {"",   "a",  "A", "b", "ab", "aB", "\xc3\xa4", "\xc3\x84", "10", "9", "7",
                                      "abcdefgh", "abcdefghi", "abcdefghz", "abcdefgi", "abcdefghij"};
  static const char* const ints[] = {"0", "1", "-1", "7", "007", "-0", "9223372036854775807",
                                     "-9223372036854775808", "123456789012345678901234567890"};
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 g(seed);
    const auto pick = [&](size_t n) { return static_cast<size_t>(g() % n); };
    const size_t key_kinds = 1 + pick(4);  // 1: integers only, else more kinds
    const auto key = [&]() -> Tabment {
      switch (pick(key_kinds)) {
        case 0: return I(static_cast<int64_t>(pick(7)) - 3);
        case 1: return T(texts[pick(std::size(texts))]);
        case 2: return W(texts[pick(std::size(texts))]);
        default: return Z(ints[pick(std::size(ints))]);
      }
    };
    const size_t value_kinds = 1 + pick(3);
    const auto value = [&]() -> Tabment {
      switch (pick(value_kinds * 4)) {
        case 0: return Z(ints[pick(std::size(ints))]);
        case 1: return F(0.5 * static_cast<double>(pick(5)));
        case 2: return T("x");
        default: return I(static_cast<int64_t>(pick(21)) - 10);
      }
    };
    group_case c{"random", key_sum, {}};
    if (seed % 2 == 0) {  // the column averaged instead of summed
      c.sum.clear();
      c.avg = {"S"};
    }
    for (size_t n = pick(60); n > 0; --n) {
      std::vector<Tabment> tags = {Tg("K", key())};
      for (size_t k = pick(3); k > 0; --k) tags.push_back(Tg("S", value()));
      if (pick(40) == 0) tags.push_back(Tg("S", Tu({I(1), I(2)})));
      std::shuffle(tags.begin(), tags.end(), g);
      c.rows.push_back(row(std::move(tags)));
    }
    const std::string why = compare_group(c);
    EXPECT_TRUE(why.empty()) << "seed " << seed << "\nsource " << show(case_source(c)) << "\n" << why;
  }
}

// Many keys: the rows of a group-sum find their keys by hash while every
// key is a word, or every key a small integer, and the groups are ordered
// at the end; a key of another kind ends that, the groups so far placed as
// the rows would have placed them. Against the rows placed one by one.
TEST(GroupSum, ManyKeysEqualRowsOneByOne) {
  std::mt19937 g(7);
  const auto pick = [&](size_t n) { return static_cast<size_t>(g() % n); };
  // Words that share their first eight bytes, shorter and longer ones.
  const auto word = [&](size_t k) {
    const std::string w = k % 3 == 0 ? "w" + std::to_string(k) : "prefix__" + std::to_string(k * 7919 % 1000);
    return W(w.c_str());
  };
  const auto rows_of = [&](size_t n, size_t keys, const std::function<Tabment(size_t)>& key) {
    std::vector<Tabment> l;
    for (size_t i = 0; i < n; ++i) {
      std::vector<Tabment> tags = {Tg("K", key(pick(keys)))};
      if (pick(10) != 0) tags.push_back(TI("S", static_cast<int64_t>(pick(2001)) - 1000));
      l.push_back(row(std::move(tags)));
    }
    return l;
  };
  const auto small_int = [](size_t k) { return I(static_cast<int64_t>(k) * 37 % 1001 - 500); };
  const auto then = [&](std::vector<Tabment> l, std::vector<Tabment> more) {
    l.insert(l.end(), more.begin(), more.end());
    return l;
  };
  const std::vector<Tabment> words = rows_of(2000, 700, word);
  const std::vector<Tabment> ints = rows_of(2000, 700, small_int);
  const group_case cases[] = {
      {"words", key_sum, words},
      {"small integers, negative and positive", key_sum, ints},
      {"one key", key_sum, rows_of(300, 1, word)},
      {"every key its own", key_sum, rows_of(1000, 1000000, word)},
      {"words, then a text", key_sum,
       then(words, {row({Tg("K", T("W5")), TI("S", 1)}), row({Tg("K", W("w3")), TI("S", 2)})})},
      {"words, then an integer", key_sum, then(words, {row({TI("K", 3), TI("S", 1)})})},
      {"small integers, then one beyond 64 bits and one as written",
       key_sum,
       then(ints, {row({Tg("K", Z("123456789012345678901234567890")), TI("S", 1)}), row({Tg("K", Z("007")), TI("S", 2)}),
                   row({TI("K", 7), TI("S", 4)})})},
      {"small integers, then a decimal equal to one of them", key_sum,
       then(ints, {row({Tg("K", F(-500.0)), TI("S", 1)}), row({TI("K", -500), TI("S", 2)})})},
      {"small integers, then a word", key_sum, then(ints, {row({Tg("K", W("x")), TI("S", 1)})})},
      {"words and a sum of decimals", key_sum, then(words, {row({Tg("K", W("w3")), Tg("S", F(0.5))})})},
  };
  for (const group_case& c : cases) {
    const std::string why = compare_group(c);
    EXPECT_TRUE(why.empty()) << c.what << "\n" << why.substr(0, 2000);
  }
}

// The tree of a set built from ascending elements, made at once, has the
// shape that adding them one by one gives; the test of that shape knows it
// from others.
TEST(AscendingShape, EqualsElementsAddedOneByOne) {
  Tab_tree::t added = Tab_tree::empty;
  for (int n = 0; n <= 1200; ++n) {
    if (n > 0) added = Tab_tree::add(I(n), added);
    const Tab_tree::t made = Stroke::insert_detail::ascending_tree(
        static_cast<size_t>(n), [](size_t i) { return I(static_cast<int64_t>(i) + 1); });
    const ctree a{n, Set, added};
    const auto as_set = [](const ctree& t) { return Coll_t(Set, J("ZAHL"), Types_util::ctree_to_tabcont(t)); };
    ASSERT_EQ(tree_shape(as_set(ctree{n, Set, made})), tree_shape(as_set(a))) << n;
    ASSERT_EQ(generic_compare(as_set(ctree{n, Set, made}), as_set(a)), 0) << n;
    ASSERT_TRUE(Tab_tree::ascending_shape(a)) << n;
  }
  // Other shapes of the same elements: built descending, or a node's height
  // off by one.
  Tab_tree::t down = Tab_tree::empty;
  for (int i = 20; i >= 1; --i) down = Tab_tree::add(I(i), down);
  EXPECT_FALSE(Tab_tree::ascending_shape(ctree{20, Set, down}));
  Tab_tree::t up = Tab_tree::empty;
  for (int i = 1; i <= 20; ++i) up = Tab_tree::add(I(i), up);
  const Tab_tree::t taller = Tab_tree::create(up->left, up->elem, Tab_tree::create(up->right->left, up->right->elem, up->right->right));
  EXPECT_TRUE(Tab_tree::ascending_shape(ctree{20, Set, taller}));
  const Tab_tree::t wrong = Velk::make_rc<const Types::tree_detail::Node>(up->left, up->elem, up->right, up->height + 1);
  EXPECT_FALSE(Tab_tree::ascending_shape(ctree{20, Set, wrong}));
  EXPECT_FALSE(Tab_tree::ascending_shape(ctree{19, Set, up}));
}

// A set of atomic values built from a list: each value its own element, the
// first of equal ones kept.
TEST(AtomSet, EqualsValuesOneByOne) {
  std::vector<Tabment> up, down, shuffled;
  for (int i = 1; i <= 300; ++i) up.push_back(I(i));
  down.assign(up.rbegin(), up.rend());
  shuffled = up;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  std::vector<Tabment> runs;  // rising runs with repeats
  for (int i = 0; i < 200; ++i) runs.push_back(I(i % 37 + i / 50));
  struct Case {
    const char* what;
    const char* type;
    std::vector<Tabment> values;
  } cases[] = {
      {"ascending", "ZAHL", up},
      {"descending", "ZAHL", down},
      {"shuffled", "ZAHL", shuffled},
      {"rising runs with repeats", "ZAHL", runs},
      {"one value", "ZAHL", {I(5)}},
      {"integers as written", "ZAHL", {Z("7"), Z("007"), Z("-0"), Z("0"), Z("123456789012345678901234567890")}},
      {"texts fold case", "TEXT", {T("b"), T("B"), T("a"), T("\xc3\xa4"), T("A"), T("c"), T("\xc3\x84")}},
      {"words do not", "WORT", {W("b"), W("B"), W("a"), W("A"), W("c"), W("a")}},
      {"floats", "PZAHL", {F(1.5), F(-0.0), F(0.0), F(2.0), F(1.5)}},
      {"values of two types", "ZAHL", {I(10), T("10"), I(9)}},
  };
  for (const Case& c : cases) {
    const scheme s = Coll_s(Set, J(c.type));
    const Tabment src = Cl(List, J(c.type), c.values);
    Tabment a, b;
    const std::string ga = outcome([&] { return Stroke::gib_s(src, s); }, a);
    const std::string gb = outcome(
        [&] {
          const dtd d = {{"TABMENT", s}};
          Tabment acc = Scheme_util::emptys(s);
          for (const Tabment& v : c.values) acc = Stroke::insert(injs({c.type}), d, v, acc);
          return acc;
        },
        b);
    EXPECT_EQ(ga, gb) << c.what;
    if (ga == gb && ga.rfind("failure", 0) != 0) {
      EXPECT_EQ(generic_compare(a, b), 0) << c.what;
    }
  }
}

// The index's key codes: keys that compare equal have one code, and keys of
// one form are in one total order, so the index finds an element exactly
// where the descent would. Floats share a form with floats only.
TEST(KeyCode, EqualKeysShareTheCodeAndFormsKeepKindsApart) {
  using Stroke::insert_detail::key_hash;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto key = [](const Tabment& a, const Tabment& b) { return Tu({Tg("A", a), Tg("B", b)}); };
  const std::vector<Tabment> keys = {
      key(F(0.0), I(1)),  key(F(-0.0), I(1)), key(F(nan), I(1)),  key(F(-nan), I(1)), key(F(2.5), I(1)),
      key(F(-inf), I(1)), key(F(inf), I(1)),  key(F(2.5), I(2)),  key(F(1e300), I(1)), key(F(-1.5), T("x"))};
  for (const Tabment& a : keys)
    for (const Tabment& b : keys) {
      const auto ca = key_hash(a);
      const auto cb = key_hash(b);
      ASSERT_TRUE(ca && cb) << show(a);
      EXPECT_NE(ca->form, 0u) << show(a);
      if (Cmp_tab::cmp_tabment(a, b) == 0) {
        EXPECT_EQ(ca->hash, cb->hash) << show(a) << " " << show(b);
      }
      const bool same = ca->form == cb->form && Stroke::insert_detail::same_form(a, b);
      if (!same) continue;
      // One total order among keys of one form: antisymmetric and transitive.
      EXPECT_EQ(Cmp_tab::cmp_tabment(a, b), -Cmp_tab::cmp_tabment(b, a)) << show(a) << " " << show(b);
      for (const Tabment& c : keys)
        if (Stroke::insert_detail::same_form(a, c) && Cmp_tab::cmp_tabment(a, b) <= 0 &&
            Cmp_tab::cmp_tabment(b, c) <= 0) {
          EXPECT_LE(Cmp_tab::cmp_tabment(a, c), 0) << show(a) << " " << show(b) << " " << show(c);
        }
    }
  // A float and the integer it equals have different forms: never one index.
  const auto f = key_hash(Tg("A", F(3.0)));
  const auto i = key_hash(Tg("A", I(3)));
  ASSERT_TRUE(f && i);
  EXPECT_NE(f->form, i->form);
  EXPECT_EQ(i->form, 0u);
}
