// The table editor's escaped table text read back into Tabments, and the
// table save that writes it.
#include "server/editor_text.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "io/xml/maketbt.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/types/contents.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_read.hpp"
#include "../scratch_dir.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Types;

std::string read(const std::string& text) { return Types_print::pptbt(Velk_cgi::esc2tbt(text), true); }

Tabment txt(const std::string& s) { return El_tab(String_v(s)); }
std::string pp(const Tabment& t) { return Types_print::pptbt(t, true); }

TEST(EditorText, ReadsTablesRowsAndCells) {
  struct tcase {
    const char* text;
    Tabment want;
  };
  const scheme name = Inj("NAME");
  const tcase cases[] = {
      // A header cell names the column; its cells are wrapped in that name.
      // Separators may follow the data table.
      {"{[TAG, TYPE]}\n{[NAME], [x]}\r\n; ",
       Coll_t(List, name, One_c(Tag0("NAME", txt("x"))))},
      // Base type names leave the texts as they are; a two-cell row is a tuple.
      {"{[TAG, TYPE]}\n{[ZAHL, TEXT], [1, a]}",
       Coll_t(List, Tuple_s({Inj("ZAHL"), Inj("TEXT")}), One_c(Tuple_t({txt("1"), txt("a")})))},
      // "?!" is an empty optional cell; "?" before a content is ignored.
      {"{[TAG, TYPE]}\n{[ZAHL%3F, TEXT], [?!, ?b]}",
       Coll_t(List, Tuple_s({Coll_s(S1, Inj("ZAHL")), Inj("TEXT")}),
              One_c(Tuple_t({Coll_t(S1, Inj("ZAHL"), Empty_c), txt("b")})))},
      // Escapes: line feed, plus kept, Latin-1 and higher characters as UTF-8.
      {"{[TAG, TYPE]}\n{[TEXT], [a%0Ab+%E4%u20AC]}",
       Coll_t(List, Inj("TEXT"), One_c(txt("a\nb+\xC3\xA4\xE2\x82\xAC")))},
      // A character beyond 65535 comes as the two halves of its UTF-16
      // surrogate pair: one character of four bytes in UTF-8.
      {"{[TAG, TYPE]}\n{[TEXT], [Zo%EB%20%uD83D%uDE00]}",
       Coll_t(List, Inj("TEXT"), One_c(txt("Zo\xC3\xAB \xF0\x9F\x98\x80")))},
  };
  for (const tcase& c : cases) EXPECT_EQ(read(c.text), pp(c.want)) << c.text;
}

