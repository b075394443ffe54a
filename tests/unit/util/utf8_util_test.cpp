/*
 * Checks the text helpers of Utf8_util and Unicode_util on raw bytes: counting, cutting, case
 * mapping, converting, splitting and validity. The inputs are written as byte escapes so that
 * broken texts can be built as easily as good ones. Functions that decode a text fail in two ways:
 * Velk::Failure for a byte that can start no character, and Velk::Invalid_argument for a character
 * cut short by the end of the text. The validity checks answer false in both cases.
 */
#include "core/util/utf8_util.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/util/unicode_util.hpp"
#include "../test_builders.hpp"

namespace {

using Strings = std::vector<std::string>;

// The literal is split before the last letter because a hex escape takes in every hex digit that
// follows, and e is one. The text has seven bytes and five characters.
const std::string gruesse = "Gr\xC3\xBC\xC3\x9F" "e";  // Grüße

// Bytes below 127 and above 192 count, those from 127 to 192 do not. Continuation bytes fall into
// that gap, so gruesse counts G, r, two head bytes and e, which makes 5.
TEST(Utf8Util, CountsAndIndexesByTheCountingRule) {
  EXPECT_EQ(Utf8_util::length_unicode(gruesse), 5);
  EXPECT_EQ(Utf8_util::length_unicode(""), 0);
  EXPECT_EQ(Utf8_util::length_unicode("a\x7F" "b"), 2);  // byte 127 does not count
  EXPECT_EQ(Utf8_util::length_unicode("\xC0"), 0);        // nor does 192
  EXPECT_EQ(Utf8_util::length_unicode("\xC1"), 1);
  // Texts of eight bytes and more, counted a word at a time where no byte
  // is 127 or above.
  EXPECT_EQ(Utf8_util::length_unicode("abcdefgh" "ijklmnop" "q"), 17);
  // The 127 sits in the first eight bytes, so that word needs a closer look: 7 bytes count there
  // and 8 in the next.
  EXPECT_EQ(Utf8_util::length_unicode("abcdefg\x7F" "ijklmnop"), 15);
  EXPECT_EQ(Utf8_util::length_unicode("Gr\xC3\xBC\xC3\x9F" "e an alle"), 13);
  // Counting does not validate: nine bytes of 192 give 0 and nine of 255 give 9, though neither
  // text is valid.
  EXPECT_EQ(Utf8_util::length_unicode("\xC0\xC0\xC0\xC0\xC0\xC0\xC0\xC0\xC0"), 0);
  EXPECT_EQ(Utf8_util::length_unicode("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"), 9);
  // 126 is the highest byte below the gap and still counts, both in the full word and in the two
  // bytes after it.
  EXPECT_EQ(Utf8_util::length_unicode("~~~~~~~~\x7E\x7E"), 10);

  EXPECT_EQ(Utf8_util::index_unicode("abc", 'a'), 1);
  EXPECT_EQ(Utf8_util::index_unicode("abc", 'c'), 3);
  // Positions start at 1, and a missing byte gives the length. The result 3 is therefore the same
  // as for the last character, and a caller cannot tell the two apart.
  EXPECT_EQ(Utf8_util::index_unicode("abc", 'x'), 3);
  EXPECT_EQ(Utf8_util::index_unicode(gruesse, 'e'), 5);
  EXPECT_EQ(Utf8_util::index_unicode(gruesse, '\x9F'), 4);  // a byte inside the sharp s
  // The reverse search counts from the end, starting at 1: in "abca" the last a is at 1 and b at
  // 3. A missing byte gives the length here too.
  EXPECT_EQ(Utf8_util::rindex_unicode("abca", 'a'), 1);
  EXPECT_EQ(Utf8_util::rindex_unicode("abca", 'b'), 3);
  EXPECT_EQ(Utf8_util::rindex_unicode(gruesse, 'G'), 5);
  EXPECT_EQ(Utf8_util::rindex_unicode("abc", 'x'), 3);
}

TEST(Utf8Util, SubstringByCharacters) {
  struct Case {
    std::string s;
    int64_t start, len;
    std::string want;
  };
  // Start and length count characters, and the start is zero-based. A negative start acts as 0, so
  // -2 with length 2 still gives "ab", while a negative length gives nothing. The INT64_MAX cases
  // guard the end position: start plus length would overflow if simply added.
  const std::vector<Case> cases = {
      {gruesse, 2, 2, "\xC3\xBC\xC3\x9F"},
      {gruesse, 0, 100, gruesse},
      {"abc", 1, 5, "bc"},
      {"abc", 5, 1, ""},
      {"abc", -2, 2, "ab"},
      {"abc", 0, -1, ""},
      {"abc", 3, 1, ""},
      {"", 0, 3, ""},
      {"\xF0\x9F\x98\x80x", 0, 1, "\xF0\x9F\x98\x80"},
      {"abc", 1, INT64_MAX, "bc"},
      {"abc", INT64_MAX, INT64_MAX, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8_util::strUTF8sub(c.s, c.start, c.len), c.want) << c.s << " " << c.start;
    // The same cut through the character list must agree with the direct one.
    const auto u = Utf8_util::utf8string_from_string(c.s);
    EXPECT_EQ(Utf8_util::string_from_utf8string(Utf8_util::utf8sub(u, c.start, c.len)), c.want);
  }
}

TEST(Utf8Util, CharacterListForm) {
  const auto u = Utf8_util::utf8string_from_string(gruesse);
  const Strings want = {"G", "r", "\xC3\xBC", "\xC3\x9F", "e"};
  // The size is asserted first because the loop indexes the list by the wanted positions.
  ASSERT_EQ(Utf8_util::utf8str_inner(u).size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(Utf8_util::utf8ch_inner(Utf8_util::utf8str_inner(u)[i]), want[i]);
  }
  EXPECT_EQ(Utf8_util::string_from_utf8string(u), gruesse);
  EXPECT_EQ(Utf8_util::string_from_utf8string(Utf8_util::utf8ccs({"\xC3\xA4"}, u)),
            "\xC3\xA4" + gruesse);
  EXPECT_TRUE(Utf8_util::utf8string_from_string("").chars.empty());
  // Continuation bytes are not examined: the head byte decides the length.
  EXPECT_EQ(Utf8_util::utf8string_from_string("\xC3" "ab").chars.front().text, "\xC3" "a");
}

TEST(Utf8Util, InvalidTextFailsWithoutReadingPastTheEnd) {
  // A byte that starts no character names the rest of the text, also when
  // it lies beyond the part a substring takes.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([] { Utf8_util::strUTF8sub("ab\x80" "cd", 0, 1); }),
            "[UTF8_Util] Error: \"\x80" "cd\" is not a valid UTF8 String.");
  // Each text ends in a head byte that promises more bytes than are left, for example E2, which
  // needs three and has two. In the second text the substring asks only for the leading a and
  // still fails, so the whole text is decoded first.
  for (const std::string s : {"\xC3", "a\xE2\x82", "\xF0\x9F\x98", "\xF3"}) {
    EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Utf8_util::utf8string_from_string(s); }), "String.sub / Bytes.sub") << s;
    EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Utf8_util::strUTF8sub(s, 0, 1); }), "String.sub / Bytes.sub") << s;
    EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Utf8_util::unicode_lowercase(s); }), "String.sub / Bytes.sub") << s;
    EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Utf8_util::unicode_uppercase(s); }), "String.sub / Bytes.sub") << s;
    EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Utf8_util::char_omit_utf8(s, "a"); }), "String.sub / Bytes.sub") << s;
    EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Utf8_util::splitoncharlist_utf8(s, {","}); }), "String.sub / Bytes.sub") << s;
    EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Utf8_util::splitoncharlist_utf8_sep(s, {","}); }), "String.sub / Bytes.sub") << s;
    EXPECT_FALSE(Utf8_util::is_utf8_string(s)) << s;
  }
  // Here the first byte can start no character, so the rest of the text named in the message is
  // the whole text.
  for (const std::string s : {"\xC0\x80", "\xF5\x80\x80\x80", "\xFF"}) {
    EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Utf8_util::utf8string_from_string(s); }),
              "[UTF8_Util] Error: \"" + s + "\" is not a valid UTF8 String.")
        << s;
  }
  // The first fault from the front decides the kind.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Utf8_util::utf8string_from_string("\x80\xC3"); }), "[UTF8_Util] Error: \"\x80\xC3\" is not a valid UTF8 String.");
  // The first two bytes pass as one character, since the a is not examined as a continuation byte.
  // The fault is then the last byte, which is cut short.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Utf8_util::utf8string_from_string("\xC3" "a\xC3"); }), "String.sub / Bytes.sub");
}

