// The table editor's escaped table text read back into Tabments.
#include "server/editor_text.hpp"

#include <gtest/gtest.h>

#include "io/maketbt/maketbt.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_read.hpp"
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
      {"{[TAG, TYPE]}\n{[NAME], [x]}",
       Coll_t(List, name, One_c(Tag0("NAME", txt("x"))))},
      // Base type names leave the texts as they are; a two-cell row is a tuple.
      {"{[TAG, TYPE]}\n{[ZAHL, TEXT], [1, a]}",
       Coll_t(List, Tuple_s({Inj("ZAHL"), Inj("TEXT")}), One_c(Tuple_t({txt("1"), txt("a")})))},
      // A trailing comma adds an empty cell; an empty text between commas stays a text.
      {"{[TAG, TYPE]}\n{[ZAHL, TEXT, TEXT], [1,,]}",
       Coll_t(List, Tuple_s({Inj("ZAHL"), Inj("TEXT"), Inj("TEXT")}),
              One_c(Tuple_t({txt("1"), txt(""), Empty_t})))},
      // The page writes ", ]" after a new row's last empty cell: an empty text too.
      {"{[TAG, TYPE]}\n{[ZAHL, TEXT, TEXT], [1, , ]}",
       Coll_t(List, Tuple_s({Inj("ZAHL"), Inj("TEXT"), Inj("TEXT")}),
              One_c(Tuple_t({txt("1"), txt(""), txt("")})))},
      // "?!" is an empty optional cell; "?" before a content is ignored.
      {"{[TAG, TYPE]}\n{[ZAHL, TEXT], [?!, ?b]}",
       Coll_t(List, Tuple_s({Inj("ZAHL"), Inj("TEXT")}), One_c(Tuple_t({Empty_t, txt("b")})))},
      // Escapes: line feed, plus kept, Latin-1 and higher characters as UTF-8.
      {"{[TAG, TYPE]}\n{[TEXT], [a%0Ab+%E4%u20AC]}",
       Coll_t(List, Inj("TEXT"), One_c(txt("a\nb+\xC3\xA4\xE2\x82\xAC")))},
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
  EXPECT_EQ(pp(nested), pp(Coll_t(List, Types_util::get_scheme("(A,B)"),
                                  One_c(Tuple_t({Tag0("A", txt("a")), Tag0("B", txt("b"))})))));
}

TEST(EditorText, RefusesBrokenTexts) {
  const std::pair<const char*, const char*> bad[] = {
      {"", "Invalid_argument: index out of bounds"},               // nothing at all
      {"{[TAG, TYPE]}", "Invalid_argument: index out of bounds"},  // only one table
      {"{[TAG, TYPE]}\n{}", "Failure: tl"},                         // a table without rows
      {"{[TAG, TYPE]}\n{[TEXT], [a%4]}", "Failure: int_of_string"},  // a cut escape
      {"{[TAG, TYPE]}\n{[TEXT], [a%ZZ]}", "Failure: int_of_string"}, // no hex digits
      {"{[TAG, TYPE]}\n{[TEXT], [a}", "Failure: editor table text: ']' expected"}};  // "}" where "]" belongs
  for (const auto& [b, why] : bad)
    EXPECT_EQ(test_builders::kind_and_text_of_failure([&] { Velk_cgi::esc2tbt(b); }), why) << b;
}

TEST(EditorText, DeepNestingIsRefusedNotCrashing) {
  std::string t = "{[TAG, TYPE]}\n";
  for (int i = 0; i < 100000; ++i) t += "[";
  EXPECT_EQ(test_builders::kind_and_text_of_failure([&] { Velk_cgi::esc2tbt(t); }), "Stack_overflow: ");
}

}  // namespace

namespace {

// What the table save writes reads back as the table the editor posted.
TEST(EditorText, SavedDocumentReadsBack) {
  const char* texts[] = {"{[TAG, TYPE]}\n{[NAME], [x], [y]}",
                         "{[TAG, TYPE]}\n{[%28A%2CB%29], [[a, b]], [[c, d]]}",
                         "{[TAG, TYPE]}\n{[A, B], [x, y], [z, ]}"};
  for (const char* text : texts) {
    const Types::Tabment t = Velk_cgi::esc2tbt(text);
    const std::string xml = Maketbt::tbt2dtdxml(t, Types_util::dtd_t(t));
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
