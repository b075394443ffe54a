// The JSON reader: the values of both dialects, the failures with their
// position text, the escapes, the nesting limit, and files of the working
// directory (one of them shipped by Debian's cmake-data package).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/types/types_print.hpp"
#include "core/value/numbers.hpp"
#include "io/formats.hpp"
#include "io/json/json.hpp"
#include "io/json/json_parser.hpp"
#include "core/scheme/scheme_read.hpp"
#include "core/scheme/scheme_text.hpp"
#include "tab_fixture.hpp"

namespace {

using namespace Types;
using namespace tabfix;
using test_builders::text_of_failure;

const scheme zahl = Inj("ZAHL");

Tabment O(const std::string& s) { return El_tab(Onr_v(s)); }
Tabment B(bool b) { return El_tab(Bool_v(b)); }

std::string shown(const Tabment& t) { return Types_print::flat_str_of_tbt(t); }

struct Case {
  const char* json;
  Tabment expected;
};

void expect_reads(const std::vector<Case>& cases, const Json::read_options& o = {}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Tabment t = Json::json2tbt(c.json, o);
    EXPECT_TRUE(generic_equal(t, c.expected)) << shown(t) << "\nexpected " << shown(c.expected);
  }
}

TEST(JsonRead, PlainValues) {
  expect_reads({
      {"", Empty_t},
      {" \n\t\r\n", Empty_t},
      {"null", Empty_t},
      {"{}", Tup({})},
      // An object of one member is the member (a tagged table).
      {"{\"Staedte\": [1]}", Tg("STAEDTE", Lst(zahl, {I(1)}))},
      {"[]", Coll_t(List, Empty_s, Empty_c)},
      {"{\"Name\": 1, \"Other\": [1, 2]}", Tup({Tg("NAME", I(1)), Tg("OTHER", Lst(zahl, {I(1), I(2)}))})},
      {"\"a\": 1", Tg("A", I(1))},
      {"1.5", F(1.5)},
      {"-1.5", F(-1.5)},
      {"[-1.5, 2e3, .5, 7.]", Lst(Inj("PZAHL"), {F(-1.5), F(2000), F(0.5), F(7)})},
      {"-0042", I(-42)},
      {"123456789012345678901234567890",
       El_tab(Int_v(Strint::strint_of_string("123456789012345678901234567890")))},
      {"\"12\"", I(12)},
      {"\"-12\"", I(-12)},
      {"\"true\"", B(true)},
      {"false", B(false)},
      {"\"|\"", El_tab(Bar)},
      {"\"1.5\"", O("1.5")},
      // A single word is the whole text (the json form of a word).
      {"\"abc\"", W("abc")},
      // Words beside texts are texts.
      {"[\"abc\", \"x y\", \"0x1F\"]", Lst(Inj("TEXT"), {T("abc"), T("x y"), T("0x1F")})},
      {"[\"abc\", 1]", Lst(Mixe_s, {W("abc"), I(1)})},
      {"{\"x\": {\"y\": null}, \"z\": []}", Tup({Tg("X", Tup({Tg("Y", Empty_t)})),
                                                Tg("Z", Coll_t(List, Empty_s, Empty_c))})},
      {"[\"a\": 1, 2]", Lst(Inj("A"), {Tg("A", I(1)), I(2)})},
      {"{1, \"b\"}", Tup({I(1), W("b")})},
      // Member names that are no identifiers, and names of other tokens.
      {"{\"a b\": 1, \"true\": 2, \"12\": 3, \"$schema\": 4}",
       Tup({Tg("A_B", I(1)), Tg("TRUE", I(2)), Tg("_12", I(3)), Tg("$SCHEMA", I(4))})},
  });
}

