// Nothing lost: a table of every shape, written in every form that a file
// is saved in (the client saves the answer of a run as a file of the form's
// suffix, in any meta mode; `save` writes .tab, .hsq, .xml and .ment), reads
// back equal. The expectations that are no loss are spelled out:
//
// - meta mode "normal" carries no types: the values come back typed by
//   their texts, under the structure and the names they had (an answer
//   whose header cannot show a name of a structure is marked);
// - meta modes "no" (rows without their scheme) and "only" (the scheme
//   without rows) are no table file: the client refuses to save them;
// - the client saves a .json file as the JSON text alone, without the META
//   block of meta mode "both" (other programs read it): it is read back as
//   meta mode "normal" is (the answer as it came, with the block, is read
//   by its rules);
// - an answer that its run marks as not read back as a file (not_saveable)
//   is shown, and the client refuses to save it: no loss either;
// - the forms that have no sets or bags (xml, json, csv) read them back as
//   lists of the same elements in the same order;
// - in meta mode "normal" a tuple of one component is that component (JSON
//   writes a tagged value inside a list as an object of one member, which
//   reads back as a tuple of one), a tuple without a name inside a tuple
//   is spliced into it (as the normal form splices it),
//   and the name of a collection of values without names (KINDER ! WORTl)
//   is written on its values (a header KINDERl), where it would read back
//   as the values' name, so such an answer is marked as not saveable;
// - every form that a file is saved in writes the tuple of a colour (under a
//   tag whose name begins with "RGB") as the tuple it is, not as one word of
//   its values joined by ",";
// - the forms that read their names from the file as names of outside data
//   (json: its keys; csv: its header) give a name that is a base type name
//   or TABMENT a trailing "_" (a tag TEXT reads back as TEXT_), the one
//   rule of every reader of files;
// - csv without META (meta mode "normal") types a column of names by all
//   its cells: a column whose cells are all empty (an element that holds
//   nothing) reads back as empty texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "expression/expression.hpp"
#include "io/formats.hpp"
#include "parser/velk_parser.hpp"
#include "ram/update.hpp"
#include "ram/update_ops.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"

using namespace Types;
using namespace Syntax;

namespace {

class RoundTrip : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Util::init();
    Velk_int::init();
    Update::init();
    Startup::wire();
    Runvelk::init();
  }
};

// The tables, each as a literal of the language (or a program that makes
// it).
struct shape {
  const char* what;
  const char* literal;
};

// A record of 2,000 fields, each a record of two values: its META rules
// name 2,003 tags, and written out give a scheme of some 10,000 parts.
const std::string many_fields = [] {
  std::string s = "<JSON!\n{";
  for (int i = 0; i < 2000; ++i)
    s += (i > 0 ? ", \"f" : "\"f") + std::to_string(i) + "\": {\"v\": " + std::to_string(i) + ", \"w\": \"x\"}";
  return s + "}\n!JSON>";
}();