// An empty cell is no value: its record lacks the part, and the column is
// optional in every record, wherever the page writes the cell left empty.
TEST(EditorText, EmptyCellsAreAbsentPartsOfOptionalColumns) {
  struct tcase {
    const char* text;
    Tabment want;
  };
  const scheme einw = Inj("EINW");
  const auto some = [](const scheme& s, const Tabment& t) { return Coll_t(S1, s, One_c(t)); };
  const auto none = [](const scheme& s) { return Coll_t(S1, s, Empty_c); };
  const auto rows = [](std::vector<Tabment> l) { return Types_util::tablist_to_tabcontainer(std::move(l)); };
  const auto rec = [](const Tabment& a, const Tabment& b) { return Tuple_t({a, b}); };
  const Tabment absent_text = none(Inj("TEXT"));
  const tcase cases[] = {
      // An emptied cell: the column is optional in the other rows too.
      {"{[TAG, TYPE]}\n{[STADT, EINW], [Berlin, 1], [Wien, ]}",
       Coll_t(List, Tuple_s({Inj("STADT"), Coll_s(S1, einw)}),
              rows({rec(Tag0("STADT", txt("Berlin")), some(einw, Tag0("EINW", txt("1")))),
                    rec(Tag0("STADT", txt("Wien")), none(einw))}))},
      // Empty cells between commas, before "]" after a blank (the last cell
      // of a new row) or right after a comma.
      {"{[TAG, TYPE]}\n{[ZAHL, TEXT, TEXT], [1, , ]}",
       Coll_t(List, Tuple_s({Inj("ZAHL"), Coll_s(S1, Inj("TEXT")), Coll_s(S1, Inj("TEXT"))}),
              One_c(Tuple_t({txt("1"), absent_text, absent_text})))},
      {"{[TAG, TYPE]}\n{[ZAHL, TEXT, TEXT], [1,,]}",
       Coll_t(List, Tuple_s({Inj("ZAHL"), Coll_s(S1, Inj("TEXT")), Coll_s(S1, Inj("TEXT"))}),
              One_c(Tuple_t({txt("1"), absent_text, absent_text})))},
      // The one cell of a table of one column, left empty ("[]").
      {"{[TAG, TYPE]}\n{[ZAHL], [1], []}",
       Coll_t(List, Coll_s(S1, Inj("ZAHL")), rows({some(Inj("ZAHL"), txt("1")), none(Inj("ZAHL"))}))},
      // A column that is optional already stays as it is; its filled cell
      // emptied ("?" and nothing) is absent.
      {"{[TAG, TYPE]}\n{[A%3F], [?x], [?], [?!]}",
       Coll_t(List, Coll_s(S1, Inj("A")),
              rows({some(Inj("A"), Tag0("A", txt("x"))), none(Inj("A")), none(Inj("A"))}))},
      // A cell left empty in the nested table of one row makes the column
      // optional in the nested tables of every row: the saved file has one
      // rule for it.
      {"{[TAG, TYPE]}\n{[NAME, KINDER], [Anna, {[KIND], [Ben], []}], [Bert, {[KIND], [Dora]}]}",
       Coll_t(List, Tuple_s({Inj("NAME"), Inj("KINDER")}),
              rows({rec(Tag0("NAME", txt("Anna")),
                        Tag0("KINDER", Coll_t(List, Coll_s(S1, Inj("KIND")),
                                              rows({some(Inj("KIND"), Tag0("KIND", txt("Ben"))),
                                                    none(Inj("KIND"))})))),
                    rec(Tag0("NAME", txt("Bert")),
                        Tag0("KINDER", Coll_t(List, Coll_s(S1, Inj("KIND")),
                                              One_c(some(Inj("KIND"), Tag0("KIND", txt("Dora")))))))}))},
  };
  for (const tcase& c : cases) EXPECT_EQ(read(c.text), pp(c.want)) << c.text;
}

TEST(EditorText, HeaderNamesWrapNestedRows) {
  // The header (A,B) over a nested row names its two cells; the scheme
  // table's own rows (named TAG and TYPE, not tag and type) give no map.
  const Tabment got =
      Velk_cgi::esc2tbt("{[TAG, TYPE], [ORT, %28A%2CB%29]}\n{[ORT], [[a, b]]}");
  EXPECT_EQ(pp(got), pp(Coll_t(List, Inj("ORT"), One_c(Tag0("ORT", Tuple_t({txt("a"), txt("b")}))))));
  const Tabment nested = Velk_cgi::esc2tbt("{[TAG, TYPE]}\n{[%28A%2CB%29], [[a, b]]}");
  EXPECT_EQ(pp(nested), pp(Coll_t(List, Scheme_util::get_scheme("(A,B)"),
                                  One_c(Tuple_t({Tag0("A", txt("a")), Tag0("B", txt("b"))})))));
}

