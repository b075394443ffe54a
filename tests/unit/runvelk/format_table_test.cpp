// The table of formats as loading and the runner see it: every name and
// literal mark once, and a name that only reads is no output form, a name
// that only writes (or only reads literals) is no file ending.
#include "io/formats.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "../test_builders.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"
#include "core/syntax/syntax_print.hpp"
#include "expression/expression.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"
#include "wired_suite.hpp"

namespace {

using namespace Types;

class Formats_test : public runvelk_test::Wired_suite {};

TEST_F(Formats_test, EachNameAndLiteralMarkOnce) {
  std::set<std::string_view> names, marks;
  for (const Formats::format& f : Formats::all()) {
    EXPECT_FALSE(f.name.empty());
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    if (!f.literal_mark.empty()) {
      EXPECT_TRUE(marks.insert(f.literal_mark).second) << f.literal_mark;
      EXPECT_NE(f.read_literal, nullptr) << f.name;
      EXPECT_EQ(Formats::find_literal(f.literal_mark), &f);
    }
    // A format reads a named file and a content text alike, or neither.
    EXPECT_EQ(f.read_file == nullptr, f.read_content == nullptr) << f.name;
    EXPECT_EQ(Formats::find(f.name), &f);
  }
  EXPECT_EQ(Formats::find("TAB"), nullptr);  // form names are exact
  EXPECT_EQ(Formats::find_literal(""), nullptr);
}

TEST_F(Formats_test, NamesThatOnlyWriteOrOnlyReadLiteralsAreNoFileEndings) {
  const std::string unknown = "Types.Fehler: <load_file_by_name>{expression} unknown file extension: ";
  const std::pair<const char*, const char*> cases[] = {
      {"x.html", "html"}, {"x.bild", "bild"}, {"x.edit", "edit"}, {"x.web", ".web"},
      {"t.hsq0", "hsq0"}, {"x.ocaml", "caml"},
  };
  for (const auto& [name, ending] : cases)
    EXPECT_EQ(test_builders::quiet_kind_and_text_of_failure([&] { Expression::load_file_by_name(name); }),
              unknown + ending)
        << name;
}

TEST_F(Formats_test, NamesThatOnlyReadAreNoOutputForms) {
  const Tabment t = Tag0("A", El_tab(Int_v(Strint::strint_of_string("1"))));
  for (const char* form : {"txt", "jpg", "rel", "qry", "hsq0", "hsqh0"})
    EXPECT_EQ(test_builders::text_of_failure([&] { Runvelk::print_tbt(form, 100, "both", t); }, "no failure"),
              "Ausgabefehler2: unbekanter Dateityp")
        << form;
}

// Whatever the format, an inline literal's tag names come out in upper
// case, those in its schemes included, as the parser hands the literal on.
TEST_F(Formats_test, InlineLiteralsHaveUpperCaseTags) {
  const std::pair<const char*, const char*> cases[] = {
      {"<XML!\n<!DOCTYPE liste [<!ELEMENT liste (stadt*)><!ELEMENT stadt (#PCDATA)>]>"
       "<liste><stadt>Wil</stadt></liste>\n!XML>",
       "Tag0 (\"LISTE\""},
      {"<JSON!\n{\"liste\": [{\"stadt\": \"Wil\"}]}\n!JSON>", "\"LISTE\""},
  };
  for (const auto& [program, upper] : cases) {
    const Syntax::tree_com p = Velk_parser::parse_string(program);
    const std::string text = Syntax_print::str_tree_com(p);
    EXPECT_NE(text.find(upper), std::string::npos) << text;
    EXPECT_EQ(text.find("\"liste\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\"stadt\""), std::string::npos) << text;
  }
}

}  // namespace