const shape shapes[] = {
    {"flat set", "<TAB!\n<META!\nTABMENT ! A,B m\nA ! ZAHL\nB ! WORT\n!META>\nA ,B m\n2  y\n1  x\n3  z\n!TAB>"},
    {"bag", "<TAB!\n<META!\nTABMENT ! A,B b\nA ! ZAHL\nB ! WORT\n!META>\nA ,B b\n1  x\n1  x\n2  y\n!TAB>"},
    {"list", "<TAB!\n<META!\nTABMENT ! A,B l\nA ! ZAHL\nB ! WORT\n!META>\nA ,B l\n2  y\n1  x\n2  y\n!TAB>"},
    {"nested lists in tuples",
     "<TAB!\n<META!\nTABMENT ! NAME,LEUTE l\nLEUTE ! VORNAME l\nNAME ! WORT\nVORNAME ! WORT\n!META>\n"
     "NAME ,VORNAMEl l\na     Anna\n      Bernd\nb\nc     Dora\n!TAB>"},
    {"texts", "<TAB!\n<META!\nTABMENT ! T l\nT ! TEXT\n!META>\nT l\nin ner\nq\"uote \"q\" r\nsemi;colon\n"
              "com,ma\na\tb\n<&> x\nÜmläut ß\nemoji 😀 x\n!TAB>"},
    {"texts at their ends and empty", "(\"  lead\", \"trail  \", \"\", 1)"},
    {"numbers",
     "<TAB!\n<META!\nTABMENT ! Z,P,R l\nZ ! ZAHL\nP ! PZAHL\nR ! RATIO\n!META>\nZ                               ,P                  ,R l\n123456789012345678901234567890   10.7037959322668    1/3\n-99999999999999999999            -0.1                -2/7\n0                                19.                 5/1\n!TAB>"},
    {"tuple of values", "(1, 2, 3)"},
    {"set of big integers", "{99999999999999999999, 1}"},
    {"set of mixed values", "{1 \"a\" 2.5 -3/4}"},
    {"set of mixed values with a tuple", "{1 \"x y\" 2.5 red}"},
    {"tagged list of words", "<TAB!\n<META!\nTABMENT ! W\nW ! WORTl\n!META>\nWORT l\nanna\nbernd\n!TAB>"},
    {"lists of words in records",
     "<TAB!\n<META!\nTABMENT ! NAME,LEUTE l\nNAME ! WORT\nLEUTE ! WORTl\n!META>\n"
     "NAME ,WORTl l\na     Anna\n      Bernd\nb\nc     Dora\n!TAB>"},
    {"empty list", "[]"},
    {"empty set", "{}"},
    {"optional column",
     "<HSQ!\n<META!\nTABMENT ! VERSION?,NAME l\nVERSION ! PZAHL\nNAME ! WORT\n!META>\n"
     "1.5 Buzz\n_ Sid\n2. Rex\n!HSQ>"},
    {"absent optional value before a list",
     "<HSQ!\n<META!\nTABMENT ! A?,BL l\nBL ! B l\nA ! ZAHL\nB ! WORT\n!META>\n1\n x\n_\n y\n2\n z\n!HSQ>"},
    {"optional value after a nested list",
     "<TAB!\n<META!\nTABMENT ! A,BL,C? l\nBL ! B l\nA ! WORT\nB ! WORT\nC ! ZAHL\n!META>\n"
     "A ,Bl ,C? l\nx   y   1\n    z\nw\n!TAB>"},
    {"name on two levels",
     "<HSQ!\n<META!\nTABMENT ! T m\nT ! TYPE,SUBS\nSUBS ! NAME,TYPE l\nTYPE ! WORT\nNAME ! WORT\n!META>\n"
     "module\n a misc\n b class\nlib\n c misc\n!HSQ>"},
    {"lists of nothing in records",
     "<HSQ!\n<META!\nTABMENT ! A,F,B l\nF ! ()l\nB ! ZAHLl\nA ! WORT\n!META>\nx\n  1\ny\n!HSQ>"},
    {"column of mixed values",
     "<TAB!\n<META!\nTABMENT ! A,B l\nA ! MIXE\nB ! WORT\n!META>\nA  ,B l\naa  x\nno  y\n1   z\n!TAB>"},
    {"optional text with blanks",
     "<JSON!\n[{\"a\": \"x\", \"n\": \"Bolivia, Plurinational State of\"}, {\"a\": \"y\"}, "
     "{\"a\": \"z\", \"n\": \"Iran\"}]\n!JSON>"},
    {"empty list of pairs", "<TAB!\n<META!\nTABMENT ! A,B l\nA ! ZAHL\nB ! WORT\n!META>\nA ,B l\n!TAB>"},
    {"record without any value", "<JSON!\n[{\"a\": 1, \"b\": 2}, {\"c\": null}, {\"a\": 3, \"c\": 4}]\n!JSON>"},
    {"keys that are no names",
     "<JSON!\n{\"4217\": [{\"alpha 3\": \"AED\", \"3166-1\": 784, \"f(x)\": \"a\", \"$schema\": 1}, "
     "{\"alpha 3\": \"AFN\", \"3166-1\": 971, \"f(x)\": \"b\", \"$schema\": 2}]}\n!JSON>"},
    {"record that ends left of the next one's first value", "<JSON!\n[{\"a\": 1}, {\"b\": 2}]\n!JSON>"},
    {"nested list of pairs first in its row",
     "<JSON!\n[{\"r\": [{\"a\": 1, \"b\": \"u\"}, {\"a\": 22, \"b\": \"v\"}], \"c\": 5}, "
     "{\"r\": [{\"a\": 3, \"b\": \"w\"}], \"c\": 6}]\n!JSON>"},
    {"absent optional unnamed pair before a list",
     "<TAB!\n<META!\nTABMENT ! (X,Y)?,BL l\nBL ! B l\nX ! ZAHL\nY ! WORT\nB ! WORT\n!META>\n(X ,Y  ?),Bl  l\n"
     "1  a     x\n         w\n_        y\n2  b     z\n!TAB>"},
    {"records of optional values in a nested list",
     "<JSON!\n[{\"n\": \"x\", \"r\": [{\"a\": 1}, {\"b\": 2}]}, {\"n\": \"y\", \"r\": [{\"b\": 3}, {\"a\": 4}]}]\n!JSON>"},
    {"absent optional text before a list",
     "<HSQ!\n<META!\nTABMENT ! A?,BL l\nBL ! B l\nA ! TEXT\nB ! WORT\n!META>\n\"_\"\n x\n_\n y\n\"\"\n z\n!HSQ>"},
    {"absent optional pair before a list",
     "<JSON!\n[{\"p\": {\"x\": 1, \"y\": \"a\"}, \"l\": [1, 2]}, {\"l\": [3]}, {\"l\": [4]}]\n!JSON>"},
    {"list of nothing", "<JSON!\n[null, null]\n!JSON>"},
    {"lists of empty records in records",
     "<JSON!\n[{\"a\": 1, \"l\": [{}, {}]}, {\"a\": 2, \"l\": []}]\n!JSON>"},
    {"rows keyed by the empty text and by _",
     "<TAB!\n<META!\nTABMENT ! A,B l\nA ! TEXT\nB ! ZAHL\n!META>\nA   ,B l\nx    1\n\"\"   2\n\"_\"  3\n!TAB>"},
    // Order numbers whose digits a decimal would lose (1.10, 1.0) among
    // others, first in their rows: read without the META block they are
    // typed by their texts.
    {"order numbers with the digits of decimals",
     "<TAB!\n<META!\nTABMENT ! NR,T l\nNR ! ONR\nT ! WORT\n!META>\nNR    ,T l\n1.10   a\n2.0.1  b\n1.0    c\n"
     "3.2    d\n10     e\n!TAB>"},
    // Language codes that the number readers take for not-a-number and
    // infinity.
    {"quoted codes that read as decimals",
     "<JSON!\n[{\"a\": \"nan\", \"b\": \"inf\"}, {\"a\": \"x\", \"b\": \"y\"}]\n!JSON>"},
    {"absent optional pair among values",
     "<JSON!\n[{\"z\": 2, \"p\": {\"x\": 1, \"y\": \"a\"}}, {\"z\": 3}]\n!JSON>"},
    {"list after a list whose records end in a value",
     "<JSON!\n[{\"a\": \"x\", \"l\": [{\"b\": \"y\", \"c\": [1, 2], \"d\": \"p\"}, {\"b\": \"z\", \"c\": [], \"d\": \"q\"}], "
     "\"m\": [{\"e\": \"r\", \"f\": 7}, {\"e\": \"s\", \"f\": 8}]}, {\"a\": \"w\", \"l\": [], \"m\": [{\"e\": \"t\", \"f\": 9}]}]"
     "\n!JSON>"},
    {"lists of records in a list",
     "<JSON!\n[[{\"f\": \"w\", \"g\": 92}, {\"f\": \"zz\", \"g\": 69}], [{\"f\": \"x\", \"g\": 3}], []]\n!JSON>"},
    {"set of lists", "{ [3 4] [1 2] }"},
    {"same inner list at two places",
     "<JSON!\n[{\"a\": \"x\", \"l1\": [{\"b\": \"y\", \"cl\": [{\"c\": 1, \"d\": \"s\"}, {\"c\": 2, \"d\": \"t\"}]}], "
     "\"l2\": [{\"b\": \"p\", \"cl\": [{\"c\": 3, \"d\": \"u\"}]}]}, "
     "{\"a\": \"w\", \"l1\": [{\"b\": \"u\", \"cl\": []}], \"l2\": [{\"b\": \"r\", \"cl\": [{\"c\": 6, \"d\": \"v\"}]}]}]"
     "\n!JSON>"},
    // Lists and sets of nothing beside other parts of a row: their scheme
    // texts glue "()" to the symbol ("()l") at the head of a row, after a
    // collection and inside a collection.
    {"two lists of nothing after a value",
     "<JSON!\n[{\"c\": 1, \"a\": [], \"b\": []}, {\"c\": 2, \"a\": [], \"b\": []}]\n!JSON>"},
    {"list of nothing after a list",
     "<JSON!\n[{\"c\": 1, \"l\": [1, 2], \"a\": []}, {\"c\": 2, \"l\": [], \"a\": []}]\n!JSON>"},
    {"list of nothing first in its row", "<JSON!\n[{\"a\": [], \"c\": 1}, {\"a\": [], \"c\": 2}]\n!JSON>"},
    {"lists of lists of nothing in records",
     "<JSON!\n[{\"c\": 1, \"a\": [[], []]}, {\"c\": 2, \"a\": [[]]}]\n!JSON>"},
    {"two sets of nothing after a value",
     "<HSQ!\n<META!\nTABMENT ! C,S,T l\nS ! ()m\nT ! ()m\nC ! ZAHL\n!META>\n1\n2\n!HSQ>"},
    // Names of types made by a program, a text with a line feed, many
    // fields, a tuple of one name inside a tuple, an empty element, single
    // values, an empty list among lists, integers among decimals.
    {"tag named by a type", "((\"a\" tag0 Y), (5 tag0 X)) rename Y ! TEXT"},
    {"tag named MIXE", "((\"a\" tag0 Y), (5 tag0 X)) rename Y ! MIXE"},
    {"tag named TABMENT", "((1 tag0 Y), (5 tag0 X)) rename Y ! TABMENT"},
    {"text with a line feed", "<JSON!\n[{\"a\": \"x\\ny\", \"b\": 1}, {\"a\": \"z\", \"b\": 2}]\n!JSON>"},
    {"record of many fields", many_fields.c_str()},
    {"values under one name inside records",
     "<TAB!\n<META!\nTABMENT ! AM,AN,AR\nAM ! V\nAN ! V\nAR ! V,RTL\nV ! WORT\nRTL ! ZAHL\n!META>\n"
     "V ,V ,V ,RTL\nab e  xy 1\n!TAB>"},
    {"entity holding an empty element",
     "<XML!\n<?xml version=\"1.0\"?>\n<!DOCTYPE L [\n<!ELEMENT L (S*)>\n<!ELEMENT S (N, E)>\n"
     "<!ELEMENT N (#PCDATA)>\n<!ELEMENT E EMPTY>\n<!ENTITY e \"<S><N>Wil</N><E/></S>\">\n]>\n"
     "<L>&e;<S><N>Bern</N><E/></S></L>\n!XML>"},
    {"single integer", "5"},
    {"single word", "\"a\""},
    {"lists with an empty list", "[[1 2] [3] []]"},
    {"integers among decimals", "[1 2.5 -3]"},
    // Rows whose cells are all empty, lists in wide records, and parts
    // without a name beside named ones.
    {"record whose values are all empty", "<JSON!\n[{\"a\": \"x\", \"b\": 1}, {\"a\": \"\", \"b\": null}, {\"a\": \"y\", \"b\": 2}]\n!JSON>"},
    {"list with an empty text", "[\"a\" \"\" \"b\"]"},
    {"record of many fields each holding a list",
     "<JSON!\n{\"k1\": [\"AB\", \"CD\", \"EF\"], \"k2\": [\"GH\"], \"k3\": [1, 2], \"k4\": [\"IJ\", \"KL\"], "
     "\"k5\": [\"MN\", \"OP\", \"QR\", \"ST\"], \"k6\": [\"UV\"], \"k7\": [\"WX\", \"YZ\"], \"k8\": [3]}\n!JSON>"},
    {"tuple of decimals", "(1.0, 0.0, 0.5)"},
    {"record with a set without a name",
     "<TAB!\n<META!\nTABMENT ! LAND,(STADT,EINW l) m\nLAND ! WORT\nSTADT ! WORT\nEINW ! ZAHL\n!META>\n"
     "LAND ,(STADT  ,EINW  l) m\n\nAT     Wien    1982097\nDE     Berlin  3664088\n       Hamburg 1852478\n"
     "FR     Lyon     522250\n!TAB>"},
    {"empty text among mixed values",
     "<TAB!\n<META!\nTABMENT ! A,B,L l\nA ! WORT\nB ! MIXE\nL ! WORTl\n!META>\nA ,B  ,WORTl l\nx  1   p\n       q\ny  \"\"  r\nz  ab\n!TAB>"},
    {"values after a list whose first record has rows of its own",
     "<JSON!\n[{\"a\": 1, \"l\": [{\"b\": \"x\", \"c\": [1, 2, 3]}, {\"b\": \"y\", \"c\": [4]}], \"d\": 5, "
     "\"e\": true}, {\"a\": 2, \"l\": [], \"d\": 6, \"e\": false}]\n!JSON>"},
    {"optional value without a name beside a named one",
     "<TAB!\n<META!\nTABMENT ! ID,TEXT? l\nID ! ZAHL\n!META>\nID ,TEXT? l\n1   hi\n2\n3   ho\n!TAB>"},
    // Columns of one name: the unnamed values of a tuple are all named by
    // their type, lists of words too; only their places tell them apart.
    {"tuple of unnamed values",
     "<TAB!\n<META!\nTABMENT ! A,P l\nP ! ZAHL,ZAHL,ZAHL\nA ! WORT\n!META>\nA ,ZAHL ,ZAHL ,ZAHL l\n"
     "x  1     2     3\ny  4     5     6\nz  4     4     7\n!TAB>"},
    {"set of tuples of unnamed values",
     "<TAB!\n<META!\nTABMENT ! A,P m\nP ! ZAHL,ZAHL,TEXT\nA ! WORT\n!META>\nA ,ZAHL ,ZAHL ,TEXT m\n"
     "x  1     2     a b\ny  4     5     c\n!TAB>"},
    {"picture",
     "<TAB!\n<META!\nTABMENT ! X,RGB,Y l\nX ! PZAHL\nRGB ! ZAHL,ZAHL,ZAHL\nY ! PZAHL\n!META>\n"
     "X   ,ZAHL ,ZAHL ,ZAHL,Y   l\n0.   240     8     0    0.\n0.01 167    48     0    0.01\n"
     "0.02   0    35   153    0.\n0.08 254   254   254   -0.05\n!TAB>"},
    {"lists of words side by side", "<JSON!\n{\"a\": [\"x\",\"y\"], \"b\": [\"z\"]}\n!JSON>"},
    {"records with two lists of numbers",
     "<JSON!\n[{\"n\": \"p\", \"a\": [1, 2], \"b\": [3]}, {\"n\": \"q\", \"a\": [], \"b\": [4, 5]}]\n!JSON>"},
    // Names read from outside data that are base type names (renamed with
    // "_"), and a table whose tag is also the name of one of its columns.
    {"keys that are base type names",
     "<JSON!\n[{\"id\": 1, \"text\": \"hi\", \"Zahl\": 3, \"mixe\": \"a b\", \"bool\": true}, {\"id\": 2}]\n!JSON>"},
    {"csv columns that are base type names", "<CSV!\ntext;Zahl;mix;tabment;wort\na b;1;x;1.5;y\nc;;z;2;w\n!CSV>"},
    {"xml elements that are base type names",
     "<XML!\n<!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e (text,onr,ZAHL)><!ELEMENT text (#PCDATA)>"
     "<!ELEMENT onr (#PCDATA)><!ELEMENT ZAHL (#PCDATA)>]>\n<r><e><text>a b</text><onr>1.2.3</onr><ZAHL>4</ZAHL></e>"
     "<e><text>c d</text><onr>2.1.1</onr><ZAHL>5</ZAHL></e></r>\n!XML>"},
    {"table named like its column", "<JSON!\n{\"city\": [{\"city\": \"Rom\", \"n\": 1}, {\"city\": \"Bonn\", \"n\": 2}]}\n!JSON>"},
    {"record holding an empty record", "<JSON!\n{\"e\": {\"n\": \"x\", \"f\": {}}}\n!JSON>"},
    {"table that a program named like its column",
     "<JSON!\n{\"town\": [{\"city\": \"Rom\", \"n\": 1}, {\"city\": \"Bonn\", \"n\": 2}]}\n!JSON> rename TOWN ! CITY"},
    // Records of which only some hold a second record: no layout side by
    // side in the table texts.
    {"optional record beside a record",
     "<JSON!\n[{\"k\": 1, \"a\": {\"n\": {\"x\": 1, \"y\": 2}}}, {\"k\": 2, \"a\": {\"n\": {\"x\": 3, \"y\": 4}, "
     "\"m\": {\"x\": 5, \"y\": 6}}}]\n!JSON>"},
    // A list of words under a name of its own (KINDER ! WORTl).
    {"list of words under its name",
     "<JSON!\n[{\"name\": \"Anna\", \"kinder\": [\"Ben\", \"Eva\"]}, {\"name\": \"Udo\", \"kinder\": []}]\n!JSON>"},
    // Names of structures: a list of records under a name, one of them
    // empty; elements of a document that hold records.
    {"list of records under its name",
     "<JSON!\n[{\"name\": \"Anna\", \"kinder\": [{\"vorname\": \"Ben\", \"alter\": 3}, {\"vorname\": \"Eva\", "
     "\"alter\": 5}]}, {\"name\": \"Udo\", \"kinder\": []}]\n!JSON>"},
    {"countries and their cities",
     "<XML!\n<!DOCTYPE LAENDER [<!ELEMENT LAENDER (LAND*)><!ELEMENT LAND (NAME, STADT*)><!ELEMENT STADT (SNAME, EINW)>"
     "<!ELEMENT NAME (#PCDATA)><!ELEMENT SNAME (#PCDATA)><!ELEMENT EINW (#PCDATA)>]>\n<LAENDER><LAND><NAME>DE</NAME>"
     "<STADT><SNAME>Berlin</SNAME><EINW>3664088</EINW></STADT><STADT><SNAME>Bonn</SNAME><EINW>300000</EINW></STADT>"
     "</LAND><LAND><NAME>LU</NAME></LAND></LAENDER>\n!XML>"},
    // Lists under one name whose elements differ in kind: the rule of the
    // name says a mixed value (EXT ! MIXE).
    {"lists of different kinds under one name",
     "<JSON!\n{\"a\": {\"ext\": [\"p\", \"q\"], \"n\": 1}, \"b\": {\"ext\": [\"123\"], \"n\": 2}}\n!JSON>"},
    // A column of numbers whose integers stand among decimals (P ! PZAHL).
    {"integers in a column of decimals", "<JSON!\n[{\"p\": 10, \"n\": \"a\"}, {\"p\": 10.5, \"n\": \"b\"}]\n!JSON>"},
    // A table under two names: the outer one is the file's.
    {"table under two names", "<JSON!\n{\"a\": {\"b\": [{\"x\": 1, \"y\": \"p\"}, {\"x\": 2, \"y\": \"q\"}], \"c\": 3}}\n!JSON>"},
    {"table under two tags", "((<TAB!\nA ,B l\n1  x\n2  y\n!TAB> tag0 INNER) tag0 OUTER)"},
    // Mixed content: texts and elements by turns.
    {"mixed content",
     "<XML!\n<!DOCTYPE doc [<!ELEMENT doc (#PCDATA|b)*><!ELEMENT b (#PCDATA)>]>\n"
     "<doc>Hello <b>big</b> world <b>again</b>!</doc>\n!XML>"},
};