// The members of the objects of a list are matched by name: every element
// gets the members of all of them in the order they are first met, and a
// member that some objects lack (or hold as null) is optional there.
TEST(JsonRead, MembersMatchedByName) {
  const auto opt = [](const std::string& n, std::vector<Tabment> l) {
    return Coll_t(S1, Inj(n), Types_util::tablist_to_tabcontainer(std::move(l)));
  };
  const scheme ab = Tuple_s({Inj("A"), Inj("B")});
  const scheme a_optb = Tuple_s({Inj("A"), Coll_s(S1, Inj("B"))});
  const scheme leute = Tuple_s({Inj("NAME"), Inj("LEUTE")});
  expect_reads({
      {R"([{"a":1,"b":"x"},{"b":"y","a":2}])",
       Lst(ab, {Tup({Tg("A", I(1)), Tg("B", W("x"))}), Tup({Tg("A", I(2)), Tg("B", W("y"))})})},
      {R"([{"a":1},{"b":2}])",
       Lst(Tuple_s({Coll_s(S1, Inj("A")), Coll_s(S1, Inj("B"))}),
           {Tup({opt("A", {Tg("A", I(1))}), opt("B", {})}), Tup({opt("A", {}), opt("B", {Tg("B", I(2))})})})},
      {R"([{"a":1},{"a":2,"b":3},{"a":4,"b":null}])",
       Lst(a_optb, {Tup({Tg("A", I(1)), opt("B", {})}), Tup({Tg("A", I(2)), opt("B", {Tg("B", I(3))})}),
                    Tup({Tg("A", I(4)), opt("B", {})})})},
      // An empty list takes the element scheme of the others.
      {R"([{"name":"a","leute":["Anna","Bernd"]},{"name":"b","leute":[]}])",
       Lst(leute, {Tup({Tg("NAME", W("a")), Tg("LEUTE", Lst(Inj("WORT"), {W("Anna"), W("Bernd")}))}),
                   Tup({Tg("NAME", W("b")), Tg("LEUTE", Lst(Inj("WORT"), {}))})})},
      // Lists inside the objects are matched over all of them.
      {R"({"l":[{"x":[{"p":1}]},{"x":[{"q":2,"p":3}]}]})",
       Tg("L", Lst(Tuple_s({Inj("X")}),
                        {Tup({Tg("X", Lst(Tuple_s({Inj("P"), Coll_s(S1, Inj("Q"))}),
                                          {Tup({Tg("P", I(1)), opt("Q", {})})}))}),
                         Tup({Tg("X", Lst(Tuple_s({Inj("P"), Coll_s(S1, Inj("Q"))}),
                                          {Tup({Tg("P", I(3)), opt("Q", {Tg("Q", I(2))})})}))})}))},
      // Objects that all agree but the last, in its order or in a list of
      // words and texts deeper down, are matched all the same.
      {R"([{"a":1,"b":2},{"a":3,"b":4},{"b":5,"a":6}])",
       Lst(Tuple_s({Inj("A"), Inj("B")}), {Tup({Tg("A", I(1)), Tg("B", I(2))}), Tup({Tg("A", I(3)), Tg("B", I(4))}),
                                           Tup({Tg("A", I(6)), Tg("B", I(5))})})},
      {R"([{"l":[{"w":"x"},{"w":"y"}]},{"l":[{"w":"y z"}]}])",
       Lst(Tuple_s({Inj("L")}),
           {Tup({Tg("L", Lst(Tuple_s({Inj("W")}), {Tup({Tg("W", T("x"))}), Tup({Tg("W", T("y"))})}))}),
            Tup({Tg("L", Lst(Tuple_s({Inj("W")}), {Tup({Tg("W", T("y z"))})}))})})},
      // Null in every object stays null; elements of other kinds stay.
      {R"([{"a":null},{"a":null}])", Lst(Tuple_s({Inj("A")}), {Tup({Tg("A", Empty_t)}), Tup({Tg("A", Empty_t)})})},
      {R"([{"a":1},2])", Lst(Tuple_s({Inj("A")}), {Tup({Tg("A", I(1))}), I(2)})},
  });
}

