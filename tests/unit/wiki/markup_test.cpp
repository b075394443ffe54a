// The markup lexer of wiki pages and the pieces it builds on: the lexer
// state's operations, the running text and literature modes, the nested
// constructs, the failures with their positions, the reading of deeply
// nested markup in bounded stack, page sections and the content tree, and
// the title and name normalisation.
#include <gtest/gtest.h>
#include <pthread.h>

#include <exception>
#include <tuple>
#include <string>
#include <vector>

#include "wiki/wiki_pg_lexer.hpp"
#include "wiki/wiki_pg_parser.hpp"
#include "wiki/wiki_util.hpp"
#include "wiki/wikitypes.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Wiki_pg_lexer;
using Wikitypes::wikidoc;

// Section numbers are stored innermost part first, so the path is built from the back: {3, 1}
// becomes "1.3". An empty number gives an empty string.
std::string path_text(const std::vector<int64_t>& snr) {
  std::string r;
  // The index is tested and then lowered, so inside the body i is already the element's own index
  // and the unsigned counter cannot wrap. The part at index 0 is the last one written and gets no
  // dot.
  for (std::size_t i = snr.size(); i-- > 0;) r += std::to_string(snr[i]) + (i > 0 ? "." : "");
  return r;
}

// A page record in short: the sections as path|title|content, then the
// pairs as key=value, then the infobox pairs as key:value, separated by
// " / ".
std::string show(const wikidoc& d) {
  // A separator follows each entry, the last one included, so an expected record in the tables
  // below ends in " / " as well. An empty title or value still shows, as in "ATITEL= / ".
  std::string r;
  for (const auto& s : d.sections) r += path_text(s.snr) + "|" + s.title + "|" + s.content + " / ";
  for (const auto& [k, v] : d.kvs) r += k + "=" + v + " / ";
  for (const auto& [k, v] : d.infobox_kvs) r += k + ":" + v + " / ";
  return r;
}

// The page record of a text, or the lexer's failure with the position the
// page parse reports ("(source:line:column):lexeme" and the message).
std::string lex(const std::string& text) {
  // The buffer is declared outside both lambdas because the failure handler reads its position and
  // lexeme after the parse has thrown.
  lexbuf b(text, "T");
  return test_builders::result_or<SyntaxError>([&] { return show(Wiki_pg_parser::main(start, b)); },
                                               [&](const SyntaxError& e) {
                                                 // The position is the end of the offending lexeme,
                                                 // and the column is the distance from the start of
                                                 // the line. In "Ein Text }} mehr" nine bytes precede
                                                 // the braces, so the report says 1:11. At the end of
                                                 // the input the lexeme is empty and nothing stands
                                                 // between the colon and the message.
                                                 return "(" + b.curr_p.fname + ":" + std::to_string(b.curr_p.lnum) +
                                                        ":" + std::to_string(b.curr_p.cnum - b.curr_p.bol) +
                                                        "):" + std::string(b.lexeme()) + " " + e.text();
                                               });
}

// The expected string is either a record in the form of show or a failure in the form of lex.
// Since lex returns both as plain text, one comparison serves the tables of successes and of
// failures.
struct lex_case {
  const char* what;
  std::string text;
  std::string expected;
};

// ------------------------------------------------------ the lexer state

