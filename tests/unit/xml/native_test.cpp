// The native XML reader with DTD checking and its containers.
#include "native/native.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "io/xml/maketbt.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/util/trace.hpp"

namespace {

using namespace Types;
namespace sc = test_builders::schemes;

// ------------------------------------------------------------ containers

TEST(HashTable, GrowthReplacementAndHashes) {
  // The table works through the two functions given here and handles keys as plain addresses. Hash
  // and equality must agree, since keys that compare equal have to land in the same bucket.
  Native::hash_table* t = Native::hash_create(Native::text_hash, Native::text_eq);
  ASSERT_NE(t, nullptr);
  // The table keeps the pointers and not copies of the texts, so keys must live as long as their
  // entries. String literals meet this without further care.
  const char* keys[] = {"a", "b", "c", "d", "e", "f"};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Native::hash_set(t, keys[i], i + 1), 1);
  // Five entries still fit into the first five buckets. The sixth one makes the table grow to 13,
  // and the loop below checks that the entries are found again after being spread anew.
  EXPECT_EQ(t->bucket_count(), 5u);
  ASSERT_EQ(Native::hash_set(t, keys[5], 6), 1);
  EXPECT_EQ(t->bucket_count(), 13u);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(Native::hash_get(t, keys[i]), static_cast<uintptr_t>(i + 1)) << keys[i];

  // Setting an existing key replaces its value; a value 0 reads like a missing key.
  ASSERT_EQ(Native::hash_set(t, "c", 30), 1);
  // The replacement of "c" did not add an entry, so the count is still that of the six keys.
  EXPECT_EQ(t->count, 6u);
  EXPECT_EQ(Native::hash_get(t, "c"), 30u);
  ASSERT_EQ(Native::hash_set(t, "z", 0), 1);
  // An entry with the value 0 exists in the table, yet hash_get answers as it does for "nothing".
  // A caller that stores 0 cannot use hash_get to ask whether the key is there.
  EXPECT_EQ(Native::hash_get(t, "z"), 0u);
  EXPECT_EQ(Native::hash_get(t, "nothing"), 0u);
  // The temporary string has the same text at another address, so the match must come from
  // text_eq, while the pointer returned is the one first stored.
  EXPECT_EQ(Native::hash_get_key(t, std::string("a").c_str()), keys[0]);  // the stored key object

  // The caller passes the hash along with the key, and it must come from the table's own hash
  // function or the wrong bucket is searched. The result is 0 for a removed entry and -1 when
  // there is none, as in the second call.
  EXPECT_EQ(Native::hash_delete(t, "z", Native::text_hash("z")), 0);
  EXPECT_EQ(Native::hash_delete(t, "z", Native::text_hash("z")), -1);
  size_t walked = 0;
  for (auto* e = Native::hash_first(t); e != nullptr; e = Native::hash_next(t, e)) ++walked;
  // The walk meets the six keys of the array; "z" was in the table but has been deleted.
  EXPECT_EQ(walked, 6u);
  Native::hash_destroy(t);

  // The hash multiplies by 31 and adds the next character: 97 * 31 + 98 = 3105 for "ab". The empty
  // text keeps the starting value 0.
  EXPECT_EQ(Native::text_hash("ab"), 3105u);
  EXPECT_EQ(Native::text_hash(""), 0u);
  EXPECT_EQ(Native::text_hash("\xC3"),
            static_cast<uint32_t>(-61));  // bytes above 127 count negative
}

