// The hierarchical sequence writer: data lines, level name lines, the
// answers of every meta mode, and the pieces it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types/types_print.hpp"
#include "core/util/fast_ways.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/tab/tabment2table.hpp"
#include "io/hsq/tabment2table_hsq.hpp"
#include "tab_fixture.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Types;
using namespace tabfix;
using test_builders::quiet_text_of_failure;
namespace sc = test_builders::schemes;

// The set of records (A, B, {C}) with the values tagged by their column
// names: (1, x, {10, 11}) and (2, z, {12}).
Tabment abc_example() {
  const scheme c = Inj("C");
  const scheme rec = Tuple_s({Inj("A"), Inj("B"), sc::M(c)});
  const auto row = [&](int64_t a, const std::string& b, std::vector<int64_t> cs) {
    std::vector<Tabment> inner;
    for (int64_t v : cs) inner.push_back(Tg("C", I(v)));
    return Tup({Tg("A", I(a)), Tg("B", T(b)), Col(Set, c, inner)});
  };
  return Col(Set, rec, {row(1, "x", {10, 11}), row(2, "z", {12})});
}

const std::string abc_meta =
    "TABMENT ! A,B,Cm m\nA ! ZAHL\nB ! TEXT\nC ! ZAHL\n";

TEST(HsqWrite, ExampleInEveryMetaModeAndBothForms) {
  const std::string data_v = "1 x \n 10 \n 11 \n2 z \n 12 ";
  const std::string data_h = "1 x \n 10 11 \n2 z \n 12 ";
  const std::string levels = "A B \n C";
  const std::string meta = abc_meta;
  const std::string scheme_line = "A,B,Cm m \n";
  struct Case {
    bool horizontal;
    std::string mode;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {false, "normal", scheme_line + levels + "\n\n" + data_v},
      {true, "normal", scheme_line + levels + "\n\n" + data_h},
      {false, "both", "<META!\n" + meta + "!META>\n" + levels + "\n\n" + data_v},
      {true, "both", "<META!\n" + meta + "!META>\n" + levels + "\n\n" + data_h},
      {false, "only", meta + "\n\n"},
      {true, "no", "\n\n" + data_h},
      {false, "no", "\n\n" + data_v},
      // Any other text counts as "both".
      {false, "", "<META!\n" + meta + "!META>\n" + levels + "\n\n" + data_v},
      {false, "normalx", "<META!\n" + meta + "!META>\n" + levels + "\n\n" + data_v},
      {false, "NORMAL", "<META!\n" + meta + "!META>\n" + levels + "\n\n" + data_v},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tabment2table::tabment2hsq(c.horizontal, 80, c.mode, abc_example(), {}), c.expected)
        << "mode " << c.mode << " horizontal " << c.horizontal;
}

