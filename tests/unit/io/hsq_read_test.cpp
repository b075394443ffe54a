// Tests of the hierarchical-sequence reader (.hsq, .hsqh): header
// structure, line split, insertion, reduction and the guarded driver.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/types/contents.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/scheme_read.hpp"
#include "core/util/util.hpp"
#include "io/tab/tab2tbt.hpp"
#include "core/util/trace.hpp"

using namespace Types;
using test_builders::quiet_kind_and_text_of_failure;

namespace {

std::string flat(const Tabment& t) { return Types_print::ppflat(t); }
std::string pp(const scheme& s) { return Types_print::ppscheme(s); }

// Reads a given text (empty name) with standard output swallowed.
Tabment read(const std::string& text, bool horizontal = false, const std::string& name = "") {
  return test_builders::quietly(
      [&] { return Tab2tbt::hsqfile2tbt(name == "0", name, text, horizontal); });
}

// The flat text of what a given text reads as, or "failed: " and the
// message of the Fehler the reading ends with.
std::string outcome(const std::string& text, bool horizontal = false, const std::string& name = "") {
  return test_builders::result_or<Fehler>([&] { return flat(read(text, horizontal, name)); },
                                          [](const Fehler& e) { return "failed: " + e.text(); });
}

Tab2tbt::HsqStruct header(const std::string& text) {
  Trace::flush();
  testing::internal::CaptureStdout();
  auto r = std::get<2>(Tab2tbt::createHsqStruct1(text, false));
  Trace::flush();
  testing::internal::GetCapturedStdout();
  return r;
}

std::vector<std::string> pps(const std::vector<scheme>& l) {
  std::vector<std::string> out;
  for (const scheme& s : l) out.push_back(pp(s));
  return out;
}

}  // namespace

// ---------------------------------------------------------- header structure

TEST(HsqHeader, SegmentSchemesAndTypeMap) {
  const Tab2tbt::HsqStruct hs = header("(A,B,(C,D l)) l\n");
  EXPECT_EQ(pps(hs.segment_schemes),
            (std::vector<std::string>{
                "Tuple_s [Inj \"0\";Inj \"A\";Inj \"B\";Coll_s (List, Tuple_s [Inj \"1\";Inj \"C\";Inj \"D\"])]",
                "Tuple_s [Inj \"1\";Inj \"C\";Inj \"D\"]"}));
  EXPECT_EQ(hs.type_map, (std::map<std::string, std::string>{
                             {"0", "WORT"}, {"A", "WORT"}, {"B", "TEXT"}, {"1", "WORT"}, {"C", "WORT"}, {"D", "TEXT"}}));
  EXPECT_EQ(hs.segment_count, 2);
  EXPECT_EQ(Tab2tbt::top_nos(hs.file_scheme), (std::vector<int>{0}));

  EXPECT_EQ(header("Al\n").type_map, (std::map<std::string, std::string>{{"0", "WORT"}, {"A", "TEXT"}}));
  // A group level after a nested collection gets its own marker.
  EXPECT_EQ(pps(header("(A,Bl,C) l\n").segment_schemes),
            (std::vector<std::string>{
                "Tuple_s [Inj \"0\";Inj \"A\";Coll_s (List, Tuple_s [Inj \"1\";Inj \"B\"]);Inj \"2\";Inj \"C\"]",
                "Tuple_s [Inj \"1\";Inj \"B\"]", "Tuple_s [Inj \"2\";Inj \"C\"]"}));
  // A group level of one optional value gets its marker too, also in front
  // of a later collection.
  EXPECT_EQ(pps(header("(A,Bl,C?,Dl) l\n").segment_schemes),
            (std::vector<std::string>{
                "Tuple_s [Inj \"0\";Inj \"A\";Coll_s (List, Tuple_s [Inj \"1\";Inj \"B\"]);Inj \"2\";Coll_s (S1, Inj \"C\");"
                "Coll_s (List, Tuple_s [Inj \"3\";Inj \"D\"])]",
                "Tuple_s [Inj \"1\";Inj \"B\"]",
                "Tuple_s [Inj \"2\";Coll_s (S1, Inj \"C\")]", "Tuple_s [Inj \"3\";Inj \"D\"]"}));
  // Sets are segmented as lists; a top tuple of two collections.
  const Tab2tbt::HsqStruct two = header("Am,Bl\n");
  EXPECT_EQ(pps(two.segment_schemes),
            (std::vector<std::string>{"Tuple_s [Inj \"0\";Inj \"A\"]", "Tuple_s [Inj \"1\";Inj \"B\"]"}));
  EXPECT_EQ(Tab2tbt::top_nos(two.file_scheme), (std::vector<int>{0, 1}));
}

TEST(HsqHeader, MetaBlockGivesFileSchemeAndTypes) {
  const Tab2tbt::HsqStruct hs =
      header("<META!\nTABMENT ! ROW l\nROW ! NAME,AGE\nNAME ! TEXT\nAGE ! ZAHL\n!META>\n");
  EXPECT_EQ(pp(hs.file_scheme), "Coll_s (List, Tuple_s [Inj \"NAME\";Inj \"AGE\"])");
  EXPECT_EQ(hs.type_map, (std::map<std::string, std::string>{{"AGE", "ZAHL"}, {"NAME", "TEXT"}}));
  EXPECT_EQ(hs.dtd.size(), 4u);
}

