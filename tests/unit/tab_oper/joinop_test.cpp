// The join and extension operators: the worked examples, their failures,
// and the indexed selection and one-pass flattening, which must give
// exactly (structurally, trees included) what the element-by-element
// selection and the step-by-step union give.
#include "core/tab_oper/joinop.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/tab_oper/extop.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/sets.hpp"
#include "core/tab_oper/tuples.hpp"
#include "core/tab_oper/untag_names.hpp"
#include "core/types/tab_tree.hpp"
#include "core/scheme/segments.hpp"
#include "tagops_test_util.hpp"

namespace {

using namespace tagops_test;
using test_builders::quiet_kind_and_text_of_failure;
using test_builders::quiet_text_of_failure;
using Types::Tabment;
namespace S = test_builders::schemes;

// A collection in the form its symbol keeps (sets and bags as trees).
Tabment Coll(Types::collsym c, const Types::scheme& s, const std::vector<Tabment>& l) {
  return Scheme_util::tbtl2tbt(c, s, l);
}

Tabment row(const std::string& a, int64_t x, const std::string& b, int64_t y) {
  return T({G(a, Z(x)), G(b, Z(y))});
}

// A collection of pairs (a, b).
Tabment pairs(Types::collsym c, const std::string& a, const std::string& b,
              const std::vector<std::pair<int64_t, int64_t>>& l) {
  std::vector<Tabment> rows;
  for (const auto& [x, y] : l) rows.push_back(row(a, x, b, y));
  return Coll(c, S::T({S::I(a), S::I(b)}), rows);
}

const Tabment kx = pairs(Types::Set, "K", "X", {{1, 10}, {2, 20}, {3, 30}});

std::string join(const Tabment& a, const Tabment& b) {
  Tab_oper::oper_ctx ctx;
  return show(Tab_oper::join_t(ctx, a, b));
}

// The join by its rules alone, element by element, every fast way off: the
// reference of the row join.
Tabment join_by_rules(const Tabment& a0, const Tabment& b0) {
  return test_builders::general_way([&] {
    Tab_oper::oper_ctx ctx;
    const Tabment a = Tab_oper::omit_inner_tags_t(ctx, a0);
    const Tabment b = Tab_oper::omit_inner_tags_t(ctx, b0);
    Tab_oper::join_t_::state rules;
    rules.by_rows = false;
    return Tab_oper::norm_t(Tab_oper::join_t_::hilf(a, b, rules));
  });
}

std::string ext(const Tabment& a, const Tabment& b) {
  Tab_oper::oper_ctx ctx;
  return show(Tab_oper::ext_t(ctx, a, b));
}

// ------------------------------------------------------------ the join

TEST(Join, WorkedExamples) {
  EXPECT_EQ(join(kx, pairs(Types::Set, "K", "Y", {{1, 100}, {1, 101}, {3, 300}})),
            "Set<[K; X; Y]>[(K(1), X(10), Y(100)); (K(1), X(10), Y(101)); (K(3), X(30), Y(300))]");
  // Only one element of the first has partners: the result takes the
  // second operand's symbol.
  EXPECT_EQ(join(kx, pairs(Types::List, "K", "Y", {{1, 100}})),
            "List<[K; X; Y]>[(K(1), X(10), Y(100))]");
  EXPECT_EQ(join(kx, pairs(Types::Set, "K", "Y", {{9, 100}})), "Set<[K; X; Y]>[]");
  // No new name: the join selects.
  EXPECT_EQ(join(kx, Coll(Types::Set, S::I("K"), {G("K", Z(1)), G("K", Z(5))})),
            "Set<[K; X]>[(K(1), X(10))]");
  // Untagged integers share the name ZAHL, but an untagged value selects
  // nothing.
  const Tabment ints = Coll(Types::Set, S::I("ZAHL"), {Z(1), Z(2)});
  EXPECT_EQ(join(ints, Coll(Types::Set, S::I("ZAHL"), {Z(7)})), "Set<ZAHL>[1; 2]");
  EXPECT_EQ(join(ints, Coll(Types::Set, S::I("ZAHL"), {})), "Set<ZAHL>[]");
  // No common name: both side by side.
  EXPECT_EQ(join(Coll(Types::Set, S::I("A"), {G("A", Z(1))}),
                 Coll(Types::Set, S::I("B"), {G("B", Z(2))})),
            "(Set<A>[A(1)], Set<B>[B(2)])");
  // Tags around the operands go first.
  EXPECT_EQ(join(G("T", kx), G("U", pairs(Types::List, "K", "Y", {{2, 200}}))),
            "List<[K; X; Y]>[(K(2), X(20), Y(200))]");
}

TEST(Join, DescendsToTheLevelHoldingTheNames) {
  // A set of (A, set of (K, X)) joined with (K, Y): each inner set is joined.
  const Tabment inner1 = pairs(Types::Set, "K", "X", {{1, 10}, {2, 20}});
  const Tabment inner2 = pairs(Types::Set, "K", "X", {{3, 30}});
  const Types::scheme s = S::T({S::I("A"), S::M(S::T({S::I("K"), S::I("X")}))});
  const Tabment a = Coll(Types::List, s, {T({G("A", Z(7)), inner1}), T({G("A", Z(8)), inner2})});
  EXPECT_EQ(join(a, pairs(Types::Set, "K", "Y", {{1, 100}, {3, 300}})),
            "List<[A; Set([K; X; Y])]>[(A(7), Set<[K; X; Y]>[(K(1), X(10), Y(100))]); "
            "(A(8), Set<[K; X; Y]>[(K(3), X(30), Y(300))])]");
}

TEST(Join, Failures) {
  const auto fails = [](const Tabment& a, const Tabment& b) {
    return quiet_kind_and_text_of_failure([&] { join(a, b); });
  };
  EXPECT_EQ(fails(T({G("K", Z(1)), G("X", Z(2))}), kx),
            "Types.Fehler: join nur für Kollektionen definiert.");
  EXPECT_EQ(fails(kx, G("K", Z(1))), "Types.Fehler: join nur für Kollektionen definiert.");
  EXPECT_EQ(fails(Types::Alternate_t({S::I("K")}, kx), kx), "Types.Fehler: coll_comps_t");
  // A tuple that begins with a value beside the collection holding the
  // names cannot be joined.
  const Tabment odd = T({Z(5), G("A", Z(1)), kx});
  EXPECT_EQ(fails(odd, pairs(Types::Set, "K", "Y", {{1, 1}})),
            "Types.Fehler: hilf von join_t nicht definiert");
}

TEST(Join, OfATuplesComponents) {
  Tab_oper::oper_ctx ctx;
  const Tabment ky = pairs(Types::Set, "K", "Y", {{1, 100}, {3, 300}});
  const Tabment kz = pairs(Types::Set, "K", "Z", {{3, 3000}});
  const Tabment both = Tab_oper::join_t(ctx, Tab_oper::join_t(ctx, kx, ky), kz);
  EXPECT_TRUE(Types::generic_equal(Tab_oper::joinjoin_t(ctx, T({kx, ky, kz})), both));
  EXPECT_EQ(show(Tab_oper::joinjoin_t(ctx, T({G("T", kx)}))), "T(" + show(kx) + ")");
  EXPECT_EQ(show(Tab_oper::joinjoin_t(ctx, Z(4))), "4");
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab_oper::joinjoin_t(ctx, T({})); }),
            "Failure: hd");
}