TEST(HashTable, BucketEntriesStayTogetherNewestFirst) {
  // 1, 6 and 11 share bucket 1 of 5 under the identity hash; 2 has its own.
  Native::hash_table* t = Native::hash_create(Native::identity_hash, Native::identity_eq);
  // The numbers stand in for addresses and are never followed, because the identity functions look
  // at the pointer value alone.
  auto key = [](uintptr_t k) { return reinterpret_cast<const void*>(k); };
  // Four entries stay below the point of growth, so the table keeps its five buckets and the
  // collisions remain.
  for (uintptr_t k : {1, 2, 6, 11}) Native::hash_set(t, key(k), k);
  std::vector<uintptr_t> order;
  for (auto* e = Native::hash_first(t); e != nullptr; e = Native::hash_next(t, e))
    order.push_back(e->value);
  // Insertion went 1, 2, 6, 11. The walk goes bucket by bucket, with the newest entry of a bucket
  // first, so 11, 6 and 1 come before 2 although 2 was set second.
  EXPECT_EQ(order, (std::vector<uintptr_t>{11, 6, 1, 2}));
  // Key 6 sits between 11 and 1 in the chain. Removing it must join its neighbours, or key 1 could
  // no longer be reached.
  Native::hash_delete(t, key(6), Native::identity_hash(key(6)));
  EXPECT_EQ(Native::hash_get(t, key(1)), 1u);
  EXPECT_EQ(Native::hash_get(t, key(11)), 11u);
  Native::hash_destroy(t);
}

TEST(GrowableArrays, CapacitiesTextBufferAndRegistry) {
  // The registry tracks allocated blocks by address, which is why its table uses the identity
  // functions. The array and buffer calls below get it as their first argument because they
  // allocate through it.
  Native::memory_registry r{Native::hash_create(Native::identity_hash, Native::identity_eq)};
  int x = 0;
  // The second argument is the starting capacity. Four elements fill it, and the fifth doubles it
  // to 8.
  Native::ptr_array* a = Native::array_new(r, 4);
  for (int i = 0; i < 4; ++i) Native::array_add(r, a, &x);
  Native::array_add(r, a, &x);
  EXPECT_EQ(a->capacity, 8u);

  Native::ptr_array* b = Native::array_new(r, 4);
  for (int i = 0; i < 4; ++i) Native::array_add(r, b, &x);
  void* three[] = {&x, &x, &x};
  // Adding three to a full array of four needs seven places, and one doubling to 8 is enough.
  Native::array_add_several(r, b, three, 3);
  EXPECT_EQ(b->capacity, 8u);
  EXPECT_EQ(b->length, 7u);
  Native::array_add(r, b, &x);
  // The array holds eight elements in eight places, so the closing null needs a ninth. Here the
  // capacity grows by one and is not doubled.
  Native::array_terminate(r, b);
  EXPECT_EQ(b->capacity, 9u);
  EXPECT_EQ(b->data[8], nullptr);
  Native::array_set_length(b, 2);
  Native::array_remove_last(b);
  EXPECT_EQ(b->length, 1u);
  // A length of 10 is beyond both the present length 1 and the capacity 9, and it is refused with
  // an exception that names the function.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Native::array_set_length(b, 10); }), "array_set_length");

  // "abc" and its closing zero byte fill the four bytes exactly. Appending "de" needs 5 + 1 bytes,
  // and the buffer grows to just these 6.
  Native::text_buffer* t = Native::buffer_new(r, 4);
  Native::buffer_append(r, t, "abc");
  Native::buffer_append(r, t, "");
  Native::buffer_append(r, t, "de");
  EXPECT_STREQ(t->text, "abcde");
  EXPECT_EQ(t->capacity, 6u);
  Native::buffer_clear(t);
  EXPECT_EQ(t->length, 0u);

  Native::array_free(r, a);
  // The count is taken after array_free, so a later difference could come from my_free alone.
  const uint32_t before = r.blocks->count;
  // Trace output may still be waiting in a buffer. Flushing before the capture keeps earlier text
  // out of it, and flushing again before reading makes sure the message has arrived.
  Trace::flush();
  testing::internal::CaptureStderr();
  // This block comes straight from malloc and is unknown to the registry. my_free reports that on
  // stderr and leaves the registry's entries as they were.
  Native::my_free(r, std::malloc(8));
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "dubious error in my_free. Memory leak?\n");
  EXPECT_EQ(r.blocks->count, before);
  Native::registry_release(r);  // releases b, t and their storage
}

// ---------------------------------------------------------------- reader