// The parts of tuples with parts without a name (as the json form writes a
// tuple of an unnamed part) are matched by place over a list: a part that is
// null in some tuples and not in others is optional there.
TEST(JsonRead, TuplePartsMatchedByPlace) {
  const scheme xy = Tuple_s({Inj("X"), Inj("Y")});
  const Tabment pair = Tup({Tg("X", I(1)), Tg("Y", W("a"))});
  expect_reads({
      {R"([{{"x":1,"y":"a"}, "l":[1]}, {null, "l":[2]}, {{"y":"a","x":1}, "l":[]}])",
       Lst(Tuple_s({Coll_s(S1, xy), Inj("L")}),
           {Tup({Coll_t(S1, xy, One_c(pair)), Tg("L", Lst(zahl, {I(1)}))}),
            Tup({Coll_t(S1, xy, Empty_c), Tg("L", Lst(zahl, {I(2)}))}),
            Tup({Coll_t(S1, xy, One_c(pair)), Tg("L", Lst(zahl, {}))})})},
      {R"([{"a", 1}, {"b c", null}])",
       Lst(Tuple_s({Inj("TEXT"), Coll_s(S1, zahl)}),
           {Tup({T("a"), Coll_t(S1, zahl, One_c(I(1)))}), Tup({T("b c"), Coll_t(S1, zahl, Empty_c)})})},
      // Null in every tuple stays null; tuples of other lengths or names
      // stay as they are.
      {R"([{null, 1}, {null, 2}])", Lst(Tuple_s({Empty_s, zahl}), {Tup({Empty_t, I(1)}), Tup({Empty_t, I(2)})})},
      {R"([{1, null}, {3}])", Lst(Tuple_s({zahl, Empty_s}), {Tup({I(1), Empty_t}), Tup({I(3)})})},
      {R"([{1, "a":null}, {null, "b":2}])",
       Lst(Tuple_s({zahl, Inj("A")}), {Tup({I(1), Tg("A", Empty_t)}), Tup({Empty_t, Tg("B", I(2))})})},
  });
}

// Keys that differ only in letter case would give one name twice: the
// reading fails and names both keys and where they meet.
TEST(JsonRead, KeysDifferingInCaseAreRefused) {
  const std::string pre = "{json2tbt}[json]<Key clash> (Unspecified Source): the keys ";
  EXPECT_EQ(text_of_failure([] { Json::json2tbt(R"({"Name": 1, "NAME": 2})"); }, "no failure"),
            pre + "\"Name\" and \"NAME\" at / differ only in letter case");
  EXPECT_EQ(text_of_failure([] { Json::json2tbt(R"({"api":[{"x":1},{"Crypto":{},"y":2,"crypto":3}]})"); },
                            "no failure"),
            pre + "\"Crypto\" and \"crypto\" at /api/1 differ only in letter case");
  // Many keys: the clash is found through the index of the names, also
  // after the index has grown a few times.
  for (const int n : {40, 5000}) {
    std::string many = "{";
    for (int i = 0; i < n; ++i) many += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    EXPECT_EQ(text_of_failure([&] { Json::json2tbt(many + "\"K7\": 0}"); }, "no failure"),
              pre + "\"k7\" and \"K7\" at / differ only in letter case");
    EXPECT_EQ(text_of_failure([&] { Json::json2tbt(many + "\"k39\": 0, \"K39\": 1}"); }, "no failure"),
              pre + "\"k39\" and \"K39\" at / differ only in letter case");
    EXPECT_NO_THROW(Json::json2tbt(many + "\"k" + std::to_string(n) + "\": 0}"));
  }
  // The same key twice is no clash.
  EXPECT_NO_THROW(Json::json2tbt(R"({"a": 1, "a": 2})"));
  // Nor is a name that keys share only by what a name cannot hold.
  EXPECT_EQ(text_of_failure([] { Json::json2tbt(R"({"a b": 1, "A_b": 2})"); }, "no failure"),
            pre + "\"a b\" and \"A_b\" at / both give the name \"A_B\"");
}