// ---------------------------------------------- indexed and one-pass forms

// Rows (K, V) with keys drawn below nkeys; values count up from base.
Tabment random_rows(std::mt19937_64& rng, Types::collsym c, const std::string& v, int n, int nkeys,
                    int base) {
  std::vector<Tabment> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back(row("K", static_cast<int64_t>(rng() % nkeys), v, base + i % 7));
  return Coll(c, S::T({S::I("K"), S::I(v)}), rows);
}

TEST(Join, IndexAndShortcutsGiveTheReferenceResult) {
  std::mt19937_64 rng(7);
  const Types::collsym syms[] = {Types::Set, Types::Bag, Types::List};
  for (const Types::collsym ca : syms) {
    for (const Types::collsym cb : syms) {
      const Tabment a = random_rows(rng, ca, "X", 120, 40, 0);
      const Tabment b = random_rows(rng, cb, "Y", 150, 50, 100);
      Tab_oper::join_t_::state fast;
      const Tabment r_fast = Tab_oper::norm_t(Tab_oper::join_t_::hilf(a, b, fast));
      const Tabment r_ref = test_builders::general_way([&] {
        Tab_oper::join_t_::state reference;
        reference.by_rows = false;
        Tabment r = Tab_oper::norm_t(Tab_oper::join_t_::hilf(a, b, reference));
        // The index is the walk's own: the rules look partners up too.
        EXPECT_EQ(reference.index.built(), 1);
        return r;
      });
      EXPECT_EQ(fast.index.built(), 1)
          << test_builders::sym_text(ca) << test_builders::sym_text(cb);
      EXPECT_TRUE(Types::generic_equal(r_fast, r_ref)) << show(r_fast) << "\n" << show(r_ref);
      // The selection form (no new name) as well.
      Tab_oper::join_t_::state fast2;
      const Tabment keys = Tab_oper::proj_n_minus_t(b, {"Y"});
      const Tabment selected = Tab_oper::join_t_::hilf(a, keys, fast2);
      EXPECT_TRUE(Types::generic_equal(selected, test_builders::general_way([&] {
        Tab_oper::join_t_::state reference2;
        reference2.by_rows = false;
        return Tab_oper::join_t_::hilf(a, keys, reference2);
      })));
      EXPECT_EQ(fast2.index.built(), 1);
    }
  }
}