TEST(LexerState, WordsSeparatorsAndTheIndex) {
  // The third argument switches the word index on, starting from an empty list. The state made
  // further down without it is used for the buffers alone.
  auto s = newLexerState(read_main, nullptr, std::vector<index_pair>{});
  add_string_word(*s, "a");
  add_sep_flush_word(*s, ",");
  // No word is pending at this second separator. The comma moves to the line, the blank becomes
  // the new separator, and the index still receives an entry, with an empty word.
  add_sep_flush_word(*s, " ");
  add_string_word(*s, "b");
  flush_word(*s);
  EXPECT_EQ(s->linebuffer, "a, b");
  EXPECT_EQ(s->sepbuffer + s->wordbuffer, "");
  const token t = token_of_state(*s);
  ASSERT_TRUE(t.doc.index);
  // The index grows at the front: "b" came last, the empty word came from the blank directly after
  // the comma, and "a" was first.
  const std::vector<index_pair> newest_first{{"INHALT", "b"}, {"INHALT", ""}, {"INHALT", "a"}};
  EXPECT_EQ(*t.doc.index, newest_first);
  EXPECT_TRUE(t.doc.sections.empty());  // the open section is not part of it

  // A pending comma and word with a blank as the new separator.
  auto u = newLexerState(read_main);
  add_string_sep(*u, ",");
  add_string_word(*u, "abc");
  add_sep_flush_word(*u, " ");
  // The old separator goes to the line before the word it preceded, and only then does the blank
  // take its place. The other order would give "abc," instead of ",abc".
  EXPECT_EQ(u->linebuffer + "|" + u->sepbuffer + "|" + u->wordbuffer, ",abc| |");
  // Nothing is collected once buffering has stopped; replace_string still
  // empties the line.
  stop_buffering(*u);
  // The line held ",abc" up to here, so an empty line afterwards shows both effects: the old text
  // is gone and "x" was not stored.
  replace_string(*u, "x");
  add_string_word(*u, "y");
  EXPECT_EQ(u->linebuffer + u->wordbuffer, "");
}

TEST(LexerState, PairsKeysAndReturn) {
  auto p = newLexerState(read_main);
  // The value is trimmed at both ends while the key keeps its blanks, so " k " remains as it is.
  add_kv(*p, "kv", " k ", "  v \n");
  // Just the exact spelling "Infobox" sends a pair to the infobox list. With "INFOBOX" in the next
  // line the pair lands among the ordinary ones.
  add_kv(*p, "Infobox", "i", "x");
  add_kv(*p, "INFOBOX", "j", "y");
  EXPECT_EQ(p->kvs, (std::vector<kv>{{" k ", "v"}, {"j", "y"}}));
  EXPECT_EQ(p->infobox_kvs, (std::vector<kv>{{"i", "x"}}));

  lexbuf b("");
  // The child state gets its own buffers and pairs, and p is the state that return_ must lead back
  // to. The child is filled by hand here to show what it passes up.
  lexer_state* c = delegate(*p, read_bracebox, b);
  add_kv(*c, "kv", "inner", "1");
  c->linebuffer = "eins";
  c->sepbuffer = " ";
  c->wordbuffer = "zwei";
  EXPECT_EQ(return_(*c, b, std::string("K")), p.get());
  // The value joins the child's line, separator and word, here "eins", " " and "zwei". The pair
  // for the construct itself comes after the pairs collected inside it, which is why inner
  // constructs precede outer ones in the page records.
  EXPECT_EQ(p->kvs.back(), (kv{"K", "eins zwei"}));
  EXPECT_EQ(p->kvs[p->kvs.size() - 2], (kv{"inner", "1"}));
  // The parent takes over the child's separator and word as still pending, while the finished line
  // "eins" is not copied into the parent's line. A link's last word can thus be continued by the
  // running text behind it.
  EXPECT_EQ(p->sepbuffer + "|" + p->wordbuffer + "|" + p->linebuffer, " |zwei|");
  EXPECT_TRUE(b.states.empty());
  // The outermost state has no parent, so returning from it fails with Not_found and an empty
  // text.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Not_found>([&] { return_(*p, b, std::nullopt); }), "");

  // The infobox key is taken from the pending word, with its trailing blank. Despite its name,
  // peek_ib_key uses the key up: a second call gives an empty string.
  p->wordbuffer = "Name ";
  push_ib_key(*p);
  EXPECT_EQ(peek_ib_key(*p), "Name ");
  EXPECT_EQ(peek_ib_key(*p), "");
}

