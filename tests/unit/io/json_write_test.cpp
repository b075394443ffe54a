// The JSON writer and the output form "json": the text of every kind of
// Tabment, escaping, format tags, the meta modes, and round trips through
// the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_text.hpp"
#include "io/json/json.hpp"
#include "io/text/tab_meta.hpp"
#include "tab_fixture.hpp"

namespace {

using namespace Types;
using namespace tabfix;
using test_builders::text_of_failure;

const scheme zahl = Inj("ZAHL");

Tabment B(bool b) { return El_tab(Bool_v(b)); }
Tabment O(const std::string& s) { return El_tab(Onr_v(s)); }
Tabment Big(const std::string& digits) { return El_tab(Int_v(Strint::strint_of_string(digits))); }
Tabment Opt(const std::string& n, std::vector<Tabment> l) {
  return Coll_t(S1, Inj(n), Types_util::tablist_to_tabcontainer(std::move(l)));
}
// A List collection whose element scheme is that of its first element.
Tabment L(std::vector<Tabment> l) {
  const scheme s = l.empty() ? Empty_s : Tab_tree::type_t(l.front());
  return Lst(s, std::move(l));
}

TEST(JsonWrite, Texts) {
  struct Case {
    const char* what;
    Tabment t;
    std::string plain;
    std::string typed;
  };
  const Tabment pair = Tup({Tg("A", I(1)), Tg("B", Lst(zahl, {I(1), I(2)}))});
  const std::vector<Case> cases = {
      {"empty", Empty_t, "null", "null"},
      {"empty tuple", Tup({}), "{\n\n}\n", "{\n\n}\n"},
      {"A=1, B=[1,2]", pair, "{\n\"A\":1, \"B\": [1, 2]\n\n}\n", "{\n\"A\":1, \"B\": [1, 2]\n\n}\n"},
      {"tagged empty list", Tg("B", Lst(zahl, {})), "{\n\"B\": []\n\n}\n", "{\n\"B\": []\n\n}\n"},
      {"list of tuples", Lst(Tuple_s({zahl, zahl}), {Tup({I(1), I(2)}), Tup({I(3), I(4)})}),
       "[\n{\n\"#1\":1, \"#2\":2\n}\n, {\n\"#1\":3, \"#2\":4\n}\n\n]\n",
       "[\n{\n\"#1\":1, \"#2\":2\n}\n, {\n\"#1\":3, \"#2\":4\n}\n\n]\n"},
      {"empty list of tuples", Lst(Tuple_s({zahl, zahl}), {}), "[]", "[]"},
      {"values", Tup({El_tab(Bar), F(1.5), R(3, 4), B(true), B(false), T("a b"), W("w"), O("1.2")}),
       "{\n\"#1\":\"|\", \"#2\":1.5, \"#3\":\"3/4\", \"#4\":true, \"#5\":false, \"#6\":\"a b\", \"#7\":\"w\", \"#8\":\"1.2\"\n}\n",
       "{\n\"#1\":\"|\", \"#2\":1.5, \"#3\":\"3/4\", \"#4\":true, \"#5\":false, \"#6\":\"\\\"a b\\\"\", \"#7\":\"'w'\", "
       "\"#8\":\"$1.2\"\n}\n"},
      {"escapes", T("q\" b\\ n\n t\t c\x01 \xC3\xA4"), "\"q\\\" b\\\\ n\\n t\\t c\\u0001 \xC3\xA4\"",
       "\"\\\"q\\\" b\\\\ n\\n t\\t c\\u0001 \xC3\xA4\\\"\""},
      {"escaped name", Tg("A\"B", I(1)), "{\n\"A\\\"B\":1\n}\n", "{\n\"A\\\"B\":1\n}\n"},
      {"optional with its element", Tup({Opt("N", {Tg("N", I(7))}), Opt("M", {})}),
       "{\n\"N\":7, \"M\":null\n}\n", "{\n\"N\":7, \"M\":null\n}\n"},
      // An absent optional part without a name keeps its place.
      {"absent optional pair", Tup({Coll_t(S1, Tuple_s({Inj("X"), Inj("Y")}), Empty_c), Tg("B", I(1))}),
       "{\n\"#1\":null, \"B\":1\n}\n", "{\n\"#1\":null, \"B\":1\n}\n"},
      {"optional under a tag", Tg("X", Opt("N", {Tg("N", I(7))})), "{\n\"X\":{\n\"N\":7\n}\n\n}\n",
       "{\n\"X\":{\n\"N\":7\n}\n\n}\n"},
      {"tags in a list", Lst(Inj("A"), {Tg("A", I(1)), Tg("A", I(2))}), "[{\n\"A\":1\n}\n, {\n\"A\":2\n}\n]\n",
       "[{\n\"A\":1\n}\n, {\n\"A\":2\n}\n]\n"},
      {"decimals", Lst(Inj("PZAHL"), {F(5), F(-0.0), F(1e-7), F(10.7037959322668), F(0.1), F(1e22), F(50000)}),
       "[5.0, -0.0, 1e-07, 10.7037959322668, 0.1, 1e+22, 50000.0]\n",
       "[5.0, -0.0, 1e-07, 10.7037959322668, 0.1, 1e+22, 50000.0]\n"},
      {"format of no JSON number", Tg("_APO3", Lst(Inj("PZAHL"), {F(1234.5)})), "[\"1'234.5\"]\n",
       "[\"1'234.5\"]\n"},
      {"format tag", Tg("_APO3", Lst(zahl, {I(1234567), Big("-9876543")})), "[\"1'234'567\", \"-9'876'543\"]\n",
       "[\"1'234'567\", \"-9'876'543\"]\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Json::tbt2json(c.t), c.plain) << c.what;
    EXPECT_EQ(Json::tbt2json(c.t, true), c.typed) << c.what;
  }
  // An alternative is the part it holds.
  EXPECT_EQ(Json::tbt2json(Tup({I(1), Alternate_t({zahl, Inj("TEXT")}, I(2))})), "{\n\"#1\":1, \"#2\":2\n}\n");
  // A number that JSON cannot write is refused with the cell it stands in.
  EXPECT_EQ(text_of_failure([] { Json::tbt2json(Tg("T", Lst(Tuple_s({Inj("X")}), {Tup({Tg("X", F(1.0 / 0.0))})}))); },
                            "no failure"),
            "json: the number inf in T/X has no JSON form");
  EXPECT_EQ(text_of_failure([] { Json::tbt2json(F(-1.0 / 0.0)); }, "no failure"),
            "json: the number -inf in the whole table has no JSON form");
  // So is a text or name that is no UTF-8, which no JSON reader reads; the
  // message shows its bytes escaped.
  EXPECT_EQ(text_of_failure([] { Json::tbt2json(Tg("T", Lst(Tuple_s({Inj("X")}), {Tup({Tg("X", T("x\xFFy"))})}))); },
                            "no failure"),
            "json: the text \"x\\xFFy\" in T/X holds bytes that are no UTF-8, which JSON cannot carry");
  EXPECT_EQ(text_of_failure([] { Json::tbt2json(Tg("N\xC3", W("w")), true); }, "no failure"),
            "json: the text \"N\\xC3\" in N\\xC3 holds bytes that are no UTF-8, which JSON cannot carry");
}

TEST(JsonWrite, MixedContentIsAnsweredAndMarkedNotSaveable) {
  // XML's mixed content: texts and elements by turns, under the element M.
  const std::vector<scheme> alts = {Inj("PCDATA_"), Inj("B")};
  const Tabment t = Tg("M", Lst(Alternate_s(alts), {Alternate_t(alts, Tg("PCDATA_", T("Hello "))),
                                                    Alternate_t(alts, Tg("B", W("big")))}));
  const std::string data = "{\n\"M\":[\n{\n\"PCDATA_\":\"Hello \"\n}\n, {\n\"B\":\"big\"\n}\n\n]\n\n}\n";
  for (const char* meta : {"no", "normal", "both"}) {
    Tabment2table::Unsaveable_notes notes;
    const std::string answer = Json::of_input(meta, t, {}, &notes);
    EXPECT_EQ(answer.substr(answer.find("\n\n") + 2), data) << meta;
    // Its file would read back records of parts that may be absent.
    EXPECT_EQ(notes.reason(), std::string(meta) == "no" ? ""
                                                        : "Die Form json kann die Alternativen (PCDATA_|B) in M nicht "
                                                          "tragen: gelesen wird jede als Satz von Teilen, die fehlen "
                                                          "duerfen (die Formen xml und ment tragen sie)")
        << meta;
  }
}

TEST(JsonWrite, MetaModes) {
  const Tabment t = Tg("_APO3", Tup({Tg("A", I(1000))}));
  const std::string data = "{\n\"A\":\"1'000\"\n}\n";
  const std::string rules = "TABMENT ! A\nA ! ZAHL\n";
  EXPECT_EQ(Json::of_input("no", t, {}), "\n\n" + data);
  EXPECT_EQ(Json::of_input("normal", t, {}), "\n\n" + data);
  EXPECT_EQ(Json::of_input("only", t, {}), rules + "\n\n");
  EXPECT_EQ(Json::of_input("both", t, {}), "<META!\n" + rules + "!META>\n\n" + data);
  EXPECT_EQ(Json::of_input("Both", t, {}), "<META!\n" + rules + "!META>\n\n" + data);
}

// The text of a Tabment for comparing: collection symbols, tags, value
// kinds and texts, element order.
std::string parts_of(const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: return "()";
    case tbt_kind::El_tab: return std::to_string(static_cast<int>(t.el().kind())) + "'" + Value_util::string_of_value(t.el()) + "'";
    case tbt_kind::Tag0: return "<" + t.tag_name() + ">" + parts_of(t.tag_tbt());
    case tbt_kind::Tuple_t: {
      std::string s = "[";
      for (const Tabment& c : t.tuple()) s += parts_of(c) + ";";
      return s + "]";
    }
    case tbt_kind::Coll_t: {
      std::string s = std::to_string(static_cast<int>(t.coll_sym())) + "{";
      Types_util::tabc_iter([&](const Tabment& e) { s += parts_of(e) + ";"; }, t.coll_contents());
      return s + "}";
    }
    case tbt_kind::Alternate_t: break;
  }
  return "?";
}

// The json form's answer with its META block (meta mode "both") reads back
// equal: sets and bags, words beside texts, tagged values inside lists,
// optional parts with and without their element. A block that the JSON
// does not fit (a file edited by hand) is passed over.
TEST(JsonWrite, AnswerWithItsRulesReadsBack) {
  const Tabment people = Col(Set, Tuple_s({Inj("NAME"), Inj("LEUTE"), Coll_s(S1, Inj("ALTER"))}),
                             {Tup({Tg("NAME", W("a")), Tg("LEUTE", Lst(Inj("VORNAME"), {Tg("VORNAME", T("Anna B")),
                                                                                          Tg("VORNAME", T("x"))})),
                                   Opt("ALTER", {Tg("ALTER", I(7))})}),
                              Tup({Tg("NAME", W("b")), Tg("LEUTE", Lst(Inj("VORNAME"), {})), Opt("ALTER", {})})});
  const std::vector<Tabment> cases = {
      people,
      Tg("TABELLE", people),
      Col(Set, Inj("WORT"), {W("1.5"), W("y"), W("true"), W("007"), W("|")}),
      Lst(Mixe_s, {I(1), T("x y"), W("z")}),
      Lst(Tuple_s({Inj("TEXT"), Inj("ONR"), Inj("RATIO")}), {Tup({T("12"), O("1.2"), R(1, 3)})}),
      Lst(Coll_s(List, Inj("T")), {Lst(Inj("T"), {Tg("T", T("in ner"))}), Lst(Inj("T"), {})}),
      // Integers among decimals (PZAHL), and elements declared EMPTY beside
      // attributes, whose "()" the rules' scheme texts leave out.
      Lst(Inj("PZAHL"), {I(1), F(2.5), I(-3)}),
      Tg("S", Tup({Lst(Inj("E"), {Tg("E", Tup({Tg("@C", W("A")), Opt("@N", {Tg("@N", I(1))}), Empty_t}))}),
                   Lst(Inj("H"), {Tg("H", Tup({Tg("@C", W("B")), Empty_t}))})})),
  };
  for (const Tabment& t : cases) {
    const std::string answer = Json::of_input("both", t, {});
    const Tabment back = Json::json2tbt(answer);
    EXPECT_EQ(parts_of(back), parts_of(t)) << answer;
  }
  EXPECT_EQ(parts_of(Json::json2tbt("<META!\nTABMENT ! A,B m\nA ! ZAHL\nB ! WORT\n!META>\n[1, 2]")),
            "2{1'1';1'2';}");
  // Rules that call a text no order number one (written when "nan" was
  // read as one) do not fit: the text reads as the word it is.
  EXPECT_EQ(parts_of(Json::json2tbt("<META!\nTABMENT ! ONRm\n!META>\n[\"1.10\", \"nan\"]")),
            "2{7'1.10';6'nan';}");
  EXPECT_EQ(parts_of(Json::json2tbt("<META!\nTABMENT ! ONRm\n!META>\n[\"1.10\", \"2\"]")),
            "0{7'1.10';7'2';}");
}

// Written with the type marks and read back with the typed dialect, every
// value type and nesting comes back equal; the plain dialect brings back
// what its typing of quoted texts can tell (a column of words and texts is
// one of texts, a list of values of several kinds one of MIXE).
TEST(JsonWrite, RoundTrips) {
  const Tabment row1 = Tup({Tg("NAME", T("Eva Maria \"E\"")), Tg("ALTER", I(7)), Tg("OK", B(true))});
  const Tabment row2 = Tup({Tg("NAME", T("Udo\n")), Tg("ALTER", I(-9)), Tg("OK", B(false))});
  const std::vector<Tabment> typed_cases = {
      Empty_t,
      I(0),
      Big("-123456789012345678901234567890"),
      F(1.5),
      F(-0.25),
      F(3),
      F(1e20),
      R(3, 4),
      R(-1, 3),
      B(true),
      El_tab(Bar),
      T(""),
      T("x y \xC3\xA4 \\ \" \t\x01"),
      W("wort"),
      W(""),
      O("1.2.10"),
      Tup({}),
      L({}),
      L({I(1), I(2), I(3)}),
      L({L({I(1)}), Lst(zahl, {}), L({I(2), I(3)})}),
      Tg("TABLE", L({row1, row2})),
      Tup({Tg("A", Tup({Tg("B", Tup({Tg("C", W("deep"))}))})), Tg("D", Empty_t), I(5)}),
      Tg("X", Tup({Tg("Y", F(0.5)), Tg("Z", Empty_t)})),
  };
  for (const Tabment& t : typed_cases) {
    const std::string j = Json::tbt2json(t, true);
    const Tabment back = Json::json2tbt(j, {.typed = true});
    EXPECT_TRUE(generic_equal(back, t)) << j << "\n" << Types_print::flat_str_of_tbt(back);
  }
  const std::vector<Tabment> plain_cases = {
      Tg("TABLE", L({Tup({Tg("NAME", T("Eva")), Tg("ALTER", I(7)), Tg("GROESSE", F(1.25)), Tg("OK", B(true))}),
                     Tup({Tg("NAME", T("Udo Maier")), Tg("ALTER", I(9)), Tg("GROESSE", F(2)), Tg("OK", B(false))})})),
      L({O("1.2"), O("1.3")}),
      Lst(Mixe_s, {El_tab(Bar), R(1, 2)}),
  };
  for (const Tabment& t : plain_cases) {
    const std::string j = Json::tbt2json(t);
    const Tabment back = Json::json2tbt(j);
    EXPECT_TRUE(generic_equal(back, t)) << j << "\n" << Types_print::flat_str_of_tbt(back);
  }
}

}  // namespace

