// The order-number recursive extension: levels, insertion, the rewrite of
// predecessor references and the statement over sets of numbered rows.
#include "recext/reconrext1.hpp"

#include <string>
#include <vector>

#include "recext_helpers.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using namespace test_builders::schemes;
using namespace tabment_text;
using ext_helpers::outcome;
using recext_helpers::run_program;

using Reconrext_unit = ext_helpers::Unit;

Tabment O(const std::string& n) { return El_tab(Onr_v(n)); }
Tabment row(const std::string& nr, int64_t w) { return U({G("NR", O(nr)), G("W", Z(w))}); }
const scheme row_s = T({I("NR"), I("W")});
Tabment rows(collsym c, std::vector<std::string> numbers) {
  std::vector<Tabment> l;
  int64_t w = 10;
  for (const std::string& n : numbers) {
    l.push_back(row(n, w));
    w += 10;
  }
  return coll(c, row_s, l);
}


TEST_F(Reconrext_unit, LevelsOfOrderNumbers) {
  const struct {
    Tabment t;
    std::string expected;
  } cases[] = {
      {row("3", 1), "1"},       {row("1.2.10", 1), "3"},      {row("", 1), "1"},
      {row("1..2", 1), "3"},    {U({G("NR", W("1"))}), ":nats:"},  // a word, not an order number
      {U({O("1")}), ":nats:"},  // no tag
      {G("NR", O("1")), ":nats:"},
  };
  for (const auto& c : cases) {
    const std::string r =
        test_builders::quiet_text_of_failure([&] { return Reconrext1::nats(c.t); }, "");
    const std::string got = r.empty() ? std::to_string(Reconrext1::nats(c.t)) : r;
    EXPECT_EQ(got, c.expected) << text(c.t);
  }
}

TEST_F(Reconrext_unit, InsertionBesideTheFirstLeafName) {
  const std::vector<Tabment> l{G("NR", O("1")), G("W", Z(5)), G("V", Z(6))};
  const Tabment part = G("S", Z(9));
  const auto ins = [&](const std::vector<std::string>& leaves, bool left,
                       const std::vector<Tabment>& comps) {
    return outcome([&] { return U(Reconrext1::insertnew(leaves, left, comps, part)); });
  };
  EXPECT_EQ(ins({"W"}, false, l), "(NR:1, W:5, S:9, V:6)");
  EXPECT_EQ(ins({"W"}, true, l), "(NR:1, S:9, W:5, V:6)");
  EXPECT_EQ(ins({"X", "V", "W"}, false, l), "(NR:1, W:5, S:9, V:6)");  // the first component that fits
  EXPECT_EQ(ins({"X"}, true, l), "(NR:1, W:5, V:6, S:9)");               // none: at the end
  EXPECT_EQ(ins({"ZAHL"}, false, {Z(1), G("W", Z(2))}), "(1, S:9, W:2)");
  EXPECT_EQ(ins({"W"}, false, {Empty_t, G("W", Z(2))}), "Failure: hd");
}

TEST_F(Reconrext_unit, SetsOfNumberedRows) {
  const std::string line = "S := W nextonr S pred + W at W";
  const struct {
    Tabment input;
    std::string expected;
  } cases[] = {
      // 1 and 2 take W; 1.1 and 1.2 add their W to S of 1, 1.1.1 to S of 1.1
      {rows(Set, {"1", "1.1", "1.1.1", "1.2", "2"}),
       "Set{[NR; W; S]}[(NR:1, W:10, S:10), (NR:1.1, W:20, S:30), (NR:1.1.1, W:30, S:60), "
       "(NR:1.2, W:40, S:50), (NR:2, W:50, S:50)]"},
      // the parent is the number without its last part, in any order of the set
      {rows(Set, {"1", "2", "2.1", "1.1"}),
       "Set{[NR; W; S]}[(NR:1, W:10, S:10), (NR:1.1, W:40, S:50), (NR:2, W:20, S:20), "
       "(NR:2.1, W:30, S:50)]"},
      {rows(Set, {"1", "1.1", "2.1"}), "Fehler: :pred_onr:"},  // no 2: not the last row of one part
      {rows(Set, {"1.1", "1.2"}), "Fehler: :pred_onr:"},
      {rows(List, {"1", "1.1"}), "Fehler: onrrec 0"},
      {rows(Bag, {"1", "1.1"}), "Fehler: onrrec 0"},
      {rows(Set, {}), "Set{E}[]"},
      {rows(Set, {"7"}), "Set{[NR; W; S]}[(NR:7, W:10, S:10)]"},
  };
  for (const auto& c : cases) {
    const std::string r = run_program(c.input, line);
    EXPECT_EQ(r, c.expected) << text(c.input);
  }
  // the new component before the number: the rows are ordered by it, the
  // parents still found by number
  EXPECT_EQ(run_program(rows(Set, {"1", "1.1", "2"}), "S := W nextonr S pred + W leftat NR"),
            "Set{[S; NR; W]}[(S:10, NR:1, W:10), (S:30, NR:1.1, W:20), (S:30, NR:2, W:30)]");
  // an empty value is kept, not refused
  EXPECT_EQ(run_program(rows(Set, {"1", "1.1"}), "S := empty_t nextonr S pred at W"),
            "Set{[NR; W; S]}[(NR:1, W:10, S:E), (NR:1.1, W:20, S:E)]");
}

TEST_F(Reconrext_unit, PredecessorReferencesBecomePlainReferences) {
  const tc_recext_r plain =
      ext_helpers::statement("S := 1 nextonr S pred + W at W").as<tc_recext_r>();
  const ex a = Reconrext1::omit_rec(plain.expr2);
  ASSERT_EQ(a.kind(), ex_kind::Generic2_ex);
  EXPECT_EQ(a.as<generic2_r>().arg1.kind(), ex_kind::V_ex);
}

}  // namespace