// The forms that files are saved in, with their suffix and whether they
// keep sets and bags.
struct form {
  const char* name;
  bool keeps_kinds;
};
const form forms[] = {{"tab", true},  {"tabh", true}, {"hsq", true},  {"hsqh", true},
                      {"xml", false}, {"ment", true}, {"csv", false}, {"json", false}};

// The cases that do not read back today, "shape / form / how" with how the
// meta mode or "save": one list, to be emptied as the forms are mended.
const std::set<std::string> expected_failures = {
    // Every shape reads back, or its answer is refused or marked naming what
    // the form cannot carry.
};

// The cases that read back as the expectations above say, with what they
// read back as (the text of text_of in meta mode "normal").
const std::map<std::string, std::string> reads_back_as = {
    // csv without META: a column of empty cells is TEXT.
    {"entity holding an empty element / csv / normal", "{[<N>'Wil';<E>'';];[<N>'Bern';<E>'';];}"},
    {"entity holding an empty element / csv / normal answer", "{[<N>'Wil';<E>'';];[<N>'Bern';<E>'';];}"},
};

// A tag over a collection of values without names (KINDER ! WORTl).
bool names_its_values(const Tabment& t) {
  const Tabment& x = t.tag_tbt();
  if (x.kind() != tbt_kind::Coll_t) return false;
  bool values = true;
  Types_util::tabc_iter([&](const Tabment& e) { values = values && e.kind() == tbt_kind::El_tab; }, x.coll_contents());
  return values;
}