TEST(HsqWrite, DataLines) {
  const scheme z = Inj("ZAHL");
  const scheme cd = Tuple_s({Inj("TEXT"), Inj("TEXT")});
  struct Case {
    const char* what;
    bool horizontal;
    Tabment t;
    std::string lines;
  };
  const std::vector<Case> cases = {
      {"empty", false, Empty_t, ""},
      {"set of values", false, Col(Set, z, {I(3), I(1), I(2)}), "\n1 \n2 \n3 "},
      {"set of values, horizontal", true, Col(Set, z, {I(3), I(1), I(2)}), "\n1 2 3 "},
      {"empty set, horizontal", true, Col(Set, z, {}), "\n"},
      {"value texts", false,
       Lst(Inj("MIXE"), {T(""), W(""), T("a b"), W("a b"), T("q\"x")}),
       "\n\"\" \n\"\" \n\"a b\" \n\"a b\" \nq\"x "},
      {"value texts on a record line", false,
       Tup({T(""), W(""), T("a b"), W("a b"), T("q\"x"), Col(Set, z, {I(1)})}),
       "\n\"\" \"\" \"a b\" \"a b\" q\"x \n 1 "},
      {"two atoms over a set of pairs", false,
       Tup({T("a"), T("b"), Lst(cd, {Tup({T("c1"), T("d1")}), Tup({T("c2"), T("d2")})})}),
       "\na b \n c1 d1 \n c2 d2 "},
      {"two sets side by side", false, Tup({Col(Set, z, {I(1), I(2)}), Col(Set, z, {I(3)})}),
       "\n1 \n2  \n 3  "},
      {"set then two atoms", false, Tup({Col(Set, z, {I(1), I(2)}), T("a"), T("b")}),
       "\n1 \n2  \n a b "},
      {"one simple component before a set", false, Tup({I(1), Col(Set, z, {I(2)})}),
       "\n1\n 2 "},
      // An element that is a set, or a record that begins with one, has a
      // line of its own, "_": nothing else would tell where one element's
      // set ends and the next one's begins.
      {"list of sets", false,
       Lst(sc::M(z), {Col(Set, z, {I(3)}), Col(Set, z, {I(1), I(2)})}),
       "\n_\n 3 \n_\n 1 \n 2 "},
      {"records that begin with a set", false,
       Lst(Tuple_s({sc::M(z), Inj("TEXT")}),
           {Tup({Col(Set, z, {I(1), I(2)}), T("a")}), Tup({Col(Set, z, {I(3)}), T("b")})}),
       "\n_\n 1 \n 2  \n  a\n_\n 3  \n  b"},
      // The values after the set in the list's records have a level of
      // their own: the set after the list stands below it.
      {"set after a list whose records end in a value", false,
       Tup({Lst(Tuple_s({z, sc::M(z), Inj("TEXT")}), {Tup({I(1), Col(Set, z, {I(2)}), T("a")})}),
            Col(Set, z, {I(3)})}),
       "\n1\n 2  \n  a \n   3  "},
      {"optional among several simple components", false,
       Tup({Col(S1, z, {}), Col(S1, z, {I(4)}), I(1), Col(Set, z, {I(2)})}), "\n_ 4 1 \n 2 "},
      // Written "_": an empty line would be passed over by the reader, and
      // the set would go to the record before.
      {"empty optional as the only simple component", false,
       Tup({Col(S1, z, {}), Col(Set, z, {I(2)})}), "\n_\n 2 "},
      {"format tag on a record line of several components", false,
       Tup({Tg("_APO3", I(1234567)), I(5), Col(Set, z, {I(2)})}), "\n1'234'567 5 \n 2 "},
      {"format tag on a record line of one component", false,
       Tup({Tg("_APO3", I(1234567)), Col(Set, z, {I(2)})}), "\n1234567\n 2 "},
      {"format tag over a value line", false,
       Col(Set, Inj("_APO3"), {Tg("_APO3", I(1234567))}), "\n1'234'567 "},
      {"outer format tag does not reach a record line", false,
       Tg("_APO3", Tup({I(1234567), I(5), Col(Set, z, {I(7654321)})})),
       "\n1234567 5 \n 7'654'321 "},
      {"format tag over a horizontal collection", true,
       Tg("_APO3", Col(Set, z, {I(1000), I(2000)})), "\n1'000 2'000 "},
      {"tagged set in a record", false, Tup({I(1), Tg("B", Col(Set, z, {I(2), I(3)}))}),
       "\n1  "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tabment2table::segmentsstr(c.horizontal, c.t), c.lines) << c.what;
}

TEST(HsqWrite, LevelNameLinesStandOnTheLevelsOfTheDataLines) {
  // A record that begins with a collection has a line "_" of its own and
  // its components one level deeper; so have the names.
  const scheme z = Inj("ZAHL");
  const scheme b = Inj("B");
  const auto L = [](const scheme& e) { return Coll_s(List, e); };
  struct Case {
    scheme s;
    const char* names;
  };
  const Case cases[] = {
      {sc::M(Tuple_s({Inj("A"), L(b)})), "A \n B"},
      {L(Tuple_s({sc::M(z), Inj("TEXT")})), "_\n ZAHL\n  TEXT "},
      {L(Tuple_s({Inj("A"), L(Tuple_s({L(b), Inj("C")}))})), "A \n _\n  B\n   C "},
      {L(sc::M(z)), "_\n ZAHL"},
      // A record that is no element of a collection has no such line.
      {Tuple_s({sc::M(z), Inj("TEXT")}), "ZAHL\n TEXT "},
  };
  for (const Case& c : cases) EXPECT_EQ(Tabment2table::scheme2segstrs(c.s), c.names) << c.names;

  // The answer saved as it came reads back, its name lines as a first
  // record, as they stand on the levels of the rows.
  const Tabment rows = Lst(Tuple_s({L(b), Inj("C")}),
                           {Tup({Lst(b, {Tg("B", W("x")), Tg("B", W("y"))}), Tg("C", W("k"))}),
                            Tup({Lst(b, {Tg("B", W("z"))}), Tg("C", W("m"))})});
  const std::string answer = Tabment2table::tabment2hsq(false, 80, "normal", rows, {});
  EXPECT_EQ(answer, "Bl,C l \n_\n B\n  C \n\n_\n x \n y  \n  k\n_\n z  \n  m");
  EXPECT_EQ(Types_print::ppflat(test_builders::quietly([&] { return Tab2tbt::hsqfile2tbt(false, "", answer, false); })),
            "{[{<B>('B');};<C>('C');];[{<B>('x');<B>('y');};<C>('k');];[{<B>('z');};<C>('m');];}");
}

TEST(HsqWrite, FirstLineNotAtLevelZeroIsTrimmed) {
  const scheme z = Inj("ZAHL");
  const Tabment t = Tup({Col(Set, z, {}), Col(Set, z, {I(1)})});
  EXPECT_EQ(Tabment2table::segmentsstr(false, t), " \n 1  ");
  EXPECT_EQ(Tabment2table::tabment2hsq(false, 0, "no", t, {}), "\n\n1  ");
}

TEST(HsqWrite, Refusals) {
  const scheme z = Inj("ZAHL");
  const Tabment alt = Alternate_t({z, Inj("TEXT")}, I(1));
  struct Case {
    const char* what;
    bool horizontal;
    Tabment t;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"alternate", false, Lst(z, {alt, I(2)}), "segments nicht definiert"},
      {"horizontal mixed collection", true, Coll_t(Set, Mix_s, One_c(I(1))),
       "comp_no nicht definiert"},
      {"horizontal tuple element", true, Col(Set, Inj("P"), {Tg("P", Tup({I(1), I(2)}))}),
       "seg_hori nicht definiert"},
      {"optional of two elements as the single simple component", false,
       Tup({Coll_t(S1, z, List_c(clist{2, {I(1), I(2)}})), Col(Set, z, {I(2)})}),
       "seg1 nicht definiert *"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::segmentsstr(c.horizontal, c.t); }),
              c.failure)
        << c.what;
  // A text with a line end would read back as two lines: the writer
  // refuses it and names the cell, in every position a value takes.
  const std::string cut = "Der Text der Zelle B enthaelt einen Zeilenumbruch, den die Form hsq nicht tragen kann: \"x\\ny\"";
  const scheme ab = Tuple_s({Inj("A"), Inj("B")});
  const struct {
    bool horizontal;
    Tabment t;
    std::string failure;
  } lines[] = {
      {false, Col(Set, ab, {Tup({Tg("A", I(1)), Tg("B", T("x\ny"))})}), cut},
      {false, Col(Set, ab, {Tup({Tg("A", I(1)), Tg("B", T("x\ry"))})}),
       "Der Text der Zelle B enthaelt einen Zeilenumbruch, den die Form hsq nicht tragen kann: \"x\\ry\""},
      {true, Col(Set, Inj("B"), {Tg("B", T("x\ny")), Tg("B", T("z"))}), cut},
      {false, Lst(Inj("TEXT"), {T("a"), T("x\ny")}),
       "Der Text der Zelle TEXT enthaelt einen Zeilenumbruch, den die Form hsq nicht tragen kann: \"x\\ny\""},
  };
  for (const auto& c : lines) {
    EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::segmentsstr(c.horizontal, c.t); }), c.failure);
    // The answer of rows of single values is written straight from the
    // rows, and refuses alike.
    EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::tabment2hsq(c.horizontal, 0, "both", c.t, {}); }),
              c.failure);
  }
  // Such rows, tagged or not, one value or several a row, in every mode.
  const Tabment rows = Col(Set, ab, {Tup({Tg("A", I(2)), Tg("B", T(""))}), Tup({Tg("A", I(1)), Tg("B", T("x y"))})});
  EXPECT_EQ(Tabment2table::tabment2hsq(false, 0, "both", Tg("R", rows), {}),
            "<META!\nTABMENT ! R\nR ! A,B m\nA ! ZAHL\nB ! TEXT\n!META>\nA B \n\n1 \"x y\" \n2 \"\" ");
  EXPECT_EQ(Tabment2table::tabment2hsq(true, 0, "normal", rows, {}), "A,B m \nA B \n\n1 \"x y\" \n2 \"\" ");
  EXPECT_EQ(Tabment2table::tabment2hsq(false, 0, "no", Lst(Inj("A"), {Tg("A", W("_")), Tg("A", W("b"))}), {}),
            "\n\n\"_\" \nb ");
  // A part that the reader could not build back by the rules is refused
  // before anything is written, naming the part and the form; mode "only"
  // gives the rules.
  const scheme nl = Tuple_s({Inj("NAME"), Inj("LEUTE")});
  const Tabment words = Lst(Inj("WORT"), {W("Anna"), W("Bernd")});
  const struct {
    const char* what;
    bool horizontal;
    Tabment t;
    std::string failure;
  } parts[] = {
      {"a part of mixed structures", false,
       Lst(nl, {Tup({Tg("NAME", W("a")), Tg("LEUTE", Tup({Tg("X", I(1))}))}),
                Tup({Tg("NAME", W("b")), Tg("LEUTE", Tup({Tg("Y", I(1)), Tg("Z", I(2))}))})}),
       "Die Form hsq kann den Teil LEUTE (Regel LEUTE ! MIX: Teile verschiedener Gestalt) nicht tragen"},
      {"a part of mixed structures met first as a value", false,
       Lst(nl, {Tup({Tg("NAME", W("a")), Tg("LEUTE", I(1))}),
                Tup({Tg("NAME", W("b")), Tg("LEUTE", Tup({Tg("Y", I(1)), Tg("Z", I(2))}))})}),
       "Die Form hsq kann den Teil LEUTE (Regel LEUTE ! MIX: Teile verschiedener Gestalt) nicht tragen"},
      {"a value rule over a collection", false,
       Lst(nl, {Tup({Tg("NAME", W("a")), Tg("LEUTE", words)}), Tup({Tg("NAME", W("b")), Tg("LEUTE", I(1))})}),
       "Die Form hsq kann die Zelle LEUTE (Kollektion WORTl; Regel LEUTE ! MIXE) nicht tragen"},
      {"mixed values inside a record", false,
       Lst(nl, {Tup({Tg("NAME", W("a")), Tg("LEUTE", Lst(Mixe_s, {W("x"), I(1)}))})}),
       "Die Form hsq kann die Kollektion gemischter Werte LEUTE innerhalb einer Zeile nicht tragen"},
      {"a collection among mixed values", false, Col(Set, Mixe_s, {I(1), words}),
       "Die Form hsq kann das Element (Kollektion WORTl) der Kollektion gemischter Werte MIXE nicht tragen"},
      {"a tuple among mixed values on one line", true, Col(Set, Mixe_s, {I(1), Tup({I(1), I(2)})}),
       "Die Form hsqh kann das Element (Tupel ZAHL,ZAHL) der Kollektion gemischter Werte MIXE nicht tragen"},
  };
  for (const auto& c : parts) {
    EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::tabment2hsq(c.horizontal, 0, "both", c.t, {}); }),
              c.failure)
        << c.what;
    EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::tabment2hsq(c.horizontal, 0, "only", c.t, {}); },
                                    "no failure"),
              "no failure")
        << c.what;
  }
  // A tuple of values among mixed values stands on its own line.
  EXPECT_EQ(Tabment2table::tabment2hsq(false, 0, "no", Col(Set, Mixe_s, {I(1), Tup({I(1), I(2)})}), {}),
            "\n\n1 \n1 2 ");
  // Mode "only" does not walk the data.
  const Tabment with_alt = Tup({I(1), alt});
  EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::tabment2hsq(false, 0, "only", with_alt, {}); },
                                  "no failure"),
            "no failure");
}