TEST(HsqHeader, MarkersGoPastLeadingCollections) {
  // Level markers are put into the elements of several collections in a row
  // and behind them.
  EXPECT_EQ(pps(header("(A,Bl,Cl,(D,El) l) l\n").segment_schemes),
            (std::vector<std::string>{
                "Tuple_s [Inj \"0\";Coll_s (List, Tuple_s [Inj \"1\";Inj \"A\";Coll_s (List, Tuple_s [Inj \"2\";"
                "Inj \"B\"]);Coll_s (List, Tuple_s [Inj \"3\";Inj \"C\"]);Inj \"4\";Inj \"D\";Coll_s (List, "
                "Tuple_s [Inj \"5\";Inj \"E\"])])]",
                "Tuple_s [Inj \"1\";Inj \"A\";Coll_s (List, Tuple_s [Inj \"2\";Inj \"B\"]);Coll_s (List, Tuple_s "
                "[Inj \"3\";Inj \"C\"]);Inj \"4\";Inj \"D\";Coll_s (List, Tuple_s [Inj \"5\";Inj \"E\"])]",
                "Tuple_s [Inj \"2\";Inj \"B\"]", "Tuple_s [Inj \"3\";Inj \"C\"]", "Tuple_s [Inj \"4\";Inj \"D\"]",
                "Tuple_s [Inj \"5\";Inj \"E\"]"}));
}

TEST(HsqHeader, LevelsAreSegmentSchemes) {
  // The writer puts the parts after a collection as many levels deeper as
  // the collection has levels: as many as the reader has segment schemes
  // for it, a group of values after a nested list included.
  for (const char* s : {"Al\n", "(A,Bl) l\n", "(A,Bl,C) l\n", "(Bl,C,Dl,E) l\n", "((Bl) l) l\n",
                        "(A,(B,Cl) ?,Dl) l\n", "(A,(B,Cl,D) l,(E,F l)) l\n"}) {
    const Tab2tbt::HsqStruct hs = header(s);
    EXPECT_EQ(Tab2tbt::hsq_levels(Tab2tbt::to_l(hs.file_scheme)), hs.segment_count) << s;
    // Every marker is its level's place.
    for (int i = 0; i < hs.segment_count; ++i) {
      const scheme& g = hs.segment_schemes[static_cast<size_t>(i)];
      EXPECT_EQ(g.kind() == scheme_kind::Inj ? g.inj_name() : g.schemes().front().inj_name(), std::to_string(i)) << s;
    }
  }
}

// Putting the markers into the levels once cost the cube of the number of
// levels or more (seconds for a header of a few kilobytes); wide headers now
// read quickly, and one whose marker work would be too large is refused.
TEST(HsqHeader, WideHeadersAndTheLimit) {
  const auto names = [](const char* prefix, int n, const char* suffix) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::string(prefix) + std::to_string(i) + suffix;
    return s;
  };
  const Tabment wide = read(names("B", 500, "l") + "\nx\n");
  ASSERT_EQ(wide.kind(), tbt_kind::Tuple_t);
  ASSERT_EQ(wide.tuple().size(), 500u);
  EXPECT_EQ(flat(wide.tuple().front()), "{<B0>('x');}");
  EXPECT_EQ(flat(wide.tuple().back()), "{}");
  EXPECT_EQ(flat(read("(A," + names("B", 300, "l") + ") l\nx\n" + std::string(300, ' ') + "y\n"))
                .substr(0, 22),
            "{[<A>('x');{};{};{};{}");

  std::string deep = "A0l";
  for (int i = 1; i < 120; ++i) deep = "(B" + std::to_string(i) + "," + deep + ") l";
  const char* refused = "failed: <hsqfile2tbt> Fehler: HSQ-Text, Zeile 1: Das Schema hat zu viele Ebenen (";
  EXPECT_EQ(outcome(deep + "\nx\n"), refused + std::string("120)"));
  EXPECT_EQ(outcome("(A," + names("B", 600, "l") + ") l\nx\n"), refused + std::string("601)"));

  // META rules that double at every step are refused before they are
  // written out.
  std::string meta = "<META!\nTABMENT ! A1 l\n";
  for (int i = 1; i < 24; ++i) meta += "A" + std::to_string(i) + " ! A" + std::to_string(i + 1) + ",A" + std::to_string(i + 1) + "\n";
  EXPECT_EQ(outcome(meta + "A24 ! ZAHL\n!META>\n1\n"),
            "failed: <hsqfile2tbt> Fehler: HSQ-Text, Zeile 2: Die META-Regeln ergeben ein zu grosses Schema (TABMENT)");
  // Found by fuzzing: doubling rules with a way back (A15 names "A1!A2" and
  // A2) kept the restructuring's cycle search busy for many seconds.
  std::string cyclic = "<META!\nTABMENT ! A1 l\nAA5,A5\n";
  for (int i = 5; i < 15; ++i) cyclic += "A" + std::to_string(i) + " ! A" + std::to_string(i + 1) + ",A" + std::to_string(i + 1) + "\n";
  cyclic += "A15 ! A1 ! A2,A2\n";
  for (int i = 2; i < 16; ++i) cyclic += "A" + std::to_string(i) + " ! A" + std::to_string(i + 1) + ",A" + std::to_string(i + 1) + "\n";
  EXPECT_EQ(outcome(cyclic + "A16 ! ZAHL\n!META>\n1\n"),
            "failed: <hsqfile2tbt> Fehler: HSQ-Text, Zeile 4: Die META-Regeln ergeben ein zu grosses Schema (A5)");
}