// The members of a tuple; shape_only: a member that is a tuple without a
// name is spliced in.
void spliced(const Tabment& t, bool shape_only, std::vector<Tabment>& out) {
  for (const Tabment& c : t.tuple()) {
    if (shape_only && c.kind() == tbt_kind::Tuple_t) spliced(c, shape_only, out);
    else out.push_back(c);
  }
}

// The text of a Tabment for comparing: symbols, tags, value kinds and texts
// (every digit), element order. keep_kinds false: every collection a list.
// shape_only: values as their texts (the types that meta mode "normal"
// does not carry), the elements of sets and bags in
// the order of their texts. names_on_values: the name of a collection of
// values without names of their own on each of its values instead.
std::string text_of(const Tabment& t, bool keep_kinds, bool shape_only, bool names_on_values = false) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: return "()";
    case tbt_kind::El_tab: {
      const value& v = t.el();
      const std::string s = v.kind() == value_kind::Float_v ? (shape_only ? Util::str_of_f(v.as_float())
                                                                           : Value_util::str_of_f_shortest(v.as_float()))
                                                            : Value_util::string_of_value(v);
      if (shape_only) return "'" + s + "'";
      return std::to_string(static_cast<int>(v.kind())) + "'" + s + "'";
    }
    case tbt_kind::Tag0: {
      if (names_on_values && names_its_values(t)) {
        std::vector<Tabment> l;
        Types_util::tabc_iter([&](const Tabment& e) { l.push_back(Tag0(t.tag_name(), e)); }, t.tag_tbt().coll_contents());
        return text_of(Coll_t(t.tag_tbt().coll_sym(), Inj(t.tag_name()), Types_util::tablist_to_tabcontainer(std::move(l))),
                       keep_kinds, shape_only, names_on_values);
      }
      return "<" + t.tag_name() + ">" + text_of(t.tag_tbt(), keep_kinds, shape_only, names_on_values);
    }
    case tbt_kind::Tuple_t: {
      if (shape_only && t.tuple().size() == 1) return text_of(t.tuple().front(), keep_kinds, shape_only, names_on_values);
      std::vector<Tabment> members;
      spliced(t, shape_only, members);
      // Spliced to one component (beside empty records): that component.
      if (shape_only && members.size() == 1) return text_of(members.front(), keep_kinds, shape_only, names_on_values);
      std::string s = "[";
      for (const Tabment& c : members) s += text_of(c, keep_kinds, shape_only, names_on_values) + ";";
      return s + "]";
    }
    case tbt_kind::Coll_t: {
      std::vector<std::string> l;
      Types_util::tabc_iter([&](const Tabment& e) { l.push_back(text_of(e, keep_kinds, shape_only, names_on_values)); },
                            t.coll_contents());
      const collsym c = t.coll_sym();
      if (shape_only && (c == Set || c == Bag)) std::sort(l.begin(), l.end());
      std::string s = keep_kinds ? std::to_string(static_cast<int>(c)) + "{" : "{";
      for (const std::string& e : l) s += e + ";";
      return s + "}";
    }
    case tbt_kind::Alternate_t: return "|" + text_of(t.alt_tbt(), keep_kinds, shape_only, names_on_values);
  }
  return "?";
}