TEST(LexerState, SectionsAndLineCount) {
  auto s = newLexerState(read_main);
  // The title is cut at each single blank, so the two blanks in "a  b" enclose an empty piece and
  // three pairs result. Level 2 after the opening section 0 gives section 1.
  gotoNextSection(*s, 2, "a  b");
  EXPECT_EQ(s->kvs, (std::vector<kv>{{"ATITEL", "a"}, {"ATITEL", ""}, {"ATITEL", "b"}}));
  EXPECT_EQ(path_text(s->curr_Section.snr), "1");
  // A token holds closed sections only. gotoNextSection closed the opening section, and this call
  // closes section 1, which makes two.
  next_section(*s);
  EXPECT_EQ(token_of_state(*s).doc.sections.size(), 2u);
  EXPECT_EQ(count_return(""), 0);
  // Line feeds are what is counted, so "\r\n" is one line end and not two.
  EXPECT_EQ(count_return("a\nb\r\n"), 2);
  lexbuf b("");
  b.curr_p.lnum = 7;
  b.curr_p.cnum = 120;
  nextline(b);
  EXPECT_EQ(b.curr_p.lnum, 8);
  EXPECT_EQ(b.curr_p.bol, 120);
}

// ------------------------------------------------------- running text

TEST(Markup, RunningTextHeadingsAndLiterature) {
  // Titles are kept with their blanks, but their pairs come from cutting at blanks: " Geschichte "
  // gives an empty piece, the word and another empty piece. A heading's level is the shorter of
  // its two runs of "=", so "===T==" is level 2 and the following "===U===" becomes section 1.1.
  // List items turn into sections below their heading, named list_element. The pair Literatur
  // appears where a heading ends the list, and not where the page ends in it.
  const std::vector<lex_case> cases{
      {"a heading opens a section; its title's pieces are pairs", "Text\n== Geschichte ==\nMehr",
       "0|Einleitung|Text\n / 1| Geschichte |\nMehr / ATITEL= / ATITEL=Geschichte / ATITEL= / "},
      {"a heading needs no line start",
       "a == b ==", "0|Einleitung|a  / 1| b | / ATITEL= / ATITEL=b / ATITEL= / "},
      {"a single = inside is no heading", "==a=b==", "0|Einleitung|==a=b== / "},
      {"the shorter run is the level", "===T==\n===U===\nx",
       "0|Einleitung| / 1|T|\n / 1.1|U|\nx / ATITEL=T / ATITEL=U / "},
      {"a run of spaces is one space", "a   b.   c", "0|Einleitung|a b. c / "},
      {"the literature list", "== Literatur ==\n* A\n* B\n== Weblinks ==\nx",
       "0|Einleitung| / 1| Literatur | / 1.1|list_element| A / 1.2|list_element| B\n / 2| Weblinks "
       "|\nx / "
       "ATITEL= / ATITEL=Literatur / ATITEL= / ATITEL= / ATITEL=Weblinks / ATITEL= / Literatur= "
       "/ "},
      {"a page that ends in its list keeps the list and its pairs",
       "==Literaturhinweise==\n* A [[L]]",
       "0|Einleitung| / 1|Literaturhinweise| / 1.1|list_element| A L / ATITEL=Literaturhinweise / "
       "Wikilink=L / "},
      {"a lower-case literature is running text", "==literatur==\n* A",
       "0|Einleitung| / 1|literatur|\n* A / ATITEL=literatur / "},
      {"formula and reference placeholders", "w<math>m<b</math> a <ref>r</ref>b",
       "0|Einleitung|[[Math]]w a[[Ref]] b / Math=[[Math]] / Ref=[[Ref]] / "},
      {"a reference with one / in a quoted value closes itself", "a<ref name=\"x/y\">b</ref>",
       "0|Einleitung|ab</ref> / "},
      {"a web address keeps a reference open; the pending word follows the placeholder",
       "a<ref name=\"http://x\">b</ref>", "0|Einleitung|[[Ref]]a / Ref=[[Ref]] / "},
      {"references tags and other tags are word text", "<b>x</b> <references />",
       "0|Einleitung|<b>x</b> <references /> / "},
      {"comments leave an empty pair", "a<!-- x -- y -->b", "0|Einleitung|ab / Kommentar= / "},
  };
  // A failed expectation does not end the loop, so one run reports all the cases that differ, each
  // with its description.
  for (const lex_case& c : cases) EXPECT_EQ(lex(c.text), c.expected) << c.what;
}