TEST(HsqHeader, Failures) {
  const char* cases[][2] = {
      {"A|B l\n", "Types.Fehler: rest_comps_s nicht definiert"},
      {"<META!\nTABMENT ! A l\n", "Invalid_argument: index out of bounds"},
      // Rules that refer to each other cannot be expanded.
      {"<META!\nTABMENT ! ROW l\nROW ! A,ROW\nA ! ZAHL\n!META>\n", "Types.Fehler: Die META-Regeln sind zyklisch (ROW)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab2tbt::createHsqStruct1(c[0], false); }), c[1]) << c[0];
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::top_nos(Tuple_s({Inj("A"), Inj("B")})); }),
            "Types.Fehler: top_nos");
  // Without the marker insertion every segment scheme keeps only its own.
  Trace::flush();
  testing::internal::CaptureStdout();
  const auto unmarked = std::get<2>(Tab2tbt::createHsqStruct1("(A,(C,D l)) l\n", true));
  Trace::flush();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(pp(unmarked.segment_schemes[0]),
            "Tuple_s [Inj \"0\";Inj \"A\";Coll_s (List, Tuple_s [Inj \"C\";Inj \"D\"])]");
}

// ------------------------------------------------------------- line split

TEST(HsqLines, SplitIntoComponents) {
  const Tab2tbt::HsqStruct one = header("(A,(B,(Cl) l)) l\n");   // level 2: one name
  const Tab2tbt::HsqStruct two = header("(A,B) l\n");            // level 0: two names
  const Tab2tbt::HsqStruct multi = header("Cl\n");               // a list of values
  const Tab2tbt::HsqStruct opt = header("(A?,B) l\n");
  struct split_case {
    const Tab2tbt::HsqStruct* hs;
    const char* line;
    bool horizontal;
    int level;
    std::vector<std::string> texts;
  };
  const split_case cases[] = {
      {&one, "  a b c", false, 2, {"a b c"}},
      {&one, "  \"q r\"  ", false, 2, {"q r"}},
      {&one, "  \"q\" r", false, 2, {"\"q\" r"}},
      {&two, "\"a \"\"b\"\"\" \"\"", false, 0, {"a \"b\"", ""}},
      {&two, "a  b", false, 0, {"a", "b"}},
      {&two, "\"x\"y", false, 0, {"x", "y"}},
      {&two, "\tq r", false, 0, {"\tq", "r"}},
      {&multi, "x  y", true, 0, {"x", "", "y"}},
      {&multi, "\"a b\"c d", true, 0, {"a b", "", "d"}},
      {&multi, "\"\" z", true, 0, {"", "z"}},
      {&opt, "_ b", false, 0, {"_", "b"}},
  };
  for (const split_case& c : cases) {
    const auto [level, texts] = Tab2tbt::seg2compsl(*c.hs, c.line, c.horizontal);
    EXPECT_EQ(level, c.level) << c.line;
    EXPECT_EQ(texts, c.texts) << c.line;
  }
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab2tbt::seg2compsl(two, "\"open b", false); }),
            "Types.Fehler: 2 mal Anfuehrungszeichen erforderlich");
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab2tbt::seg2compsl(two, " deep", false); }),
            "Invalid_argument: index out of bounds");
}

TEST(HsqLines, MultiValueLineWithSeveralNamesStaysInBounds) {
  // Level 0 holds C and D; C is also a list of values elsewhere, so a
  // horizontal line is split in multi-value mode. Its last word ends at the
  // end of the line instead of past it.
  const Tab2tbt::HsqStruct hs = header("(C,D) l,Cl\n");
  const auto [level, texts] = Tab2tbt::seg2compsl(hs, "x yz", true);
  EXPECT_EQ(level, 0);
  EXPECT_EQ(texts, (std::vector<std::string>{"x", "yz"}));
  EXPECT_EQ(flat(read("(C,D) l,Cl\nx yz\n 1 2\n", true)), "[{[<C>('x');<D>('yz');];};{<C>(1);<C>(2);};]");
}

TEST(HsqLines, ConversionNamesTheTexts) {
  const Tab2tbt::HsqStruct opt = header("(A?,B) l\n");
  EXPECT_EQ(flat(Tuple_t(Tab2tbt::seg2simpletbtl(opt, "_ b", false).comps)), "[{};<B>(\"b\");]");
  EXPECT_EQ(flat(Tuple_t(Tab2tbt::seg2simpletbtl(opt, "a b", false).comps)), "[{<A>(\"a\");};<B>(\"b\");]");
  const Tab2tbt::HsqStruct plain = header("Al\n");
  EXPECT_EQ(flat(Tuple_t(Tab2tbt::seg2simpletbtl(plain, "_", false).comps)), "[<A>(\"_\");]");
  const Tab2tbt::HsqStruct two = header("(A,B) l\n");
  EXPECT_EQ(flat(Tuple_t(Tab2tbt::seg2simpletbtl(two, "\"\" b", false).comps)), "[<A>(\"\");<B>(\"b\");]");
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Tab2tbt::seg2simpletbtl(two, "b", false); }),
            "Types.Fehler: {seg2simpletbtl}[tab2tbt#hsq2tbt] \"Invalid argument: die Zeile der Ebene 0 hat 1 Wert, "
            "die Ebene hat die Werte A, B\" at string El_tab (String_v (\"b\")).");
}

// ---------------------------------------------------- insertion and reduction

