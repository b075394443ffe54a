// The table texts write what their readers read back, or refuse (a save)
// or mark (an answer) naming the cell and the cause: an empty part beside
// columns keeps every column where its reader looks for it, a list of
// values under a name of its own has no name in a header without META, a
// text that is not UTF-8 and an optional part holding a collection are
// not written as if they were carried.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/scheme/dtd.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/types/types_print.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "io/csv/tabment2table_csv.hpp"
#include "io/hsq/tabment2table_hsq.hpp"
#include "io/json/json.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/tab/tabment2table.hpp"
#include "io/xml/maketbt.hpp"

using namespace Types;

namespace {

Tabment untagged(const Tabment& t) { return t.kind() == tbt_kind::Tag0 ? Tabment(t.tag_tbt()) : t; }

std::string shown(const Tabment& t) { return Types_print::pptbt(untagged(t)); }
// The same in the normal form, in which an empty part of a tuple is no part
// (as the reader gives it back).
std::string shown_normal(const Tabment& t) { return shown(Tab_oper::norm_t(untagged(t))); }

Tabment text(const char* n, const std::string& v) { return Tag0(n, El_tab(String_v(v))); }
Tabment zahl(const char* n, int64_t v) { return Tag0(n, El_tab(Int_v(Velk_int::big_int_of_int(v)))); }

Tabment list_of(const scheme& s, std::vector<Tabment> l) {
  const auto n = static_cast<int64_t>(l.size());
  return Coll_t(List, s, List_c(clist{n, std::move(l)}));
}

// What the save of a .tab file writes.
std::string saved_tab(const Tabment& t) {
  Tabment2table::check_tab_file(t);
  return Tabment2table::tab_of_tabment(false, 100, "both", t, Scheme_util::dtd_t(t)) + "\n";
}

// The answer of a form in a meta mode, and its mark.
struct answer {
  std::string text;
  std::string mark;
};
answer answer_of(const std::string& form, const std::string& meta, const Tabment& t) {
  Tabment2table::Unsaveable_notes notes;
  const dtd d = Scheme_util::dtd_t(t);
  answer a;
  if (form == "tab" || form == "tabh") a.text = Tabment2table::tab_of_tabment(form == "tabh", 100, meta, t, d, &notes);
  else if (form == "hsq" || form == "hsqh") a.text = Tabment2table::tabment2hsq(form == "hsqh", 100, meta, t, d, &notes);
  else a.text = Tabment2table::tabment2csv(meta, t, d, &notes);
  a.mark = notes.reason();
  return a;
}

}  // namespace

TEST(TabReadBack, EmptyPartsBesideColumnsKeepTheColumnsInPlace) {
  // An element declared EMPTY with an attribute is the attribute beside an
  // empty part (P ! @A,()); its header piece counts the "()", which the
  // header line does not write: the columns after it stood two places to
  // the left of their cells.
  const Tabment xml = Maketbt::xmlstring2tbt(
      "<?xml version=\"1.0\"?><!DOCTYPE R [<!ELEMENT R (P,Q)><!ELEMENT P EMPTY><!ATTLIST P A CDATA #REQUIRED>"
      "<!ELEMENT Q (#PCDATA)>]><R><P A=\"abcdef\"/><Q>ghijk</Q></R>");
  const scheme pq = Tuple_s({Inj("P"), Inj("Q")});
  const Tabment rows = list_of(pq, {Tuple_t({Tag0("P", Tuple_t({text("A", "abcdef"), Empty_t})), text("Q", "ghijk")}),
                                    Tuple_t({Tag0("P", Tuple_t({text("A", "x"), Empty_t})), text("Q", "y z")})});
  const Tabment first_empty =
      list_of(pq, {Tuple_t({Tag0("P", Tuple_t({Empty_t, text("A", "abcdefgh")})), text("Q", "ghijk")}),
                   Tuple_t({Tag0("P", Tuple_t({Empty_t, text("A", "x")})), text("Q", "y")})});
  const Tabment between = Tuple_t({text("A", "abcdefgh"), Empty_t, text("B", "uvwxyz"), Empty_t, zahl("C", 12345)});
  for (const Tabment& t : {xml, rows, first_empty, between}) {
    const std::string want = shown_normal(t);
    const std::string file = saved_tab(t);
    EXPECT_EQ(shown_normal(Tab2tbt::tab2tbt_t("", file, false)), want) << file;
    for (const bool tabh : {false, true}) {
      const answer a = answer_of(tabh ? "tabh" : "tab", "both", t);
      EXPECT_EQ(a.mark, "");
      EXPECT_EQ(shown_normal(Tab2tbt::tab2tbt_t("", a.text, tabh)), want) << a.text;
    }
  }
  // The header line of the document: Q where its cells begin.
  const std::string head = answer_of("tab", "normal", xml).text;
  EXPECT_EQ(head.substr(0, head.find('\n')).find('Q'), std::string("abcdef ").size()) << head;
  Trace::flush();
}