TEST(Markup, NestedConstructs) {
  // Pairs are listed in the order in which constructs close, so a link in a caption precedes its
  // file. In an infobox the last field gives no infobox pair: its value 5 becomes the Vorlage
  // pair. With two "=" in a field the last one separates key and value, so "a = b = c" has the key
  // " a  b " and the value "c". Written on one line, the infobox yields an empty type and an empty
  // field value.
  const std::vector<lex_case> cases{
      {"a link continues the running text", "[[Berlin]] Mitte",
       "0|Einleitung|Berlin Mitte / Wikilink=Berlin / "},
      {"a label stands for the target", "[[Ziel|zwei Worte]].",
       "0|Einleitung|zwei Worte. / Wikilink=Ziel / "},
      {"a link over a line feed", "[[a\nb]]", "0|Einleitung|a\nb / Wikilink=a\nb / "},
      {"a category keeps its name, not its sort key", "[[Kategorie:Drei Wort Name|Sort, key]]",
       "0|Einleitung| / Kategorie=Drei Wort Name / "},
      {"a file with options and a link in its caption", "[[Datei:Bild.png|mini|Text mit [[Link]]]]",
       "0|Einleitung| / Wikilink=Link / Datei=Bild.png|mini|Text mit Link / "},
      {"a template's whole text", "{{Vorlage|a|b}}x", "0|Einleitung|x / Vorlage=Vorlage|a|b / "},
      {"the inner template first", "{{Aussen|x|{{Innen|y}}}}",
       "0|Einleitung| / Vorlage=Innen|y / Vorlage=Aussen|x| / "},
      {"an infobox with one field per line", "{{Infobox Stadt\n| Name = A\n| Höhe = 5\n}}",
       "0|Einleitung| / Vorlage=5 / Infobox-Typ:Stadt /  Name :A / "},
      {"an infobox on one line", "{{Infobox Stadt|Name=A|Höhe=5}}",
       "0|Einleitung| / Vorlage=5 / Infobox-Typ: / Name: / "},
      {"two = in a field", "{{Infobox X\n| a = b = c\n| d = e\n}}",
       "0|Einleitung| / Vorlage=e / Infobox-Typ:X /  a  b :c / "},
      {"a reference with attributes in a template is text", "{{T|<ref name=\"a\">x</ref>}}",
       "0|Einleitung| / Vorlage=T|<ref name=\"a\">x</ref> / "},
      {"]] inside a word of a template", "{{T|a]]b}}", "0|Einleitung| / Vorlage=T|a]]b / "},
  };
  for (const lex_case& c : cases) EXPECT_EQ(lex(c.text), c.expected) << c.what;
}

TEST(Markup, FailuresAndTheirPositions) {
  // Most messages begin with the name of the lexer rule in braces, so changing how a rule hands
  // over to another can change the expected text even where the position stays. A run of line
  // feeds counts as one line, but the column still starts after the last of them: "a\n\n\n}}"
  // fails at 2:2.
  const std::vector<lex_case> cases{
      {"}} in running text", "Ein Text }} mehr",
       "(T:1:11):}} {read_main} Unexpected symbol (missing {{): }}"},
      {"]] in running text", "a\n]]", "(T:2:2):]] {read_main} Unexpected symbol (missing [[): ]]"},
      {"three line feeds are one line", "a\n\n\n}}",
       "(T:2:2):}} {read_main} Unexpected symbol (missing {{): }}"},
      {"--> outside a comment", "a -->",
       "(T:1:5):--> {read_main} Unexpected symbol (missing <!--): -->"},
      {"< before m that is no formula", "<mark>", "(T:1:1):< {read_main} Illegal character: <"},
      {"< in the literature list (a list item does not count a line)", "==Literatur==\n* <mark>",
       "(T:1:17):< {main_lit} Illegal character: <"},
      {"< at the end", "a<", "(T:1:2):< {read_main} Illegal character: <"},
      {"]] after a blank in a template", "{{T| ]]}}",
       "(T:1:7):]] Unexpected symbol (missing [[): ]]"},
      {"a formula tag with attributes in a template", "{{T|<math x=1>}}",
       "(T:1:5):< {read_bracebox} Illegal bracebox character: <"},
      {"= before the first bar of an infobox", "{{Infobox X = y}}",
       "(T:1:13):= Unexpected symbol in Infobox Title: ="},
      {"-> in a comment", "<!-- a -> b -->", "(T:1:8):- {read_comment} Illegal character: -"},
      {"< before the closing tag of a formula", "<math>a<</math>",
       "(T:1:15): {ignore_math} Not terminated."},
      {"an open template", "{{T|a", "(T:1:5): {read_bracebox} Bracebox is not terminated."},
      {"an open link label", "[[a|b", "(T:1:5): {read_brackboxalt} Bracketbox is not terminated."},
      {"an open reference", "<ref>x</re", "(T:1:7):< {ignore_ref} Illegal character: <"},
  };
  for (const lex_case& c : cases) EXPECT_EQ(lex(c.text), c.expected) << c.what;
}