Tabment untagged(const Tabment& t) { return t.kind() == tbt_kind::Tag0 ? Tabment(t.tag_tbt()) : t; }

// What the client saves of an answer: its meta part (of an hsq answer only
// the META block or the first line), a line end, its data part; of a json
// answer the JSON text alone.
std::string client_file(const std::string& answer, const std::string& form) {
  const size_t i = answer.find("\n\n");
  std::string meta = i == std::string::npos ? "" : answer.substr(0, i);
  const std::string data = i == std::string::npos ? answer : answer.substr(i + 2);
  if (form == "json") return data;
  if (form == "hsq" || form == "hsqh") {
    const size_t end = meta.rfind("<META!", 0) == 0 ? meta.find("!META>") : std::string::npos;
    if (end != std::string::npos) meta = meta.substr(0, end + 6);
    else if (meta.rfind("<META!", 0) != 0 && meta.find('\n') != std::string::npos) meta = meta.substr(0, meta.find('\n'));
  }
  return meta + "\n" + data;
}

// The text of a Tabment as a reader of names from files gives its tags:
// every base type name and TABMENT with a trailing "_".
std::string with_names_of_files(std::string s) {
  for (const char* n : {"TEXT", "ZAHL", "PZAHL", "RATIO", "BOOL", "WORT", "ONR", "BAR", "MIXE", "MIX", "TABMENT"}) {
    const std::string from = std::string("<") + n + ">";
    const std::string to = std::string("<") + n + "_>";
    for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size())) s.replace(i, from.size(), to);
  }
  return s;
}