TEST(EditorText, RefusesBrokenTexts) {
  const std::pair<const char*, const char*> bad[] = {
      {"", "the table text is empty"},
      {"{[TAG, TYPE]}", "the table text ends after 13 characters, before its tables are closed"},
      {"{[TAG, TYPE]}\n{[TEXT], [a", "the table text ends after 25 characters, before its tables are closed"},
      // Text that is no table at all, or a data table that is a lone cell.
      {"garbage ]]] {{", "the table text has \"g\" at character 1 where a table (\"{\") belongs"},
      {"{[TAG, TYPE]}\nx", "the table text has \"x\" at character 15 where a table (\"{\") belongs"},
      {"{[TAG, TYPE]}\n{}", "the table at character 15 has no header row"},
      // Nothing but separators follows the data table: a second pair of
      // tables or a line of text would be lost.
      {"{[TAG, TYPE]}\n{[NAME], [x]}\n{[TAG, TYPE]}\n{[NAME], [y]}",
       "the table text goes on after its two tables (the scheme table and the data table): \"{\" at character 29"},
      {"{[TAG, TYPE]}\n{[NAME], [x]} more",
       "the table text goes on after its two tables (the scheme table and the data table): \"m\" at character 29"},
      {"{[TAG, TYPE]}\n{[TEXT], [a}", "the table text has \"}\" at character 26 where \"]\" belongs"},
      // Places are counted in characters, and a character is shown whole.
      {"{[TAG, TYPE]}\n{[TEXT], [\xC3\xA4}", "the table text has \"}\" at character 26 where \"]\" belongs"},
      {"\xC3\xA4{}", "the table text has \"\xC3\xA4\" at character 1 where a table (\"{\") belongs"},
      {"{[TAG, TYPE]}\n${$[A], [x]]}", "the table text has \"]\" at character 26 where \"}\" belongs"},
      {"{[TAG, TYPE]}\n{[TEXT], [a%4]}", "the escape \"%4]\" at character 26 names no character code"},
      {"{[TAG, TYPE]}\n{[TEXT], [a%ZZ]}", "the escape \"%ZZ\" at character 26 names no character code"},
      {"{[TAG, TYPE]}\n{[TEXT], [a%u2", "the escape \"%u2\" at character 26 is cut short"},
      // Half of a surrogate pair is no character.
      {"{[TAG, TYPE]}\n{[TEXT], [a%uD83Dx]}",
       "the escape \"%uD83D\" at character 26 is half of a character (a UTF-16 surrogate without its other half)"},
      {"{[TAG, TYPE]}\n{[TEXT], [%uDE00%uD83D]}",
       "the escape \"%uDE00\" at character 25 is half of a character (a UTF-16 surrogate without its other half)"},
      {"{[TAG, TYPE]}\n{[%28A%2C], [x]}",
       "the header cell \"(A,\" of the table at character 15 names no scheme (getschem)"}};
  for (const auto& [b, why] : bad)
    EXPECT_EQ(test_builders::kind_and_text_of_failure([&] { Velk_cgi::esc2tbt(b); }), std::string("Failure: ") + why)
        << b;
}

TEST(EditorText, DeepNestingIsRefusedNotCrashing) {
  std::string t = "{[TAG, TYPE]}\n{";
  for (int i = 0; i < 100000; ++i) t += "[";
  EXPECT_EQ(test_builders::kind_and_text_of_failure([&] { Velk_cgi::esc2tbt(t); }), "Stack_overflow: ");
}

}  // namespace