TEST(Utf8Util, CaseMappingCoversAsciiAndUmlautsOnly) {
  EXPECT_EQ(Utf8_util::unicode_uppercase("stra\xC3\x9F" "e \xC3\xA4\xC3\xB6\xC3\xBC"),
            "STRA\xC3\x9F" "E \xC3\x84\xC3\x96\xC3\x9C");
  // The characters @ and [ stand right before A and right after Z in ASCII, so they catch a range
  // that is one too wide. C3 89 is a capital letter outside the umlauts and stays as it is.
  EXPECT_EQ(Utf8_util::unicode_lowercase("\xC3\x84\xC3\x89" "AZ@[\xC3\x96\xC3\x9C"),
            "\xC3\xA4\xC3\x89" "az@[\xC3\xB6\xC3\xBC");
  EXPECT_EQ(Utf8_util::unicode_uppercase("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(Utf8_util::unicode_lowercase(""), "");
}

TEST(Utf8Util, StripOmitAndConvert) {
  EXPECT_EQ(Utf8_util::strip_nonascii(gruesse), "Gre");
  // 127 is the last byte kept and 128 the first one dropped.
  EXPECT_EQ(Utf8_util::strip_nonascii("\x7F\x80"), "\x7F");
  EXPECT_EQ(Utf8_util::char_omit_utf8("a\xC3\xA4" "b\xC3\xA4", "\xC3\xA4"), "ab");
  EXPECT_EQ(Utf8_util::char_omit_utf8("abab", "ab"), "abab");  // several characters never match
  EXPECT_EQ(Utf8_util::char_omit_utf8("a,b", ","), "ab");

  // A byte from 128 up becomes two bytes with the same code number: E9 is 233 = 3 * 64 + 41, which
  // gives C3 (192 + 3) and A9 (128 + 41). The next case crosses from BF to C0, where the first
  // byte changes from C2 to C3.
  EXPECT_EQ(Utf8_util::utf8string_from_ansi_string("caf\xE9"), "caf\xC3\xA9");
  EXPECT_EQ(Utf8_util::utf8string_from_ansi_string("\xB0\xDF\xE4\x80\xBF\xC0\xFF"),
            "\xC2\xB0\xC3\x9F\xC3\xA4\xC2\x80\xC2\xBF\xC3\x80\xC3\xBF");

  EXPECT_EQ(Utf8_util::indexUTF8_minus("\xC3\xA4-b"), 2);
  // A missing minus gives -1, unlike index_unicode, which gives the length.
  EXPECT_EQ(Utf8_util::indexUTF8_minus("ab"), -1);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([&] { Utf8_util::raise_utf8_error("x"); }), "x");
}

TEST(Utf8Util, Splitting) {
  struct Case {
    std::string s;
    Strings seps, pieces, with_seps;
  };
  // An empty piece at the front or in the middle is kept, but one after a trailing separator is
  // dropped: "a," gives just "a". A separator of several characters, such as ",b", does not match.
  const std::vector<Case> cases = {
      {"a;b c", {";", " "}, {"a", "b", "c"}, {"a", ";", "b", ";", "c"}},
      {"a,,b", {","}, {"a", "", "b"}, {"a", ",", "", ",", "b"}},
      {",a", {","}, {"", "a"}, {"", ",", "a"}},
      {"a,", {","}, {"a"}, {"a", ","}},
      {"", {","}, {}, {}},
      {"a,b", {",b"}, {"a,b"}, {"a,b"}},
      {"x\xC3\xA4y", {"\xC3\xA4"}, {"x", "y"}, {"x", "\xC3\xA4", "y"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8_util::splitoncharlist_utf8(c.s, c.seps), c.pieces) << c.s;
    EXPECT_EQ(Utf8_util::splitoncharlist_utf8_sep(c.s, c.seps), c.with_seps) << c.s;
  }
  EXPECT_EQ(Utf8_util::splitoncharlist_utf8("a,b", {}), Strings{"a,b"});
  // With an empty separator list this variant fails even on an empty text, where the plain one
  // returns the text whole.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>([] { Utf8_util::splitoncharlist_utf8_sep("", {}); }), "hd");
}

TEST(Utf8Util, Validity) {
  // The values sit on both sides of each range border. Continuation bytes give 0 and bytes refused
  // as a head give -1; 244 is among the latter, so F4 8F BF BF is refused below.
  const std::vector<std::pair<int, int>> heads = {
      {0, 1},   {127, 1}, {128, 0}, {191, 0},  {192, -1}, {193, -1},
      {194, 2}, {223, 2}, {224, 3}, {239, 3},  {240, 4},  {243, 4},
      {244, -1}, {255, -1}};
  for (const auto& [b, n] : heads) {
    EXPECT_EQ(Utf8_util::utf8_headbyte_length(b), n) << b;
    EXPECT_EQ(Unicode_util::utf8_headbyte_length(b), n) << b;
  }

  // The text must be exactly one character, so "" and "ab" fail. Continuation bytes are checked
  // here, unlike in utf8string_from_string, but E0 80 80 and ED A0 80 pass because their head and
  // continuation bytes are in range.
  const std::vector<std::pair<std::string, bool>> codepoints = {
      {"a", true},           {"\x7F", true},         {"\xC3\xA4", true},
      {"\xE2\x82\xAC", true}, {"\xE0\x80\x80", true}, {"\xED\xA0\x80", true},
      {"\xF0\x9F\x98\x80", true}, {"", false},         {"\x80", false},
      {"\xC3", false},       {"\xC1\x80", false},     {"\xC3" "a", false},
      {"\xE2\x82", false},   {"\xF4\x8F\xBF\xBF", false}, {"ab", false},
      {"\xF0\x9F\x98\x80\x80", false}};
  for (const auto& [c, ok] : codepoints) {
    EXPECT_EQ(Utf8_util::is_utf8_codepoint(c), ok) << c;
    EXPECT_EQ(Unicode_util::is_utf8_codepoint(c), ok) << c;
  }

  const std::vector<std::pair<std::string, bool>> texts = {
      {"", true}, {gruesse, true}, {"\x80" "abc", false}, {"caf\xE9", false},
      {"\xF4\x8F\xBF\xBF", false}, {"a\xC3" "a", false}};
  for (const auto& [s, ok] : texts) EXPECT_EQ(Utf8_util::is_utf8_string(s), ok) << s;
}

TEST(UnicodeUtil, SingleCharactersAndLetterDotTexts) {
  EXPECT_TRUE(Unicode_util::is_utf8_ascii("a"));
  EXPECT_FALSE(Unicode_util::is_utf8_ascii("ab"));
  EXPECT_FALSE(Unicode_util::is_utf8_ascii("\xC3\xA4"));
  EXPECT_FALSE(Unicode_util::is_utf8_ascii(""));
  EXPECT_TRUE(Unicode_util::is_ascii_letterdot('.'));
  EXPECT_TRUE(Unicode_util::is_ascii_letterdot('z'));
  EXPECT_FALSE(Unicode_util::is_ascii_letterdot('A'));
  EXPECT_FALSE(Unicode_util::is_ascii_letterdot('/'));

  // One lowercase letter, dot or multi-byte character is enough for true. A byte that starts no
  // character ends the search: in the sixth text the b after it no longer helps, while in the last
  // one the two-byte character came before it.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},      {"ABC", false},        {"AbC", true},
      {"1.2", true},    {"A\xC3\x84", true},   {"A\x80" "b", false},
      {"12", false},    {"AB\xC3\x84\x80", true}};
  for (const auto& [s, want] : cases) {
    EXPECT_EQ(Unicode_util::is_string_utf8_letter_dot(s), want) << s;
  }
  // A character cut short fails even after one that passes.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Unicode_util::is_string_utf8_letter_dot("a\xC3"); }), "String.sub / Bytes.sub");
}

}  // namespace