// A key is the name of its member in upper case; what the rules of a table
// cannot carry in a name becomes "_", and a key that begins with a digit or
// is empty gets "_" in front, so that every name read is a name that the
// table's rules read back; a name of the rules read as a key stays itself.
TEST(JsonRead, NamesOfKeys) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"alpha_3", "ALPHA_3"},   {"Name", "NAME"},        {"4217", "_4217"},      {"3166-1", "_3166-1"},
      {"1. Wert", "_1._WERT"},  {"", "_"},               {"-x", "-X"},           {"a b\tc\n", "A_B_C_"},
      {"f(x)", "F_X_"},         {"a,b|c", "A_B_C"},      {"#?!;", "____"},       {"say \"hi\"", "SAY__HI_"},
      {"$schema", "$SCHEMA"},   {"a-b.c/d", "A-B.C/D"},  {"Gr\xC3\xB6\xC3\x9F" "e", "GR\xC3\xB6\xC3\x9F" "E"},
  };
  for (const auto& [key, name] : cases) {
    EXPECT_EQ(Json_parser::tag_name_of_key(key), name) << key;
    // The rule of the name reads back as the name.
    const scheme s = Scheme_util::get_scheme(name + "," + name + "l");
    ASSERT_EQ(s.kind(), scheme_kind::Tuple_s) << name;
    EXPECT_EQ(Scheme_util::string_of_scheme(s), name + "," + name + "l") << key;
    EXPECT_EQ(Json_parser::tag_name_of_key(name), name) << key;
  }
}

// A key whose name is a base type name gets "_", and more "_" where a key
// of the document has that name already (also in another object, and also
// when that key comes later); a document of one member whose name is also
// a name inside it gets "_" on its tag.
TEST(JsonRead, KeysThatAreBaseTypeNames) {
  expect_reads({
      {R"([{"id": 1, "text": "hi"}, {"id": 2, "Text": "ho"}])",
       Lst(Tuple_s({Inj("ID"), Inj("TEXT_")}), {Tup({Tg("ID", I(1)), Tg("TEXT_", W("hi"))}),
                                                Tup({Tg("ID", I(2)), Tg("TEXT_", W("ho"))})})},
      {R"({"zahl": 1, "pzahl": 2, "ratio": 3, "bool": 4, "wort": 5, "onr": 6, "bar": 7, "mixe": 8, "mix": 9,
          "tabment": 10, "texts": 11})",
       Tup({Tg("ZAHL_", I(1)), Tg("PZAHL_", I(2)), Tg("RATIO_", I(3)), Tg("BOOL_", I(4)), Tg("WORT_", I(5)),
            Tg("ONR_", I(6)), Tg("BAR_", I(7)), Tg("MIXE_", I(8)), Tg("MIX_", I(9)), Tg("TABMENT_", I(10)),
            Tg("TEXTS", I(11))})},
      {R"({"text": 1, "TEXT_": 2, "x": {"text__": 3}})",
       Tup({Tg("TEXT___", I(1)), Tg("TEXT_", I(2)), Tg("X", Tup({Tg("TEXT__", I(3))}))})},
      {R"({"a": {"zahl": 1}, "b": {"zahl_": 2}})",
       Tup({Tg("A", Tup({Tg("ZAHL__", I(1))})), Tg("B", Tup({Tg("ZAHL_", I(2))}))})},
      {R"({"wort": "bool": 1})", Tg("WORT_", Tg("BOOL_", I(1)))},
      {R"({"city": [{"city": "Rom", "n": 1}]})", Tg("CITY_", Lst(Tuple_s({Inj("CITY"), Inj("N")}),
                                                                 {Tup({Tg("CITY", W("Rom")), Tg("N", I(1))})}))},
      {R"({"text": [{"text_": 1}]})", Tg("TEXT__", Lst(Tuple_s({Inj("TEXT_")}), {Tup({Tg("TEXT_", I(1))})}))},
  });
  // Two keys of one base type name still clash.
  EXPECT_EQ(text_of_failure([] { Json::json2tbt(R"({"text": 1, "Text": 2})"); }, "no failure"),
            "{json2tbt}[json]<Key clash> (Unspecified Source): the keys \"text\" and \"Text\" at / differ only in "
            "letter case");
}