// "ok", or what went wrong. names_of_files: the form reads its names as
// names of outside data.
std::string read_back(const std::string& file, const std::string& content, const Tabment& t, bool keep_kinds,
                      bool shape_only, bool names_of_files = false) {
  return test_builders::result_or<Velk::Exn>(
      [&] {
        const Tabment back = untagged(Expression::load_file_by_content(file, content));
        const std::string want = text_of(untagged(t), keep_kinds, shape_only);
        const std::string got = text_of(back, keep_kinds, shape_only);
        if (got == want || (shape_only && got == text_of(untagged(t), keep_kinds, true, true))) return std::string("ok");
        if (names_of_files && got == with_names_of_files(want)) return std::string("ok");
        return "reads back as " + got + "\n   instead of " + want;
      },
      [](const Velk::Exn& e) {
        return std::string("does not read back: ") + e.identity() + " " + e.text();
      });
}

}  // namespace

TEST_F(RoundTrip, EveryShapeThroughEveryFormAndMetaMode) {
  std::set<std::string> failing;
  std::string report;
  const auto check = [&](const std::string& key, std::string outcome) {
    if (const auto it = reads_back_as.find(key);
        it != reads_back_as.end() && outcome.rfind("reads back as " + it->second + "\n", 0) == 0)
      outcome = "ok";
    const bool expected = expected_failures.contains(key);
    if (outcome == "ok" && expected) report += "now reads back, take it off the list: " + key + "\n";
    if (outcome != "ok") failing.insert(key);
    if (outcome != "ok" && !expected) report += key + ": " + outcome + "\n";
  };
  for (const shape& s : shapes) {
    const Tabment t = Runvelk::run_public(std::nullopt, Velk_parser::parse_string(std::string(s.literal) + "\n"),
                                          Empty_t);
    for (const form& f : forms) {
      // The answer holds the table as it is, its colours' tuples too.
      EXPECT_TRUE(Formats::find(f.name)->keeps_tuples) << f.name;
      const Tabment& written = t;
      // The client saves the answer of a run in the form of the suffix.
      for (const char* meta : {"normal", "both"}) {
        const std::string key = std::string(s.what) + " / " + f.name + " / " + meta;
        std::string not_saveable;
        const std::string answer = test_builders::result_or<Velk::Exn>(
            [&] { return Runvelk::print_tbt(f.name, 100, meta, t, &not_saveable); },
            [](const Velk::Exn& e) { return "VelkFehler: " + e.text(); });  // as the run answers it
        if (answer.rfind("VelkFehler", 0) == 0 || answer.rfind("*", 0) == 0) {
          // Refused before anything is saved: the refusal names what it
          // cannot carry.
          if (answer.find("Zelle") == std::string::npos && answer.find("Form") == std::string::npos &&
              answer.find("element ") == std::string::npos)
            check(key, "refused without naming the cell: " + answer);
          continue;
        }
        if (!not_saveable.empty()) {
          // Shown, but marked: the client refuses to save it, saying what
          // the answer cannot carry.
          if (not_saveable.find("Zelle") == std::string::npos && not_saveable.find("Form") == std::string::npos)
            check(key, "marked without naming the cell: " + not_saveable);
          continue;
        }
        const bool names_of_files = std::string(f.name) == "json" || std::string(f.name) == "csv";
        // A .json file holds no META block: its values are typed by their
        // texts whatever the meta mode.
        const bool typed_by_texts = std::string(meta) == "normal" || std::string(f.name) == "json";
        check(key, read_back(std::string("rt.") + f.name, client_file(answer, f.name), written, f.keeps_kinds,
                             typed_by_texts, names_of_files));
        // The answer saved as it came (a script that stores what the
        // server answers). The level name lines of hsq and hsqh are no part
        // of a file (the client leaves them out; the reader reads them as
        // data), so those two forms are read only as the client saves them.
        if (std::string(f.name) != "hsq" && std::string(f.name) != "hsqh")
          check(key + " answer", read_back(std::string("rt.") + f.name, answer, written, f.keeps_kinds,
                                           std::string(meta) == "normal", names_of_files));
      }
    }
    // save writes the file itself, or refuses before writing.
    for (const form& f : forms) {
      const std::string ext = f.name;
      if (ext != "tab" && ext != "hsq" && ext != "xml" && ext != "ment") continue;
      const std::string key = std::string(s.what) + " / " + ext + " / save";
      std::string refusal;
      const std::optional<std::string> content = test_builders::result_or<Velk::Exn>(
          [&]() -> std::optional<std::string> { return Update::save_text(untagged(t), ext, "rt"); },
          [&](const Velk::Exn& e) -> std::optional<std::string> {
            refusal = e.text();
            return std::nullopt;
          });
      if (!content) {
        if (refusal.find("Form") == std::string::npos && refusal.find("Zelle") == std::string::npos &&
            refusal.find("element ") == std::string::npos)
          check(key, "refused without naming the form: " + refusal);
        continue;
      }
      // The name of the table saved is the file's.
      check(key, read_back("rt." + ext, *content, untagged(t), f.keeps_kinds, false));
    }
  }
  Trace::flush();
  EXPECT_EQ(report, "");
  // Every listed case is a case of this test.
  for (const std::string& k : expected_failures) EXPECT_TRUE(failing.contains(k) || report.find(k) != std::string::npos) << k;
}