TEST(HsqInsert, LinesGoIntoTheNewestElement) {
  const Tab2tbt::HsqStruct hs = header("(A,Bl) l\n");
  Tabment acc = Tab2tbt::empty_tup(Coll_s(List, hs.segment_schemes[0]));
  for (const char* line : {" early", "a1", " b1", "a2", "   ", " b2", " b3"})
    acc = Tab2tbt::addseg(hs, line, acc, false);
  EXPECT_EQ(flat(acc),
            "{[<0>(_);<A>(\"a2\");{[<1>(_);<B>(\"b3\");];[<1>(_);<B>(\"b2\");];};];"
            "[<0>(_);<A>(\"a1\");{[<1>(_);<B>(\"b1\");];};];}");
  const Tabment reduced = Tab2tbt::rev_l_t(Tab2tbt::reducehls_t(acc), false);
  EXPECT_EQ(flat(reduced), "{[<A>(\"a1\");{<B>(\"b1\");};];[<A>(\"a2\");{<B>(\"b2\");<B>(\"b3\");};];}");
  EXPECT_EQ(pp(Tab2tbt::reducehls_s(Coll_s(List, hs.segment_schemes[0]))),
            "Coll_s (List, Tuple_s [Inj \"A\";Coll_s (List, Inj \"B\")])");
}

TEST(HsqInsert, HorizontalValuesStayInLineOrder) {
  const Tab2tbt::HsqStruct hs = header("Cl\n");
  Tabment acc = Tab2tbt::empty_tup(Coll_s(List, hs.segment_schemes[0]));
  acc = Tab2tbt::addseg(hs, "1 2", acc, true);
  acc = Tab2tbt::addseg(hs, "3 4 5", acc, true);
  EXPECT_EQ(flat(acc), "{<C>(\"1\");<C>(\"2\");<C>(\"3\");<C>(\"4\");<C>(\"5\");}");
  EXPECT_EQ(acc.coll_contents().list().count, 5);
  const Tabment r = Tab2tbt::reducehls_t(acc);
  EXPECT_EQ(flat(Tab2tbt::rev_l_t(r, true)), flat(r));
  EXPECT_EQ(flat(Tab2tbt::rev_l_t(r, false)), "{<C>(\"5\");<C>(\"4\");<C>(\"3\");<C>(\"2\");<C>(\"1\");}");
  // Without the horizontal flag every line is one value, newest first.
  Tabment vert = Tab2tbt::empty_tup(Coll_s(List, hs.segment_schemes[0]));
  for (const char* line : {"1", "2", "3"}) vert = Tab2tbt::addseg(hs, line, vert, false);
  EXPECT_EQ(flat(vert), "{[<0>(_);<C>(\"3\");];[<0>(_);<C>(\"2\");];[<0>(_);<C>(\"1\");];}");
}

TEST(HsqInsert, ReductionFailures) {
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::reducehls_t(Alternate_t({Inj("A")}, Empty_t)); }),
            "Types.Fehler: reducehls_t nicht definiert ");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::reducehls_s(Alternate_s({Inj("A")})); }),
            "Types.Fehler: reducehls_s ");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::hlstr2int(Inj("A")); }),
            "Types.Fehler: hlstr2int nicht definiert");
}

// ------------------------------------------------------------------ driver

