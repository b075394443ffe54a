// The names readers take from outside data: base type names and repeated
// column names get "_" as long as they meet a name of the table, and a
// table's tag that is also a name inside it gets "_".
#include "core/scheme/read_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"

using namespace Types;

namespace {

Tabment row(std::vector<std::string> names) {
  std::vector<Tabment> l;
  for (std::string& n : names) l.push_back(Tag0(std::move(n), El_tab(Int_v(Velk_int::big_int_of_int(1)))));
  return Tuple_t(std::move(l));
}

Tabment rows_of(const std::vector<std::string>& names) {
  std::vector<scheme> s;
  for (const std::string& n : names) s.push_back(Inj(n));
  return Coll_t(List, Tuple_s(s), Types_util::tablist_to_tabcontainer({row(names), row(names)}));
}

}  // namespace

TEST(ReadNames, ReservedAndRepeatedNamesOfOneTable) {
  struct Case {
    std::vector<std::string> names, expected;
  };
  const Case cases[] = {
      {{"text", "Zahl", "pzahl", "RATIO", "bool", "Wort", "onr", "bar", "mixe", "mix", "Tabment"},
       {"text_", "Zahl_", "pzahl_", "RATIO_", "bool_", "Wort_", "onr_", "bar_", "mixe_", "mix_", "Tabment_"}},
      {{"texts", "zahl1", "MIXED", "TEXT_", "_TEXT", "ta bment"}, {"texts", "zahl1", "MIXED", "TEXT_", "_TEXT", "ta bment"}},
      // The renamed name meets no other name of the table, whatever its case.
      {{"text", "TEXT_"}, {"text__", "TEXT_"}},
      {{"Text", "text__", "text_"}, {"Text___", "text__", "text_"}},
      // A column of a name that an earlier column has gets "_" by the same
      // rule, whatever its case; the first keeps its name.
      {{"zahl", "zahl"}, {"zahl_", "zahl__"}},
      {{"a", "a", "A"}, {"a", "a_", "A__"}},
      {{"a", "a", "a_"}, {"a", "a__", "a_"}},
      {{"a", "_3", "_3"}, {"a", "_3", "_3_"}},
      // A name that is a number format tag would format its column instead
      // of naming it; one that only begins like one is a name as it is.
      {{"_round1", "_APO3", "_Mant2", "_norm10e", "_rounding", "_ROUND", "_digits"},
       {"_round1_", "_APO3_", "_Mant2_", "_norm10e_", "_rounding", "_ROUND", "_digits"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read_names::outside_names(c.names), c.expected) << c.names.front();
  EXPECT_EQ(Read_names::outside_name("wort"), "wort_");
  EXPECT_EQ(Read_names::outside_name("WORT", [](std::string_view n) { return n.size() < 7; }), "WORT___");
}

TEST(ReadNames, TableTaggedLikeAName) {
  struct Case {
    const char* what;
    Tabment t;
    std::string tag;
  };
  const Case cases[] = {
      {"a column of the table's name", Tag0("city", rows_of({"CITY", "N"})), "city_"},
      {"a column with the \"_\" too", Tag0("CITY", rows_of({"city", "CITY_"})), "CITY__"},
      {"a base type name", Tag0("TEXT", rows_of({"TEXT_", "A"})), "TEXT__"},
      {"a name deeper down", Tag0("B", Tag0("A", Tuple_t({Tag0("X", rows_of({"B"}))}))), "B_"},
      {"a name of an empty table's scheme", Tag0("A", Coll_t(List, Tuple_s({Inj("A"), Inj("B")}), Empty_c)), "A_"},
      {"a name of an alternative", Tag0("A", Alternate_t({Inj("A"), Inj("Z")}, Tag0("Z", Empty_t))), "A_"},
      {"names of their own", Tag0("CITIES", rows_of({"CITY", "N"})), "CITIES"},
  };
  for (const Case& c : cases) {
    const Tabment t = Read_names::named_table(c.t);
    EXPECT_EQ(t.tag_name(), c.tag) << c.what;
    EXPECT_EQ(t.tag_tbt().node(), c.t.tag_tbt().node()) << c.what;
  }
  const Tabment own = Tag0("CITIES", rows_of({"CITY"}));
  EXPECT_EQ(Read_names::named_table(own).node(), own.node());
  const Tabment untagged = rows_of({"A"});
  EXPECT_EQ(Read_names::named_table(untagged).node(), untagged.node());
}