TEST_F(RoundTrip, NormalAnswersKeepTheNameOfAListOfValues) {
  // Without META the header names only columns of values: a list of words
  // under its own name is written under that name (KINDERl), not under the
  // words' type (WORTl), so that a reader finds KINDER; it names the words
  // there, not the list, so the answer is marked as not saveable (meta
  // "both" keeps the list).
  const Tabment t = Runvelk::run_public(
      std::nullopt,
      Velk_parser::parse_string("<JSON!\n[{\"name\": \"Anna\", \"kinder\": [\"Ben\", \"Eva\"]}, "
                                "{\"name\": \"Udo\", \"kinder\": []}]\n!JSON>\n"),
      Empty_t);
  for (const char* f : {"tab", "tabh", "hsq", "hsqh", "csv"}) {
    const std::string answer = Runvelk::print_tbt(f, 100, "normal", t);
    EXPECT_NE(answer.substr(0, answer.find('\n')).find("KINDERl"), std::string::npos) << f << "\n" << answer;
    const std::string back = test_builders::result_or<Velk::Exn>(
        [&] {
          return text_of(Expression::load_file_by_content(std::string("k.") + f, client_file(answer, f)), false,
                         false);
        },
        [](const Velk::Exn& e) { return std::string("does not read back: ") + e.text(); });
    EXPECT_NE(back.find("<KINDER>6'Ben';<KINDER>6'Eva'"), std::string::npos) << f << "\n" << back;
  }
  Trace::flush();
}