namespace {

// What the table save writes reads back as the table the editor posted.
TEST(EditorText, SavedDocumentReadsBack) {
  const char* texts[] = {"{[TAG, TYPE]}\n{[NAME], [x], [y]}",
                         "{[TAG, TYPE]}\n{[%28A%2CB%29], [[a, b]], [[c, d]]}",
                         "{[TAG, TYPE]}\n{[A, B], [x, y], [z, ]}",
                         // Characters of four bytes in UTF-8, blanks at the ends of a text.
                         "{[TAG, TYPE]}\n{[NAME], [Zo%EB%20%uD83D%uDE00], [%20Eva%20]}",
                         // A new row whose list was left empty.
                         "{[TAG, TYPE]}\n{[NAME, KINDER], [Anna, {[KIND], [Ben], [Cem]}], [Zoe, {[KIND]}]}",
                         // Cells left empty: an emptied number, a new empty row, an
                         // empty element of a nested list, a record left empty.
                         "{[TAG, TYPE]}\n{[STADT, EINW], [Berlin, 3664088], [Wien, ], [, ]}",
                         "{[TAG, TYPE]}\n{[NAME, KINDER], [Anna, {[KIND], [Ben], []}], [Bert, {[KIND], [Dora]}]}",
                         "{[TAG, TYPE], [ORT, PLZ%2CORTSNAME]}\n"
                         "{[STADT, ORT], [Berlin, ${$[PLZ, ORTSNAME], [10115, Mitte]}], [Bonn, ${$[PLZ, ORTSNAME], [, ]}]}"};
  for (const char* text : texts) {
    const Types::Tabment t = Velk_cgi::esc2tbt(text);
    const std::string xml = Maketbt::tbt2dtdxml(t, Scheme_util::dtd_t(t));
    Types::Tabment back;
    ASSERT_NO_THROW(back = Maketbt::xmlstring2tbt(xml)) << xml;
    // The document keeps the table under its root TABM; cells come back typed.
    ASSERT_EQ(back.kind(), Types::tbt_kind::Tag0) << xml;
    EXPECT_EQ(back.tag_name(), "TABM");
    EXPECT_EQ(Types_print::pptbt(Tab_oper::correct_types_t_def1(t), true),
              Types_print::pptbt(back.tag_tbt(), true))
        << xml;
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The table save in a scratch folder of its own, which holds a file
// "t.xml" that a refused save must leave as it was.
class TableSave : public test_builders::In_scratch_dir {
 protected:
  void SetUp() override {
    In_scratch_dir::SetUp();
    write("t.xml", old_text);
  }
  static std::string file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static constexpr const char* old_text = "<!DOCTYPE T [<!ELEMENT T (#PCDATA)>\n]>\n<T>old</T>";
};

TEST_F(TableSave, RefusedTextsLeaveTheFileAsItWas) {
  const std::pair<const char*, const char*> bad[] = {
      {"garbage ]]] {{", "the table text has \"g\" at character 1 where a table (\"{\") belongs"},
      {"{[TAG, TYPE]}\n{[TEXT], [a%uD83D]}",
       "the escape \"%uD83D\" at character 26 is half of a character (a UTF-16 surrogate without its other half)"},
      {"{[TAG, TYPE]}\n{[%28A%2C], [x]}",
       "the header cell \"(A,\" of the table at character 15 names no scheme (getschem)"},
      {"{[TAG, TYPE]}\n{[NAME], [x]}\n{[TAG, TYPE]}\n{[NAME], [y]}",
       "the table text goes on after its two tables (the scheme table and the data table): \"{\" at character 29"},
      // A column that holds a list in one row and a text in another makes
      // no document: each element has one content.
      {"{[TAG, TYPE]}\n{[NAME, KINDER], [Anna, {[KIND], [Ben]}], [Zoe, x]}",
       "Die Form xml kann die Zelle KINDER (Kollektion KINDl; Regel KINDER ! TEXT) nicht tragen"}};
  for (const auto& [text, why] : bad) {
    EXPECT_EQ(Velk_cgi::save_editor_table("t.xml", text), std::string("t.xml was not saved: ") + why) << text;
    EXPECT_EQ(file("t.xml"), old_text) << text;
  }
  EXPECT_EQ(fs::directory_iterator(dir_)->path().filename(), "t.xml");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// The rules the saved document reads back with: a column with an empty cell
// keeps the type of its values and becomes optional, a column of numbers
// with a text becomes MIXE.
TEST_F(TableSave, RulesOfTheSavedDocumentAndNothingWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"{[TAG, TYPE]}\n{[STADT, EINW], [Berlin, 3664088], [Wien, 1982097]}",
       "<META!\nTABMENT ! TABM\nTABM ! STADT,EINW l\nSTADT ! WORT\nEINW ! ZAHL\n!META>"},
      {"{[TAG, TYPE]}\n{[STADT, EINW], [Berlin, 3664088], [Wien, ]}",
       "<META!\nTABMENT ! TABM\nTABM ! STADT,EINW? l\nSTADT ! WORT\nEINW ! ZAHL\n!META>"},
      {"{[TAG, TYPE]}\n{[STADT, EINW], [Berlin, 3664088], [Wien, 4200%2C75]}",
       "<META!\nTABMENT ! TABM\nTABM ! STADT,EINW l\nSTADT ! WORT\nEINW ! MIXE\n!META>"},
      {"{[TAG, TYPE]}\n{[STADT, EINW], [Berlin, 3664088], [, ]}",
       "<META!\nTABMENT ! TABM\nTABM ! STADT?,EINW? l\nSTADT ! WORT\nEINW ! ZAHL\n!META>"},
      // Values without names of their own: the list's rule says that one may be left out.
      {"{[TAG, TYPE]}\n{[NAME, KINDER], [Anna, {[WORT], [Ben], []}], [Bert, {[WORT], [Dora]}]}",
       "<META!\nTABMENT ! TABM\nTABM ! NAME,KINDER l\nNAME ! WORT\nKINDER ! WORT? l\n!META>"},
      {"garbage", "not saveable: the table text has \"g\" at character 1 where a table (\"{\") belongs"}};
  for (const auto& [text, rules] : cases) EXPECT_EQ(Velk_cgi::saved_rules(text), rules) << text;
  EXPECT_EQ(file("t.xml"), old_text);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(TableSave, WritesTheDocumentOfTheTable) {
  const char* text = "{[TAG, TYPE]}\n{[NAME], [x], [y]}";
  EXPECT_EQ(Velk_cgi::save_editor_table("t.xml", text), "wrote t.xml");
  const Tabment t = Velk_cgi::esc2tbt(text);
  EXPECT_EQ(file("t.xml"), Maketbt::tbt2dtdxml(t, Scheme_util::dtd_t(t)));
}

}  // namespace