// A part of a tuple without a name of its own is the member "#k" of its
// place k, so that every object is JSON; the reader, also by the rules of
// the META block, takes it back as the part without a name. A key "#k" at
// another place is an ordinary key.
TEST(JsonWrite, PartsWithoutANameAreMembersOfTheirPlace) {
  const scheme pair = Tuple_s({Inj("STADT"), Inj("EINW")});
  const Tabment cities = Lst(pair, {Tup({Tg("STADT", W("Wien")), Tg("EINW", I(1982097))}),
                                    Tup({Tg("STADT", W("Graz")), Tg("EINW", I(291072))})});
  const Tabment absent_text = Coll_t(S1, Inj("TEXT"), Empty_c);
  const Tabment present_text = Coll_t(S1, Inj("TEXT"), One_c(T("hi")));
  struct Case {
    const char* what;
    Tabment t;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"colour", Tup({F(1), F(0), F(0.5)}), "{\n\"#1\":1.0, \"#2\":0.0, \"#3\":0.5\n}\n"},
      {"named part and a list without a name",
       Lst(Tuple_s({Inj("LAND"), Coll_s(List, pair)}), {Tup({Tg("LAND", W("AT")), cities})}),
       "[\n{\n\"LAND\":\"AT\", \"#2\":[\n{\n\"STADT\":\"Wien\", \"EINW\":1982097\n}\n, {\n\"STADT\":\"Graz\", "
       "\"EINW\":291072\n}\n\n]\n\n}\n\n]\n"},
      {"optional values of a base type",
       Lst(Tuple_s({Inj("ID"), Coll_s(S1, Inj("TEXT"))}),
           {Tup({Tg("ID", I(1)), present_text}), Tup({Tg("ID", I(2)), absent_text})}),
       "[\n{\n\"ID\":1, \"#2\":\"hi\"\n}\n, {\n\"ID\":2, \"#2\":null\n}\n\n]\n"},
      {"a value under a format tag and a tuple", Tup({Tg("_APO3", I(1234)), Tup({Tg("A", I(1))})}),
       "{\n\"#1\":\"1'234\", \"#2\":{\n\"A\":1\n}\n\n}\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Json::tbt2json(c.t), c.json) << c.what;
    if (std::string(c.what).find("format") != std::string::npos) continue;
    EXPECT_EQ(parts_of(Json::json2tbt(Json::of_input("both", c.t, {}))), parts_of(c.t)) << c.what;
    EXPECT_EQ(parts_of(Json::json2tbt(Json::tbt2json(c.t, true), {.typed = true})), parts_of(c.t)) << c.what;
  }
  EXPECT_EQ(parts_of(Json::json2tbt("[{\"#1\": 1, \"#3\": 2, \"x\": {\"#1\": [{\"#1\": 3}]}}]")),
            "2{[1'1';<_3>1'2';<X>[2{[1'3';];};];];}");
  // Earlier versions wrote such parts bare inside the object.
  EXPECT_EQ(parts_of(Json::json2tbt("[{\"ID\": 2, null}, {\"ID\": 3, \"x\"}]")), "2{[<ID>1'2';3{};];[<ID>1'3';3{6'x';};];}");
}