TEST_F(RoundTrip, NormalAnswersThatCannotShowANameOfAStructureAreMarked) {
  // Without META the header names only values: a saved file would read back
  // without the name (a list of records, an element holding records, a
  // colour's tuple), so the answer is marked and the client refuses to save
  // it; meta "both" keeps the name.
  const struct {
    const char* literal;
    const char* lost;
  } cases[] = {
      {"<JSON!\n[{\"name\": \"Anna\", \"kinder\": [{\"vorname\": \"Ben\"}, {\"vorname\": \"Eva\"}]}, "
       "{\"name\": \"Udo\", \"kinder\": []}]\n!JSON>",
       "KINDER (Regel KINDER ! VORNAME l)"},
      {"<XML!\n<!DOCTYPE L [<!ELEMENT L (LAND*)><!ELEMENT LAND (NAME, STADT*)><!ELEMENT STADT (SNAME)>"
       "<!ELEMENT NAME (#PCDATA)><!ELEMENT SNAME (#PCDATA)>]>\n<L><LAND><NAME>DE</NAME><STADT><SNAME>Bonn</SNAME>"
       "</STADT></LAND></L>\n!XML>",
       "LAND (Regel LAND ! NAME,STADTl)"},
      {"<TAB!\n<META!\nTABMENT ! X,RGB l\nX ! ZAHL\nRGB ! ZAHL,ZAHL,ZAHL\n!META>\nX ,ZAHL ,ZAHL ,ZAHL l\n"
       "1  22    187   206\n!TAB>",
       "RGB (Regel RGB ! ZAHL,ZAHL,ZAHL)"},
  };
  for (const auto& c : cases) {
    const Tabment t = Runvelk::run_public(std::nullopt, Velk_parser::parse_string(std::string(c.literal) + "\n"), Empty_t);
    for (const char* f : {"tab", "tabh", "hsq", "hsqh", "csv"}) {
      std::string mark;
      Runvelk::print_tbt(f, 100, "normal", t, &mark);
      EXPECT_EQ(mark, std::string("Die Form ") + f + " kann den Namen " + c.lost +
                          " ohne META-Block nicht tragen: sie nennt dann nur die Namen von Werten (meta both traegt "
                          "ihn)");
      Runvelk::print_tbt(f, 100, "both", t, &mark);
      EXPECT_EQ(mark, "") << f << " / " << c.lost;
    }
  }
  Trace::flush();
}

TEST_F(RoundTrip, IntegersAmongTheDecimalsOfANameAreCarried) {
  // P ! PZAHL over 10 and 10.5: the table texts write the integer without a
  // point and read it back as the integer, as csv does; neither marked nor
  // refused.
  const Tabment t = Runvelk::run_public(
      std::nullopt, Velk_parser::parse_string("<JSON!\n[{\"p\": 10, \"n\": \"a\"}, {\"p\": 10.5, \"n\": \"b\"}]\n!JSON>\n"),
      Empty_t);
  const std::string want = text_of(t, true, false);
  const auto back = [&](const std::string& file, const std::string& content) {
    return test_builders::result_or<Velk::Exn>(
        [&] { return text_of(untagged(Expression::load_file_by_content(file, content)), true, false); },
        [](const Velk::Exn& e) { return std::string("does not read back: ") + e.text(); });
  };
  for (const char* f : {"tab", "tabh", "hsq", "hsqh", "csv"}) {
    std::string mark;
    const std::string answer = Runvelk::print_tbt(f, 100, "both", t, &mark);
    EXPECT_EQ(mark, "") << f;
    EXPECT_EQ(back(std::string("p.") + f, client_file(answer, f)), want) << f << "\n" << answer;
  }
  for (const char* ext : {"tab", "hsq"}) EXPECT_EQ(back(std::string("p.") + ext, Update::save_text(t, ext, "p")), want) << ext;
  Trace::flush();
}