class NativeReader : public test_builders::In_scratch_dir {
 protected:
  // Reads the document from a file through the three entry points.
  static Tabment read(const std::string& text) {
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the reader opens it. Binary mode keeps the line feeds as written, which the line
    // numbers in messages rely on.
    std::ofstream("doc.xml", std::ios::binary) << text;
    Native::handle h = Native::get_xml_init_c("doc.xml");
    // The tabment is returned after the handle has been cleaned, so it must not refer to anything
    // the handle owns.
    Tabment t = Native::get_xml_c(h);
    Native::get_xml_clean(h);
    return t;
  }
  // Gives the kind and text of the failure that reading the document causes. What the reader
  // prints on stderr meanwhile is captured and dropped, so it does not clutter the test's output.
  static std::string failure(const std::string& text) {
    Trace::flush();
    testing::internal::CaptureStderr();
    const std::string f = test_builders::quiet_kind_and_text_of_failure([&] { read(text); });
    Trace::flush();
    testing::internal::GetCapturedStderr();
    return f;
  }
};

Tabment str(const std::string& s) { return El_tab(String_v(s)); }
// The number is built from its digits and not from a machine integer, so values beyond 32 bits can
// be written in the tables.
Tabment num(const std::string& n) { return El_tab(Int_v(Strint::strint_of_string(n))); }
Tabment flt(double d) { return El_tab(Float_v(d)); }
Tabment tag(const std::string& n, Tabment t) { return Tag0(n, std::move(t)); }
Tabment coll(collsym c, scheme s, std::vector<Tabment> l) {
  return Coll_t(c, std::move(s), Types_util::tablist_to_tabcontainer(std::move(l)));
}

// A document whose DOCTYPE names its root element.
std::string doc(const std::string& dtd, const std::string& data) {
  // The data must begin with the root's start tag. The name runs from index 1 to the first blank,
  // slash or closing bracket: in "<e k=" the blank is at index 2, which leaves the one character
  // "e".
  const std::string root = data.substr(1, data.find_first_of(" />") - 1);
  return "<!DOCTYPE " + root + " [" + dtd + "]>" + data;
}

// On a difference both values are printed in readable form, since a plain truth test would not
// show where they part.
void expect_same(const Tabment& got, const Tabment& want, const std::string& what) {
  EXPECT_TRUE(generic_equal(got, want))
      << what << "\n got:  " << Types_print::pptbt(got) << "\n want: " << Types_print::pptbt(want);
}