TEST(HsqRead, TextsWithAndWithoutSchemeLine) {
  struct read_case {
    const char* text;
    bool horizontal;
    const char* name;
    const char* expected;
  };
  const read_case cases[] = {
      {"(A,B,(C,D l)) l\nx y\n 1 2\n 3 4\nz \"w v\"\n", false, "",
       "{[<A>('x');<B>('y');{[<C>(1);<D>(2);];[<C>(3);<D>(4);];};];[<A>('z');<B>(\"w v\");{};];}"},
      {"(A,Cl) l\n1\n 10 11\n2\n 12\n", true, "", "{[<A>(1);{<C>(10);<C>(11);};];[<A>(2);{<C>(12);};];}"},
      {"(A,Cl) l\n1\n 10\n 11\n", false, "", "{[<A>(1);{<C>(10);<C>(11);};];}"},
      {"", false, "", "{}"},
      {"\n \n\tAm\r\n2\r\n1\r\n", false, "", "{<A>(1);<A>(2);}"},
      // No scheme line: one list of X values, whole lines or words.
      {"a b  \nc\n", false, "", "{<X>(\"a b\");<X>('c');}"},
      {"a b\nc\n", true, "", "{<X>('a');<X>('b');<X>('c');}"},
      // Under the name "0" the first line is always the scheme line.
      {"Al\nx\n", false, "0", "{<A>('x');}"},
      {"A?\nx\n", false, "", "{<A>('x');}"},
      {"<META!\nTABMENT ! ROW m\nROW ! NAME,AGE\nNAME ! TEXT\nAGE ! ZAHL\n!META>\nbob 4\nann 3\n", false, "",
       "{<ROW>([<NAME>(\"ann\");<AGE>(3);]);<ROW>([<NAME>(\"bob\");<AGE>(4);]);}"},
      // Rules of collections of values are spelled out into levels.
      {"<META!\nTABMENT ! W\nW ! WORTl\n!META>\nanna\nbernd\n", false, "", "<W>({'anna';'bernd';})"},
      {"<META!\nTABMENT ! NAME,LEUTE l\nNAME ! WORT\nLEUTE ! WORTl\n!META>\na\n Anna\n Bernd\nb\n", false, "",
       "{[<NAME>('a');<LEUTE>({'Anna';'Bernd';});];[<NAME>('b');<LEUTE>({});];}"},
      // An optional value after a nested list stands on a level of its own.
      {"(A,Bl,C?) l\nx\n y\n z\n  1\nw\n  _\n", false, "",
       "{[<A>('x');{<B>('y');<B>('z');};{<C>(1);};];[<A>('w');{};{};];}"},
      // A name on two levels keeps the values of each level, with and
      // without META rules.
      {"(TYPE,(NAME,TYPE l)) m\nmodule\n a misc\n b class\nlib\n c misc\n", false, "",
       "{[<TYPE>('lib');{[<NAME>('c');<TYPE>('misc');];};];"
       "[<TYPE>('module');{[<NAME>('a');<TYPE>('misc');];[<NAME>('b');<TYPE>('class');];};];}"},
      {"<META!\nTABMENT ! T b\nT ! TYPE,SUBS\nSUBS ! NAME,TYPE? l\nTYPE ! WORT\nNAME ! WORT\n!META>\n"
       "module\n a misc\n b _\nlib\n c misc\n",
       false, "",
       "{<T>([<TYPE>('lib');<SUBS>({[<NAME>('c');{<TYPE>('misc');};];});]);"
       "<T>([<TYPE>('module');<SUBS>({[<NAME>('a');{<TYPE>('misc');};];[<NAME>('b');{};];});]);}"},
      // The same inner list at two places of a record is two levels, each
      // with its own lines; so is a list after one of deeper levels.
      {"A,(B,Cl l),(B,Cl l) l\nx\n y\n  1\n  2\n   p\n    3\nw\n u\n   r\n    6\n", false, "",
       "{[<A>('x');{[<B>('y');{<C>(1);<C>(2);};];};{[<B>('p');{<C>(3);};];};];"
       "[<A>('w');{[<B>('u');{};];};{[<B>('r');{<C>(6);};];};];}"},
      // The values after a nested list in a list's records have a level of
      // their own, before the levels of a list after it.
      {"A,(B,Cl,D l),(E,F l) l\nx\n y\n  1\n  2\n   p\n    r 7\n", false, "",
       "{[<A>('x');{[<B>('y');{<C>(1);<C>(2);};<D>('p');];};{[<E>('r');<F>(7);];};];}"},
      {"(A,(C,(D,E l) l),Bl) l\nx\n c\n  d e\n   b\n", false, "",
       "{[<A>('x');{[<C>('c');{[<D>('d');<E>('e');];};];};{<B>('b');};];}"},
      // An optional pair of values stands on its record's line as its
      // values, or "_" (once "_ _") when it is absent.
      {"C,(A,B ?),D l\nc _ d\nc x y d\ne _ _ f\n", false, "",
       "{[<C>('c');{};<D>('d');];[<C>('c');{[<A>('x');<B>('y');];};<D>('d');];[<C>('e');{};<D>('f');];}"},
      {"A?,B?,Cl l\n_\n 1\n", false, "", "{[{};{};{<C>(1);};];}"},
      {"(A,B ?),Cl l\n_\n 1\n\"x y\" \"_\"\n 2\n", false, "",
       "{[{};{<C>(1);};];[{[<A>(\"x y\");<B>(\"_\");];};{<C>(2);};];}"},
      // A list of nothing in every record (an empty array in JSON) takes no
      // line and stays empty, also before another list.
      {"<META!\nTABMENT ! A,F,B l\nF ! ()l\nB ! ZAHLl\nA ! WORT\n!META>\nx\n  1\ny\n", false, "",
       "{[<A>('x');<F>({});<B>({1;});];[<A>('y');<F>({});<B>({});];}"},
      // A column of mixed values keeps its rows, each value typed by its
      // text, optional or not.
      {"<META!\nTABMENT ! T\nT ! A,B l\nB ! WORT\nA ! MIXE\n!META>\naa x \nno z \n2 y \n", false, "",
       "<T>({[<A>('aa');<B>('x');];[<A>(v_);<B>('z');];[<A>(2);<B>('y');];})"},
      {"<META!\nTABMENT ! T\nT ! A?,B l\nB ! WORT\nA ! MIXE\n!META>\naa x \n_ y \nno z \n", false, "",
       "<T>({[{<A>('aa');};<B>('x');];[{};<B>('y');];[{<A>(v_);};<B>('z');];})"},
      // Among mixed values, a line of several values is a tuple.
      {"<META!\nTABMENT ! MIXE m\n!META>\n1\n\"x y\"\n1. 0. a\n", false, "",
       "{1;\"x y\";[1.f;0.f;'a';];}"},
  };
  for (const read_case& c : cases) EXPECT_EQ(flat(read(c.text, c.horizontal, c.name)), c.expected) << c.text;
}