// Quoted texts are typed as the literal typing does, also where the reader
// knows the answer without asking it; a text the typing takes for a decimal
// is the order number written where it is one, else the word written.
TEST(JsonRead, QuotedTextsTypedAsLiterals) {
  for (const char* s : {"", "a b", "abc", "Zeile1", "beta7", "Gr\xC3\xB6\xC3\x9F" "e2", "si", "no", "|", "inf", "-inf",
                        "Infinity", "nan", "_nan", "NaN(x1)", "nan(gl1)", "1.2", "1.2.3", "-1.5", "2e3", "2m3", "1.5e3",
                        "0x1F", "0x1p3", "3/4", "l/1", "1'000", "007", "+5", "12abc", "e5", "m", "true1", "si1",
                        "\t7", "x\ny", "1 2", "x123", "beta788", "5x", "3/0x1", "1_0b1", "0_x1p3", "1nan(x)",
                        "-0x1F", "0u5", "Infinity1", "me", "e", "1m", "2M3", "\t0x1F", "\n0x1p3", "\tinf", "\rabc"}) {
    // A text the general typing refuses stays a word.
    Tabment slow = test_builders::result_or<Velk::Failure>(
        [&] { return Value_util::suggest_El_tab(s); }, [&](const Velk::Failure&) { return W(s); });
    if (slow.el().kind() == value_kind::Float_v) slow = Json_parser::is_onr_text(s) ? O(s) : W(s);
    EXPECT_EQ(shown(Json_parser::typed_string_value(s)), shown(slow)) << s;
  }
  // Language codes ("nan" in ISO 639-3) and other decimals that are no
  // order number keep their text as a word: as an order number no table
  // reader would take them back.
  expect_reads({
      {R"(["1.5", "1.10", "-1.5", "1.", "1'000.5"])", Lst(Inj("ONR"), {O("1.5"), O("1.10"), O("-1.5"), O("1."), O("1'000.5")})},
      {R"(["nan", "inf", "-inf", "NaN", "Infinity", ".5", "1.5e3", "0x1p3"])",
       Lst(Inj("WORT"), {W("nan"), W("inf"), W("-inf"), W("NaN"), W("Infinity"), W(".5"), W("1.5e3"), W("0x1p3")})},
      {R"({"alpha_3": "nan", "name": "Min Nan Chinese"})", Tup({Tg("ALPHA_3", W("nan")), Tg("NAME", T("Min Nan Chinese"))})},
  });
}

TEST(JsonRead, StringEscapes) {
  expect_reads({
      {R"("a \"b\" \\ \/ \b\f\n\r\t")", T("a \"b\" \\ / \b\f\n\r\t")},
      {R"("x \u00e4\u20AC \ud83d\ude00")", T("x \xC3\xA4\xE2\x82\xAC \xF0\x9F\x98\x80")},
      {R"("nul \u0000 end")", T(std::string("nul \0 end", 9))},
      {"\"two\nlines \"", T("two\nlines ")},
  });
}

// Keys and marked values with escapes are decoded as unescaped ones are
// read; the objects of an array repeat their keys, escaped or not.
TEST(JsonRead, EscapesInKeysAndMarkedValues) {
  expect_reads({
      {R"([{"a\u0062": 1, "c": "x\u0020y"}, {"a\u0062": 2, "c": "z"}])",
       Lst(Tuple_s({Inj("AB"), Inj("C")}), {Tup({Tg("AB", I(1)), Tg("C", T("x y"))}),
                                            Tup({Tg("AB", I(2)), Tg("C", T("z"))})})},
  });
  const Json::read_options typed{.typed = true};
  expect_reads({{R"(["'a\nb'", "\"c\u00e4\"", "$1.\u0032"])",
                 Lst(Mixe_s, {W("a\nb"), T("c\xC3\xA4"), O("1.2")})}},
               typed);
}

// A decimal is the double nearest to the number written, as strtod reads
// it, whatever its digits: long ones, subnormal ones, those beyond the
// range of doubles.
TEST(JsonRead, DecimalsReadToTheNearestDouble) {
  std::vector<std::string> texts = {"0.1", "2.675", "-0.0", "0e0", "1E+2", "5e-324", "2.4703282292062328e-324",
                                    "1e-320", "2.2250738585072011e-308", "1.7976931348623157e308",
                                    "1.7976931348623159e308", "1e400", "-1e400", "1e-400", ".5", "-.25", "7.",
                                    "0.30000000000000000000000000000000000000001",
                                    "123456789012345678901234567890.5", "9007199254740993.0"};
  uint64_t r = 2463534242;
  const auto next = [&r] {
    r ^= r << 13;
    r ^= r >> 17;
    r ^= r << 5;
    return r;
  };
  for (int i = 0; i < 3000; ++i) {
    std::string t = (next() & 1) ? "-" : "";
    t += std::to_string(next() % 100000) + "." + std::to_string(next() % 1000000000000ULL);
    if (i % 3 == 0) t += "e" + std::to_string(static_cast<int>(next() % 640) - 330);
    texts.push_back(t);
  }
  std::string json = "[";
  for (const std::string& t : texts) json += (json.size() > 1 ? "," : "") + t;
  const Tabment t = Json::json2tbt(json + "]");
  std::vector<Tabment> read;
  Types_util::tabc_iter([&](const Tabment& e) { read.push_back(e); }, t.coll_contents());
  ASSERT_EQ(read.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const double want = std::strtod(texts[i].c_str(), nullptr);
    ASSERT_EQ(read[i].el().kind(), value_kind::Float_v) << texts[i];
    const double got = read[i].el().as_float();
    EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want)) << texts[i] << ": " << got << " / " << want;
  }
}

