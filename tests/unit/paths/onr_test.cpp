// Order numbers: numbering the nodes below roots of a child table ("onrs"),
// the numbering with a repeat check, the accumulation along order numbers
// and the renumbering ("reonr"), with their worked examples, the last two
// from program text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "paths/paths.hpp"
#include "paths_builders.hpp"
#include "ram/update.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"

namespace {

using namespace Types;
using namespace paths_builders;
using test_builders::text_of_failure;

// Runs f and gives back the text of its failure, or "no failure" when f returns normally, so a
// call that unexpectedly succeeds shows up as a plain text mismatch.
std::string fails(const std::function<void()>& f) { return text_of_failure(f, "no failure"); }

// Names in this scheme come back in the results: NODE tags the root and KID the numbered nodes,
// while the tag for the numbers is passed in by the call.
const scheme row_scheme = Tuple_s({Inj("NODE"), Coll_s(Set, Inj("KID"))});

// The child table of (node, {children}) rows.
Tabment children(const std::vector<std::pair<std::string, std::vector<std::string>>>& rows,
                 collsym c = Set) {
  // With the default Set, contents() sorts the rows into a tree, so their order in the call does
  // not matter. Bag and List are passed by the refusal cases.
  std::vector<Tabment> l;
  for (const auto& [n, kids] : rows) {
    std::vector<Tabment> k;
    for (const std::string& x : kids) k.push_back(G("KID", W(x)));
    // The children are a Set whatever c is, and the scheme is given explicitly, so a node without
    // children still has a typed, empty collection.
    l.push_back(T({G("NODE", W(n)), C(Set, Inj("KID"), k)}));
  }
  return C(c, row_scheme, l);
}
// A tag around Empty_t passes a name as an argument: the result tags its numbers with NR. A value
// inside the tag is refused, as Onrs.Refusals shows with G("NR", W("x")).
Tabment nr() { return G("NR", Empty_t); }
// The order number of depth n: "1.1. ... .1", n ones.
std::string ones(int n) {
  // The text has 2n - 1 characters, so ones(15) has 29 and ones(16) has 31, which puts the limit
  // of 30 between them.
  std::string s = "1";
  for (int i = 1; i < n; ++i) s += ".1";
  return s;
}
// Keeps the tags in the text, for the cases where the names matter; bare() is used where the
// numbers and values are enough.
std::string onrs(const Tabment& table, const Tabment& roots) {
  return show(Paths::onrs_t(table, T({nr(), roots})));
}

// ------------------------------------------------------------------ onrs

TEST(Onrs, WorkedExampleGivesTheFirstChildTheHighestPosition) {
  // Children are numbered from the last in set order: of b and c, c gets 1 and b gets 2. The child
  // d of b extends its parent's number to 2.1. The result set is then shown in order of the
  // numbers, not of the nodes.
  const Tabment t = children({{"a", {"b", "c"}}, {"b", {"d"}}});
  EXPECT_EQ(onrs(t, W("a")), "l{(<NODE>a,m{(<NR>1,<KID>c),(<NR>2,<KID>b),(<NR>2.1,<KID>d)})}");
  // The scheme is checked apart from the text because show() prints no schemes: a list of roots,
  // each with its own set of (NR, KID).
  EXPECT_EQ(test_builders::scheme_text(Tab_tree::type_t(Paths::onrs_t(t, T({nr(), W("a")})))),
            "List([NODE; Set([NR; KID])])");
}

TEST(Onrs, Numberings) {
  // A root may be a single word or a list of words. A list keeps its order and gives one element
  // per root, with an empty set for e, which has no children; an empty list of roots gives an
  // empty list.
  const Tabment t = children({{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}, {"e", {}}});
  const struct {
    Tabment table;
    Tabment roots;
    std::string result;
  } cases[] = {
      // d is reached along two ways and numbered once for each
      {t, W("a"), "l{(a,m{(1,c),(1.1,d),(2,b),(2.1,d)})}"},
      {t, C(List, Inj("WORT"), {W("b"), W("e")}), "l{(b,m{(1,d)}),(e,m{})}"},
      {t, C(List, Inj("WORT"), {}), "l{}"},
      {Tag0("TAB", t), W("b"), "l{(b,m{(1,d)})}"},
      {Tag0("", t), W("b"), "l{(b,m{(1,d)})}"},
  };
  // bare() strips tags, so the two tagged tables are compared here by their numbering alone;
  // whether the tag survives is checked below.
  for (const auto& c : cases)
    EXPECT_EQ(bare(Paths::onrs_t(c.table, T({nr(), c.roots}))), c.result) << show(c.roots);
  // The tag around the table is carried over to the result, and the names NODE, NR and KID stay at
  // their places inside it.
  EXPECT_EQ(show(Paths::onrs_t(Tag0("TAB", t), T({nr(), W("b")}))), "<TAB>l{(<NODE>b,m{(<NR>1,<KID>d)})}");
}

TEST(Onrs, DepthIsBoundedByTheLengthOfTheNumbers) {
  // A chain of 15 levels numbers to 29 characters; a 16th level, and any
  // cycle, runs over 30.
  std::vector<std::pair<std::string, std::vector<std::string>>> rows;
  // Sixteen rows link n0 to n16, one child each, so n16 would need a number of sixteen parts.
  for (int i = 0; i < 16; ++i)
    rows.push_back({"n" + std::to_string(i), {"n" + std::to_string(i + 1)}});
  const Tabment deep = children(rows);
  // Must come after deep is built, which needs the sixteenth row. With that row gone, n15 is the
  // deepest node, at fifteen parts and 29 characters.
  rows.pop_back();
  const Tabment r = Paths::onrs_t(children(rows), T({nr(), W("n0")}));
  // fifteen rows deep: each node numbered one level below the one before
  std::string chain;
  // Builds the expected elements as (1,n1), (1.1,n2) and so on. In a chain each node is an only
  // child and so has position 1, which makes its number ones(i).
  for (int i = 1; i <= 15; ++i)
    chain +=
        (i > 1 ? "," : "") + std::string("(<NR>") + ones(i) + ",<KID>n" + std::to_string(i) + ")";
  EXPECT_EQ(show(r), "l{(<NODE>n0,m{" + chain + "})}");
  EXPECT_EQ(fails([&] {
              Paths::onrs_t(deep, T({nr(), W("n0")}));
            }),
            "NR zu lang: 1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1");
  // Two nodes pointing at each other number like an endless chain, so the failure names the same
  // sixteen-part number as the deep table above.
  EXPECT_EQ(fails([&] {
              Paths::onrs_t(children({{"a", {"b"}}, {"b", {"a"}}}), T({nr(), W("a")}));
            }),
            "NR zu lang: 1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1");
}

TEST(Onrs, Refusals) {
  const Tabment t = children({{"a", {"b"}}, {"b", {}}});
  // Built by hand because children() tags each child with KID; here the child is a bare Empty_t,
  // which is refused when the root's children are numbered.
  const Tabment with_empty_child =
      C(Set, row_scheme, {T({G("NODE", W("a")), C(Set, Inj("KID"), {Empty_t})})});
  // An unknown root and a bag as table share the text "onrs_t 3". The list table has two rows
  // because contents() turns a single one into One_c instead of a list. In the last case the bag
  // hangs below b, so it is met one level down, after the root's own set was accepted.
  const struct {
    Tabment table;
    Tabment args;
    std::string text;
  } cases[] = {
      {t, T({nr(), W("a"), W("b")}), "onrs_t"},
      {t, W("a"), "onrs_t"},
      {t, T({G("NR", W("x")), W("a")}), "<name_of_tbt> must be invoked on a tagged empty tabment."},
      {t, T({nr(), W("z")}), "onrs_t 3"},
      {children({{"a", {"b"}}}, Bag), T({nr(), W("a")}), "onrs_t 3"},
      {children({{"a", {"b"}}, {"b", {}}}, List), T({nr(), W("a")}),
       "Bei Listen sind nur Zahlwerte zugelassen."},
      {W("x"), T({nr(), W("a")}), " the table has to start with a collection"},
      {with_empty_child, T({nr(), W("a")}), "onrs0_t XYZ"},
      {C(Set, row_scheme,
         {T({G("NODE", W("a")), C(Set, Inj("KID"), {G("KID", W("b"))})}),
          T({G("NODE", W("b")), C(Bag, Inj("KID"), {G("KID", W("c"))})})}),
       T({nr(), W("a")}), "onrs0_t add_snr 2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fails([&] { Paths::onrs_t(c.table, c.args); }), c.text) << show(c.args);
}

// ------------------------------------------------------ with repeat check

const scheme pair_row = Tuple_s({Inj("NODE"), Coll_s(Set, Tuple_s({Inj("KID"), Inj("W")}))});

// Rows whose children are (child, weight 1) pairs.
Tabment pair_rows(const std::vector<std::pair<std::string, std::vector<std::string>>>& rows) {
  // Same layout as children(), but each child is a tuple, as onrs_cyc_t requires: the plain KID
  // sets of children() are refused with "PIPIPech".
  std::vector<Tabment> l;
  for (const auto& [n, kids] : rows) {
    std::vector<Tabment> k;
    // The constant weight shows that the rest of a child's tuple is carried along unchanged behind
    // its number.
    for (const std::string& x : kids) k.push_back(T({G("KID", W(x)), G("W", I(1))}));
    l.push_back(T({G("NODE", W(n)), C(Set, Tuple_s({Inj("KID"), Inj("W")}), k)}));
  }
  return C(Set, pair_row, l);
}
// Passes one start and one end value, both untagged, since tagged ones are refused. The end value
// need not occur in the table: "z" is used where no node should match it.
std::string onrs_cyc(const Tabment& table, const std::string& start, const std::string& end) {
  return bare(Paths::onrs_cyc_t(table, T({nr(), W(start), W(end)})));
}

TEST(OnrsCyc, NumbersLikeOnrsAndEndsInCycles) {
  // The numbering is the one from the onrs example, but the result is a flat set without the root,
  // and the tag TAB around the table is not carried over.
  const Tabment t = pair_rows({{"a", {"b", "c"}}, {"b", {"d"}}});
  EXPECT_EQ(show(Paths::onrs_cyc_t(Tag0("TAB", t), T({nr(), W("a"), W("z")}))),
            "m{(<NR>1,<KID>c,<W>1),(<NR>2,<KID>b,<W>1),(<NR>2.1,<KID>d,<W>1)}");
  EXPECT_EQ(onrs_cyc(t, "a", "a"), "m{(1,c,1),(2,b,1),(2.1,d,1)}");
  // A cycle through the start ends at the start; one below it at the node
  // that comes back.
  EXPECT_EQ(onrs_cyc(pair_rows({{"a", {"b"}}, {"b", {"a"}}}), "a", "a"), "m{(1,b,1),(1.1,a,1)}");
  // Here the cycle b, c, b lies below the start: b appears a second time as 1.1.1 and is not
  // followed further, so the numbering ends although neither the start nor the end comes back.
  EXPECT_EQ(onrs_cyc(pair_rows({{"a", {"b"}}, {"b", {"c"}}, {"c", {"b"}}}), "a", "z"),
            "m{(1,b,1),(1.1,c,1),(1.1.1,b,1)}");
  // No limit on the length of the numbers.
  std::vector<std::pair<std::string, std::vector<std::string>>> rows;
  // Twenty levels give a last number of 39 characters, well past the 30 at which onrs_t fails.
  for (int i = 0; i < 20; ++i)
    rows.push_back({"n" + std::to_string(i), {"n" + std::to_string(i + 1)}});
  std::string chain;
  for (int i = 1; i <= 20; ++i)
    chain += (i > 1 ? ",(" : "(") + ones(i) + ",n" + std::to_string(i) + ",1)";
  EXPECT_EQ(onrs_cyc(pair_rows(rows), "n0", "z"), "m{" + chain + "}");
}

TEST(OnrsCyc, TheRepeatCheckKeepsOutAStartWhoseNumberBeginsLikeOneBefore) {
  // z -> b01 .. b11 and z itself, b01 -> z: the start below b01 (12.1)
  // comes first, and the start as its own last child (1) is kept out, as
  // "1" begins "12.1"; with an end of another value it stays.
  std::vector<std::string> kids;
  // The names are padded to two digits so that word order equals number order. With z sorting
  // last, z gets position 1, b11 gets 2 and b01 gets 12, which produces the pair of numbers 1 and
  // 12.1.
  for (int i = 1; i <= 11; ++i)
    kids.push_back(std::string(i < 10 ? "b0" : "b") + std::to_string(i));
  kids.push_back("z");
  const Tabment t = pair_rows({{"z", kids}, {"b01", {"z"}}});
  // Start and end are both z, so the check applies to z: twelve children and one deeper z would
  // make thirteen elements, and twelve remain.
  const std::string same = onrs_cyc(t, "z", "z");
  EXPECT_EQ(same, "m{(2,b11,1),(3,b10,1),(4,b09,1),(5,b08,1),(6,b07,1),(7,b06,1),(8,b05,1),(9,b04,1),(10,b03,1),(11,b02,1),(12,b01,1),(12.1,z,1)}");
  // With end y the check does not touch z, and all thirteen elements stay. Neither z is followed
  // further, because it is the start coming back.
  EXPECT_EQ(onrs_cyc(t, "z", "y"), "m{(1,z,1),(2,b11,1),(3,b10,1),(4,b09,1),(5,b08,1),(6,b07,1),(7,b06,1),(8,b05,1),(9,b04,1),(10,b03,1),(11,b02,1),(12,b01,1),(12.1,z,1)}");
  // Two ways back to the start whose numbers begin differently both stay.
  EXPECT_EQ(onrs_cyc(pair_rows({{"a", {"b", "c"}}, {"b", {"a"}}, {"c", {"a"}}}), "a", "a"),
            "m{(1,c,1),(1.1,a,1),(2,b,1),(2.1,a,1)}");
}

TEST(OnrsCyc, Refusals) {
  // Node e exists but has no children, which is a failure here, "Das Ergebnis ist leer", while
  // onrs_t answers a childless root with an empty set.
  const Tabment t = pair_rows({{"a", {"b"}}, {"e", {}}});
  const Tabment plain = children({{"a", {"b"}}});
  const struct {
    Tabment table;
    Tabment args;
    std::string text;
  } cases[] = {
      {t, T({nr(), W("a")}), "onr2m_cyc_t"},
      {t, T({W("x"), W("a"), W("z")}), "onr2m_cyc_t"},
      {t, T({nr(), W("q"), W("z")}), "{onrs_cyc_t}[paths] ot2snr0"},
      {t, T({nr(), G("NODE", W("a")), W("z")}), ":ov:"},
      {t, T({nr(), W("a"), G("X", W("z"))}), ":ende:"},
      {t, T({nr(), W("e"), W("z")}), "Das Ergebnis ist leer"},
      {plain, T({nr(), W("a"), W("z")}), "PIPIPech"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fails([&] { Paths::onrs_cyc_t(c.table, c.args); }), c.text) << show(c.args);
}

// -------------------------------------------- from program text: the runner

class FromProgram : public testing::Test {
 protected:
  // Googletest calls this once, before the first test of the suite. Tests that run program text
  // need the fixture; the plain TEST cases build their Tabments by hand and call Paths directly.
  static void SetUpTestSuite() {
    Util::init();
    Velk_int::init();
    Update::init();
    Startup::wire();
    Runvelk::init();
  }
  static Tabment run(const std::string& program) {
    return Runvelk::runtab(program);
  }
  static std::string answer(const std::string& program) {
    return Runvelk::run_string("tab", 100, "no", program);
  }
};

// Lines with a blank X column belong to the row above them, so all four numbers fall into the
// inner set of a.
const char* const numbered_values = R"(<TAB!
<META!
TABMENT ! X,(NR,V m) m
X ! WORT
NR ! ONR
V ! ZAHL
!META>
X ,(NR     ,V  m) m

a   1       2
    1.1     3
    1.1.1   4
    1.2     5
!TAB>
)";

TEST_F(FromProgram, AccumulationWorkedExample) {
  const Tabment data = run(numbered_values);
  // The parameters are the name of the new column, a word that is "x" throughout these tests, the
  // operator, and the name of the column to accumulate.
  const auto params = [](const std::string& op) { return T({W("P"), W("x"), W(op), W("V")}); };
  // Each value is combined with the result one level above, not with its neighbour: 1.1 gives 3*2
  // = 6, 1.1.1 gives 4*6 = 24, and 1.2 goes back to level 1 for 5*2 = 10.
  EXPECT_EQ(bare(Paths::onrrec_t(data, params("*"))),
            "m{(a,m{(1,2,2),(1.1,3,6),(1.1.1,4,24),(1.2,5,10)})}");
  EXPECT_EQ(bare(Paths::onrrec_t(data, params("+"))),
            "m{(a,m{(1,2,2),(1.1,3,5),(1.1.1,4,9),(1.2,5,7)})}");
  // The tag D around the table does not appear in the result scheme, and the new column P is
  // placed last in the inner tuple.
  const Tabment r = Paths::onrrec_t(Tag0("D", data), params("+"));
  EXPECT_EQ(test_builders::scheme_text(Tab_tree::type_t(r)), "Set([X; Set([NR; V; P])])");
  EXPECT_EQ(Runvelk::print_tbt("tab", 100, "normal", r),
            "X ,(NR   ,V ,P  m) m\n\n"
            "a   1     2  2\n"
            "    1.1   3  5\n"
            "    1.1.1 4  9\n"
            "    1.2   5  7");
}

TEST(Onrrec, Accumulations) {
  const scheme s = Tuple_s({Inj("NR"), Inj("V")});
  const auto set = [&s](const std::vector<std::pair<std::string, Tabment>>& l) {
    std::vector<Tabment> e;
    for (const auto& [o, v] : l) e.push_back(T({G("NR", O(o)), G("V", v)}));
    return C(Set, s, e);
  };
  // The outer scheme is fixed, so the cases vary only the inner set, held in a single element with
  // X a.
  const auto data = [](const Tabment& inner) {
    return C(Set, Tuple_s({Inj("X"), Coll_s(Set, Tuple_s({Inj("NR"), Inj("V")}))}),
             {T({G("X", W("a")), inner})});
  };
  const auto p = [](const std::string& op) { return T({W("P"), W("x"), W(op), W("V")}); };
  // Results are kept per level. With no level above, "+" starts from 1, so a lone 1.1 gives 3+1 =
  // 4. Where 1.2 is absent, 1.2.1 uses the last level 2 result, that of 1.1, and gives 4+4 = 8. A
  // float stays a float further down: 3 times 1. is 3.
  const struct {
    Tabment d;
    std::string op, result;
  } cases[] = {
      {data(set({{"1", I(2)}, {"1.1", El_tab(Float_v(0.5))}, {"1.1.1", I(3)}})), "*",
       "m{(a,m{(1,2,2),(1.1,0.5,1.),(1.1.1,3,3.)})}"},
      {data(set({{"2", I(3)}, {"5", I(4)}})), "-", "m{(a,m{(2,3,3),(5,4,4)})}"},  // level 1 only
      {data(set({{"1.1", I(3)}})), "+", "m{(a,m{(1.1,3,4)})}"},                   // no level above
      {data(set({{"1.1", I(3)}, {"1.2.1", I(4)}})), "+", "m{(a,m{(1.1,3,4),(1.2.1,4,8)})}"},
      {data(C(Set, s, {})), "+", "m{(a,m{})}"},
      {C(Set, Tuple_s({Inj("X"), Coll_s(Set, Inj("Y"))}), {}), "?", "m{}"},
  };
  // The last case passes the operator "?" and names missing from the scheme and still succeeds, as
  // an empty table gives nothing to accumulate.
  for (const auto& c : cases) EXPECT_EQ(bare(Paths::onrrec_t(c.d, p(c.op))), c.result) << c.op;
}

TEST(Onrrec, Refusals) {
  const scheme s = Tuple_s({Inj("NR"), Inj("V")});
  const auto data = [&s](const Tabment& inner) {
    return C(Set, Tuple_s({Inj("X"), Coll_s(Set, s)}), {T({G("X", W("a")), inner})});
  };
  const auto one = [&](const std::string& o, const Tabment& v) {
    return data(C(Set, s, {T({G("NR", O(o)), G("V", v)})}));
  };
  // The depth limit lies between these two: 39 parts are accepted, 40 run out of bounds. The loop
  // adds 38 parts to the first.
  std::string parts39 = "1", parts40;
  for (int i = 1; i < 39; ++i) parts39 += ".1";
  parts40 = parts39 + ".1";
  const auto p = [](const std::string& op) { return T({W("P"), W("x"), W(op), W("V")}); };
  // Each case has its own parameters, since several failures come from them: one too few, an old
  // name of another string kind, a tagged new name, a number as operator. "-" passes on level 1
  // but fails at 1.1, where it would be applied. The Mix_s case fails although its table is empty,
  // so the scheme alone is enough.
  const struct {
    Tabment d;
    Tabment params;
    std::string text;
  } cases[] = {
      {one("1", I(1)), T({W("P"), W("x"), W("+")}), "Input muss insgesamt 5 Objekte beinhalten"},
      {one("1", I(1)), T({W("P"), W("x"), W("+"), El_tab(String_v("V"))}),
       "falsche Eingabe für alten Namen"},
      {one("1", I(1)), T({G("N", W("P")), W("x"), W("+"), W("V")}),
       "falsche Eingabe für neuen Name"},
      {W("a"), p("+"), ":onrrec_t :"},
      {C(Set, Inj("X"), {G("X", W("a"))}), p("+"), ":onrrec_t:"},
      {one("1", I(1)), T({W("P"), W("x"), I(1), W("V")}), "falsche Eingabe für Operation"},
      {data(C(List, s, {T({G("NR", O("1")), G("V", I(1))})})), p("+"), "onrrec 0"},
      {one("1", El_tab(Ratio_v(Velk_int::big_int_of_int(1), Velk_int::big_int_of_int(2)))), p("+"),
       "Wieso"},
      {one("1.1", I(1)), p("-"), "nur + und * sinnvoll"},
      {one("1", W("z")), p("+"), "Wieso"},
      {data(C(Set, s, {T({G("NR", O("1")), G("Q", I(1))})})), p("+"), "name nicht vorhanden"},
      {data(C(Set, s, {T({G("NR", O("1")), I(1)})})), p("+"), ":anz0:"},
      {data(C(Set, s, {T({W("x"), G("V", I(1))})})), p("+"), "nats"},
      {one(parts39, I(1)), p("+"), "no failure"},
      {one(parts40, I(1)), p("+"), "index out of bounds"},
      {C(Set, Tuple_s({Inj("X"), Mix_s}), {}), p("+"), "replace3_s"},
  };
  // One case expects "no failure", the accepted depth of 39, so the loop checks both sides of that
  // limit.
  for (const auto& c : cases)
    EXPECT_EQ(text_of_failure<Velk::Exn>([&] { Paths::onrrec_t(c.d, c.params); }, "no failure"),
              c.text)
        << show(c.d);
}

// ------------------------------------------------------------------ reonr

// The result and the trace lines of one renumbering.
std::pair<std::string, std::string> reonr(const std::function<Tabment()>& f) {
  // Flushing before the capture keeps earlier trace lines out of it; flushing again before reading
  // it makes sure the last lines of this run are in.
  Trace::flush();
  testing::internal::CaptureStdout();
  // A failure is turned into its text and takes the place of the result, so the tables can list
  // refusals beside results and still check the trace written before the failure.
  const std::string r =
      test_builders::result_or<Velk::Exn>([&] { return show(f()); }, [](const Velk::Exn& e) { return e.text(); });
  Trace::flush();
  return {r, testing::internal::GetCapturedStdout()};
}

Tabment onr_set(const std::vector<std::string>& l) {
  std::vector<Tabment> e;
  for (const std::string& o : l) e.push_back(G("NR", O(o)));
  return C(Set, Inj("NR"), e);
}

TEST_F(FromProgram, RenumberingWorkedExample) {
  // Elements are taken from the last: 2 becomes 1, 1 becomes 1.1 as a child of it, and 0 steps
  // back out to 2. The trace shows each number beside the one given before, starting from 0, which
  // the sorted result cannot show.
  const auto [text, trace] = reonr([] {
    return run("<TAB!\n<META!\nTABMENT ! NR m\nNR ! ONR\n!META>\nNR m\n\n0\n1\n2\n!TAB>\nreonr\n");
  });
  EXPECT_EQ(text, "m{<NR>1,<NR>1.1,<NR>2}");
  EXPECT_EQ(trace, "lastonr:0\nresnew:1\nlastonr:1\nresnew:1.1\nlastonr:1.1\nresnew:2\n");
}

TEST(Reonr, Renumberings) {
  const scheme tup = Tuple_s({Inj("NR"), Inj("X")});
  // An empty trace tells a Tabment that was left alone from one whose numbers happen to stay the
  // same. In the last case one element is renumbered before the untagged one fails, hence one pair
  // of lines ahead of "reonr_tl".
  const struct {
    Tabment t;
    std::string result, trace;
  } cases[] = {
      {onr_set({"7"}), "m{<NR>1}", "lastonr:0\nresnew:1\n"},
      {onr_set({"1", "2"}), "m{<NR>1,<NR>1.1}", "lastonr:0\nresnew:1\nlastonr:1\nresnew:1.1\n"},
      // the second set continues from the first
      {T({onr_set({"5"}), onr_set({"9"})}), "(m{<NR>1},m{<NR>2})",
       "lastonr:0\nresnew:1\nlastonr:1\nresnew:2\n"},
      // only the first component of a tuple changes
      {C(Set, tup, {T({G("NR", O("4")), G("X", W("q"))})}), "m{(<NR>1,<X>q)}",
       "lastonr:0\nresnew:1\n"},
      // not renumbered: a list, and untagged order numbers
      {C(List, Inj("NR"), {G("NR", O("4"))}), "l{<NR>4}", ""},
      {C(Set, Inj("ONR"), {O("4"), O("5")}), "m{4,5}", ""},
      {C(Set, Inj("A"), {G("A", W("x"))}), "m{<A>x}", ""},
      // the cases of the last number: a longer old one, a sibling, a child
      {onr_set({"1.1.1", "2"}), "m{<NR>1,<NR>1.1}", "lastonr:0\nresnew:1\nlastonr:1\nresnew:1.1\n"},
      {onr_set({"3", "4", "5"}), "m{<NR>1,<NR>2,<NR>3}",
       "lastonr:0\nresnew:1\nlastonr:1\nresnew:2\nlastonr:2\nresnew:3\n"},
      {C(Set, Coll_s(Set, Inj("A")), {C(Set, Inj("A"), {})}), "re_onr hilf", ""},
      {C(Set, Tuple_s({Inj("NR"), Inj("X")}),
         {T({W("x"), G("X", W("q"))}), T({G("NR", O("1")), G("X", W("q"))})}),
       "reonr_tl", "lastonr:0\nresnew:1\n"},
  };
  for (const auto& c : cases) {
    const auto [text, trace] = reonr([&] { return Paths::reonr_t(c.t); });
    EXPECT_EQ(text, c.result) << show(c.t);
    EXPECT_EQ(trace, c.trace) << show(c.t);
  }
}

TEST(Reonr, ElementsThatWouldBecomeEqualFailInsteadOfMerging) {
  // From the last: 3 -> 1, 2 -> 2, the eight 1s -> 3 .. 10, then 0 -> 2,
  // which (NR 2, X a) already has.
  const scheme tup = Tuple_s({Inj("NR"), Inj("X")});
  // Elements 0 and 2 share X a on purpose, since two elements can only become equal if everything
  // but the number agrees.
  std::vector<Tabment> l{T({G("NR", O("0")), G("X", W("a"))}), T({G("NR", O("2")), G("X", W("a"))}),
                         T({G("NR", O("3")), G("X", W("z"))})};
  // Eight elements with the old number 1, kept apart by their X, push the last number to 10, the
  // point from which the old 0 is given 2.
  for (char x = 'b'; x <= 'i'; ++x) l.push_back(T({G("NR", O("1")), G("X", W(std::string(1, x)))}));
  const auto [text, trace] = reonr([&] { return Paths::reonr_t(C(Set, tup, l)); });
  // The failure names the number at which the two elements meet; merging them silently would have
  // lost a row.
  EXPECT_EQ(text, "reonr: Elemente fallen zusammen bei 2");
}

}  // namespace