TEST(TabReadBack, NormalAnswersOfAListOfValuesUnderItsNameAreMarked) {
  // Without META the header shows the name on the values (KINDERl): read
  // back, KINDER names each child, and a person without children has no
  // KINDER at all. meta both carries the list under its name.
  const Tabment t = Json::json2tbt(
      "[{\"name\": \"Anna\", \"kinder\": [\"Max\", \"Lena\"]}, {\"name\": \"Bernd\", \"kinder\": []}, "
      "{\"name\": \"Cem\", \"kinder\": [\"Ida\"]}]");
  for (const char* form : {"tab", "tabh", "hsq", "hsqh", "csv"}) {
    EXPECT_EQ(answer_of(form, "normal", t).mark,
              std::string("Die Form ") + form +
                  " kann den Namen KINDER (Regel KINDER ! WORTl) ohne META-Block nicht tragen: sie nennt dann nur "
                  "die Namen von Werten (meta both traegt ihn)")
        << form;
    EXPECT_EQ(answer_of(form, "both", t).mark, "") << form;
  }
  Trace::flush();
}

TEST(TabReadBack, TextsThatAreNoUtf8AreRefusedOrMarked) {
  // A reader that lets such bytes through (the .hsq reader) made the text;
  // the table text's reader refuses the line, csv's reads the bytes as
  // other characters.
  const Tabment t = list_of(Tuple_s({Inj("A"), Inj("B")}), {Tuple_t({text("A", "ok"), zahl("B", 1)}),
                                                            Tuple_t({text("A", "x\xFFy"), zahl("B", 2)})});
  const std::string cause = "Der Text der Zelle A ist kein gueltiges UTF-8 (Byte 0xFF an Stelle 2)";
  EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { saved_tab(t); }),
            cause + ", die Form tab kann ihn nicht tragen");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { Tabment2table::hsq_file_text(false, t); }),
            cause + ", die Form hsq kann ihn nicht tragen");
  for (const char* form : {"tab", "tabh", "csv"}) {
    for (const char* meta : {"normal", "both"})
      EXPECT_EQ(answer_of(form, meta, t).mark, cause + ", die Form " + form + " kann ihn nicht tragen") << form << meta;
    // Shown as it is where nothing is saved.
    EXPECT_NE(answer_of(form, "no", t).text.find("x\xFFy"), std::string::npos) << form;
  }
  EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { answer_of("hsq", "both", t); }),
            cause + ", die Form hsq kann ihn nicht tragen");
  // A character written longer than it needs is no UTF-8 either.
  const Tabment overlong = list_of(Inj("A"), {text("A", "a"), text("A", "\xC0\xAF")});
  EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { saved_tab(overlong); }),
            "Der Text der Zelle A ist kein gueltiges UTF-8 (Byte 0xC0 an Stelle 1), die Form tab kann ihn nicht "
            "tragen");
  Trace::flush();
}

TEST(TabReadBack, OptionalPartsHoldingACollectionAreRefusedByTheHsqLines) {
  // Records of which some hold a list and others leave it out: the lines
  // have no place for the list's elements (x was written without p and q,
  // and the file did not read back).
  const struct {
    const char* json;
    const char* part;
  } cases[] = {
      {"[{\"a\": \"x\", \"j\": [\"p\", \"q\"]}, {\"a\": \"y\"}]", "J (Regel J ! WORTl)"},
      {"[{\"a\": \"x\", \"r\": {\"l\": [1, 2], \"c\": 3}}, {\"a\": \"y\"}]", "R (Regel R ! L,C)"},
      {"[{\"a\": \"x\", \"r\": [{\"b\": 1}, {\"b\": 3}]}, {\"a\": \"y\"}]", "R (Regel R ! B l)"},
  };
  for (const auto& c : cases) {
    const Tabment t = Json::json2tbt(c.json);
    for (const bool h : {false, true}) {
      const std::string want = std::string("Die Form ") + (h ? "hsqh" : "hsq") + " kann den optionalen Teil " +
                               c.part +
                               " nicht tragen: die Elemente einer Kollektion darin haben keine Zeilen, die ihr Leser "
                               "zurueck nimmt (die Form json traegt ihn)";
      EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { Tabment2table::hsq_file_text(h, t); }), want);
      for (const char* meta : {"no", "normal", "both"})
        EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { answer_of(h ? "hsqh" : "hsq", meta, t); }), want)
            << meta;
    }
  }
  // A list that every record holds is carried.
  const Tabment all = Json::json2tbt("[{\"a\": \"x\", \"j\": [\"p\", \"q\"]}, {\"a\": \"y\", \"j\": []}]");
  EXPECT_EQ(shown(Tab2tbt::hsqfile2tbt(false, "", Tabment2table::hsq_file_text(false, all), false)), shown(all));
  Trace::flush();
}
