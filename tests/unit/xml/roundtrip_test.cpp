// Round trips through the xml and ment forms: what every writing path of
// the two forms writes (the output forms in their meta modes, the save of a
// program, the client's table save) reads back equal. XML writes every
// collection as a list ("*" in the DTD), so through xml a set or bag comes
// back as a list of the same elements in the same order; .ment gets the
// kinds back from its META block.
#include <gtest/gtest.h>

#include <optional>

#include "io/xml/maketbt.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/segments.hpp"
#include "core/types/velk_int.hpp"
#include "io/text/tab_meta.hpp"
#include "io/xml/tabment2table_ment.hpp"

namespace {

using namespace Types;

// A cell as the system types a literal text.
Tabment lit(const std::string& s) { return El_tab(Value_util::suggested_value(s)); }
Tabment tag(const std::string& n, Tabment t) { return Tag0(n, std::move(t)); }
Tabment tup(std::vector<Tabment> l) { return Tuple_t(std::move(l)); }
Tabment coll(collsym c, const scheme& s, const std::vector<Tabment>& l) {
  return Scheme_util::tbtl2tbt(c, s, l);
}
scheme I(const std::string& n) { return Inj(n); }

// Every set and bag made a list of its elements in the order the writer
// lists them (trees ascending, whatever their symbol), and,
// with no_schemes, every element scheme left out: XML carries neither, the
// reader finds the schemes from the elements.
Tabment as_lists(const Tabment& t, bool no_schemes) {
  switch (t.kind()) {
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& x : t.tuple()) l.push_back(as_lists(x, no_schemes));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      std::vector<Tabment> l;
      Types_util::tabc_fold_left(
          [&](int acc, const Tabment& x) {
            l.push_back(as_lists(x, no_schemes));
            return acc;
          },
          0, t.coll_contents());
      return coll(t.coll_sym() == S1 ? S1 : List, no_schemes ? Empty_s : t.coll_scheme(), l);
    }
    case tbt_kind::Tag0:
      return Tag0(t.tag_name(), as_lists(t.tag_tbt(), no_schemes));
    case tbt_kind::Alternate_t:
      return Alternate_t(t.alt_schemes(), as_lists(t.alt_tbt(), no_schemes));
    default:
      return t;
  }
}

struct shape {
  const char* what;
  Tabment t;
  // Values whose look tells their kind: the table save (whose cells the
  // reader types by their look) gives them back too.
  bool by_look = true;
};

// Rows (K, name) with the values v under the name.
Tabment rows(const std::string& name, const std::vector<Tabment>& v) {
  std::vector<Tabment> l;
  for (size_t i = 0; i < v.size(); ++i) l.push_back(tup({tag("K", lit(std::to_string(i + 1))), tag(name, v[i])}));
  return coll(List, Tuple_s({I("K"), I(name)}), l);
}

