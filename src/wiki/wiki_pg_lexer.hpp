// The markup lexer of wiki pages: reads the markup of one page in nested
// reading contexts (the page itself, its literature list, and templates,
// infoboxes, links, categories, files, comments, formulas and references
// inside it) and delivers the whole page as one WIKIDOC token.
//
// Every context has a lexer state that collects its text as words and
// separators, the page's sections and its key/value pairs, and knows the
// reading rule that continues it and the state that encloses it. A reading
// rule (a "mode") makes one longest match at the current position (the
// pattern listed first wins a tie) and performs its action; the action ends
// by handing back the state to read on in: the same one (continue), a new
// child (delegate) or the parent (return). A driver loop calls the rules,
// so a page of any length and nesting depth is read in constant stack
// depth; the states live on the heap, in the lexing buffer's state stack.
//
// Text is taken byte by byte; texts are expected to be UTF-8 but never
// validated.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/base/exn.hpp"
#include "wiki/wiki_pg_parser.hpp"
#include "wiki/wikitypes.hpp"

namespace Wiki_pg_lexer {

inline constexpr char version[] = "WIKI PG LEXER VERSION 2021-05-11 kw19 (wiki_lexer v 1.2.3.5)";

// The failure of the markup lexer; its text says the mode and the cause.
inline constexpr char SyntaxError_id[] = "Wiki_pg_lexer.SyntaxError";
using SyntaxError = Velk::Kind<SyntaxError_id>;

using Wiki_pg_parser::token;
using Wikitypes::index_pair;
using Wikitypes::kv;

struct lexer_state;
class lexbuf;

// A reading rule: one match and its action. It returns the state to read
// on in, or nullptr once the page token stands in the buffer's result.
using reader = lexer_state* (*)(lexer_state&, lexbuf&);

// The current position: source name, line number, the offset at which the
// line begins, and the current offset (all in bytes from the start).
struct position {
  std::string fname;
  int64_t lnum = 1;
  int64_t bol = 0;
  int64_t cnum = 0;
};

// The input of every mode: the page text (which must outlive the buffer),
// the current byte, the start of the last lexeme and the position. The
// character offset follows every match; the line number and the line start
// change only through nextline and add_lineno.
class lexbuf {
 public:
  explicit lexbuf(std::string_view text, std::string source = {});
  ~lexbuf();
  lexbuf(const lexbuf&) = delete;
  lexbuf& operator=(const lexbuf&) = delete;

  std::string_view text;
  std::size_t pos = 0;
  std::size_t start = 0;
  position curr_p;

  // The text of the last match.
  std::string_view lexeme() const { return text.substr(start, pos - start); }

  // The states opened on this buffer, the outermost first, and the page
  // token once the last action has made it.
  std::vector<std::unique_ptr<lexer_state>> states;
  std::optional<token> result;
  // States whose context has ended, kept for the next construct so that
  // their buffers are reused.
  std::vector<std::unique_ptr<lexer_state>> spare_states;

  // Where the runs end before which a line-break run, a "--...>" mark or a
  // heading is known not to start (the matchers keep them, so that a long
  // run eaten byte by byte is scanned once).
  std::size_t no_line_break_before = 0;
  std::size_t no_dash_close_before = 0;
  std::size_t no_heading_before = 0;