TEST(Join, SetsAndBagsOfRowsGiveTheReferenceResult) {
  // Sets and bags joined row by row and ordered once, against the general
  // rules (trees included), on the edges where rows are equal in the
  // Tabment order without being the same: TEXT keys that differ in case,
  // -0.0 beside 0.0, repeated rows in bags, NaN; and empty operands.
  const Types::scheme ka_s = S::T({S::I("K"), S::I("X")});
  const Types::scheme kb_s = S::T({S::I("K"), S::I("Y")});
  const auto rows_of = [](const std::string& v, const std::vector<std::pair<Tabment, Tabment>>& l) {
    std::vector<Tabment> r;
    for (const auto& [k, x] : l) r.push_back(T({G("K", k), G(v, x)}));
    return r;
  };
  std::vector<std::pair<Tabment, Tabment>> texts_a, texts_b;
  for (int i = 0; i < 40; ++i) {
    texts_a.emplace_back(Tx("Key " + std::to_string(i % 13)), Z(i));
    texts_b.emplace_back(Tx((i % 3 == 0 ? "key " : "Key ") + std::to_string(i % 17)), Z(100 + i % 5));
  }
  std::vector<std::pair<Tabment, Tabment>> zeros_b = texts_b;
  zeros_b.emplace_back(Tx("Key 1"), F(0.0));
  zeros_b.emplace_back(Tx("Key 1"), F(-0.0));
  std::vector<std::pair<Tabment, Tabment>> nan_b = texts_b;
  nan_b.emplace_back(Tx("Key 2"), F(std::numeric_limits<double>::quiet_NaN()));
  std::vector<std::pair<Tabment, Tabment>> twice_a = texts_a;
  twice_a.insert(twice_a.end(), texts_a.begin(), texts_a.begin() + 10);
  struct Case {
    const char* what;
    std::vector<std::pair<Tabment, Tabment>> a, b;
  };
  const std::vector<Case> cases = {{"texts", texts_a, texts_b},
                                   {"zeros", texts_a, zeros_b},
                                   {"nan", texts_a, nan_b},
                                   {"repeated", twice_a, texts_b},
                                   {"empty a", {}, texts_b},
                                   {"empty b", texts_a, {}}};
  const Types::collsym syms[] = {Types::Set, Types::Bag, Types::List, Types::Set_minus, Types::Bag_minus};
  for (const Case& c : cases) {
    for (const Types::collsym ca : syms) {
      for (const Types::collsym cb : syms) {
        const Tabment a = Coll(ca, ka_s, rows_of("X", c.a));
        const Tabment b = Coll(cb, kb_s, rows_of("Y", c.b));
        Tab_oper::oper_ctx ctx;
        const auto run = [&] {
          return quiet_kind_and_text_of_failure([&] { Tab_oper::join_t(ctx, a, b); });
        };
        const std::string what =
            std::string(c.what) + " " + test_builders::sym_text(ca) + test_builders::sym_text(cb);
        const std::string failure = run();
        ASSERT_EQ(failure, quiet_kind_and_text_of_failure([&] { join_by_rules(a, b); })) << what;
        if (failure != "no failure") continue;
        const Tabment r_fast = Tab_oper::join_t(ctx, a, b);
        const Tabment r_ref = join_by_rules(a, b);
        // (NaN equals nothing, not even itself: its case compares texts.)
        if (std::string(c.what) == "nan")
          EXPECT_EQ(show(r_fast), show(r_ref)) << what;
        else
          EXPECT_TRUE(Types::generic_equal(r_fast, r_ref)) << what << "\n"
                                                           << show(r_fast) << "\n"
                                                           << show(r_ref);
      }
    }
  }
}