TEST(JsonRead, TypedDialect) {
  const Json::read_options typed{.typed = true};
  expect_reads(
      {
          {R"("\"abc\"")", T("abc")},
          {R"("\"a \"quoted\" b\"")", T("a \"quoted\" b")},
          {R"("'abc'")", W("abc")},
          {R"("$1.2")", O("1.2")},
          {R"("3/4")", R(3, 4)},
          {R"("-1.5")", F(-1.5)},
          {R"("12")", I(12)},
          {"[]", Coll_t(List, Empty_s, Empty_c)},
          {"{}", Tup({})},
      // An object of one member is the member (a tagged table).
      {"{\"Staedte\": [1]}", Tg("STAEDTE", Lst(zahl, {I(1)}))},
          {"[1, 2]", Lst(zahl, {I(1), I(2)})},
          {R"({"a": "'x'", "b x": "|"})", Tup({Tg("A", W("x")), Tg("B_X", El_tab(Bar))})},
      },
      typed);
}

TEST(JsonRead, FailuresNamePosition) {
  struct Fail {
    const char* json;
    const char* message;
  };
  const std::string pre = "{json2tbt}[json]<";
  const std::vector<Fail> plain = {
      {"@", "Syntax error> (Unspecified Source:1:1):@ <read0> Unexpected char: @"},
      {"1 2", "Parser error> (Unspecified Source:1:3):2 expected the end of the text after its value"},
      {"[1] @", "Syntax error> (Unspecified Source:1:5):@ <read0> Unexpected char: @"},
      {"[1] [2]", "Parser error> (Unspecified Source:1:5):[ expected the end of the text after its value"},
      {"[1,]", "Parser error> (Unspecified Source:1:4):] expected a value"},
      {"{\"a\": 1,}", "Parser error> (Unspecified Source:1:9):} expected a value"},
      {"[1 2]", "Parser error> (Unspecified Source:1:4):2 expected ',' or ']'"},
      {"{\"a\": [1, 2", "Parser error> (Unspecified Source:1:11): unexpected end of input"},
      {"{\"a\": 1 \"b\"", "Parser error> (Unspecified Source:1:11):\"b\" expected ',' or '}'"},
      {"\"abc\" 1", "Parser error> (Unspecified Source:1:7):1 expected ':'"},
      {"\"ab", "Syntax error> (Unspecified Source:1:3):ab <read_string0> String is not terminated"},
      {R"("a\x")", "Syntax error> (Unspecified Source:1:3):\\ <read_string0> Illegal string character: \\"},
      {R"("\ud800 x")",
       "Syntax error> (Unspecified Source:1:7):\\ud800 <read_string0> Illegal string character: \\ud800"},
      {R"("\u12")", "Syntax error> (Unspecified Source:1:6):\\u12\" <read_string0> Illegal string character: "
                    "\\u12\""},
      {"{\n\"a\":\n @}", "Syntax error> (Unspecified Source:3:2):@ <read0> Unexpected char: @"},
      {"\r\n\r\n.", "Syntax error> (Unspecified Source:3:1):. <read0> Unexpected char: ."},
      {"[-]", "Syntax error> (Unspecified Source:1:2):- <read0> Unexpected char: -"},
      {"nul", "Syntax error> (Unspecified Source:1:1):n <read0> Unexpected char: n"},
      {"\xC3\xA4", "Syntax error> (Unspecified Source:1:2):\xC3\xA4 <read0> Unexpected char: \xC3\xA4"},
      // A member without its value says so in words.
      {R"([{"a":1,"b":}])", "Parser error> (Unspecified Source:1:13):} expected a value"},
      // JSON is UTF-8: a byte that starts no character is refused where it
      // stands, in a text and outside one, and the message shows it
      // escaped (an overlong form, a surrogate, a code point past U+10FFFF,
      // a character cut short).
      {"[\"x\xFFy\"]", "Syntax error> (Unspecified Source:1:3): <read_string0> the text holds a byte that is no "
                       "UTF-8: \\xFF (JSON texts are UTF-8)"},
      {"{\"k\xC0\xAF\": 1}", "Syntax error> (Unspecified Source:1:3): <read_string0> the text holds a byte that is "
                             "no UTF-8: \\xC0 (JSON texts are UTF-8)"},
      {"[\"\xED\xA0\x80\"]", "Syntax error> (Unspecified Source:1:2): <read_string0> the text holds a byte that "
                             "is no UTF-8: \\xED (JSON texts are UTF-8)"},
      {"[\"a\xF4\x90\x80\x80\"]", "Syntax error> (Unspecified Source:1:3): <read_string0> the text holds a byte "
                                 "that is no UTF-8: \\xF4 (JSON texts are UTF-8)"},
      {"[\"a\xE2\x82\"]", "Syntax error> (Unspecified Source:1:3): <read_string0> the text holds a byte that is "
                         "no UTF-8: \\xE2 (JSON texts are UTF-8)"},
      {"[\xFF]", "Syntax error> (Unspecified Source:1:2):\\xFF <read0> Unexpected char: \\xFF"},
  };
  for (const Fail& f : plain)
    EXPECT_EQ(text_of_failure([&] { Json::json2tbt(f.json); }, "no failure"), pre + f.message) << f.json;

  const std::vector<Fail> typed = {
      {R"("'abc")", "Syntax error> (Unspecified Source:1:6):\"'abc\" <read_string1> String 'abc contains "
                    "nonterminated WORT-value."},
      {R"(["abc"])", "Parser error> (Unspecified Source:1:7):] expected ':'"},
      {R"("a b")", "Parser error> (Unspecified Source:1:5):\"a b\" a text without the mark of its kind (the typed "
                  "dialect writes \\\"text\\\", 'word' and $order number)"},
      {"@", "Syntax error> (Unspecified Source:1:1):@ <read1> Unexpected char: @"},
  };
  for (const Fail& f : typed)
    EXPECT_EQ(text_of_failure([&] { Json::json2tbt(f.json, {.typed = true}); }, "no failure"), pre + f.message)
        << f.json;
  EXPECT_EQ(text_of_failure([&] { Json::json2tbt("@", {.source = "x.json"}); }, "no failure"),
            pre + "Syntax error> (x.json:1:1):@ <read0> Unexpected char: @");
}

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonRead, NestingLimit) {
  const std::string too_deep = "{json2tbt}[json]<Parser error> (Unspecified Source:1:4):[ nesting deeper than 3 levels";
  EXPECT_EQ(text_of_failure([&] { Json::json2tbt(nested(4), {.max_depth = 3}); }, "no failure"), too_deep);
  EXPECT_NO_THROW(Json::json2tbt(nested(3), {.max_depth = 3}));
  EXPECT_EQ(Json::max_depth(), Json::default_max_depth);
  test_builders::on_worker_stack([&] {
    EXPECT_NO_THROW(Json::json2tbt(nested(10000)));
    EXPECT_EQ(text_of_failure([&] { Json::json2tbt(nested(10001)); }, "no failure"),
              "{json2tbt}[json]<Parser error> (Unspecified Source:1:10001):[ nesting deeper than 10000 levels");
  });
  // Deeper than the stack of this thread allows: refused before the stack
  // is at risk.
  EXPECT_EQ(test_builders::quiet_kind_and_text_of_failure(
                [&] { Json::json2tbt(nested(300000), {.max_depth = 1 << 30}); }),
            "Stack_overflow: json2tbt: nesting too deep");
}

