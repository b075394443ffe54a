// The names of schemes and dtds, pairs and choices of schemes, and the
// base type names as scheme tests.
#include "core/scheme/scheme_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "../thread_time.hpp"
#include "core/value/numbers.hpp"

namespace {


TEST(SchemeNames, NamesAndCombinations) {
  using Types::Inj;
  // Ends each name with a semicolon, so an empty list prints as nothing and repeated names stay
  // visible.
  const auto names = [](const std::vector<std::string>& l) {
    std::string out;
    for (const auto& n : l) out += n + ";";
    return out;
  };
  // Names come out from left to right with repeats. Empty_s adds nothing, while Mixe_s and Mix_s
  // appear as MIXE and MIX.
  EXPECT_EQ(names(Scheme_util::names_s(Types::Coll_s(Types::Set, Types::Tuple_s({Inj("a"), Inj("ZAHL")})))),
            "a;ZAHL;");
  EXPECT_EQ(names(Scheme_util::names_s(Types::Alternate_s({Types::Mixe_s, Types::Empty_s, Inj("b")}))),
            "MIXE;b;");
  EXPECT_EQ(names(Scheme_util::names_s(Types::Tuple_s({Types::Mix_s, Inj("a"), Inj("a")}))), "MIX;a;a;");

  // Besides the rule r that names itself, p and q name each other, so both direct and indirect
  // recursion must come to an end.
  const Types::dtd d = {{"n", Inj("ZAHL")},
                        {"m", Types::Tuple_s({Inj("x"), Inj("y")})},
                        {"x", Inj("TEXT")},
                        {"y", Inj("WORT")},
                        // A recursive rule: a list of itself.
                        {"r", Types::Tuple_s({Inj("x"), Types::Coll_s(Types::List, Inj("r"))})},
                        {"p", Types::Tuple_s({Inj("q"), Inj("r")})},
                        {"q", Inj("p")}};
  EXPECT_EQ(names(Scheme_util::names_dtd_s(d, Inj("n"))), "n;");
  EXPECT_EQ(names(Scheme_util::names_dtd_s(d, Inj("m"))), "m;x;y;");
  // A base type name is left out, but an unknown name without a rule is listed.
  EXPECT_EQ(names(Scheme_util::names_dtd_s(d, Inj("ZAHL"))), "");
  EXPECT_EQ(names(Scheme_util::names_dtd_s(d, Inj("missing"))), "missing;");
  // The inner r is listed but not expanded again.
  EXPECT_EQ(names(Scheme_util::names_dtd_s(d, Inj("r"))), "r;x;r;");
  // Expansion is blocked per path, not for the whole call. p gives p;q;p; and then r;x;r; because
  // r is not yet open there. The second member r starts afresh and gives r;x;r; once more.
  EXPECT_EQ(names(Scheme_util::names_dtd_s(d, Types::Tuple_s({Inj("p"), Inj("r")}))),
            "p;q;p;r;x;r;r;x;r;");

  const auto a = Inj("a"), b = Inj("b"), c = Inj("c");
  EXPECT_EQ(Scheme_util::pair_s(Types::Empty_s, Types::Empty_s).kind(), Types::scheme_kind::Empty_s);
  EXPECT_EQ(names(Scheme_util::names_s(Scheme_util::pair_s(Types::Tuple_s({a}), Types::Tuple_s({b, c})))), "a;b;c;");
  const auto kept = Types::Tuple_s({a});
  // With Empty_s as partner the same node comes back, so the tuple is neither copied nor rebuilt.
  EXPECT_EQ(Scheme_util::pair_s(kept, Types::Empty_s).node(), kept.node());
  EXPECT_EQ(Scheme_util::pair_s(a, b).kind(), Types::scheme_kind::Tuple_s);
  // An alternative on either side is opened, so the result is one flat choice of a and b.
  const auto alt = Scheme_util::choice_s(a, Types::Alternate_s({b}));
  EXPECT_EQ(alt.kind(), Types::scheme_kind::Alternate_s);
  EXPECT_EQ(names(Scheme_util::names_s(alt)), "a;b;");
  EXPECT_EQ(names(Scheme_util::names_s(Scheme_util::choice_s(Types::Alternate_s({a}), b))), "a;b;");
  EXPECT_EQ(Scheme_util::type_n("x", d).inj_name(), "TEXT");
  EXPECT_EQ(Scheme_util::type_n("zz", d).kind(), Types::scheme_kind::Empty_s);
}

// A table of 100,000 columns names each of them once: every name is looked
// up in constant time, not by a search of all the rules (which takes tens
// of seconds; this takes 0.2 s of processor time here).
TEST(SchemeNames, WideTableNamesInLinearTime) {
  using Types::Inj;
  const int n = 100000;
  std::vector<Types::scheme> cols;
  // TABMENT must be the first rule but needs the finished column list, so it starts with Empty_s
  // and gets its scheme after the loop.
  Types::dtd d{{"TABMENT", Types::Empty_s}};
  for (int i = 0; i < n; ++i) {
    const std::string k = "K" + std::to_string(i);
    cols.push_back(Inj(k));
    d.push_back({k, i == n - 1 ? Inj("TEXT") : Inj("ZAHL")});
  }
  d.front().second = Types::Tuple_s(cols);
  // Processor time of this thread is measured, so other load on the machine hardly affects the
  // limit.
  const double t0 = Test_time::thread_seconds();
  const std::vector<std::string> got = Scheme_util::names_dtd_s(d, Inj("TABMENT"));
  EXPECT_LT(Test_time::thread_seconds() - t0, 3.0);
  // The size is one more than the columns because TABMENT itself is listed. ASSERT stops the test
  // here, so the index n below is valid.
  ASSERT_EQ(got.size(), static_cast<size_t>(n) + 1);
  EXPECT_EQ(got[0], "TABMENT");
  EXPECT_EQ(got[1], "K0");
  EXPECT_EQ(got[n], "K" + std::to_string(n - 1));
}

TEST(SchemeNames, ValueNamesAndNumericSchemes) {
  using Types::Inj;
  // The order matters: a name's position is its expected type number, so BAR is 0 and ONR is 7.
  const std::vector<std::string> base = {"BAR", "ZAHL", "PZAHL", "RATIO", "BOOL", "TEXT", "WORT", "ONR"};
  for (size_t i = 0; i < base.size(); ++i) {
    EXPECT_TRUE(Value_util::is_value_name(base[i]));
    // The result is an optional. An empty one is unequal to any int, so a missing type fails the
    // check without being dereferenced.
    EXPECT_EQ(Value_util::value_name_to_value_type(base[i]), static_cast<int>(i));
    EXPECT_TRUE(Scheme_util::type_is_value(Inj(base[i])));
  }
  for (const char* n : {"MIXE", "MIX", "TABMENT", "zahl"}) {
    EXPECT_FALSE(Value_util::is_value_name(n)) << n;
    EXPECT_FALSE(Value_util::value_name_to_value_type(n).has_value()) << n;
  }
  EXPECT_TRUE(Scheme_util::type_is_value(Types::Mixe_s));
  EXPECT_FALSE(Scheme_util::type_is_value(Types::Mix_s));
  EXPECT_FALSE(Scheme_util::type_is_value(Types::Empty_s));
  EXPECT_FALSE(Scheme_util::is_num_s(Inj("TEXT")));

  const auto num = [](const char* a, const char* b) {
    return Scheme_util::correct_num_s(Inj(a), Inj(b)).inj_name();
  };
  // BAR wins over ZAHL from either side, and RATIO wins over ZAHL. Between RATIO and PZAHL the
  // first operand is returned, so the order of arguments matters there.
  EXPECT_EQ(num("ZAHL", "BAR"), "BAR");
  EXPECT_EQ(num("BAR", "ZAHL"), "BAR");
  EXPECT_EQ(num("ZAHL", "ZAHL"), "ZAHL");
  EXPECT_EQ(num("RATIO", "PZAHL"), "RATIO");
  EXPECT_EQ(num("PZAHL", "RATIO"), "PZAHL");
  EXPECT_EQ(num("ZAHL", "RATIO"), "RATIO");
  // A name that is no number type ends in an assertion failure; kind and text are checked
  // together.
  EXPECT_EQ(test_builders::kind_and_text_of_failure([] { Scheme_util::correct_num_s(Inj("TEXT"), Inj("ZAHL")); }),
            "Assert_failure: core/types/types_util");

  EXPECT_EQ(Scheme_util::collsym_to_string(Types::Set), "Set");
  EXPECT_EQ(Scheme_util::collsym_to_string(Types::AnySet), "AnySet");
  EXPECT_EQ(Scheme_util::collsym_to_string(Types::List_minus), "List_minus");
  EXPECT_EQ(Value_util::suggest2str(Types::Bar), "BAR");
  EXPECT_EQ(Value_util::suggest2str(Types::Float_v(1)), "PZAHL");
  EXPECT_EQ(Value_util::suggest2str(Types::Onr_v("1")), "ONR");
}

}  // namespace