std::vector<shape> shapes() {
  const scheme text_row = Tuple_s({I("K"), I("T")});
  std::vector<Tabment> texts;
  int k = 0;
  for (const char* s : {" lead", "trail ", "in ner", "  ", "", "q\"uo'te", "a;b,c", "tab\there x",
                        "<&> &amp; x", "Gap &#8230; year", "Notes&#58;", "Grüße – ✓", "emoji 😀 x", "cr\rlf\nend",
                        "x", "-->"})
    texts.push_back(tup({tag("K", lit(std::to_string(++k))), tag("T", lit(s))}));
  const scheme people = Tuple_s({I("NAME"), I("LEUTE")});
  const Tabment big = lit("123456789012345678901234567890");
  std::vector<Tabment> look_texts, look_words;
  for (const char* s : {"12", "si", "", "1.2.3", "x", "|", "2e3", "0x10", "inf", "-3/4", "007"}) {
    look_texts.push_back(El_tab(String_v(s)));
    look_words.push_back(El_tab(Stringi_v(s)));
  }
  return {
      {"set of integers", coll(Set, I("ZAHL"), {lit("3"), lit("1"), lit("2")})},
      {"bag", coll(Bag, I("ZAHL"), {lit("1"), lit("1"), lit("2")})},
      {"list of booleans", coll(List, I("BOOL"), {lit("si"), lit("no")})},
      {"numbers of every kind",
       coll(List, Mixe_s, {big, lit("-7"), lit("1/3"), lit("-2/7"), lit("2.5"), lit("19."),
                              lit("10.703795932266801"), lit("1e-07"), lit("|"), lit("1.2.3")})},
      {"texts in records", coll(List, text_row, texts)},
      {"lists of words inside records",
       coll(List, people,
            {tup({tag("NAME", lit("a")), tag("LEUTE", coll(List, I("WORT"), {lit("Anna"), lit("Bernd")}))}),
             tup({tag("NAME", lit("b")), tag("LEUTE", coll(List, I("WORT"), {}))}),
             tup({tag("NAME", lit("c")), tag("LEUTE", coll(List, I("WORT"), {lit("Cem")}))})})},
      {"two lists side by side", tup({coll(List, I("ZAHL"), {lit("1"), lit("2")}),
                                      coll(List, I("ZAHL"), {lit("3")})})},
      {"a list of lists", coll(List, Coll_s(List, I("ZAHL")),
                               {coll(List, I("ZAHL"), {lit("1"), lit("2")}), coll(List, I("ZAHL"), {}),
                                coll(List, I("ZAHL"), {lit("3")})})},
      {"nested groups", coll(Set, Tuple_s({I("LAND"), Coll_s(List, Tuple_s({I("STADT"), I("EINW")}))}),
                             {tup({tag("LAND", lit("CH")),
                                   coll(List, Tuple_s({I("STADT"), I("EINW")}),
                                        {tup({tag("STADT", lit("Bern")), tag("EINW", lit("130000"))}),
                                         tup({tag("STADT", lit("St. Gallen")), tag("EINW", lit("75000"))})})}),
                              tup({tag("LAND", lit("AT")), coll(List, Tuple_s({I("STADT"), I("EINW")}), {})})})},
      {"a value and a list of the same type", tup({lit("0"), coll(Set, I("ZAHL"), {lit("1"), lit("2")}), lit("3")})},
      {"an empty set", coll(Set, I("ZAHL"), {})},
      {"a single word", lit("")},
      {"a single text", lit(" x ")},
      // Texts and words that look like values of other kinds.
      {"texts that look like other values", rows("T", look_texts), false},
      {"words that look like other values", rows("W", look_words), false},
      {"order numbers in a later column", rows("O", {El_tab(Onr_v("1.2")), El_tab(Onr_v("3"))}), false},
      {"a list of texts", coll(List, I("TEXT"), {El_tab(String_v("12")), El_tab(String_v("a"))}), false},
      {"a single text that looks like a number", El_tab(String_v("12")), false},
      // Decimals whose shortest text has seventeen digits and an exponent.
      {"decimals of seventeen digits",
       rows("D", {El_tab(Float_v(4.0029999999191546e-06)), El_tab(Float_v(9.999999999999999e22)),
                  El_tab(Float_v(-1.2345678901234567e-300))})},
      // Values of several kinds in one column or list, some of whose texts
      // read as another kind by their look: each such text carries its kind.
      {"order numbers beside words", rows("V", {El_tab(Onr_v("151.0")), El_tab(Onr_v("26.5")),
                                                El_tab(Stringi_v("152.0b1"))}), false},
      {"texts and words that look like numbers beside numbers",
       rows("T", {El_tab(String_v("12")), lit("12"), El_tab(Stringi_v("si")), lit("si"), El_tab(Onr_v("3.1"))}),
       false},
      {"a list of values of several kinds",
       coll(List, Mixe_s, {El_tab(Onr_v("1.2")), lit("x"), El_tab(String_v("12")), lit("12"), El_tab(Stringi_v("2.5"))}),
       false},
      // A column of texts and numbers: its rule says TEXT.
      {"texts and numbers in one column", rows("T", {El_tab(String_v("x y")), lit("12"), lit("2.5")})},
  };
}

// Equal as printed: the same values of the same kinds, the same structure
// and schemes, elements in the same order (whatever the shape of a tree).
void expect_same(const Tabment& got, const Tabment& want, const std::string& what) {
  const std::string g = Types_print::pptbt(got);
  const std::string w = Types_print::pptbt(want);
  EXPECT_EQ(g, w) << what;
}

// The file the client saves from a ment answer: its meta part, one line
// feed, its data part.
std::string saved_answer(const std::string& answer) {
  const size_t k = answer.find("\n\n");
  return answer.substr(0, k) + "\n" + answer.substr(k + 2);
}

TEST(RoundTrip, XmlFormsAndSavesReadBackWithListsForSetsAndBags) {
  for (const auto& [what, t, by_look] : shapes()) {
    const Tabment want = tag("TABM", as_lists(t, true));
    const auto back = [](const std::string& xml) { return as_lists(Maketbt::xmlstring2tbt(xml), true); };
    for (const char* mode : {"normal", "both"})
      expect_same(back(Maketbt::xml_of_tabment(mode, t)), want, std::string("xml form, ") + mode + ": " + what);
    // The save of a program; earlier versions wrote the dtd with its format
    // tags, the root named after the file.
    expect_same(back(Maketbt::xml_file_text(t)), want, std::string("xml save: ") + what);
    if (!by_look) continue;
    expect_same(back(Maketbt::xmldtd_of_dtd(Scheme_util::dtd_t(t), "x") + Maketbt::tbt2xml_string(t)), want,
                std::string("xml save of earlier versions: ") + what);
    expect_same(back(Maketbt::tbt2dtdxml(t, Scheme_util::dtd_t(t))), want, std::string("table save: ") + what);
  }
}

