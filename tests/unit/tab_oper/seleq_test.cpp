// Selection by the equality of named components and by word lists, and
// the index of repeated selections.
#include "core/tab_oper/seleq.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/scheme/segments.hpp"
#include "core/types/contents.hpp"
#include "tagops_test_util.hpp"

namespace {

using namespace tagops_test;
using test_builders::quiet_kind_and_text_of_failure;
using Types::Tabment;
namespace S = test_builders::schemes;

Tabment Coll(Types::collsym c, const Types::scheme& s, const std::vector<Tabment>& l) {
  return Scheme_util::tbtl2tbt(c, s, l);
}

Tabment person(const std::string& name, const Tabment& age) {
  return T({G("NAME", W(name)), G("AGE", age)});
}

const Types::scheme person_s = S::T({S::I("NAME"), S::I("AGE")});
const Tabment people = Coll(Types::List, person_s,
                            {person("ada", Z(30)), person("bob", F(30.0)), person("cy", Z(41))});

std::string seleq(const Tabment& data, const Tabment& sel) {
  return show(Tab_oper::seleq(data, sel));
}

TEST(Seleq, ByNamedValues) {
  // The decimal 30.0 is not the integer 30.
  EXPECT_EQ(seleq(people, G("AGE", Z(30))), "List<[NAME; AGE]>[(NAME('ada'), AGE(30))]");
  EXPECT_EQ(seleq(people, Coll(Types::S1, S::I("AGE"), {G("AGE", F(30.0))})),
            "List<[NAME; AGE]>[(NAME('bob'), AGE(30.f))]");
  // Two conditions: both must hold.
  EXPECT_EQ(seleq(people, T({G("AGE", Z(41)), G("NAME", W("cy"))})),
            "List<[NAME; AGE]>[(NAME('cy'), AGE(41))]");
  EXPECT_EQ(seleq(people, T({G("AGE", Z(41)), G("NAME", W("ada"))})), "List<[NAME; AGE]>[]");
  // A name the data does not hold, no condition, an empty collection.
  EXPECT_EQ(seleq(people, G("CITY", W("x"))), show(people));
  EXPECT_EQ(seleq(people, Coll(Types::S1, S::I("AGE"), {})), show(people));
  EXPECT_EQ(seleq(people, T({})), show(people));
  EXPECT_EQ(seleq(Coll(Types::Set, person_s, {}), G("AGE", Z(1))), "Set<[NAME; AGE]>[]");
  // Tags around the data stay.
  EXPECT_EQ(seleq(G("P", people), G("AGE", Z(41))), "P(List<[NAME; AGE]>[(NAME('cy'), AGE(41))])");
  // Another selection form that shares no name leaves the data alone.
  EXPECT_EQ(seleq(people, Z(30)), show(people));
}

TEST(Seleq, NestedCollections) {
  // Each element holds the name several times, inside a nested list: it
  // stays when one of them matches, and its nested list is selected too.
  const Types::scheme inner_s = S::I("AGE");
  const auto family = [&](const std::string& n, std::vector<int64_t> ages) {
    std::vector<Tabment> l;
    for (const int64_t a : ages) l.push_back(G("AGE", Z(a)));
    return T({G("NAME", W(n)), Coll(Types::List, inner_s, l)});
  };
  const Tabment t = Coll(Types::List, S::T({S::I("NAME"), S::C(Types::List, inner_s)}),
                         {family("a", {1, 2}), family("b", {3}), family("c", {2, 2})});
  EXPECT_EQ(seleq(t, G("AGE", Z(2))),
            "List<[NAME; List(AGE)]>[(NAME('a'), List<AGE>[AGE(2)]); (NAME('c'), List<AGE>[AGE(2); "
            "AGE(2)])]");
}

TEST(Seleq, Failures) {
  const auto fails = [](const auto& f) { return quiet_kind_and_text_of_failure(f); };
  EXPECT_EQ(fails([] {
              Tab_oper::seleq(T({G("AGE", Z(1)), W("x")}), G("AGE", Z(1)));
            }),
            "Types.Fehler:  nur in Kollektionen kann man selektieren");
  EXPECT_EQ(fails([] {
              Tab_oper::seleq(Types::Alternate_t({S::I("AGE")}, G("AGE", Z(1))), G("AGE", Z(1)));
            }),
            "Types.Fehler: hsel0 nicht definiert");
  EXPECT_EQ(fails([] {
              Tab_oper::seleq(T({G("AGE", Z(1)), W("x")}), G("X", T({G("AGE", Z(1))})));
            }),
            "Types.Fehler: seleq nicht definiert");
  EXPECT_EQ(fails([] { Tab_oper::seleq_t(people, Z(1)); }), "Types.Fehler: seleq_t");
  EXPECT_EQ(fails([] {
              Tab_oper::seleq_t(people, T({Z(1), Z(2)}));
            }),
            "Types.Fehler: <scheme_of_tbt> must be invoked on an empty collection.");
  const Tabment two_names = Coll(Types::S1, person_s, {});
  EXPECT_EQ(fails([&] {
              Tab_oper::seleq_t(people, T({two_names, W("ada")}));
            }),
            "Invalid_argument: List.map2");
}

TEST(Seleq, OperatorAndRemoval) {
  EXPECT_EQ(show(Tab_oper::seleq_t(people, T({Coll(Types::S1, S::I("AGE"), {}), Z(41)}))),
            "List<[NAME; AGE]>[(NAME('cy'), AGE(41))]");
  EXPECT_EQ(show(Tab_oper::seleq_t(people, T({Coll(Types::S1, person_s, {}), W("ada"), Z(30)}))),
            "List<[NAME; AGE]>[(NAME('ada'), AGE(30))]");
  EXPECT_EQ(show(Tab_oper::selprojeq(people, G("AGE", Z(30)))), "List<NAME>[NAME('ada')]");
}

TEST(Seleq, ValuesUnderAName) {
  const std::vector<Types::value> l = Tab_oper::value_helper_n({W("x").el()}, "AGE", people);
  std::string r;
  for (const Types::value& v : l) r += show(Types::El_tab(v)) + " ";
  EXPECT_EQ(r, "41 30.f 30 'x' ");
}

// The index answers exactly as the element filter, for list and tree
// contents (set trees, bag trees with repeats), repeated names and values
// of every kind.
TEST(Seleq, IndexGivesTheFilteredContents) {
  std::mt19937_64 rng(5);
  const std::vector<Tabment> values{Z(1),   Z(2),    F(1.0),  F(-0.0), F(0.0),
                                    W("a"), Tx("a"), R(1, 2), B(true)};
  const Types::scheme s = S::T({S::I("K"), S::I("K"), S::I("V")});
  for (const Types::collsym c : {Types::List, Types::Set, Types::Bag, Types::Set_minus}) {
    std::vector<Tabment> rows;
    for (int i = 0; i < 200; ++i)
      rows.push_back(
          T({G("K", values[rng() % values.size()]), G("K", values[rng() % values.size()]),
             G("V", Z(static_cast<int64_t>(rng() % 4)))}));
    const Tabment t = Coll(c, s, rows);
    Tab_oper::sel_index index;
    for (int round = 0; round < 2; ++round) {
      for (const Tabment& v : values) {
        const Tabment fast = Tab_oper::hsel0(t, "K", v.el(), &index);
        const Tabment slow = Tab_oper::hsel0(t, "K", v.el());
        EXPECT_TRUE(Types::generic_equal(fast, slow)) << show(v) << "\n"
                                                      << show(fast) << "\n"
                                                      << show(slow);
      }
    }
    EXPECT_EQ(index.built(), 1);
  }
  // NaN equals nothing, also through the index.
  const Tabment nan = F(std::numeric_limits<double>::quiet_NaN());
  std::vector<Tabment> rows(20, T({G("K", nan), G("K", nan), G("V", Z(1))}));
  const Tabment t = Coll(Types::List, s, rows);
  Tab_oper::sel_index index;
  Tab_oper::hsel0(t, "K", nan.el(), &index);
  EXPECT_EQ(show(Tab_oper::hsel0(t, "K", nan.el(), &index)), "List<[K; K; V]>[]");
}

// The kept elements as a list are those of the element filter's contents,
// in their order, for lists and set trees (built at the first ask); other
// contents are left to the filter.
TEST(Seleq, IndexKeptListIsTheFilteredContentsInOrder) {
  std::mt19937_64 rng(7);
  const std::vector<Tabment> values{Z(1), Z(2), F(1.0), F(-0.0), F(0.0), W("a"), Tx("a"), Tx("A"), R(1, 2)};
  const Types::scheme s = S::T({S::I("K"), S::I("K"), S::I("V")});
  for (const Types::collsym c : {Types::List, Types::Set, Types::Bag, Types::Set_minus}) {
    std::vector<Tabment> rows;
    for (int i = 0; i < 300; ++i)
      rows.push_back(T({G("K", values[rng() % values.size()]), G("K", values[rng() % values.size()]),
                        G("V", Z(static_cast<int64_t>(rng() % 50)))}));
    const Tabment t = Coll(c, s, rows);
    Tab_oper::sel_index index;
    std::vector<Tabment> kept;
    for (const Tabment& v : values) {
      const bool served = index.kept_list(t, "K", v.el(), kept);
      EXPECT_EQ(served, c == Types::List || c == Types::Set) << show(t);
      if (!served) continue;
      const Tabment slow = Tab_oper::hsel0(t, "K", v.el());
      EXPECT_TRUE(Types::generic_equal(Coll(Types::List, s, kept),
                                       Coll(Types::List, s, Types_util::tabc_to_list(slow.coll_contents()))))
          << show(v);
    }
    EXPECT_EQ(index.built(), c == Types::List || c == Types::Set ? 1 : 0);
  }
}

// ------------------------------------------------------------ word lists

const Types::scheme city_s = S::T({S::I("NAME"), S::I("CITY")});
Tabment city(const std::string& n, const std::string& c) {
  return T({G("NAME", W(n)), G("CITY", Tx(c))});
}
const Tabment cities =
    Coll(Types::List, city_s,
         {city("ann", "New York"), city("bea", "Berlin"), city("cal", "New Delhi")});

TEST(Sel, ByWords) {
  const auto sel = [](const Tabment& t, const Tabment& w) { return show(Tab_oper::sel_t(t, w)); };
  const auto sel_minus = [](const Tabment& t, const Tabment& w) {
    return show(Tab_oper::sel_minus_t(t, w));
  };
  EXPECT_EQ(
      sel(cities, W("NEW")),
      "List<[NAME; CITY]>[(NAME('ann'), CITY(\"New York\")); (NAME('cal'), CITY(\"New Delhi\"))]");
  EXPECT_EQ(sel_minus(cities, W("new")), "List<[NAME; CITY]>[(NAME('bea'), CITY(\"Berlin\"))]");
  // Several entries: sel keeps what holds all, sel_minus drops what holds any.
  const Tabment two = Coll(Types::Set, S::I("WORT"), {W("new"), W("york")});
  EXPECT_EQ(sel(cities, two), "List<[NAME; CITY]>[(NAME('ann'), CITY(\"New York\"))]");
  EXPECT_EQ(sel_minus(cities, Coll(Types::Set, S::I("WORT"), {W("york"), W("berlin")})),
            "List<[NAME; CITY]>[(NAME('cal'), CITY(\"New Delhi\"))]");
  // A text entry of several words counts only where all of them occur.
  EXPECT_EQ(sel(cities, Tx("new delhi")), "List<[NAME; CITY]>[(NAME('cal'), CITY(\"New Delhi\"))]");
  EXPECT_EQ(sel(cities, Coll(Types::Set, S::I("WORT"), {})), show(cities));
  // Values outside collections are never removed.
  EXPECT_EQ(sel(city("x", "y"), W("new")), show(city("x", "y")));
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab_oper::sel_t(cities, Types::Empty_t); }),
            "Types.Fehler: sel_t Keine Liste von Worten");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab_oper::sel_minus_t(cities, T({W("a")})); }),
            "Types.Fehler: sel_minus_t Keine Liste von Worten");
}