// Deeply nested markup is read in bounded stack: a thread with a small
// stack reads 50,000 nested links and templates, and an open one fails
// cleanly.
TEST(Markup, DeepNestingInBoundedStack) {
  std::string links, templates;
  const std::size_t n = 50000;
  for (std::size_t i = 0; i < n; ++i) links += "[[";
  links += "x";
  for (std::size_t i = 0; i < n; ++i) links += "]]";
  for (std::size_t i = 0; i < n; ++i) templates += "{{";
  for (std::size_t i = 0; i < n; ++i) templates += "}}";
  // The first 2 * n bytes are exactly the n opening pairs of braces, which leaves a page with
  // 50,000 open templates and no closing one.
  const std::string open = templates.substr(0, 2 * n);
  std::size_t pairs = 0;
  std::string content, failure;
  // 256 KiB spread over 50,000 levels is about five bytes per level, so a reader that used one
  // call frame per level could not get through. The results go into variables outside the lambda
  // and are checked on the test's own thread.
  test_builders::on_stack(256 * 1024, [&] {
    lexbuf a(links);
    content = Wiki_pg_parser::main(start, a).sections.front().content;
    lexbuf t(templates);
    pairs = Wiki_pg_parser::main(start, t).kvs.size();
    lexbuf o(open);
    failure = test_builders::text_of_failure<SyntaxError>([&] { Wiki_pg_parser::main(start, o); });
  });
  // The innermost "x" is handed up unchanged through all the links to the opening section.
  EXPECT_EQ(content, "x");
  // Each template adds one pair of its own, even with an empty text.
  EXPECT_EQ(pairs, n);
  EXPECT_EQ(failure, "{read_bracebox} Bracebox is not terminated.");
}

// The value and the pairs of a link or category hold those of the
// constructs inside it, so nested ones hand up amounts that grow with the
// square of the depth: a page of 2,000 nested categories (30 KB) would make
// 22 MB of pairs, one of 16,000 nested labelled links (128 KB) would take
// 8 GB and minutes. Past a budget of 16 MB and 16 times the page the page
// fails instead; shallow nesting and deep nesting with short values stay
// well inside it.
TEST(Markup, NestedValuesHaveABudget) {
  // Each level adds one opening and one closing string around a single "x". For "[[Kategorie: "
  // that is 13 + 2 bytes, so 2,000 levels make a page of 30,001 bytes.
  const auto nested = [](const std::string& open, const std::string& close, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += open;
    t += "x";
    for (int i = 0; i < n; ++i) t += close;
    return t;
  };
  // The reader name is the rule expected in the message. A labelled link fails in the rule for
  // labels, which is why it differs from the other two.
  const std::tuple<const char*, int, const char*> cases[] = {
      {"[[Kategorie: ", 2000, "read_brackbox"}, {"[[a ", 4000, "read_brackbox"}, {"[[a|b ", 1500, "read_brackboxalt"}};
  for (const auto& [open, depth, reader] : cases) {
    const std::string page = nested(open, "]]", depth);
    // The budget depends on the page, so the expected message takes its number from this same
    // buffer, after the failure.
    lexbuf b(page, "T");
    EXPECT_EQ(test_builders::text_of_failure<SyntaxError>([&] { Wiki_pg_parser::main(start, b); }),
              "{" + std::string(reader) + "} Nested too deeply: the texts of the page's constructs exceed " +
                  std::to_string(b.pair_budget()) + " bytes.")
        << open;
    // The count may have passed the budget by the time the failure comes. Staying within twice the
    // budget shows that the reading stopped soon afterwards rather than at the end of the page.
    EXPECT_LE(b.pair_bytes, 2 * b.pair_budget()) << open;
  }
  // These 300 levels make 4,501 bytes of page, and one category pair per level must survive.
  const std::string shallow = nested("[[Kategorie: ", "]]", 300);
  lexbuf b(shallow, "T");
  EXPECT_EQ(Wiki_pg_parser::main(start, b).kvs.size(), 300u);
}