// Every unnamed value of a tuple has the name of its type, and lists of
// words beside each other are lists of one name: each keeps the values of
// its own place, in one pass or not.
TEST(HsqRead, ValuesOfOneNameKeepTheirPlaces) {
  struct place_case {
    const char* text;
    bool horizontal;
    const char* expected;
  };
  const place_case cases[] = {
      {"<META!\nTABMENT ! A,P l\nP ! ZAHL,ZAHL,ZAHL\nA ! WORT\n!META>\nx 1 2 3\ny 4 5 6\n", false,
       "{[<A>('x');<P>([1;2;3;]);];[<A>('y');<P>([4;5;6;]);];}"},
      {"<META!\nTABMENT ! X,RGB,Y l\nX ! PZAHL\nRGB ! ZAHL,ZAHL,ZAHL\nY ! PZAHL\n!META>\n0. 240 8 0 0.\n"
       "0.01 167 48 0 0.01\n",
       false, "{[<X>(0.f);<RGB>([240;8;0;]);<Y>(0.f);];[<X>(0.01f);<RGB>([167;48;0;]);<Y>(0.01f);];}"},
      {"<META!\nTABMENT ! A,P m\nP ! ZAHL,ZAHL\nA ! WORT\n!META>\ny 4 5\nx 1 2\n", false,
       "{[<A>('x');<P>([1;2;]);];[<A>('y');<P>([4;5;]);];}"},
      {"A,ZAHL,ZAHL m\ny 4 5\nx 1 2\n", false, "{[<A>('x');1;2;];[<A>('y');4;5;];}"},
      {"<META!\nTABMENT ! A,B\nA ! WORTl\nB ! WORTl\n!META>\nx\ny\n z\n", false, "[<A>({'x';'y';});<B>({'z';});]"},
      {"<META!\nTABMENT ! A,B\nA ! WORTl\nB ! WORTl\n!META>\nx y\n z\n", true, "[<A>({'x';'y';});<B>({'z';});]"},
      {"WORTl,WORTl\nx\ny\n z\n", false, "[{'x';'y';};{'z';};]"},
      {"<META!\nTABMENT ! N,A,B l\nA ! ZAHLl\nB ! ZAHLl\nN ! WORT\n!META>\np\n 1\n 2\n  3\nq\n  4\n  5\n",
       false, "{[<N>('p');<A>({1;2;});<B>({3;});];[<N>('q');<A>({});<B>({4;5;});];}"},
  };
  for (const place_case& c : cases) {
    EXPECT_EQ(outcome(c.text, c.horizontal), c.expected) << c.text;
    const auto general = [&] {
      return flat(test_builders::quietly([&] { return test_builders::general_way([&] { return Tab2tbt::hsqfile2tbt(true, "", c.text, c.horizontal); }); }));
    };
    EXPECT_EQ(outcome(c.text, c.horizontal),
              test_builders::result_or<Fehler>(general, [](const Fehler& e) { return "failed: " + e.text(); }))
        << c.text;
  }
}

