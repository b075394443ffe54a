// The plain facts of the formats as the server and the lexer ask them: the
// content type of a file by its ending, the ending of a word, and the
// marks of the inline literals.
#include "core/util/format_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Format_names;

TEST(FormatNames, ContentTypesByEnding) {
  const std::pair<const char*, std::string_view> cases[] = {
      {"x.JPEG", "image/jpg"},    {"x.jpg", "image/jpg"},       {"a.PNG", "image/png"},
      {"ball.gif", "image/gif"},  {"a.xml", "application/xml"}, {"web/velk.js", "text/plain"},
      {"s.css", "text/css"},      {".gif", "image/gif"},        {"x.htm", default_content_type},
      {"index.html", default_content_type}, {"x.json", default_content_type}, {"xgif", default_content_type},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(content_type(name), type) << name;
}

TEST(FormatNames, EndingsOfWords) {
  // A byte before the dot; letters without case; only the formats of the use.
  EXPECT_EQ(ending_of("x.TAB", in_programs), &of(id::Tab));
  EXPECT_EQ(ending_of("a.hsqh0", in_programs), &of(id::Hsqh0));
  EXPECT_EQ(ending_of("w.ram", in_programs), &of(id::Ram));
  EXPECT_EQ(ending_of(".json", in_programs), nullptr);
  EXPECT_EQ(ending_of("x.html", in_programs), nullptr);
  EXPECT_EQ(ending_of("x.tabs", in_programs), nullptr);
  EXPECT_EQ(ending_of("p.velk", in_requests), &of(id::Velk));
  EXPECT_TRUE(has_ending(".xml", of(id::Xml)));
  EXPECT_FALSE(has_ending("xml", of(id::Xml)));
}

TEST(FormatNames, LiteralMarks) {
  for (const format& f : all()) {
    EXPECT_EQ(find(f.name), &f);
    if (f.literal_mark.empty()) continue;
    EXPECT_EQ(literal_at(std::string(f.literal_mark) + "x" + closing_mark(f.literal_mark)), &f) << f.name;
  }
  EXPECT_EQ(closing_mark("<TAB!"), "!TAB>");
  EXPECT_EQ(closing_mark("<!"), "!>");
  EXPECT_EQ(closing_mark("<1!"), "!1>");
  EXPECT_EQ(literal_at("<TA!"), nullptr);
}

}  // namespace