// A saved file of rows of single values is written straight from the
// cells: the scheme line where every value reads back by its text, else the
// META block; texts that rows share are looked at once, so a text that must
// be quoted stays quoted in every row.
TEST(HsqWrite, FileOfValueRows) {
  const scheme kv = Tuple_s({Inj("K"), Inj("V")});
  const auto rows = [&](std::vector<std::pair<Tabment, Tabment>> cells) {
    std::vector<Tabment> l;
    for (auto& [k, v] : cells) l.push_back(Tup({Tg("K", k), Tg("V", v)}));
    return Lst(kv, std::move(l));
  };
  const Tabment k1 = W("k1");
  const Tabment big = El_tab(Int_v(Strint::strint_of_string("-123456789012345678901234")));
  const std::string meta_words = "<META!\nTABMENT ! K,V l\nK ! WORT\nV ! ZAHL\n!META>\n";
  const struct {
    const char* what;
    Tabment t;
    std::string file;
  } cases[] = {
      {"words and integers", rows({{k1, I(5)}, {W("k2"), I(-7)}, {k1, I(0)}, {W("k3"), big}}),
       "K,V l\nk1 5 \nk2 -7 \nk1 0 \nk3 -123456789012345678901234 "},
      {"a word guessed a number", rows({{k1, I(1)}, {W("12"), I(2)}}), meta_words + "k1 1 \n12 2 "},
      {"a word written in quotes", rows({{W("_"), I(1)}, {W("a b"), I(2)}, {W("_"), I(3)}}),
       meta_words + "\"_\" 1 \n\"a b\" 2 \n\"_\" 3 "},
      {"texts in quotes", rows({{T("a b"), I(1)}, {T(""), I(2)}, {T("a b"), I(3)}}),
       "K,V l\n\"a b\" 1 \n\"\" 2 \n\"a b\" 3 "},
      {"a text without quotes", rows({{T("a b"), I(1)}, {T("x"), I(2)}, {T("x"), I(3)}}),
       "<META!\nTABMENT ! K,V l\nK ! TEXT\nV ! ZAHL\n!META>\n\"a b\" 1 \nx 2 \nx 3 "},
      {"floats", rows({{k1, F(2.5)}, {k1, F(-0.125)}}), "K,V l\nk1 2.5 \nk1 -0.125 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tabment2table::hsq_file_text(false, c.t), c.file) << c.what;
    std::string pieces;
    Tabment2table::hsq_file_write(false, c.t, [&](std::string_view p) { pieces += p; });
    EXPECT_EQ(pieces, c.file) << c.what;
  }
}

// A large file goes out in several pieces that make the same text; a text
// with a line end in a late row is refused after the first pieces.
TEST(HsqWrite, LargeFileInPieces) {
  const scheme kv = Tuple_s({Inj("K"), Inj("V")});
  const int n = 100000;
  std::vector<Tabment> keys;
  for (int k = 0; k < 100; ++k) keys.push_back(W("key" + std::to_string(k)));
  std::vector<Tabment> l;
  std::string expected = "K,V l";
  for (int i = 0; i < n; ++i) {
    l.push_back(Tup({Tg("K", keys[static_cast<size_t>(i * 7 % 100)]), Tg("V", I(i - n / 2))}));
    expected += "\nkey" + std::to_string(i * 7 % 100) + " " + std::to_string(i - n / 2) + " ";
  }
  std::vector<std::string> pieces;
  const auto collect = [&](std::string_view p) { pieces.emplace_back(p); };
  Tabment2table::hsq_file_write(false, Lst(kv, l), collect);
  EXPECT_GT(pieces.size(), 2u);
  std::string joined;
  for (const std::string& p : pieces) joined += p;
  EXPECT_EQ(joined, expected);
  EXPECT_EQ(Tabment2table::hsq_file_text(false, Lst(kv, l)), expected);

  // Floats with every digit, and a word guessed a number in the last row,
  // which takes the file to the META block: the pieces make the text of the
  // file written whole.
  std::vector<Tabment> f;
  for (int i = 0; i < n; ++i)
    f.push_back(Tup({Tg("K", i + 1 < n ? keys[static_cast<size_t>(i % 100)] : W("12")), Tg("V", F(i / 3.0))}));
  pieces.clear();
  Tabment2table::hsq_file_write(false, Lst(kv, f), collect);
  joined.clear();
  for (const std::string& p : pieces) joined += p;
  const std::string whole = Tabment2table::hsq_file_text(false, Lst(kv, f));
  EXPECT_EQ(joined, whole);
  EXPECT_EQ(whole.substr(0, whole.find("!META>") + 21), "<META!\nTABMENT ! K,V l\nK ! WORT\nV ! PZAHL\n!META>\nkey0 0. \nkey1 ");
  EXPECT_NE(whole.find("\nkey1 0.3333333333333333 "), std::string::npos);

  const scheme kt = Tuple_s({Inj("K"), Inj("T")});
  std::vector<Tabment> t;
  for (int i = 0; i < n; ++i) t.push_back(Tup({Tg("K", keys[static_cast<size_t>(i % 100)]), Tg("T", T(i + 1 < n ? "a" : "x\ny"))}));
  pieces.clear();
  EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::hsq_file_write(false, Lst(kt, t), collect); }),
            "Der Text der Zelle T enthaelt einen Zeilenumbruch, den die Form hsq nicht tragen kann: \"x\\ny\"");
  EXPECT_FALSE(pieces.empty());
}