// A file of the working directory: read as it is, the file named in the
// messages, the lines counted from the first.
TEST(JsonRead, Files) {
  const test_builders::Scratch_dir dir;
  std::ofstream("p.json") << "\xEF\xBB\xBF[{\"Name\": \"Eva\", \"Alter\": 7},\r\n {\"Name\": \"Udo\", \"Alter\": 9}]\r\n";
  std::ofstream("bad.json") << "[1,\n2,\n@]";
  // The client's save of a "json" answer with its scheme.
  std::ofstream("meta.json") << "<META!\nTABMENT ! ZAHLl\n!META>\n[1, 2]\n";
  std::ofstream("meta_bad.json") << "<META!\nTABMENT ! ZAHLl\n!META>\n[1,\n@]";
  EXPECT_EQ(shown(Json::file_to_tbt("meta.json")), shown(Lst(zahl, {I(1), I(2)})));
  EXPECT_EQ(text_of_failure([] { Json::file_to_tbt("meta_bad.json"); }, "no failure"),
            "{json2tbt}[json]<Syntax error> (meta_bad.json:5:1):@ <read0> Unexpected char: @");
  const Tabment t = Json::file_to_tbt("p.json");
  EXPECT_EQ(shown(t), shown(Lst(Tuple_s({Inj("NAME"), Inj("ALTER")}),
                                {Tup({Tg("NAME", W("Eva")), Tg("ALTER", I(7))}),
                                 Tup({Tg("NAME", W("Udo")), Tg("ALTER", I(9))})})));
  EXPECT_EQ(text_of_failure([] { Json::file_to_tbt("bad.json"); }, "no failure"),
            "{json2tbt}[json]<Syntax error> (bad.json:3:1):@ <read0> Unexpected char: @");
  EXPECT_EQ(text_of_failure<Velk::Sys_error>([] { Json::readfile("missing.json"); }, "no failure"),
            "missing.json: No such file or directory");
  std::filesystem::create_symlink("/etc/hostname", "out.json");
  EXPECT_EQ(text_of_failure<Velk::Sys_error>([] { Json::readfile("out.json"); }, "no failure"),
            "out.json: leads outside the working directory");
}

