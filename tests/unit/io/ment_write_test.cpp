// The ment writer in every meta mode, its root element, and the JSON-like
// text of the same unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "io/xml/tabment2table_ment.hpp"
#include "tab_fixture.hpp"

namespace {

using namespace Types;
using namespace tabfix;
using test_builders::quiet_text_of_failure;

// The angle brackets in B make the escaping visible: the XML must carry them as &lt; and &gt;.
Tabment record() { return Tg("R", Tup({Tg("A", I(1)), Tg("B", T("x <y>"))})); }

TEST(MentWrite, AnswerInEveryMetaMode) {
  // One rule per line from the root down, where TABMENT names the root tag R. "normal" and "both"
  // wrap this text in the META marks, "only" gives it bare.
  const std::string meta = "TABMENT ! R\nR ! A,B\nA ! ZAHL\nB ! TEXT\n";
  const std::string xml = "<R>\n  <A>1</A>\n  <B>x &lt;y&gt;</B>\n</R>";
  struct Case {
    std::string mode;
    std::string answer;
  };
  // Modes are compared with their case, so "NORMAL" counts as unknown. Without a meta part the
  // answer still begins with the two line feeds that otherwise end it.
  const std::vector<Case> cases = {
      {"normal", "<META!\n" + meta + "!META>\n\n" + xml},
      {"both", "<META!\n" + meta + "!META>\n\n" + xml},
      {"only", meta + "\n\n"},
      {"no", "\n\n" + xml},
      // Unlike the other writers, an unknown mode gives the data alone.
      {"none", "\n\n" + xml},
      {"", "\n\n" + xml},
      {"NORMAL", "\n\n" + xml},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tabment2table::ment_of_tabment(c.mode, record(), {}), c.answer) << c.mode;
}

// A collection has no tag to serve as the XML root, so TABM is put around it and gets its own
// rule. The set built from 2, 1 comes out as 1, 2, each value in an element named by its scheme.
TEST(MentWrite, UntaggedResultIsWrittenUnderTabm) {
  const std::string out =
      Tabment2table::ment_of_tabment("normal", Col(Set, Inj("ZAHL"), {I(2), I(1)}), {});
  EXPECT_EQ(out,
            "<META!\nTABMENT ! TABM\nTABM ! ZAHLm\n!META>\n\n<TABM>\n  <ZAHL>1</ZAHL>\n  "
            "<ZAHL>2</ZAHL>\n</TABM>");
}

TEST(MentWrite, JsonText) {
  const scheme z = Inj("ZAHL");
  struct Case {
    const char* what;
    Tabment t;
    std::string text;
  };
  // Unlike Json::tbt2json, this writer quotes numbers and gives unnamed components no "#k" key. An
  // empty component leaves its comma, so Tup({Empty_t, I(1)}) begins with ", ".
  const std::vector<Case> cases = {
      {"empty", Empty_t, ""},
      {"values", Tup({El_tab(Bool_v(false)), T(""), W(""), I(3), T("a\"b")}),
       "{\nfalse, null, null, \"3\", \"a\"b\"\n}\n"},
      {"empty first component", Tup({Empty_t, I(1)}), "{\n, \"1\"\n}\n"},
      {"list of values", Lst(z, {I(1), I(2)}), "[\"1\", \"2\"]\n"},
      {"list of records", Lst(Tuple_s({z}), {Tup({I(1)}), Tup({I(2)})}),
       "[\n{\n\"1\"\n}\n, {\n\"2\"\n}\n\n]\n"},
      {"empty list", Lst(Tuple_s({z, z}), {}), "[]"},
      {"optional value", Col(S1, z, {I(1)}), "null"},
      {"optional record", Col(S1, Tuple_s({z, z}), {Tup({I(1), I(2)})}), "{\n\"1\", \"2\"\n}\n"},
      {"named values", Tg("N", Lst(z, {I(1), I(2)})), "\"N\": [\"1\", \"2\"]\n"},
      {"named value", Tg("N", I(1)), "\"N\":\"1\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Tabment2table::tbt2json(c.t, {}), "\n\n" + c.text) << c.what;
  // Json::tbt2json writes the part an alternative holds; here an alternative is refused.
  EXPECT_EQ(quiet_text_of_failure([&] { Tabment2table::tbt2json(Alternate_t({z}, I(1)), {}); }),
            "tbt2json nicht definiert");
}

TEST(MentWrite, TextOfSingleTextValue) {
  EXPECT_EQ(Tabment2table::geo_of_svg(T("<svg/>"), Empty_t), "<svg/>");
  EXPECT_EQ(Tabment2table::geo_of_svg(Tg("G", T("<svg/>")), Empty_t), "<svg/>");
  const std::string f = quiet_text_of_failure([&] { Tabment2table::geo_of_svg(I(1), Empty_t); });
  // rfind from position 0 matches only at the start, so just the message's prefix is fixed.
  EXPECT_EQ(f.rfind("<geo_of_svg> x: ", 0), 0u) << f;
}

}  // namespace