TEST(HsqRead, NestedListsUnderRulesKeepEveryRowInItsPlace) {
  // Lists nested in the rows of lists, each part named once: every row read
  // stays a row of its own, in the order of the lines (two equal records
  // one after the other, a record without nested rows, a list of single
  // values, a structure spread over a row's values, three levels), as the
  // restructuring by the rules' names builds them.
  struct nested_case {
    const char* text;
    const char* expected;
  };
  const nested_case cases[] = {
      {"<META!\nTABMENT ! ID,CITY,ORDERS l\nID ! ZAHL\nCITY ! TEXT\nORDERS ! SKU,QTY l\nSKU ! WORT\nQTY ! ZAHL\n"
       "!META>\n1 \"Ost 1\"\n2 West\n a5 14\n a5 7\n2 West\n a6 1\n",
       "{[<ID>(1);<CITY>(\"Ost 1\");<ORDERS>({});];[<ID>(2);<CITY>(\"West\");<ORDERS>({[<SKU>('a5');<QTY>(14);];"
       "[<SKU>('a5');<QTY>(7);];});];[<ID>(2);<CITY>(\"West\");<ORDERS>({[<SKU>('a6');<QTY>(1);];});];}"},
      {"<META!\nTABMENT ! A,P,Q l\nP ! X,Y\nQ ! Z l\nA ! WORT\nX ! ZAHL\nY ! BOOL\nZ ! TEXT\n!META>\n"
       "x 1 si\n \"a b\"\n \"\"\ny 2 no\n",
       "{[<A>('x');<P>([<X>(1);<Y>(v_);]);<Q>({<Z>(\"a b\");<Z>(\"\");});];[<A>('y');<P>([<X>(2);<Y>(v_);]);<Q>({});];}"},
      {"<META!\nTABMENT ! ID,ORDERS l\nID ! ZAHL\nORDERS ! SKU,ITEMS l\nITEMS ! N,P l\nSKU ! WORT\nN ! ONR\n"
       "P ! PZAHL\n!META>\n1\n a\n  1.2 3\n  1.10 4.5\n b\n2\n",
       "{[<ID>(1);<ORDERS>({[<SKU>('a');<ITEMS>({[<N>(v_);<P>(3);];[<N>(v_);<P>(4.5f);];});];[<SKU>('b');<ITEMS>({});];});];"
       "[<ID>(2);<ORDERS>({});];}"},
  };
  for (const nested_case& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

TEST(HsqRead, NestedRowsOfValuesAreNotedAsSuch) {
  // A record's nested list whose rows are single values, each column of one
  // kind under one name, says so (the walks after the reading stop on it);
  // a list whose column holds integers and decimals does not.
  const std::string head =
      "<META!\nTABMENT ! ID,ORDERS l\nID ! ZAHL\nORDERS ! SKU,QTY l\nSKU ! WORT\nQTY ! PZAHL\n!META>\n";
  const auto orders = [](const Tabment& t, size_t k) {
    const Tabment& rec = Types_util::tabc_to_list(t.coll_contents()).at(k);
    const Tabment& o = rec.tuple()[1];
    return o.kind() == tbt_kind::Tag0 ? Tabment(o.tag_tbt()) : o;
  };
  const Tabment t = read(head + "1\n a5 14\n a6 7\n2\n a5 2.5\n a7 1\n3\n");
  ASSERT_EQ(t.kind(), tbt_kind::Coll_t);
  const Tabment same_kinds = orders(t, 0);
  ASSERT_EQ(same_kinds.kind(), tbt_kind::Coll_t);
  EXPECT_TRUE(same_kinds.coll_knows(coll_facts::value_rows));
  EXPECT_TRUE(same_kinds.coll_knows(coll_facts::names_upper));
  EXPECT_FALSE(orders(t, 1).coll_knows(coll_facts::value_rows));
  EXPECT_EQ(flat(t), "{[<ID>(1);<ORDERS>({[<SKU>('a5');<QTY>(14);];[<SKU>('a6');<QTY>(7);];});];"
                     "[<ID>(2);<ORDERS>({[<SKU>('a5');<QTY>(2.5f);];[<SKU>('a7');<QTY>(1);];});];"
                     "[<ID>(3);<ORDERS>({});];}");
}

TEST(HsqRead, NestedValueRowsReadAsWithoutTheirNote) {
  // Rows of single values nested in a file's records (lists, sets and bags
  // of them, one column or several, two levels deep, beside an optional
  // value, equal rows, -0. beside 0. and NaN) are noted as they are read,
  // and the rules, the reduction and the typing pass over them: what is
  // read is what the reading gives without the note, and so is a failure.
  const std::string text_rows = "1 \"Ost 1\"\n a5 14\n a5 14\n a6 7\n2 West\n3 \"\"\n b 1\n";
  const std::string texts[] = {
      "<META!\nTABMENT ! ID,CITY,ORDERS l\nID ! ZAHL\nCITY ! TEXT\nORDERS ! SKU,QTY l\nSKU ! WORT\nQTY ! ZAHL\n"
      "!META>\n" + text_rows,
      "<META!\nTABMENT ! ID,CITY,ORDERS m\nID ! ZAHL\nCITY ! TEXT\nORDERS ! SKU,QTY b\nSKU ! WORT\nQTY ! ZAHL\n"
      "!META>\n" + text_rows,
      "<META!\nTABMENT ! ID,CITY,ORDERS l\nID ! ZAHL\nCITY ! TEXT\nORDERS ! SKU,QTY m\nSKU ! WORT\nQTY ! ZAHL\n"
      "!META>\n" + text_rows,
      "<META!\nTABMENT ! K,A?,L l\nK ! WORT\nA ! PZAHL\nL ! V l\nV ! PZAHL\n!META>\n"
      "x _\n -0.\n 0.\n nan\ny 1.5\n 2.\nx 0.\n",
      "<META!\nTABMENT ! K,L l\nK ! ZAHL\nL ! X,M l\nX ! WORT\nM ! Z,Q l\nZ ! ZAHL\nQ ! TEXT\n!META>\n"
      "1\n a\n  1 \"p\"\n  2 \"q\"\n b\n2\n c\n  3 \"r\"\n",
      "<META!\nTABMENT ! ID,ORDERS l\nID ! ZAHL\nORDERS ! SKU,QTY l\nSKU ! WORT\nQTY ! ZAHL\n!META>\n"
      "1\n a5 14 9\n",
      "ID,CITY,ORDERS l\nORDERS ! SKU,QTY l\n1 Ost\n a5 14\n a6 7\n",
  };
  for (const std::string& text : texts) {
    const std::string general = test_builders::general_way([&] { return outcome(text); });
    EXPECT_EQ(outcome(text), general) << text;
    EXPECT_EQ(outcome(text, true), test_builders::general_way([&] { return outcome(text, true); })) << text;
  }
}

TEST(HsqRead, FailuresAreFailures) {
  // A reading that fails ends in a Fehler with the guard's message, never
  // in a table that holds the message; nothing is printed.
  struct error_case {
    const char* text;
    const char* message;
  };
  const error_case cases[] = {
      // A line indented deeper than the scheme has levels.
      {"x\n y\n",
       "<hsqfile2tbt> Fehler: HSQ-Text, Zeile 2: die Zeile ist mit 1 Leerzeichen eingerueckt, das Schema hat aber 1 "
       "Ebene (0 bis 0 Leerzeichen)"},
      {"A?\nx\ny\n",
       "<hsqfile2tbt> Fehler: HSQ-Text, Zeile 2: das Schema \"A?\" beschreibt genau einen Datensatz, der Text hat aber 2 "
       "(keine Kollektion)"},
      // A record that begins with a list: the line of its B is missing.
      {"Al,B\nx y\n",
       "<hsqfile2tbt> Fehler: HSQ-Text, Zeile 2: das Schema \"Al,B\" beschreibt genau einen Datensatz nach seinen "
       "Listen, der Text hat andere (keine Kollektion)"},
      {"<META!\nTABMENT ! A l\nA ! A,B\nB ! ZAHL\n!META>\n",
       "<hsqfile2tbt> Fehler: HSQ-Text, Zeile 3: Die META-Regeln sind zyklisch (A)"},
      // A refusal whose text is the reader's own names the text and the line
      // (the lines trimmed off at the start count, a META block too) and
      // what is wrong, the rest of the line conversion's message after it.
      {"\n\nA,B l\nx 1\ny\n",
       "<hsqfile2tbt> Fehler: HSQ-Text, Zeile 5: die Zeile der Ebene 0 hat 1 Wert, die Ebene hat die Werte A, B "
       "({seg2simpletbtl}[tab2tbt#hsq2tbt] \"Invalid argument\" at string El_tab (String_v (\"y\")).)"},
      {"<META!\nTABMENT ! A,(B,C l) l\nA ! WORT\nB ! WORT\nC ! ZAHL\n!META>\nx\n y 1 2\n",
       "<hsqfile2tbt> Fehler: HSQ-Text, Zeile 8: die Zeile der Ebene 1 hat 3 Werte, die Ebene hat die Werte B, C "
       "({seg2simpletbtl}[tab2tbt#hsq2tbt] \"Invalid argument\" at string El_tab (String_v (\"y\")).)"},
      // A text that is no UTF-8 is refused at the line of its first such
      // byte, as the table text reader refuses it, whichever way would read
      // the line; the message shows the byte escaped.
      {"(A, B) l\nx\xFFy 1\n",
       "<hsqfile2tbt> Fehler: HSQ-Text, Zeile 2: die Zeile ist kein gueltiges UTF-8 (Byte 2 der Zeile): \"x\\xFFy 1\""},
      {"<META!\nTABMENT ! A,B l\nA ! WORT\nB ! ZAHL\n!META>\nx 1\n\xC3 2\n",
       "<hsqfile2tbt> Fehler: HSQ-Text, Zeile 7: die Zeile ist kein gueltiges UTF-8 (Byte 1 der Zeile): \"\\xC3 2\""},
      {"\nA\xE4,B l\nx 1\n",
       "<hsqfile2tbt> Fehler: HSQ-Text, Zeile 2: die Zeile ist kein gueltiges UTF-8 (Byte 2 der Zeile): \"A\\xE4,B l\""},
  };
  for (const error_case& c : cases) EXPECT_EQ(outcome(c.text), "failed: " + std::string(c.message)) << c.text;

  EXPECT_EQ(
      test_builders::printed_failure([] { Tab2tbt::hsqfile2tbt(false, "a/../b.hsq", "", false); }),
      (test_builders::Printed_failure{"<hsqfile2tbt> Fehler: file not allowed", ""}));

  // A component the line conversion has no rule for is no failure the guard
  // knows: it reaches the caller.
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Tab2tbt::hsqfile2tbt(false, "", "C,(A,Bl ?),D l\nc x d\n", false); }),
            "Match_failure: HSQ-Text, Zeile 2: der Teil \"A,Bl ?\" der Ebene 0 kann nicht auf einer Zeile stehen");

  // With the debug switch on, a Fehler keeps its own text.
  Util::debug = true;
  const std::string d = outcome("A?\nx\ny\n");
  Util::debug = false;
  EXPECT_EQ(d, "failed: HSQ-Text, Zeile 2: das Schema \"A?\" beschreibt genau einen Datensatz, der Text hat aber 2 "
               "(keine Kollektion)");
}