TEST_F(NativeReader, DocumentsBecomeTabments) {
  const std::string person =
      "<!ELEMENT person (name, age)><!ATTLIST person id CDATA #REQUIRED>"
      "<!ELEMENT name (#PCDATA)><!ELEMENT age (#PCDATA)>";
  const std::string items = "<!ELEMENT list (item)*><!ELEMENT item (#PCDATA)>";
  auto vals = [](const char* a, const char* b, const char* c) {
    return "<list><item>" + std::string(a) + "</item><item>" + b + "</item><item>" + c +
           "</item></list>";
  };
  // The given values are wrapped in item tags and then in the list, so a case states only what
  // differs: the type its values were read as.
  auto list_of = [](std::vector<Tabment> l) {
    std::vector<Tabment> tagged;
    for (auto& x : l) tagged.push_back(tag("item", x));
    return tag("list", coll(List, sc::I("item"), std::move(tagged)));
  };
  const std::string opt = "<!ELEMENT e (#PCDATA)><!ATTLIST e k CDATA #IMPLIED>";
  // The type of a text is settled over all occurrences of its element: 13.5 makes the 12 beside it
  // a float, and one empty item turns 1 and 2 into strings. An optional part becomes an S1
  // collection with one element or none, so a tuple keeps its number of places. Entities are
  // expanded before typing, and "&n;2" with n = 4 is read as the integer 42.
  struct Case {
    const char* what;
    std::string text;
    Tabment want;
  } cases[] = {
      {"person: the attribute first",
       doc(person, "<person id=\"7\">\n  <name>Ann</name>\n  <age>42</age>\n</person>"),
       tag("person",
           Tuple_t({tag("@id", num("7")), tag("name", str("Ann")), tag("age", num("42"))}))},
      {"three items in document order", doc(items, vals("a", "b", "c")),
       list_of({str("a"), str("b"), str("c")})},
      {"one item", doc(items, "<list><item>a</item></list>"),
       tag("list", coll(List, sc::I("item"), {tag("item", str("a"))}))},
      {"decimals", doc(items, vals("12", "13.5", "-4")), list_of({flt(12), flt(13.5), flt(-4)})},
      {"integers, blanks after the sign, beyond 32 bits",
       doc(items, vals("12", "-  12", "99999999999")),
       list_of({num("12"), num("-12"), num("99999999999")})},
      {"truth values", doc(items, vals("true", "FALSE", " True ")),
       list_of({El_tab(Bool_v(true)), El_tab(Bool_v(false)), El_tab(Bool_v(true))})},
      {"bars", doc(items, vals("|", " | ", "|")), list_of({El_tab(Bar), El_tab(Bar), El_tab(Bar)})},
      {"one empty occurrence makes every occurrence text",
       doc(items, "<list><item>1</item><item/><item>2</item></list>"),
       list_of({str("1"), str(""), str("2")})},
      {"blanks inside a text element are its text", doc(items, "<list><item>  </item></list>"),
       tag("list", coll(List, sc::I("item"), {tag("item", str("  "))}))},
      {"an optional attribute that is present", doc(opt, "<e k=\"1\">x</e>"),
       tag("e", Tuple_t({coll(S1, sc::I("@k"), {tag("@k", num("1"))}), str("x")}))},
      {"an optional attribute that is absent", doc(opt, "<e>x</e>"),
       tag("e", Tuple_t({coll(S1, sc::I("@k"), {}), str("x")}))},
      {"a choice inside a list",
       doc("<!ELEMENT r (a|b)*><!ELEMENT a (#PCDATA)><!ELEMENT b EMPTY>",
           "<r><a>x</a><b/><a>y</a></r>"),
       tag("r", coll(List, sc::A({sc::I("a"), sc::I("b")}),
                     {Alternate_t({sc::I("a"), sc::I("b")}, tag("a", str("x"))),
                      Alternate_t({sc::I("a"), sc::I("b")}, tag("b", Empty_t)),
                      Alternate_t({sc::I("a"), sc::I("b")}, tag("a", str("y")))}))},
      {"a sequence with optional parts and lists",
       doc("<!ELEMENT r (a?, b*, c)><!ELEMENT a (#PCDATA)><!ELEMENT b (#PCDATA)><!ELEMENT c "
           "(#PCDATA)>",
           "<r><b>1</b><b>2</b><c>z</c></r>"),
       tag("r", Tuple_t({coll(S1, sc::I("a"), {}),
                         coll(List, sc::I("b"), {tag("b", num("1")), tag("b", num("2"))}),
                         tag("c", str("z"))}))},
      {"repetitions of a sequence with an optional end",
       doc("<!ELEMENT r (a, b?)*><!ELEMENT a (#PCDATA)><!ELEMENT b EMPTY>",
           "<r><a>x</a><b/><a>y</a><a>z</a></r>"),
       tag("r", coll(List, sc::T({sc::I("a"), sc::Q(sc::I("b"))}),
                     {Tuple_t({tag("a", str("x")), coll(S1, sc::I("b"), {tag("b", Empty_t)})}),
                      Tuple_t({tag("a", str("y")), coll(S1, sc::I("b"), {})}),
                      Tuple_t({tag("a", str("z")), coll(S1, sc::I("b"), {})})}))},
      {"the root type is the first declaration",
       doc("<!ELEMENT top (#PCDATA)><!ELEMENT r (#PCDATA)>", "<r>5</r>"), tag("top", str("5"))},
      {"internal entities expanded in texts, attributes and as markup",
       doc("<!ELEMENT r (e,e)>" + opt + "<!ENTITY n \"4\"><!ENTITY co \"Velk &amp; Co\">"
                 "<!ENTITY e2 \"<e>&co;</e>\">",
           "<r><e k=\"&n;2\">&co; AG</e>&e2;</r>"),
       tag("r", Tuple_t({tag("e", Tuple_t({coll(S1, sc::I("@k"), {tag("@k", num("42"))}),
                                            str("Velk & Co AG")})),
                         tag("e", Tuple_t({coll(S1, sc::I("@k"), {}), str("Velk & Co")}))}))},
  };
  for (const auto& c : cases) expect_same(read(c.text), c.want, c.what);
}