  // The bytes that ended constructs have handed to their parents so far
  // (pair values, line text, pairs moved). A construct's value and pairs
  // hold those of the constructs inside it, so deeply nested markup would
  // copy and keep an amount that grows with the square of the depth; past
  // pair_budget() the page fails.
  std::size_t pair_bytes = 0;
  std::size_t pair_budget() const { return (std::size_t{16} << 20) + 16 * text.size(); }
};

// One reading context. Pairs, infobox pairs and sections are kept in the
// order they were added; the index newest last (token_of_state turns it).
struct lexer_state {
  lexer_state* parent = nullptr;
  std::optional<std::vector<index_pair>> index;
  std::string Attribut = "INHALT";
  std::string sepbuffer;
  std::string wordbuffer;
  std::string keybuffer;
  std::string linebuffer;
  std::vector<kv> kvs;
  std::vector<kv> infobox_kvs;
  Wikitypes::section curr_Section;
  std::vector<Wikitypes::section> sections;
  int64_t list_started = 0;
  reader read = nullptr;
  bool buffer_symbols = true;
};

// ------------------------------------------------- contexts and control

// A new state: the given values, empty buffers and lists, a new opening
// section, collecting.
std::unique_ptr<lexer_state> newLexerState(reader read, lexer_state* parent = nullptr,
                                           std::optional<std::vector<index_pair>> index = {},
                                           std::string Attribut = "INHALT");
// Opens a child of parent reading with f (no index, the attribute given)
// on the buffer's state stack and reads on in it.
lexer_state* delegate(lexer_state& parent, reader f, lexbuf& b, std::string Attribut = "INHALT");
// Reads on in the same state with its own rule.
lexer_state* continue_(lexer_state& s, lexbuf& b);
void switch_read(lexer_state& s, reader f);

struct return_flags {
  bool kv = true;
  bool sep = true;
  bool word = true;
  bool line = false;
  bool infobox = false;
};
// Ends the child context c: its pairs go after the parent's (kv), the pair
// (key, its line, separator and word text) is added to the parent when a
// key is given, its pending text is appended to the parent's buffers as the
// flags say (only while the parent collects), its infobox pairs join the
// parent's (infobox); then reading goes on in the parent. c is gone
// afterwards when it stood on the buffer's state stack. Not_found when c
// has no parent.
lexer_state* return_(lexer_state& c, lexbuf& b, const std::optional<std::string>& key,
                     return_flags flags = {});

// ------------------------------------------------------- collecting text
// "Only while collecting": nothing happens when buffer_symbols is false.

void add_string(lexer_state& s, std::string_view text);       // linebuffer, only while collecting
void add_string_line(lexer_state& s, std::string_view text);  // the same
void replace_string(lexer_state& s, std::string_view text);   // empties linebuffer, then adds
void add_string_word(lexer_state& s, std::string_view text);  // wordbuffer, only while collecting
void add_string_sep(lexer_state& s, std::string_view text);   // sepbuffer, only while collecting
void stop_buffering(lexer_state& s);
void push_sep(lexer_state& s);  // sepbuffer onto linebuffer
void clear_sep(lexer_state& s);
void flush_sep(lexer_state& s);  // push_sep, clear_sep
// With an index, (Attribut, wordbuffer) into it, also for an empty word;
// then wordbuffer onto linebuffer.
void push_word(lexer_state& s);
void clear_word(lexer_state& s);  // empties sepbuffer and wordbuffer
void flush_word(lexer_state& s);  // flush_sep, push_word, clear_word
void flush_sep_word(lexer_state& s);
void flush_word_sep(lexer_state& s);
// flush_sep, flush_word, then the text becomes the pending separator.
void add_sep_flush_word(lexer_state& s, std::string_view text);
void clear_key(lexer_state& s);
void clear_line(lexer_state& s);  // empties sepbuffer, wordbuffer, linebuffer

// --------------------------------------------------------------- sections

void push_line_to_section(lexer_state& s);
// Not_found without a parent.
void push_line_to_parent_section(lexer_state& s);
void next_section(lexer_state& s);
// The title's blank-separated pieces as "ATITEL" pairs, then the current
// section is finished and the heading's section opened.
void gotoNextSection(lexer_state& s, int64_t level, const std::string& title);
// In the parent: finishes its section and opens a "list_element" section
// one level below it (the first time) or beside the previous one.
// Not_found without a parent.
void gotoNextLitSection(lexer_state& s);

// ------------------------------------------------------ key/value pairs

// The value trimmed of blanks, tabs, line feeds, carriage returns and form
// feeds; the selector "infobox" (first letter in either case) chooses the
// infobox pairs, any other the pairs.
void add_kv(lexer_state& s, const std::string& selector, const std::string& key,
            const std::string& value);
void add_k_ln(lexer_state& s, const std::string& key);        // flush_word first
void add_k_ln_to_ib(lexer_state& s, const std::string& key);  // nothing flushed
void push_ib_key(lexer_state& s);
std::string peek_ib_key(lexer_state& s);
bool empty_infobox(const lexer_state& s);

// ---------------------------------------------------------- end of page

// The WIKIDOC token of this state's own collections: pairs and infobox
// pairs in the order of adding, the finished sections in page order as
// triples, the index newest first. The open section is not part of it.
// The pairs and sections are moved into the token: the state's reading
// ends with it.
token token_of_state(lexer_state& s);

// ----------------------------------------------------------- line count

void nextline(lexbuf& b);
int64_t count_return(std::string_view text);
void add_lineno(lexbuf& b);

std::string ppstate(const lexer_state& s);

// ------------------------------------------------------------ the modes

// Entry rules: make the page state (without or with an empty index) and
// read the whole buffer; the page token, or SyntaxError.
token start(lexbuf& b);
token start_with_index(lexbuf& b);

lexer_state* read_main(lexer_state& s, lexbuf& b);
lexer_state* main_lit(lexer_state& s, lexbuf& b);
lexer_state* read_bracebox(lexer_state& s, lexbuf& b);
lexer_state* read_infobox(lexer_state& s, lexbuf& b);
lexer_state* read_brackbox(lexer_state& s, lexbuf& b);
lexer_state* read_brackboxalt(lexer_state& s, lexbuf& b);
lexer_state* read_brackbox_cat(lexer_state& s, lexbuf& b);
lexer_state* read_brackbox_file(lexer_state& s, lexbuf& b);
lexer_state* read_comment(lexer_state& s, lexbuf& b);
lexer_state* ignore_math(lexer_state& s, lexbuf& b);
lexer_state* ignore_ref(lexer_state& s, lexbuf& b);

// Reads on from state s until a rule makes the page token.
token run(lexer_state* s, lexbuf& b);

}  // namespace Wiki_pg_lexer
