// The client's save of a table file: a text that would not read back as a
// file of the name's form is refused with the reader's cause; programs and
// the client's own files are not table files.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/util/util.hpp"
#include "server/velk_cgi_file.hpp"

namespace {

std::string outcome(const std::string& name, const std::string& text) {
  const std::optional<std::string> why = Velk_cgi_file::table_text_refusal(name, text);
  return why ? *why : "saved";
}

TEST(TableSave, TextsThatWouldNotReadBackAreRefused) {
  Util::init();
  const struct {
    const char* name;
    std::string text;
    const char* says;  // the refusal begins so
  } cases[] = {
      {"a.tab", "<META!\nTABMENT ! A,B l\nA ! ZAHL\nB ! WORT\n!META>\nA ,B l\n\n1  x\n", "saved"},
      {"a.json", "[{\"a\": 1, \"b\": \"x\"}]", "saved"},
      {"a.csv", "a;b\n1;x\n", "saved"},
      {"a.hsq", "A,B l\n1 x\n", "saved"},
      // A program, or no table file at all: not looked at.
      {"a.velk", "\xFF", "saved"},
      {"a.js", "\xFF", "saved"},
      {"a.json", "[{\"a\":1,\"b\":}]", "Not saved: \"a.json\" would not read back: {json2tbt}[json]<Parser error> "
                                        "(a.json:1:13):} expected a value"},
      {"a.hsq", "A,B l\nx\xFFy 1\n", "Not saved: \"a.hsq\" would not read back: <hsqfile2tbt> Fehler: a.hsq, Zeile 2: "
                                     "die Zeile ist kein gueltiges UTF-8"},
      {"a.xml", "<!DOCTYPE r [<!ELEMENT r (#PCDATA)>]>\n<r>x\x03y</r>\n",
       "Not saved: \"a.xml\" would not read back: "},
  };
  for (const auto& c : cases) {
    const std::string got = outcome(c.name, c.text);
    EXPECT_EQ(got.rfind(c.says, 0), 0u) << c.name << ": " << got;
  }
}

}  // namespace