TEST_F(NativeReader, FailuresAreXmlFailures) {
  // Failures are compared with their kind in front, so an error of another type with the same text
  // would not pass.
  const std::string x = "Maketbt.XML_Exception: ";
  // Each entity repeats the one before it ten times. With nine steps a document of about one
  // kilobyte would expand to a billion copies of "lol", some 3 GB, so it has to be refused during
  // the expansion.
  const std::string laughs =
      "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ELEMENT lolz (#PCDATA)>"
      "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
      "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
      "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
      "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
      "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
      "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
      "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">"
      "]><lolz>&lol9;</lolz>";
  // The third field is just the beginning of the message after the kind. It stops where the
  // wording comes from libxml2 itself or is of no interest, and "libxml: " alone asks for no more
  // than a failure reported through the library.
  struct Case {
    const char* what;
    std::string text;
    std::string starts;
  } cases[] = {
      {"not well formed", "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]>\n<a>x</b>",
       "libxml: document not well formed. file doc.xml (line 2): Opening and ending tag mismatch"},
      {"not valid", doc("<!ELEMENT a (b)><!ELEMENT b EMPTY>", "<a><c/></a>"),
       "libxml: document not well formed. file doc.xml (line 1): "},
      {"a DTD with a cycle", doc("<!ELEMENT a (a)>", "<a><a/></a>"),
       "libxml: document not well formed. file doc.xml (line 1): "},
      {"no DTD", "<a/>",
       "libxml: document not well formed. file no name avaiable (line 0): no DTD found!"},
      {"a declared element TABMENT with a sequence",
       doc("<!ELEMENT TABMENT (a,a)><!ELEMENT a EMPTY>", "<TABMENT><a/><a/></TABMENT>"),
       "invalid dtd for root_element:TABMENT\n"},
      {"billion laughs", laughs, "libxml: "},
      {"an external entity",
       doc("<!ELEMENT a (#PCDATA)><!ENTITY e SYSTEM \"file:///etc/passwd\">", "<a>&e;</a>"),
       "libxml: only internal entities are processed\n"},
      {"a parameter entity",
       doc("<!ENTITY % p \"<!ELEMENT a (#PCDATA)>\">%p;", "<a>x</a>"),
       "libxml: only internal entities are processed\n"},
      {"an external DTD", "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>", "libxml: "},
  };
  for (const auto& c : cases) {
    const std::string f = failure(c.text);
    // Cutting from position 0 cannot throw, and a message shorter than the expected start simply
    // compares unequal. The full message is printed in that case.
    EXPECT_EQ(f.substr(0, x.size() + c.starts.size()), x + c.starts) << c.what << ": " << f;
  }
  // A missing file is no error when the handle is made. The failure comes from get_xml_c, and the
  // same holds for the empty file name below.
  Native::handle none = Native::get_xml_init_c("missing.xml");
  EXPECT_EQ(test_builders::quiet_kind_and_text_of_failure([&] { Native::get_xml_c(none); }),
            x + "libxml error: could not open file missing.xml\n");
  Native::handle unnamed = Native::get_xml_init_c("");
  EXPECT_EQ(test_builders::quiet_kind_and_text_of_failure([&] { Native::get_xml_c(unnamed); }),
            x + "xml error: filename missing!");
  // A handle that never went through get_xml_init_c is reported like a failed allocation instead
  // of being used.
  Native::handle null_ctx;
  EXPECT_EQ(test_builders::quiet_kind_and_text_of_failure([&] { Native::get_xml_c(null_ctx); }),
            x + "libxml: can't allocate memory");
}

TEST(Addresses, MachineWords) {
  // The value needs 37 bits, so it tells the two functions apart: get_address returns all of it,
  // and get_address_int keeps the low 32 bits, 0x34567890.
  const auto p = reinterpret_cast<const void*>(uintptr_t{0x1234567890});
  EXPECT_EQ(Native::get_address(p), 0x1234567890);
  EXPECT_EQ(Native::get_address_int(p), 0x34567890);
  // The 32 bits are read as a signed number, so an address with all of them set gives -1.
  EXPECT_EQ(Native::get_address_int(reinterpret_cast<const void*>(uintptr_t{0xFFFFFFFF})), -1);
}

}  // namespace