// A long run of bytes that each begin a longer pattern only to fail (tabs
// before no line break, "=" and "-" runs) is read in linear time.
TEST(Markup, LongRunsAreScannedOnce) {
  // No time is measured here. Starting a new scan at each byte of a 200,000 byte run would cost
  // some 20 billion steps and show up as a test that hardly ends.
  const std::string runs =
      std::string(200000, '\t') + std::string(200000, '=') + "x" + std::string(200000, '-') + "y";
  lexbuf b(runs);
  // All 600,002 bytes must come back as content. Tabs are therefore kept one by one, unlike a run
  // of spaces, which is reduced to one.
  EXPECT_EQ(Wiki_pg_parser::main(start, b).sections.front().content.size(), runs.size());
}

// The parser asks for one token only; any other than WIKIDOC is an error.
TEST(Markup, PageParser) {
  lexbuf b("");
  int calls = 0;
  // The token's kind is left at its default, which the parser accepts as a page record. The
  // counter shows that the parser does not ask again for an end token.
  const Wiki_pg_parser::lexer_function once = [&calls](lexbuf&) {
    ++calls;
    token t;
    t.doc.kvs = {{"k", "v"}};
    return t;
  };
  EXPECT_EQ(Wiki_pg_parser::main(once, b).kvs.size(), 1u);
  EXPECT_EQ(calls, 1);
  const Wiki_pg_parser::lexer_function text = [](lexbuf&) {
    token t;
    t.kind = token::kind_t::TEXT;
    return t;
  };
  EXPECT_EQ(test_builders::text_of_failure<Wiki_pg_parser::Error>([&] { Wiki_pg_parser::main(text, b); }), "");
}

// ------------------------------------------------- sections and content

TEST(Wikitypes, FollowUpSections) {
  using Wikitypes::followUpSection;
  // The number {3, 1} reads as path 1.3, the third section below section 1, at level 3.
  const Wikitypes::section s13{{3, 1}, 3, "x", "text"};
  const struct {
    int64_t level;
    const char* path;
  } cases[] = {{2, "2"}, {3, "1.4"}, {5, "1.3.1"}, {1, "0"}};
  // The same level counts up the last part (1.3 to 1.4), a higher one drops parts first (1.3 to
  // 2), and a deeper one opens a single new part however far it jumps, so level 5 gives 1.3.1.
  // Level 1 always leads to path 0. The level asked for is stored as given, even where the path is
  // shorter.
  for (const auto& c : cases) {
    const Wikitypes::section f = followUpSection(s13, c.level, "t");
    EXPECT_EQ(path_text(f.snr), c.path) << c.level;
    EXPECT_EQ(f.level, c.level);
    EXPECT_EQ(f.content, "");
  }
  EXPECT_EQ(path_text(followUpSection(Wikitypes::newSection(), 1, "t").snr), "0");
  EXPECT_EQ(Wikitypes::tup_of_section(Wikitypes::newSection()),
            (Wikitypes::section_triple{{0}, "Einleitung", ""}));
}