// JSON files that Debian's cmake-data package ships (cmake is installed by
// scripts/install-deps.sh): an array of objects and CMake's presets example,
// whose member names hold dots and slashes.
// Rows fed to a request as they are read: at the first that holds a list
// the request is given up, and the file is the one read whole, from the
// rows already read where the request changed none of them.
TEST(JsonRead, FedRowsGivenUpAtANestedRow) {
  const test_builders::Scratch_dir dir;
  std::ofstream("late.json") << R"([{"k": 1, "v": "a"}, {"k": 2, "v": "b"}, {"k": 3, "v": "c d"},
                                    {"k": 4, "v": "e", "o": [1, 2]}, {"k": 5, "v": "f"}])";
  const std::string whole = shown(Json::file_to_tbt("late.json"));
  for (const bool drop_second : {false, true}) {
    SCOPED_TRACE(drop_second);
    Formats::row_request r;
    int asked = 0;
    r.keep = [&](const auto&) { return !(drop_second && ++asked == 2); };
    EXPECT_EQ(shown(Json::file_rows_to_tbt("late.json", r)), whole);
    EXPECT_TRUE(r.withdrawn);
    EXPECT_FALSE(r.used);
  }
}

TEST(JsonRead, FilesOfCmakeData) {
  std::filesystem::path share;
  for (const auto& e : std::filesystem::directory_iterator("/usr/share"))
    if (e.path().filename().string().rfind("cmake-", 0) == 0) share = e.path();
  ASSERT_FALSE(share.empty()) << "cmake-data is not installed";
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(share);
  const Tabment flags = Json::file_to_tbt("Templates/MSBuild/FlagTables/v10_CL.json");
  ASSERT_EQ(flags.kind(), tbt_kind::Coll_t);
  EXPECT_GT(Types_util::tabc_to_list(flags.coll_contents()).size(), 100u);
  const Tabment presets = Json::file_to_tbt("Help/manual/presets/example.json");
  EXPECT_EQ(presets.kind(), tbt_kind::Tuple_t);
  std::filesystem::current_path(old);
}

}  // namespace