TEST(Join, NestedListsRideAlongAsTheGeneralRulesPutThem) {
  // Rows of a list holding a nested list (empty in some rows, between the
  // values in others) joined with sets, bags and lists; a nested list that
  // holds a name of the other operand is left to the general rules.
  const Types::scheme inner_s = S::T({S::I("SKU"), S::I("Q")});
  const auto orders = [&](int i, const std::string& name) {
    std::vector<Tabment> l;
    for (int k = 0; k < i % 3; ++k) l.push_back(T({G("SKU", W("a" + std::to_string(i + k))), G(name, Z(k))}));
    return Coll(Types::List, name == "Q" ? inner_s : S::T({S::I("SKU"), S::I(name)}), l);
  };
  const auto customers = [&](Types::collsym c, bool middle, const std::string& name) {
    std::vector<Tabment> rows;
    for (int i = 0; i < 30; ++i) {
      const Tabment city = G("CITY", Tx("Town " + std::to_string(i % 7)));
      rows.push_back(middle ? T({G("ID", Z(i)), orders(i, name), city}) : T({G("ID", Z(i)), city, orders(i, name)}));
    }
    return Coll(c, Tab_tree::type_t(rows.front()), rows);
  };
  std::vector<Tabment> regions;
  for (int i = 0; i < 6; ++i)
    regions.push_back(T({G("CITY", Tx("Town " + std::to_string(i))), G("REGION", W("r" + std::to_string(i % 2)))}));
  const Types::scheme rs = S::T({S::I("CITY"), S::I("REGION")});
  // Rows whose nested lists differ from the first row's (another scheme,
  // another symbol, a second list, none) after rows of one form.
  const auto mixed = [&](int kind) {
    std::vector<Tabment> rows;
    for (int i = 0; i < 30; ++i) {
      const Tabment id = G("ID", Z(i));
      const Tabment city = G("CITY", Tx("Town " + std::to_string(i % 7)));
      if (i % 4 != 3) {
        rows.push_back(T({id, city, orders(i, "Q")}));
        continue;
      }
      switch (kind) {
        case 0: rows.push_back(T({id, city, orders(i, "R")})); break;
        case 1: rows.push_back(T({id, city, Coll(Types::Bag, inner_s, {})})); break;
        case 2: rows.push_back(T({id, city, orders(i, "Q"), orders(i + 1, "Q")})); break;
        default: rows.push_back(T({id, city})); break;
      }
    }
    return Coll(Types::List, Tab_tree::type_t(rows.front()), rows);
  };
  const Tabment a_cases[] = {customers(Types::List, false, "Q"), customers(Types::List, true, "Q"),
                             customers(Types::List, false, "REGION"), customers(Types::Set, false, "Q"),
                             mixed(0), mixed(1), mixed(2), mixed(3)};
  for (const Tabment& a : a_cases) {
    for (const Types::collsym cb : {Types::Set, Types::Bag, Types::List}) {
      const Tabment b = Coll(cb, rs, regions);
      Tab_oper::oper_ctx ctx;
      const auto run = [&] { return quiet_kind_and_text_of_failure([&] { Tab_oper::join_t(ctx, a, b); }); };
      const std::string failure = run();
      ASSERT_EQ(failure, quiet_kind_and_text_of_failure([&] { join_by_rules(a, b); })) << show(a);
      if (failure != "no failure") continue;
      const Tabment r_fast = Tab_oper::join_t(ctx, a, b);
      const Tabment r_ref = join_by_rules(a, b);
      EXPECT_TRUE(Types::generic_equal(r_fast, r_ref)) << show(r_fast) << "\n" << show(r_ref);
    }
  }
}