TEST(Wikitypes, ContentTree) {
  using namespace Wikitypes;
  EXPECT_EQ(ppwikidatalist({}), "");
  // Each element is printed with a line feed in front, the first one too, and commas stand between
  // them. The number given to Wort does not appear in the output.
  EXPECT_EQ(ppwikidatalist({Wort(1, "a"), Wort(1, "b")}), "\nWort[a],\nWort[b]");
  EXPECT_EQ(ppwikidata(ARGS(Quoted("x"), Wort(2, "y"))), "ARGS[\"'x',\nWort[y]\"]");
  EXPECT_EQ(ppwikidata(LINK({}, {Wort(1, "t")}, {Wort(3, "l")})), "LINK[:\nWort[t]|\nWort[l]]");
  EXPECT_EQ(zuwort(LINK({}, {Wort(1, "t")}, {})), "");
  // A link or template contributes an empty text, but the joining blank remains, hence the blank
  // before "w".
  EXPECT_EQ(zuwort(WikiContent({TEMPLATE({}), Wort(4, "w")})), " w");
  const auto [before, rest] = splitWikiTemplate(
      TEMPLATE({Wort(1, "A"), Wort(1, "B"), ARGS(Wort(1, "X"), Wort(1, "Y")), Wort(1, "C")}));
  // The words before the first ARGS come back in reverse order. The rest keeps the ARGS element
  // itself and what follows it, which makes two elements.
  EXPECT_EQ(ppwikidatalist(before), "\nWort[B],\nWort[A]");
  EXPECT_EQ(rest.size(), 2u);
  EXPECT_TRUE(splitWikiTemplate(LINK({}, {}, {})).first.empty());
  EXPECT_TRUE(isWikiWort(Wort(3, "x")));
  EXPECT_FALSE(isWikiWort(Quoted("x")));
}

// --------------------------------------------------- titles and names

TEST(WikiUtil, NamesTitlesAndReferences) {
  const struct {
    std::string key, name;
  } names[] = {{"Infobox-Typ", "INFOBOX_TYP"},
               {"Höhe über NN", "HOEHE_UEBER_NN"},
               {"Straße", "STRASSE"},
               {"Einwohner<ref>", "EINWOHNERREF"},
               {" a  b ", "A_B"},
               {"a   b", "A__B"},
               {"a - b", "A__B"},
               {"São Paulo", "SO_PAULO"},
               {"a \xE2\x80\x93 b", "A_B"},
               {"", ""},
               {"a\tb", "A\tB"}};
  // Two blanks give one underscore and three give two. A hyphen counts as a blank, so "a - b" has
  // three and gives "A__B". Umlauts and ß are written out, other characters outside ASCII are
  // dropped, and a dropped dash leaves two blanks and so one underscore. A tab is kept.
  for (const auto& c : names) EXPECT_EQ(Wiki_util::makename(c.key), c.name) << c.key;
  // The entity is matched in lower case only, and the raw no-break space is replaced as well. The
  // literal is split after \xA0 because the following "b" is a hex digit and would otherwise be
  // read as part of the escape.
  EXPECT_EQ(Wiki_util::replaceReferences("a&nbsp;b a&NBSP;b a\xC2\xA0"
                                         "b"),
            "a&#160;b a&NBSP;b a&#160;b");
  EXPECT_EQ(Wiki_util::makespaceunderscore("Berlin Mitte\tx"), "Berlin_Mitte\tx");
  const std::string garbled_ue =
      "M\xC3\xA2\xE2\x80\x9D\xC5\x93\xC3\xA2\xE2\x80\xA2\xEF\x86\x9Dnchen";
  // The garbled sequence is turned back into "ü", and the next line checks that a title already
  // correct passes through unchanged.
  EXPECT_EQ(Wiki_util::fixpgtitle(garbled_ue), "München");
  EXPECT_EQ(Wiki_util::fixpgtitle("München"), "München");
}

}  // namespace