// Records with a nested list under its name (as the reader gives them, the
// list's name still in the record scheme): every record keeps its line and
// its own elements, in order, whether records of equal values stand side by
// side, a list is empty, or a list holds lists; the same text as the
// general placement of the rows into the lines' scheme.
TEST(HsqWrite, RecordsWithNamedNestedLists) {
  const scheme orders = Tuple_s({Inj("SKU"), Inj("QTY")});
  const scheme cust = Tuple_s({Inj("ID"), Inj("CITY"), Inj("ORDERS")});
  const auto order = [](const std::string& sku, int64_t q) { return Tup({Tg("SKU", W(sku)), Tg("QTY", I(q))}); };
  const auto customer = [&](int64_t id, const std::string& city, std::vector<Tabment> o) {
    return Tup({Tg("ID", I(id)), Tg("CITY", T(city)), Tg("ORDERS", Lst(orders, std::move(o)))});
  };
  const Tabment flat = Lst(cust, {customer(1, "a b", {order("s1", 1), order("s2", 2)}), customer(1, "a b", {order("s1", 1)}),
                                  customer(2, "c", {}), customer(1, "a b", {order("s3", 3)})});
  const scheme inner = Tuple_s({Inj("C"), Inj("Y")});
  const auto elem = [&](const std::string& c, std::vector<int64_t> ds) {
    std::vector<Tabment> l;
    for (int64_t d : ds) l.push_back(Tg("D", I(d)));
    return Tup({Tg("C", W(c)), Tg("Y", Lst(Inj("D"), std::move(l)))});
  };
  const Tabment deep = Lst(Tuple_s({Inj("A"), Inj("X")}),
                           {Tup({Tg("A", I(1)), Tg("X", Lst(inner, {elem("c1", {4, 5}), elem("c2", {})}))}),
                            Tup({Tg("A", I(2)), Tg("X", Lst(inner, {}))}),
                            Tup({Tg("A", I(3)), Tg("X", Lst(inner, {elem("c3", {6})}))})});
  const struct {
    const char* what;
    Tabment t;
    bool horizontal;
    std::string lines;
  } cases[] = {
      {"customers", flat, false,
       "1 \"a b\" \n s1 1 \n s2 2 \n1 \"a b\" \n s1 1 \n2 c \n1 \"a b\" \n s3 3 "},
      {"customers, hsqh", flat, true,
       "1 \"a b\" \n s1 1 \n s2 2 \n1 \"a b\" \n s1 1 \n2 c \n1 \"a b\" \n s3 3 "},
      {"lists in lists", deep, false, "1\n c1\n  4 \n  5 \n c2\n2\n3\n c3\n  6 "},
      {"lists in lists, hsqh", deep, true, "1\n c1\n  4 5 \n c2\n  \n2\n3\n c3\n  6 "},
  };
  for (const auto& c : cases) {
    const std::string no = Tabment2table::tabment2hsq(c.horizontal, 0, "no", c.t, {}, nullptr);
    EXPECT_EQ(no, "\n\n" + c.lines) << c.what;
    const std::string both = Tabment2table::tabment2hsq(c.horizontal, 0, "both", c.t, {}, nullptr);
    const std::string file = Tabment2table::hsq_file_text(c.horizontal, c.t);
    const Fast_ways::switched_off general({Fast_ways::way::hsq_write_cells});
    EXPECT_EQ(Tabment2table::tabment2hsq(c.horizontal, 0, "no", c.t, {}, nullptr), no) << c.what;
    EXPECT_EQ(Tabment2table::tabment2hsq(c.horizontal, 0, "both", c.t, {}, nullptr), both) << c.what;
    EXPECT_EQ(Tabment2table::hsq_file_text(c.horizontal, c.t), file) << c.what;
  }
}

}  // namespace