TEST(Join, ShortcutsLeaveOtherRowsToTheGeneralRules) {
  // Rows with a nested collection, untagged values and a name that lies
  // deeper in the second operand: the operator and its reference form agree.
  const Types::scheme inner_s = S::I("K");
  const Tabment nested = Coll(Types::List, S::T({S::I("ZAHL"), S::C(Types::List, inner_s)}),
                              {T({Z(1), Coll(Types::List, inner_s, {G("K", Z(1)), G("K", Z(2))})}),
                               T({Z(2), Coll(Types::List, inner_s, {G("K", Z(3))})})});
  std::vector<Tabment> rows;
  for (int i = 0; i < 40; ++i) rows.push_back(T({Z(i % 3), G("K", Z(i % 5))}));
  const Tabment plain = Coll(Types::Bag, S::T({S::I("ZAHL"), S::I("K")}), rows);
  const Tabment ky = random_rows(*std::make_unique<std::mt19937_64>(1), Types::List, "Y", 60, 6, 0);
  for (const Tabment& a : {nested, plain}) {
    for (const Tabment& b : {ky, nested}) {
      Tab_oper::oper_ctx ctx;
      const std::string fast = quiet_kind_and_text_of_failure([&] { join(a, b); }) == "no failure"
                                   ? show(Tab_oper::join_t(ctx, a, b))
                                   : quiet_kind_and_text_of_failure([&] { join(a, b); });
      const std::string reference = quiet_kind_and_text_of_failure([&] { join_by_rules(a, b); }) == "no failure"
                                        ? show(join_by_rules(a, b))
                                        : quiet_kind_and_text_of_failure([&] { join_by_rules(a, b); });
      EXPECT_EQ(fast, reference);
    }
  }
}

TEST(Join, RowsOfDifferentShapesGiveTheReferenceResult) {
  // Lists of rows whose shapes, value kinds and common names vary: the
  // row-by-row join must agree with the rule-by-rule one, or leave it to it.
  std::mt19937_64 rng(19);
  const auto value = [&rng](int k) -> Tabment {
    switch (rng() % 4) {
      case 0:
        return F(static_cast<double>(k));
      case 1:
        return W("w" + std::to_string(k));
      default:
        return Z(k);
    }
  };
  for (int round = 0; round < 12; ++round) {
    const bool uniform = round % 3 == 0;
    std::vector<Tabment> ra;
    std::vector<Tabment> rb;
    for (int i = 0; i < 40; ++i) {
      const int k = static_cast<int>(rng() % 9);
      std::vector<Tabment> r{G("K", Z(k)), G("X", uniform ? Z(i) : value(i))};
      if (round % 2 == 1) r.push_back(G("L", Z(k % 3)));
      if (!uniform && rng() % 5 == 0) r.push_back(Z(i));
      ra.push_back(T(r));
      std::vector<Tabment> q{G("K", Z(static_cast<int>(rng() % 9))),
                             G("Y", uniform ? Z(i) : value(i))};
      if (round % 4 == 1) q.push_back(G("L", Z(static_cast<int>(rng() % 3))));
      rb.push_back(T(q));
    }
    const Tabment a = Coll(Types::List, Tab_tree::type_t(ra.front()), ra);
    const Tabment b = Coll(Types::List, Tab_tree::type_t(rb.front()), rb);
    Tab_oper::oper_ctx ctx;
    const std::string fast = quiet_kind_and_text_of_failure([&] { Tab_oper::join_t(ctx, a, b); });
    const std::string reference =
        quiet_kind_and_text_of_failure([&] { join_by_rules(a, b); });
    ASSERT_EQ(fast, reference) << round;
    if (fast != "no failure") continue;
    const Tabment r_fast = Tab_oper::join_t(ctx, a, b);
    const Tabment r_ref = join_by_rules(a, b);
    EXPECT_TRUE(Types::generic_equal(r_fast, r_ref)) << round << "\n"
                                                     << show(r_fast) << "\n"
                                                     << show(r_ref);
  }
}

TEST(Join, OnePassFlatteningGivesTheStepwiseUnion) {
  std::mt19937_64 rng(11);
  const Types::scheme s = S::T({S::I("K"), S::I("X")});
  for (const Types::collsym outer : {Types::Set, Types::Bag, Types::List, Types::Set_minus}) {
    for (const int parts : {2, 3, 9}) {
      std::vector<Tabment> l;
      for (int p = 0; p < parts; ++p) {
        const Types::collsym inner = p % 2 == 0 ? Types::Set : Types::List;
        std::vector<Tabment> rows;
        for (int i = 0; i < 6; ++i)
          rows.push_back(row("K", static_cast<int64_t>(rng() % 5), "X", i % 3));
        l.push_back(Coll(inner, s, rows));
      }
      const Tabment t = Tab_oper::norm_t(Coll(outer, Types::Coll_s(Types::Set, s), l));
      const Tabment one_pass = Tab_oper::join_t_::flatten_joined(t);
      // The flattening as its rule states it: the first element united
      // with the flattening of the rest, union by union.
      std::vector<Tabment> elems;
      Types_util::tabc_iter([&elems](const Tabment& x) { elems.push_back(x); }, t.coll_contents());
      Tabment stepwise = elems.back();
      for (std::size_t i = elems.size() - 1; i-- > 0;)
        stepwise = Tab_oper::union_t_def1(t.coll_sym(), elems[i], stepwise);
      EXPECT_TRUE(Types::generic_equal(one_pass, stepwise))
          << test_builders::sym_text(outer) << " " << parts << "\n"
          << show(one_pass) << "\n"
          << show(stepwise);
    }
  }
}

