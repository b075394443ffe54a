/*
 * Checks how request text is decoded: finding line ends, cutting out lines, normalising line
 * breaks and resolving URL escapes. Reading a line also returns where the next one starts, and the
 * caller passes that position back in. Malformed input must raise an exception, whose type and
 * text are compared.
 */
#include "core/util/util_decode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/base/exn.hpp"
#include "../test_builders.hpp"

namespace {

TEST(UtilDecode, FindNL) {
  struct Case {
    std::string text;
    int64_t start, end, next;
  };
  // The expected pair is where the line break begins and where the next line begins: 2 and 4 for
  // ab CR LF cd. With no break from the start on, or a start outside the text, it is -1 and the
  // text length.
  const std::vector<Case> cases = {
      {"ab\r\ncd", 0, 2, 4}, {"ab\rcd", 0, 2, 3}, {"ab\ncd", 0, 2, 3},
      {"abc", 0, -1, 3},     {"ab\r", 0, 2, 3},   {"abc", 5, -1, 3},
      {"a\nb", -1, -1, 3},   {"a\nb\n", 2, 3, 4}, {"\n\r", 1, 1, 2},
      {"", 0, -1, 0},
  };
  for (const Case& c : cases) {
    const auto [end, next] = Util::findNL(c.text, c.start);
    EXPECT_EQ(end, c.end) << c.text << " from " << c.start;
    EXPECT_EQ(next, c.next) << c.text << " from " << c.start;
  }
}

TEST(UtilDecode, ReadlineFromString) {
  const std::string text = "a\r\nb\nc";
  using Line = std::pair<int64_t, std::string>;
  EXPECT_EQ(Util::readlineFromString(text, 0), (Line{3, "a"}));
  EXPECT_EQ(Util::readlineFromString(text, 3), (Line{5, "b"}));
  EXPECT_EQ(Util::readlineFromString(text, 5), (Line{-1, "c"}));
  EXPECT_EQ(Util::readlineFromString("a\n", 2), (Line{-1, ""}));
  EXPECT_EQ(Util::readlineFromString("\r\r\n", 0), (Line{1, ""}));
  // Passing -1 back in after the last line, or a start beyond the text.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::readlineFromString(text, -1); }), "String.sub / Bytes.sub");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::readlineFromString("a\n", 3); }), "String.sub / Bytes.sub");
}

TEST(UtilDecode, ReadsTheRunFormLikeTheHandler) {
  const std::string body = Util::normal_linebreak("html\r\n80\r\nmeta\r\nx := 1;\r\ny\r");
  auto [p1, form] = Util::readlineFromString(body, 0);
  auto [p2, width] = Util::readlineFromString(body, p1);
  auto [p3, meta] = Util::readlineFromString(body, p2);
  EXPECT_EQ(form, "html");
  EXPECT_EQ(width, "80");
  EXPECT_EQ(meta, "meta");
  // Normalised, the three lines take 5, 3 and 5 bytes, so p3 is 13.
  EXPECT_EQ(body.substr(static_cast<std::size_t>(p3)), "x := 1;\ny");
}

TEST(UtilDecode, Urldecoding) {
  // An apostrophe may stand on either side of a single hex digit, an underscore only after it: %'A
  // and %A_ both give 10, the line feed, but %_A fails below.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a+b%3D1%2b2", "a b=1+2"},
      {"%C3%A4", "\xC3\xA4"},
      {"%c3%a4", "\xC3\xA4"},
      {"%'A", "\n"},
      {"%A'", "\n"},
      {"%A_", "\n"},
      {"%FF%00", std::string("\xFF\0", 2)},
      {"", ""},
      {"%25+", "% "},
      {"caf\xE9", "caf\xE9"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(Util::urldecoding(in), want) << in;
  }
  // Fewer than two characters after the percent sign fail as a substring error, unlike two
  // characters that form no hex number.
  for (const std::string bad : {"100%", "%4", "%", "a%2"}) {
    EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Util::urldecoding(bad); }),
              "String.sub / Bytes.sub")
        << bad;
  }
  for (const std::string bad : {"%zz", "%_A", "%''", "%+1", "%-1", "% 1", "%1 "}) {
    EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Util::urldecoding(bad); }), "int_of_string") << bad;
  }
}

TEST(UtilDecode, NormalLinebreak) {
  // A lone CR at the very end is dropped instead of becoming a line feed, so x CR CR gives x and
  // one line feed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\r\nb", "a\nb"}, {"a\rb", "a\nb"},   {"a\r", "a"},
      {"\r\r\n", "\n\n"}, {"a\nb\n", "a\nb\n"}, {"", ""},
      {"\r", ""},         {"\r\n\r\n", "\n\n"}, {"x\r\r", "x\n"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Util::normal_linebreak(in), want) << in;
}

}  // namespace