// The scheme of an any-collection names less than its members hold: an
// any-set's names the key, each member holds the key and the list of rows
// gathered under it; a member may hold more components than the scheme
// names. The answer and the save declare the members as they are, so that
// the document follows its DTD and reads back.
TEST(RoundTrip, AnyCollectionsAreDeclaredAndWrittenByTheirMembers) {
  const scheme row = Tuple_s({I("ID"), I("QTY")});
  const auto r = [&](const char* id, const char* q) { return tup({tag("ID", lit(id)), tag("QTY", lit(q))}); };
  const auto group = [&](std::vector<Tabment> key, std::vector<Tabment> rows) {
    key.push_back(coll(List, row, rows));
    return tup(std::move(key));
  };
  const auto K = [](const char* k) { return tag("K", lit(k)); };
  const Tabment keyed = coll(AnySet, I("K"), {group({K("a")}, {r("1", "5"), r("2", "6")}), group({K("b")}, {r("3", "7")})});
  const Tabment b_x = coll(S1, I("B"), {tag("B", lit("x"))});
  const Tabment no_b = coll(S1, I("B"), {});
  struct {
    const char* what;
    Tabment t;
    const char* model;  // the declaration of the root element
    std::optional<Tabment> back;  // what reads back, where not t with lists
  } cases[] = {
      {"an any-set of keys and their rows", keyed, "<!ELEMENT TABM (K,(ID,QTY)*)*>", {}},
      {"an any-set of two-part keys",
       coll(AnySet, Tuple_s({I("K"), I("W")}),
            {group({K("a"), tag("W", lit("1"))}, {r("1", "5")}), group({K("a"), tag("W", lit("2"))}, {r("2", "6"), r("3", "7")})}),
       "<!ELEMENT TABM (K,W,(ID,QTY)*)*>", {}},
      {"members with more components than the scheme names",
       coll(Any, I("K"), {tup({K("a"), tag("ID", lit("1"))}), tup({K("b"), tag("ID", lit("2"))})}),
       "<!ELEMENT TABM (K,ID)*>", {}},
      {"members that differ in an optional part",
       coll(Any, I("K"), {tup({K("a"), b_x, tag("ID", lit("1"))}), tup({K("b"), tag("ID", lit("2"))})}),
       "<!ELEMENT TABM (K,B?,ID)*>",
       coll(List, Empty_s, {tup({K("a"), b_x, tag("ID", lit("1"))}), tup({K("b"), no_b, tag("ID", lit("2"))})})},
      {"an any-set in the rows of a set",
       coll(Set, Tuple_s({I("L"), Coll_s(AnySet, I("K"))}), {tup({tag("L", lit("x")), keyed})}),
       "<!ELEMENT TABM (L,(K,(ID,QTY)*)*)*>", {}},
  };
  for (const auto& c : cases) {
    const Tabment want = tag("TABM", as_lists(c.back ? *c.back : c.t, true));
    const auto back = [](const std::string& xml) { return as_lists(Maketbt::xmlstring2tbt(xml), true); };
    for (const char* mode : {"normal", "both"}) {
      const std::string answer = Maketbt::xml_of_tabment(mode, c.t);
      EXPECT_NE(answer.find(std::string("[") + c.model + "\n"), std::string::npos) << mode << ": " << c.what << "\n" << answer;
      expect_same(back(answer), want, std::string("xml form, ") + mode + ": " + c.what);
    }
    expect_same(back(Maketbt::xml_file_text(c.t)), want, std::string("xml save: ") + c.what);
    // The form ment states the members' scheme in its META block; what
    // reads back is written again as it was.
    for (const char* mode : {"normal", "both"}) {
      const std::string m = Tabment2table::ment_of_tabment(mode, c.t, {});
      EXPECT_EQ(Tabment2table::ment_of_tabment(mode, Maketbt::mentstring2tbt(saved_answer(m)), {}), m)
          << "ment form, " << mode << ": " << c.what;
    }
    const std::string f = Tabment2table::ment_file_text(c.t);
    EXPECT_EQ(Tabment2table::ment_file_text(Maketbt::mentstring2tbt(f)), f) << "ment save: " << c.what;
  }
}

TEST(RoundTrip, MentFormsAndSavesReadBackEqual) {
  for (const auto& [what, t, by_look] : shapes()) {
    const Tabment root = tag("TABM", t);
    for (const char* mode : {"normal", "both"})
      expect_same(Maketbt::mentstring2tbt(saved_answer(Tabment2table::ment_of_tabment(mode, t, {}))), root,
                  std::string("ment form, ") + mode + ": " + what);
    expect_same(Maketbt::mentstring2tbt(Tabment2table::ment_file_text(t)), root, std::string("ment save: ") + what);
  }
  // A collection of nothing is an element declared EMPTY; the META block,
  // and in xml the declared kind of that element, give it back.
  for (const collsym c : {List, Set}) {
    const Tabment root = tag("TABM", coll(c, Empty_s, {}));
    expect_same(Maketbt::mentstring2tbt(saved_answer(Tabment2table::ment_of_tabment("both", root, {}))), root,
                "ment: a collection of nothing");
    expect_same(Maketbt::xmlstring2tbt(Maketbt::xml_of_tabment("both", root)), root, "xml: a collection of nothing");
    expect_same(Maketbt::xmlstring2tbt(Maketbt::xml_file_text(tag("E", coll(c, Empty_s, {})))),
                tag("E", coll(c, Empty_s, {})), "xml save: a collection of nothing");
  }
}

}  // namespace