// ------------------------------------------------------------ extension

TEST(Ext, WorkedExamples) {
  EXPECT_EQ(ext(kx, pairs(Types::Set, "K", "Y", {{1, 100}, {3, 300}})),
            "Set<[K; X; S1(Y)]>[(K(1), X(10), S1<Y>[Y(100)]); (K(2), X(20), S1<Y>[]); "
            "(K(3), X(30), S1<Y>[Y(300)])]");
  // Two matches for one element: the added collections stay sets.
  EXPECT_EQ(ext(kx, pairs(Types::Set, "K", "Y", {{1, 100}, {1, 101}, {3, 300}})),
            "Set<[K; X; Set(Y)]>[(K(1), X(10), Set<Y>[Y(100); Y(101)]); (K(2), X(20), Set<Y>[]); "
            "(K(3), X(30), Set<Y>[Y(300)])]");
  // The strip reaches the first operand's level too.
  EXPECT_EQ(ext(pairs(Types::Set, "K", "X", {{1, 10}}), pairs(Types::Set, "K", "Y", {{1, 100}})),
            "S1<[K; X; S1(Y)]>[(K(1), X(10), S1<Y>[Y(100)])]");
  EXPECT_EQ(
      ext(Coll(Types::Set, S::I("A"), {G("A", Z(1))}), Coll(Types::Set, S::I("B"), {G("B", Z(2))})),
      "(Set<A>[A(1)], Set<B>[B(2)])");
}

TEST(Ext, FailuresAndComponents) {
  const auto fails = [](const Tabment& a, const Tabment& b) {
    return quiet_text_of_failure([&] { ext(a, b); });
  };
  EXPECT_EQ(fails(G("K", Z(1)), kx), "ext nur für Kollektionen definiert.");
  EXPECT_EQ(fails(kx, T({G("K", Z(1)), G("Y", Z(2))})), "ext nur für Kollektionen definiert.");
  Tab_oper::oper_ctx ctx;
  const Tabment ky = pairs(Types::Set, "K", "Y", {{1, 100}});
  const Tabment kz = pairs(Types::Set, "K", "Z", {{2, 7}});
  EXPECT_TRUE(Types::generic_equal(Tab_oper::extext_t(ctx, T({kx, ky, kz})),
                                   Tab_oper::ext_t(ctx, Tab_oper::ext_t(ctx, kx, ky), kz)));
  EXPECT_EQ(show(Tab_oper::extext_t(ctx, T({kx}))), show(kx));
  EXPECT_EQ(show(Tab_oper::extext_t(ctx, Z(1))), "1");
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab_oper::extext_t(ctx, T({})); }), "Failure: hd");
}

TEST(Ext, IndexGivesTheReferenceResult) {
  std::mt19937_64 rng(3);
  const Types::collsym syms[] = {Types::Set, Types::Bag, Types::List};
  for (const Types::collsym ca : syms) {
    for (const Types::collsym cb : syms) {
      const Tabment a = random_rows(rng, ca, "X", 80, 30, 0);
      const Tabment b = random_rows(rng, cb, "Y", 90, 40, 100);
      Tab_oper::oper_ctx ctx;
      const Tabment fast = Tab_oper::ext_t(ctx, a, b);
      const Tabment reference = test_builders::general_way([&] { return Tab_oper::ext_t(ctx, a, b); });
      EXPECT_TRUE(Types::generic_equal(fast, reference)) << show(fast) << "\n" << show(reference);
      EXPECT_TRUE(Types::generic_equal(Tab_oper::join_t(ctx, a, b),
                                       join_by_rules(a, b)));
    }
  }
}

}  // namespace