TEST(HsqRead, ARecordOfValuesIsOneRecord) {
  // The writer writes a tuple of values as one record under a scheme line
  // of values; it reads back as that tuple.
  EXPECT_EQ(outcome("A,B\nx y\n"), "[<A>('x');<B>('y');]");
  EXPECT_EQ(outcome("ZAHL,ZAHL,ZAHL\n1 2 3\n"), "[1;2;3;]");
  EXPECT_EQ(outcome("A\n7\n"), "<A>(7)");
  EXPECT_EQ(outcome("A,B\nx y\nz w\n"), "failed: <hsqfile2tbt> Fehler: HSQ-Text, Zeile 2: das Schema \"A,B\" beschreibt genau einen "
            "Datensatz, der Text hat aber 2 (keine Kollektion)");
}

TEST(HsqRead, LevelNameLinesOfAnAnswerAreData) {
  // The level name lines of an answer are not part of a file: the client
  // saves an answer without them. A text that still holds them reads them
  // as a first record (the empty line after them is passed over).
  EXPECT_EQ(outcome("A,B l\nA B\n\n1 x\n"), "{[<A>('A');<B>('B');];[<A>(1);<B>('x');];}");
}

namespace {

class hsq_files : public test_builders::In_scratch_dir {
 protected:
  void SetUp() override {
    In_scratch_dir::SetUp();
    std::filesystem::create_directories("dir");
  }
};

}  // namespace

TEST_F(hsq_files, FilesAreNamedAfterThemselves) {
  std::ofstream("data.hsq") << "Al\nx\n";
  std::ofstream("dir/data.hsqh") << "Al\nx y\n";
  EXPECT_EQ(flat(read("", false, "data.hsq")), "<data>({<A>('x');})");
  EXPECT_EQ(flat(read("", true, "dir/data.hsqh")), "<dir/data>({<A>('x');<A>('y');})");
  // Given content is read as it is, under the name.
  EXPECT_EQ(flat(read("Al\nq\n", false, "data.hsq")), "<data>({<A>('x');})");
  Trace::flush();
  testing::internal::CaptureStdout();
  const Tabment given = Tab2tbt::hsqfile2tbt(true, "given.hsq", "Al\nq\n", false);
  Trace::flush();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(flat(given), "<given>({<A>('q');})");
  const std::string missing = outcome("", false, "none.hsq");
  EXPECT_EQ(missing.rfind("failed: <hsqfile2tbt> Sys.error: none.hsq", 0), 0u) << missing;
  // A refusal of the reader's own names the file.
  std::ofstream("bad.hsq") << "\nA,B l\r\nx 1\r\ny\r\n";
  EXPECT_EQ(outcome("", false, "bad.hsq"),
            "failed: <hsqfile2tbt> Fehler: bad.hsq, Zeile 4: die Zeile der Ebene 0 hat 1 Wert, die Ebene hat die "
            "Werte A, B ({seg2simpletbtl}[tab2tbt#hsq2tbt] \"Invalid argument\" at string El_tab (String_v (\"y\")).)");
}