TEST(Sel, NestedCollections) {
  // Countries with their cities: an element whose own components hold the
  // word stays whole; one that holds it only inside has its cities filtered.
  const Types::scheme town_s = S::I("TOWN");
  const auto land = [&](const std::string& n, const std::vector<std::string>& towns) {
    std::vector<Tabment> l;
    for (const std::string& x : towns) l.push_back(G("TOWN", W(x)));
    return T({G("LAND", W(n)), Coll(Types::List, town_s, l)});
  };
  const Tabment t =
      Coll(Types::List, S::T({S::I("LAND"), S::C(Types::List, town_s)}),
           {land("paris", {"lyon", "nice"}), land("de", {"paris", "bonn"}), land("it", {"rom"})});
  EXPECT_EQ(show(Tab_oper::sel_t(t, W("paris"))),
            "List<[LAND; List(TOWN)]>[(LAND('paris'), List<TOWN>[TOWN('lyon'); TOWN('nice')]); "
            "(LAND('de'), List<TOWN>[TOWN('paris')])]");
  EXPECT_EQ(show(Tab_oper::sel_minus_t(t, W("paris"))),
            "List<[LAND; List(TOWN)]>[(LAND('de'), List<TOWN>[TOWN('bonn')]); (LAND('it'), "
            "List<TOWN>[TOWN('rom')])]");
}

}  // namespace
