// The markup lexer of wiki pages: the lexer state, its operations and the
// reading modes. Each mode computes, at the current position, the longest
// match of each of its patterns (in the order of its table), takes the
// longest (the first on a tie) and performs that pattern's action.
#include "wiki/wiki_pg_lexer.hpp"

#include <cstring>
#include <utility>

namespace Wiki_pg_lexer {

using Wikitypes::section;

// ======================================================= lexing buffer

lexbuf::lexbuf(std::string_view t, std::string source) : text(t) {
  curr_p.fname = std::move(source);
}

lexbuf::~lexbuf() = default;

// ====================================================== the lexer state

std::unique_ptr<lexer_state> newLexerState(reader read, lexer_state* parent,
                                           std::optional<std::vector<index_pair>> index,
                                           std::string Attribut) {
  // Sets only what the caller decides; the other fields keep the defaults of lexer_state.
  // open_state restores those by hand when it reuses a state.
  auto s = std::make_unique<lexer_state>();
  s->parent = parent;
  s->index = std::move(index);
  s->Attribut = std::move(Attribut);
  s->read = read;
  return s;
}

namespace {

// A state for a new context on the buffer's stack: a spare one made new
// (its buffers keep their storage) or a new one.
lexer_state* open_state(lexbuf& b, reader f, lexer_state* parent,
                        std::optional<std::vector<index_pair>> index, std::string Attribut) {
  if (b.spare_states.empty()) {
    b.states.push_back(newLexerState(f, parent, std::move(index), std::move(Attribut)));
    return b.states.back().get();
  }
  // A spare still holds what its last context left behind, so the fields a mode may change are set
  // again here. A new field of lexer_state needs a reset in this block too, or text of one
  // construct could show up in another.
  std::unique_ptr<lexer_state> s = std::move(b.spare_states.back());
  b.spare_states.pop_back();
  s->parent = parent;
  s->index = std::move(index);
  s->Attribut = std::move(Attribut);
  clear_line(*s);
  clear_key(*s);
  s->kvs.clear();
  s->infobox_kvs.clear();
  // The text before the first heading forms a section of its own with the number {0}, which
  // string_of_rns prints as "0".
  s->curr_Section.snr.assign(1, 0);
  s->curr_Section.level = 2;
  s->curr_Section.title = "Einleitung";
  s->curr_Section.content.clear();
  s->sections.clear();
  s->list_started = 0;
  s->read = f;
  // read_brackbox_cat switches buffering off at "|". Without this line, a state reused after such
  // a category would drop the text of its next construct.
  s->buffer_symbols = true;
  // The buffer owns the state and the last element is the innermost open construct. return_ relies
  // on this order when it takes the state off again.
  b.states.push_back(std::move(s));
  return b.states.back().get();
}

}  // namespace

// Opens a construct as a child of the current state. Nothing is called here: the returned state is
// simply the one that run steps next, so deep nesting costs states, not call stack. The child gets
// no index, so its words can be indexed only after return_ has put them into the word buffer of a
// parent that has one.
lexer_state* delegate(lexer_state& parent, reader f, lexbuf& b, std::string Attribut) {
  return open_state(b, f, &parent, std::nullopt, std::move(Attribut));
}

lexer_state* continue_(lexer_state& s, lexbuf&) { return &s; }

// Changes the mode but keeps buffers and parent, so a link that goes on in read_brackboxalt after
// "|" still returns to the construct that opened it.
void switch_read(lexer_state& s, reader f) { s.read = f; }

namespace {

// Appends the pairs of from after those of to.
void append_pairs(std::vector<kv>& to, std::vector<kv>& from) {
  // With no pairs to keep, the two vectors change places and no pair is moved. return_ counts
  // bytes for the budget only in the other case.
  if (to.empty()) {
    to.swap(from);
    return;
  }
  to.reserve(to.size() + from.size());
  for (kv& p : from) to.push_back(std::move(p));
}

bool is_trim_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Cuts the end before the start, so the erase shifts only bytes that stay: " \tOrt \n" gives
// "Ort". A text of nothing but trim bytes gives an empty string.
std::string trimmed(std::string v) {
  std::size_t e = v.size();
  while (e > 0 && is_trim_byte(v[e - 1])) --e;
  v.resize(e);
  std::size_t a = 0;
  while (a < v.size() && is_trim_byte(v[a])) ++a;
  v.erase(0, a);
  return v;
}

void add_pair(lexer_state& s, const std::string& selector, const std::string& key,
              std::string value) {
  // Only "infobox" and "Infobox" select the infobox pairs; other selectors, "kv" among them, go to
  // the general pairs. The value is trimmed, the key is stored as given.
  const bool infobox = selector.size() == 7 && (selector[0] == 'i' || selector[0] == 'I') &&
                       selector.compare(1, 6, "nfobox") == 0;
  (infobox ? s.infobox_kvs : s.kvs).emplace_back(key, trimmed(std::move(value)));
}

// The name of a reading rule, for failure texts.
const char* mode_name(reader r) {
  static const std::pair<reader, const char*> names[] = {{read_main, "read_main"},
                                                         {main_lit, "main_lit"},
                                                         {read_bracebox, "read_bracebox"},
                                                         {read_infobox, "read_infobox"},
                                                         {read_brackbox, "read_brackbox"},
                                                         {read_brackboxalt, "read_brackboxalt"},
                                                         {read_brackbox_cat, "read_brackbox_cat"},
                                                         {read_brackbox_file, "read_brackbox_file"},
                                                         {read_comment, "read_comment"},
                                                         {ignore_math, "ignore_math"},
                                                         {ignore_ref, "ignore_ref"}};
  for (const auto& [f, name] : names)
    if (f == r) return name;
  // Reached for a reader that is not in the table, so a new mode needs an entry there to be named
  // in the budget failure.
  return "return";
}

}  // namespace

// Closes the construct c: charges the copied bytes, hands pairs and text to the parent as the
// flags say, puts c among the spares and returns the parent as the next state. For "[[Berlin]]er"
// the link adds the pair Wikilink/Berlin and puts "Berlin" into the parent's word buffer, where
// "er" follows, so the parent sees the single word "Berliner".
lexer_state* return_(lexer_state& c, lexbuf& b, const std::optional<std::string>& key,
                     return_flags flags) {
  // The page state has no parent; it ends through the end of the input, not through a return.
  if (c.parent == nullptr) throw Velk::Not_found();
  lexer_state& p = *c.parent;
  // What the return copies and moves: the pair value, the line text handed
  // up, and the pairs moved behind the parent's own (a child's pairs take
  // the parent's place when it has none). Nested constructs hand these up
  // level by level.
  std::size_t moved = 0;
  // The pair value joins all three buffers, so all three count. "[[Berlin]]" costs 6 bytes here
  // and none for the line text, since its only word is still in wordbuffer.
  if (key) moved += c.linebuffer.size() + c.sepbuffer.size() + c.wordbuffer.size();
  if (flags.line) moved += c.linebuffer.size();
  if (flags.kv && !p.kvs.empty()) moved += c.kvs.size() * sizeof(kv);
  if (flags.infobox && !p.infobox_kvs.empty()) moved += c.infobox_kvs.size() * sizeof(kv);
  b.pair_bytes += moved;
  // The test stands before the first change to the parent. The sum grows over the whole buffer, so
  // many small constructs can use up the budget as well as one deep nest; reaching it exactly is
  // still allowed.
  if (b.pair_bytes > b.pair_budget())
    throw SyntaxError("{" + std::string(mode_name(c.read)) +
                      "} Nested too deeply: the texts of the page's constructs exceed " +
                      std::to_string(b.pair_budget()) + " bytes.");
  // The child's pairs go up before its own pair is added, so inner constructs come first: "{{a
  // [[B]]}}" yields Wikilink/B, then Vorlage/"a B".
  if (flags.kv) append_pairs(p.kvs, c.kvs);
  if (key) {
    // The value: line, separator and word text joined, then trimmed.
    std::string v;
    v.reserve(c.linebuffer.size() + c.sepbuffer.size() + c.wordbuffer.size());
    v += c.linebuffer;
    v += c.sepbuffer;
    v += c.wordbuffer;
    add_pair(p, "kv", *key, std::move(v));
  }
  // A parent that has stopped buffering, such as a category past its "|", takes no text from its
  // children. Their pairs still reach it, as those do not depend on this switch.
  if (flags.line && p.buffer_symbols) p.linebuffer += c.linebuffer;
  if (flags.sep && p.buffer_symbols) p.sepbuffer += c.sepbuffer;
  if (flags.word && p.buffer_symbols) p.wordbuffer += c.wordbuffer;
  if (flags.infobox) append_pairs(p.infobox_kvs, c.infobox_kvs);
  // The state moves to the spares and is not destroyed, so c stays a valid reference until
  // open_state hands it out again. Callers should not use it after the return.
  if (!b.states.empty() && b.states.back().get() == &c) {
    b.spare_states.push_back(std::move(b.states.back()));
    b.states.pop_back();
  }
  return &p;
}

// ------------------------------------------------------- collecting text

void add_string(lexer_state& s, std::string_view text) {
  if (s.buffer_symbols) s.linebuffer.append(text);
}
void add_string_line(lexer_state& s, std::string_view text) { add_string(s, text); }
// The old line text goes even when buffering is off. ignore_until uses this to drop the body of a
// formula or reference and keep only the placeholder.
void replace_string(lexer_state& s, std::string_view text) {
  s.linebuffer.clear();
  add_string(s, text);
}
void add_string_word(lexer_state& s, std::string_view text) {
  if (s.buffer_symbols) s.wordbuffer.append(text);
}
void add_string_sep(lexer_state& s, std::string_view text) {
  if (s.buffer_symbols) s.sepbuffer.append(text);
}
void stop_buffering(lexer_state& s) { s.buffer_symbols = false; }
// Copies the separator without clearing it; flush_sep is the form that leaves the buffer empty.
void push_sep(lexer_state& s) { s.linebuffer += s.sepbuffer; }
void clear_sep(lexer_state& s) { s.sepbuffer.clear(); }
void flush_sep(lexer_state& s) {
  push_sep(s);
  clear_sep(s);
}
// Records the word in the index, if the state has one, under the state's Attribut. There is no
// test for an empty word, so flushing with nothing gathered adds a pair with an empty text.
void push_word(lexer_state& s) {
  if (s.index) s.index->emplace_back(s.Attribut, s.wordbuffer);
  s.linebuffer += s.wordbuffer;
}
// Clears the separator along with the word, so a caller that still needs the separator must push
// it first, as flush_word does.
void clear_word(lexer_state& s) {
  s.sepbuffer.clear();
  s.wordbuffer.clear();
}
// The pending separator was read before the pending word, so it has to reach the line first. After
// the call both buffers are empty and linebuffer holds the text in reading order.
void flush_word(lexer_state& s) {
  flush_sep(s);
  push_word(s);
  clear_word(s);
}
void flush_sep_word(lexer_state& s) {
  flush_sep(s);
  flush_word(s);
}
void flush_word_sep(lexer_state& s) {
  flush_word(s);
  flush_sep(s);
}
// The new separator is stored only after the old separator and word have gone to the line. For
// "Haus, Hof" the ", " moves "Haus" into linebuffer and waits in sepbuffer; the next flush appends
// ", " and then "Hof".
void add_sep_flush_word(lexer_state& s, std::string_view text) {
  flush_sep(s);
  flush_word(s);
  add_string_sep(s, text);
}
void clear_key(lexer_state& s) { s.keybuffer.clear(); }
// Leaves keybuffer alone. read_infobox depends on that: it clears the line at "=" while the key
// just read waits for its value.
void clear_line(lexer_state& s) {
  s.sepbuffer.clear();
  s.wordbuffer.clear();
  s.linebuffer.clear();
}

// --------------------------------------------------------------- sections

void push_line_to_section(lexer_state& s) { Wikitypes::add_content(s.curr_Section, s.linebuffer); }

// A literature list keeps its text in its own line buffer, but the sections belong to the page, so
// the text is added to the parent's current section.
void push_line_to_parent_section(lexer_state& s) {
  if (s.parent == nullptr) throw Velk::Not_found();
  Wikitypes::add_content(s.parent->curr_Section, s.linebuffer);
}

void next_section(lexer_state& s) { s.sections.push_back(s.curr_Section); }

namespace {

// next_section followed by opening the section that follows: the finished
// section is moved, not copied, since the state reads it no more.
void open_follow_up(lexer_state& s, int64_t level, const std::string& title) {
  // The follow-up is derived from the current section, so it has to be made before that section is
  // moved away.
  section next = Wikitypes::followUpSection(s.curr_Section, level, title);
  s.sections.push_back(std::move(s.curr_Section));
  s.curr_Section = std::move(next);
}

}  // namespace

// Adds one ATITEL pair for each piece of the title between blanks, then opens the section under
// the whole title. "Leben und Werk" gives three pairs. Two blanks in a row, or one at either end,
// give an empty piece, so " Leben " yields "", "Leben" and "". The line text must already be in
// the old section, since that section is closed here.
void gotoNextSection(lexer_state& s, int64_t level, const std::string& title) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t blank = title.find(' ', from);
    add_kv(s, "kv", "ATITEL",
           title.substr(from, blank == std::string::npos ? std::string::npos : blank - from));
    if (blank == std::string::npos) break;
    from = blank + 1;
  }
  open_follow_up(s, level, title);
}

void gotoNextLitSection(lexer_state& s) {
  if (s.parent == nullptr) throw Velk::Not_found();
  lexer_state& p = *s.parent;
  // The first entry lies one level below the heading, later ones beside it. Under a level 2
  // heading the first gives 2 + 1 - 0 = 3; main_lit then sets list_started to 1 and the next gives
  // 3 + 1 - 1 = 3.
  open_follow_up(p, p.curr_Section.level + 1 - s.list_started, "list_element");
}

// ------------------------------------------------------ key/value pairs

void add_kv(lexer_state& s, const std::string& selector, const std::string& key,
            const std::string& value) {
  add_pair(s, selector, key, value);
}

// Flushes first so that the value holds the last word too. The line is left in place; a caller
// that goes on reading must clear it, or the text is used twice.
void add_k_ln(lexer_state& s, const std::string& key) {
  flush_word(s);
  add_kv(s, "kv", key, s.linebuffer);
}

// Takes what has reached linebuffer. A line break flushes the pending word, so an entry on a line
// of its own is complete when the "|" of the next entry arrives.
void add_k_ln_to_ib(lexer_state& s, const std::string& key) {
  add_kv(s, "infobox", key, s.linebuffer);
}

void push_ib_key(lexer_state& s) { s.keybuffer += s.wordbuffer; }

// Despite its name this empties the key: a second call gives an empty string until push_ib_key
// adds text again.
std::string peek_ib_key(lexer_state& s) {
  std::string k = s.keybuffer;
  s.keybuffer.clear();
  return k;
}

// Also tells read_infobox whether it is still in the template's type: the first "|" stores that
// type as the first pair, and from then on this is false.
bool empty_infobox(const lexer_state& s) { return s.infobox_kvs.empty(); }

// ---------------------------------------------------------- end of page

token token_of_state(lexer_state& s) {
  token t;
  t.kind = token::kind_t::WIKIDOC;
  t.doc.kvs = std::move(s.kvs);
  t.doc.infobox_kvs = std::move(s.infobox_kvs);
  t.doc.sections.reserve(s.sections.size());
  for (section& x : s.sections) t.doc.sections.push_back(Wikitypes::tup_of_section(std::move(x)));
  // A vector that was moved from has no promised content, so the three are emptied before the
  // state can be reused.
  s.kvs.clear();
  s.infobox_kvs.clear();
  s.sections.clear();
  // The index is handed out in reverse, with the word flushed last at the front.
  if (s.index) t.doc.index = std::vector<index_pair>(s.index->rbegin(), s.index->rend());
  return t;
}

// ----------------------------------------------------------- line count

void nextline(lexbuf& b) {
  // Adds one for the whole line-break run, however many "\n" it holds. The new line begins at
  // cnum, which take has already set to the end of the run, so this has to be called after take.
  b.curr_p.lnum += 1;
  b.curr_p.bol = b.curr_p.cnum;
}

int64_t count_return(std::string_view text) {
  int64_t n = 0;
  for (const char c : text)
    if (c == '\n') ++n;
  return n;
}

// Counts each "\n" of the lexeme, unlike nextline, and puts the line start at the end of the
// lexeme.
void add_lineno(lexbuf& b) {
  b.curr_p.lnum += count_return(b.lexeme());
  b.curr_p.bol = b.curr_p.cnum;
}

std::string ppstate(const lexer_state& s) {
  return "Parent, lexbuf & index not shown.\n Attribut: \"" + s.Attribut +
         "\"\n curr_Section.title: \"" + s.curr_Section.title + "\"\n sepbuffer: \"" + s.sepbuffer +
         "\"\n wordbuffer: \"" + s.wordbuffer + "\"\n keybuffer: \"" + s.keybuffer +
         "\"\n linebuffer: \"" + s.linebuffer +
         "\"\n buffer_symbols: " + (s.buffer_symbols ? "true" : "false") + " \nRest not shown.";
}

// ======================================================== the matching

namespace {

using sv = std::string_view;
using uc = unsigned char;

// Byte classes.
bool is_blank(uc c) { return c == ' ' || c == '\t' || c == 0xA0; }
// The backslash counts as a line break, so in the running text one that stands alone ends up as
// "\n" in the line.
bool is_lb(uc c) { return c == '\n' || c == '\r' || c == '\\'; }
bool is_punct(uc c) { return c == '!' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?'; }

// The byte at i, or -1 beyond the end.
int at(sv t, std::size_t i) { return i < t.size() ? static_cast<uc>(t[i]) : -1; }

// Gives the length of s if it stands at p, else 0. p may equal the size of t but not exceed it,
// because substr throws beyond the end.
std::size_t lit(sv t, std::size_t p, sv s) { return t.substr(p).starts_with(s) ? s.size() : 0; }

// The next three patterns begin with a run of like bytes (blanks, "-",
// "="), and whether they match depends only on what follows that run. So
// when one fails, it fails at every later byte of the same run too; the
// buffer keeps where that run ends, so a long run that the mode eats byte
// by byte is not scanned again at each of its bytes.

// A line-break run: blanks, one line-break byte, then blanks and
// line-break bytes.
std::size_t line_break_run(lexbuf& b, std::size_t p) {
  // Without this shortcut 1000 tabs followed by "x" would cost about 500000 steps, as each tab
  // starts a new scan; with it the first call scans and the rest return at once. It is right only
  // while the position moves forward: a buffer set back to an earlier place would need this mark
  // and its two sisters reset.
  if (p < b.no_line_break_before) return 0;
  const sv t = b.text;
  std::size_t i = p;
  while (i < t.size() && is_blank(static_cast<uc>(t[i]))) ++i;
  if (i >= t.size() || !is_lb(static_cast<uc>(t[i]))) {
    b.no_line_break_before = i;
    return 0;
  }
  // One line-break byte is required, and after it blanks and breaks mix freely, so " \n\n  " is a
  // single run of 5 bytes.
  ++i;
  while (i < t.size() && (is_blank(static_cast<uc>(t[i])) || is_lb(static_cast<uc>(t[i])))) ++i;
  return i - p;
}

// "--", any further "-", then ">".
std::size_t dash_close(lexbuf& b, std::size_t p) {
  const sv t = b.text;
  // Two dashes are required here, so a single "-" fails without a mark being set and stays
  // ordinary text.
  if (p < b.no_dash_close_before || at(t, p) != '-' || at(t, p + 1) != '-') return 0;
  std::size_t i = p + 2;
  while (at(t, i) == '-') ++i;
  if (at(t, i) == '>') return i + 1 - p;
  b.no_dash_close_before = i;
  return 0;
}

// A heading: two or more "=", one or more other bytes, two or more "=".
std::size_t heading(lexbuf& b, std::size_t p) {
  const sv t = b.text;
  if (p < b.no_heading_before) return 0;
  std::size_t i = p;
  while (at(t, i) == '=') ++i;
  if (i - p < 2) return 0;
  // The first "=" after the title decides. In "== a=b ==" it is the single one behind "a", so k -
  // eq is 1 and no heading is found, while "== A ==" matches with all 7 bytes. The bytes between
  // may include line breaks.
  const std::size_t eq = t.find('=', i);
  std::size_t k = eq == sv::npos ? eq : eq + 1;
  if (eq != sv::npos && eq != i) {
    while (at(t, k) == '=') ++k;
    if (k - eq >= 2) return k - p;
  }
  b.no_heading_before = i;
  return 0;
}

// A punctuation mark (optional or required) followed by one or more spaces.
std::size_t punct_spaces(sv t, std::size_t p, bool mark_optional) {
  // A mark without a space behind it gives 0 and is left to the plain punctuation pattern. With an
  // optional mark a bare run of spaces matches too; the infobox asks for the mark, since there
  // spaces are part of the words.
  std::size_t i = p;
  if (i < t.size() && is_punct(static_cast<uc>(t[i]))) {
    ++i;
  } else if (!mark_optional) {
    return 0;
  }
  std::size_t j = i;
  while (at(t, j) == ' ') ++j;
  return j == i ? 0 : j - p;
}

std::size_t spaces(sv t, std::size_t p) {
  std::size_t j = p;
  while (at(t, j) == ' ') ++j;
  return j - p;
}

// One or more bytes none of which the predicate excludes.
template <class Excluded>
std::size_t run_of(sv t, std::size_t p, Excluded excluded) {
  std::size_t i = p;
  while (i < t.size() && !excluded(static_cast<uc>(t[i]))) ++i;
  return i - p;
}

// Bytes from i up to the first of the given stop bytes (or the end).
std::size_t skip_until(sv t, std::size_t i, const char* stops) {
  while (i < t.size() && (t[i] == '\0' || std::strchr(stops, t[i]) == nullptr)) ++i;
  return i;
}

// "<" followed by one byte that is none of the excluded bytes.
std::size_t lt_pair(sv t, std::size_t p, const char* excluded) {
  if (at(t, p) != '<' || p + 1 >= t.size()) return 0;
  // strchr finds the closing zero of its string when asked for '\0', so a zero byte in the text
  // must be let through before the call. skip_until guards against the same.
  return t[p + 1] == '\0' || std::strchr(excluded, t[p + 1]) == nullptr ? 2 : 0;
}

// An opening formula tag: "<math>", "<math chem>", or "<math " with one
// attribute (a text without "/", "=", ">", "=", a text without "/", ">").
std::size_t math_open(sv t, std::size_t p) {
  std::size_t best = std::max(lit(t, p, "<math>"), lit(t, p, "<math chem>"));
  // Tries the attribute form from the byte after the blank. "<math display=\"block\">" runs to
  // "=", then to ">", 22 bytes in all; a "/" anywhere in the attribute rules this form out.
  if (lit(t, p, "<math ") != 0) {
    std::size_t i = skip_until(t, p + 6, "/=>");
    if (at(t, i) == '=') {
      i = skip_until(t, i + 1, "/>");
      if (at(t, i) == '>') best = std::max(best, i + 1 - p);
    }
  }
  return best;
}

// The reference tags after "<ref " in the running text: lengths of the
// self-closing and of the opening tag, 0 where none matches. Every form
// ends at the first ">" after the tag's start, so both lengths are the same
// when both match (and the self-closing pattern, listed first, wins).
struct ref_tags {
  std::size_t selfclosing = 0;
  std::size_t opening = 0;
};

// attr+ " "? "/>" and attr+ " "? ">" with attr = [^/>]* "=\"" [^">]* "\"",
// as a set of states walked over the bytes until the first ">".
void ref_attribute_forms(sv t, std::size_t p, std::size_t tag_start, ref_tags& r) {
  // The states are: X in the text before a quote, EQ just after "=", Y inside the quotes, A after
  // the closing quote, SP after the one blank allowed there, SL after the "/". Several bits can be
  // set at once, because "=" or a quote may also be part of X.
  enum : unsigned { X = 1, EQ = 2, Y = 4, A = 8, SP = 16, SL = 32 };
  unsigned s = X;
  for (std::size_t i = p; i < t.size() && s != 0; ++i) {
    const char c = t[i];
    unsigned n = 0;
    if ((s & X) && c != '/' && c != '>') n |= X;
    if ((s & X) && c == '=') n |= EQ;
    if ((s & EQ) && c == '"') n |= Y;
    if (s & Y) {
      if (c == '"') {
        // After a closing quote the tag may end or another attribute may begin, hence both bits.
        n |= A | X;
      } else if (c != '>') {
        n |= Y;
      }
    }
    if (s & A) {
      if (c == ' ') n |= SP;
      if (c == '/') n |= SL;
      if (c == '>') r.opening = i + 1 - tag_start;
    }
    if (s & SP) {
      if (c == '/') n |= SL;
      if (c == '>') r.opening = i + 1 - tag_start;
    }
    if ((s & SL) && c == '>') r.selfclosing = i + 1 - tag_start;
    if (c == '>') break;
    s = n;
  }
}

ref_tags main_ref_tags(sv t, std::size_t p) {
  ref_tags r;
  if (lit(t, p, "<ref>") != 0) r.opening = 5;
  if (lit(t, p, "<ref ") == 0) return r;
  // "<ref " text "/" text ">" and "<ref " text ">", texts without "/" and ">".
  const std::size_t gt = t.find('>', p + 5);
  if (gt != sv::npos) {
    std::size_t slashes = 0;
    for (std::size_t i = p + 5; i < gt; ++i) slashes += t[i] == '/' ? 1 : 0;
    // Exactly one "/" before the first ">" makes this form self-closing and none makes it opening.
    // With two or more, only the attribute forms below can still match.
    if (slashes == 1) r.selfclosing = gt + 1 - p;
    if (slashes == 0) r.opening = gt + 1 - p;
  }
  // The attribute forms allow "/" inside quotes. For "<ref name=\"a/b\" />" the count above finds
  // two slashes and sets nothing, while the walk passes A, SP and SL and reports a self-closing
  // tag of 18 bytes.
  ref_tags a;
  ref_attribute_forms(t, p + 5, p, a);
  r.selfclosing = std::max(r.selfclosing, a.selfclosing);
  r.opening = std::max(r.opening, a.opening);
  return r;
}

// The reference tags of an infobox: self-closing "<ref " X ("=" Y)? "/" Z
// ">" and opening "<ref>" or "<ref " X "=" Y ">", X without "/", "=", ">"
// and Y, Z without "/", ">".
ref_tags infobox_ref_tags(sv t, std::size_t p) {
  ref_tags r;
  if (lit(t, p, "<ref>") != 0) r.opening = 5;
  if (lit(t, p, "<ref ") == 0) return r;
  std::size_t i = skip_until(t, p + 5, "/=>");
  bool had_eq = false;
  if (at(t, i) == '=') {
    had_eq = true;
    i = skip_until(t, i + 1, "/>");
  }
  if (at(t, i) == '/') {
    const std::size_t k = skip_until(t, i + 1, "/>");
    if (at(t, k) == '>') r.selfclosing = k + 1 - p;
  } else if (at(t, i) == '>' && had_eq) {
    // An infobox takes the opening form only with an attribute or as the bare "<ref>"; had_eq
    // keeps "<ref x>" from matching.
    r.opening = i + 1 - p;
  }
  return r;
}

// A references tag: "<references", at most one space, "responsive"
// optionally, spaces, an optional "/" and ">"; or "<references " with one
// unquoted attribute, an optional "/" and ">".
std::size_t references_tag(sv t, std::size_t p) {
  if (lit(t, p, "<references") == 0) return 0;
  const std::size_t q = p + 11;
  std::size_t best = 0;
  // Tries to end the tag at k and keeps the longest success, so the optional parts can be tried
  // one after the other. "<references />" matches from q with 14 bytes.
  const auto tail = [&](std::size_t k) {
    while (at(t, k) == ' ') ++k;
    if (at(t, k) == '/') ++k;
    if (at(t, k) == '>') best = std::max(best, k + 1 - p);
  };
  tail(q);
  if (lit(t, q, "responsive") != 0) tail(q + 10);
  if (at(t, q) == ' ' && lit(t, q + 1, "responsive") != 0) tail(q + 11);
  if (at(t, q) == ' ') {
    std::size_t i = skip_until(t, q + 1, "/=>");
    if (at(t, i) == '=') {
      i = skip_until(t, i + 1, "/>");
      if (at(t, i) == '/') ++i;
      if (at(t, i) == '>') best = std::max(best, i + 1 - p);
    }
  }
  return best;
}

// The pattern that won at the current position.
struct choice {
  int id = -1;
  std::size_t len = 0;
  // Only a longer match replaces the current one, so on a tie the pattern considered first wins,
  // and a length of 0 cannot win. The order of the consider calls is therefore the priority; the
  // order of the enum values has no effect.
  void consider(int i, std::size_t l) {
    if (l > len) {
      len = l;
      id = i;
    }
  }
};

// Takes the match: the lexeme runs from the current byte over len bytes.
void take(lexbuf& b, std::size_t len) {
  // The lexeme and cnum must be set before an action runs, since actions read b.lexeme() and
  // nextline reads cnum. Each mode's patterns cover every byte value, so len is at least 1 and
  // reading moves on.
  b.start = b.pos;
  b.pos += len;
  b.curr_p.cnum = static_cast<int64_t>(b.pos);
}

// The end of the input as a match of its own.
void take_eof(lexbuf& b) {
  // The lexeme is empty here and the position stays at the end.
  b.start = b.pos;
  b.curr_p.cnum = static_cast<int64_t>(b.pos);
}

// Being marked noreturn, this function and fail_with may close a switch case without a break or
// return.
[[noreturn]] void fail(const std::string& message) { throw SyntaxError(message); }
[[noreturn]] void fail_with(const char* message, const lexbuf& b) {
  throw SyntaxError(std::string(message) + std::string(b.lexeme()));
}

// ================================================ main and literature modes

enum main_pattern : int {
  M_LBR,
  M_LBR_STAR,
  M_BRACE2,
  M_INFOBOX,
  M_CLOSE_BRACE2,
  M_BRACK2,
  M_FILE,
  M_CAT,
  M_CLOSE_BRACK2,
  M_HEADING,
  M_COMMENT,
  M_DASH_CLOSE,
  M_MATH,
  M_REF_SELF,
  M_REF_OPEN,
  M_PUNCT,
  M_PUNCT_SPACES,
  M_WORD,
  M_LT
};

// A byte at which no pattern of the running text but the single word byte
// can start: a run of them is one word byte after the other.
bool plain_in_main(uc c) {
  // Bytes listed here can start another pattern. A new pattern of the running text must have its
  // first byte added, or match_main will run over it inside a word.
  switch (c) {
    case ' ':
    case '\t':
    case 0xA0:
    case '\n':
    case '\r':
    case '\\':
    case '{':
    case '}':
    case '[':
    case ']':
    case '=':
    case '<':
    case '-':
    case '!':
    case ',':
    case '.':
    case ':':
    case ';':
    case '?':
      return false;
    default:
      return true;
  }
}

choice match_main(lexbuf& b, bool lit_mode) {
  const sv t = b.text;
  const std::size_t p = b.pos;
  choice c;
  const int b0 = at(t, p);
  // Takes the plain bytes as one match. The result is the same as byte by byte, since M_WORD only
  // appends to wordbuffer. The cast needs a real byte, so both callers deal with the end of the
  // input first.
  if (b0 != '<' && plain_in_main(static_cast<uc>(b0))) {
    std::size_t i = p + 1;
    while (i < t.size() && plain_in_main(static_cast<uc>(t[i]))) ++i;
    c.consider(M_WORD, i - p);
    return c;
  }
  const std::size_t lbr = line_break_run(b, p);
  c.consider(M_LBR, lbr);
  // One byte longer than the plain break, so it wins whenever a "*" follows: "\n*" gives 2 against
  // 1. Further stars stay in the text of the entry.
  if (lit_mode && lbr != 0 && at(t, p + lbr) == '*') c.consider(M_LBR_STAR, lbr + 1);
  switch (b0) {
    case '{':
      c.consider(M_BRACE2, lit(t, p, "{{"));
      // Longer openings beat shorter ones by length alone: 9 bytes for the infobox against 2 for a
      // template, and likewise for files and categories against plain links.
      c.consider(M_INFOBOX, lit(t, p, "{{Infobox"));
      break;
    case '}':
      c.consider(M_CLOSE_BRACE2, lit(t, p, "}}"));
      break;
    case '[':
      c.consider(M_BRACK2, lit(t, p, "[["));
      c.consider(M_FILE, std::max(lit(t, p, "[[Datei:"), lit(t, p, "[[Image:")));
      c.consider(M_CAT, lit(t, p, "[[Kategorie:"));
      break;
    case ']':
      c.consider(M_CLOSE_BRACK2, lit(t, p, "]]"));
      break;
    case '=':
      c.consider(M_HEADING, heading(b, p));
      break;
    case '-':
      c.consider(M_DASH_CLOSE, dash_close(b, p));
      break;
    case '<': {
      c.consider(M_COMMENT, lit(t, p, "<!--"));
      c.consider(M_MATH, math_open(t, p));
      const ref_tags r = main_ref_tags(t, p);
      // Must be considered before the opening tag, because both can match with the same length and
      // the first then wins.
      c.consider(M_REF_SELF, r.selfclosing);
      c.consider(M_REF_OPEN, r.opening);
      break;
    }
    default:
      break;
  }
  if (b0 >= 0 && is_punct(static_cast<uc>(b0))) c.consider(M_PUNCT, 1);
  c.consider(M_PUNCT_SPACES, punct_spaces(t, p, true));
  if (b0 != '<') {
    c.consider(M_WORD, 1);
  } else {
    // "<" before "m" or "r" is not taken as two bytes of text, so a formula or reference tag that
    // fits none of the forms falls to M_LT and fails the page. A references tag is the exception:
    // it is kept as text.
    c.consider(M_WORD, std::max(lt_pair(t, p, "mr"), references_tag(t, p)));
    c.consider(M_LT, 1);
  }
  return c;
}

// The heading's level and title: the shorter of the two "=" runs, and the
// bytes between them.
void split_heading(sv lexeme, int64_t& level, std::string& title) {
  std::size_t open = 0;
  while (open < lexeme.size() && lexeme[open] == '=') ++open;
  std::size_t close = 0;
  while (close < lexeme.size() - open && lexeme[lexeme.size() - 1 - close] == '=') ++close;
  // Surplus "=" are dropped: "=== A ==" has 3 before and 2 after, which gives level 2 and the
  // title " A ".
  level = static_cast<int64_t>(std::min(open, close));
  title = std::string(lexeme.substr(open, lexeme.size() - open - close));
}

// The text of a mark followed by spaces: the mark (or nothing) and one space.
std::string mark_and_space(sv lexeme) {
  // Shortens a run of spaces to one: ",   " becomes ", " and "   " becomes " ".
  std::string r;
  if (!lexeme.empty() && is_punct(static_cast<uc>(lexeme[0]))) r += lexeme[0];
  r += ' ';
  return r;
}

// The actions that running text and literature list share.
lexer_state* main_common(int id, lexer_state& s, lexbuf& b) {
  switch (id) {
    case M_LBR:
      nextline(b);
      // The word has to reach the line before the break does. A whole run of blanks and breaks
      // leaves one "\n", so "a \n\n b" becomes "a\nb".
      flush_word(s);
      add_string_line(s, "\n");
      return continue_(s, b);
    case M_BRACE2:
      // No flush is needed, because a template hands up pairs but no text. A word around it stays
      // whole: "Ha{{x}}us" is read as "Haus".
      return delegate(s, read_bracebox, b);
    case M_INFOBOX:
      return delegate(s, read_infobox, b);
    case M_CLOSE_BRACE2:
      fail_with("{read_main} Unexpected symbol (missing {{): ", b);
    case M_BRACK2:
      // The link's line text is appended straight to the parent's linebuffer. A word or separator
      // still pending here would otherwise land behind it.
      flush_word(s);
      return delegate(s, read_brackbox, b, "Wikilink");
    case M_FILE:
      flush_word(s);
      return delegate(s, read_brackbox_file, b);
    case M_CAT:
      flush_word(s);
      return delegate(s, read_brackbox_cat, b);
    case M_CLOSE_BRACK2:
      fail_with("{read_main} Unexpected symbol (missing [[): ", b);
    case M_COMMENT:
      return delegate(s, read_comment, b);
    case M_DASH_CLOSE:
      fail_with("{read_main} Unexpected symbol (missing <!--): ", b);
    case M_MATH:
      return delegate(s, ignore_math, b);
    case M_REF_SELF:
      return continue_(s, b);
    case M_REF_OPEN:
      return delegate(s, ignore_ref, b);
    case M_PUNCT:
      add_sep_flush_word(s, b.lexeme());
      return continue_(s, b);
    case M_PUNCT_SPACES:
      add_sep_flush_word(s, mark_and_space(b.lexeme()));
      return continue_(s, b);
    case M_WORD:
      add_string_word(s, b.lexeme());
      return continue_(s, b);
    default:
      break;
  }
  throw Velk::Never("Wiki_pg_lexer: no action for a pattern of the running text");
}

}  // namespace

lexer_state* read_main(lexer_state& s, lexbuf& b) {
  if (b.pos >= b.text.size()) {
    take_eof(b);
    // The section takes only linebuffer, so the last word must be flushed first. Setting b.result
    // and returning null is what ends the loop in run.
    flush_word(s);
    push_line_to_section(s);
    s.sections.push_back(std::move(s.curr_Section));
    s.curr_Section = section{};
    b.result = token_of_state(s);
    return nullptr;
  }
  const choice c = match_main(b, false);
  take(b, c.len);
  switch (c.id) {
    case M_HEADING: {
      int64_t level = 0;
      std::string title;
      split_heading(b.lexeme(), level, title);
      // The order matters: the pending word goes to the line, the line to the old section, and the
      // buffers are emptied before the new section opens. Without clear_line the old text would be
      // added again to the next section.
      flush_word(s);
      push_line_to_section(s);
      clear_line(s);
      gotoNextSection(s, level, title);
      // The name may stand anywhere in the title, as in "Literatur und Links", but the case must
      // match. The page state stays as the parent, and main_lit adds its text to the page's
      // sections.
      if (title.find("Literatur") != std::string::npos) return delegate(s, main_lit, b);
      return continue_(s, b);
    }
    case M_LT:
      fail_with("{read_main} Illegal character: ", b);
    default:
      return main_common(c.id, s, b);
  }
}

lexer_state* main_lit(lexer_state& s, lexbuf& b) {
  if (b.pos >= b.text.size()) {
    take_eof(b);
    flush_word(s);
    // Throws if there is no parent, so s.parent can be followed on the next line.
    push_line_to_parent_section(s);
    lexer_state& page = *s.parent;
    // The pairs the list has gathered since its heading (links, templates,
    // comments, and the categories at the end of a page) stay with the
    // page, as they do when a heading ends the list.
    append_pairs(page.kvs, s.kvs);
    page.sections.push_back(std::move(page.curr_Section));
    page.curr_Section = section{};
    // The token is made from the page state, not from the list, because sections, pairs and index
    // belong to the page.
    b.result = token_of_state(page);
    return nullptr;
  }
  const choice c = match_main(b, true);
  take(b, c.len);
  switch (c.id) {
    case M_LBR_STAR:
      // What was read up to the "*" belongs to the entry before, or to the heading's own text for
      // the first entry, so it is stored before the new section opens.
      flush_word(s);
      push_line_to_parent_section(s);
      clear_line(s);
      gotoNextLitSection(s);
      // Set only after gotoNextLitSection, which needs the old value to place the first entry one
      // level deeper.
      s.list_started = 1;
      return continue_(s, b);
    case M_HEADING: {
      int64_t level = 0;
      std::string title;
      split_heading(b.lexeme(), level, title);
      flush_word(s);
      push_line_to_parent_section(s);
      clear_line(s);
      gotoNextSection(*s.parent, level, title);
      // clear_line has emptied the buffers, so the text flags hand up nothing and the "Literatur"
      // pair has an empty value. What matters is the list's pairs, which follow the ATITEL pairs
      // of the new heading.
      return return_(s, b, std::string("Literatur"), {true, true, true, true, false});
    }
    case M_LT:
      fail_with("{main_lit} Illegal character: ", b);
    default:
      return main_common(c.id, s, b);
  }
}

// ============================================================ templates

namespace {

// Shared by templates, infoboxes and links. "]]" has two ids because it is an error inside braces
// but the end of a link.
enum nested_pattern : int {
  N_LBR,
  N_CLOSE_BRACE2,
  N_BRACE2,
  N_BRACK2,
  N_FILE,
  N_CAT,
  N_CLOSE_BRACK2,
  N_COMMENT,
  N_DASH_CLOSE,
  N_MATH,
  N_REF_SELF,
  N_REF_OPEN,
  N_BAR,
  N_EQ,
  N_CLOSE_BRACK2_LINK,
  N_SPACES,
  N_PUNCT,
  N_PUNCT_SPACES,
  N_WORD,
  N_LT
};

// Hands up the pairs and no text, so the construct leaves nothing in the parent's running text.
const return_flags only_kv{true, false, false, false, false};

// The constructs that templates and infoboxes open.
lexer_state* brace_opening(int id, lexer_state& s, lexbuf& b) {
  switch (id) {
    case N_BRACE2:
      flush_word(s);
      return delegate(s, read_bracebox, b);
    case N_BRACK2:
      flush_word(s);
      return delegate(s, read_brackbox, b);
    case N_FILE:
      flush_word(s);
      return delegate(s, read_brackbox_file, b);
    case N_CAT:
      flush_word(s);
      return delegate(s, read_brackbox_cat, b);
    case N_CLOSE_BRACK2:
      fail_with("Unexpected symbol (missing [[): ", b);
    case N_COMMENT:
      return delegate(s, read_comment, b);
    case N_DASH_CLOSE:
      fail_with("Unexpected symbol (missing <!--): ", b);
    case N_MATH:
      return delegate(s, ignore_math, b);
    case N_REF_SELF:
      return continue_(s, b);
    case N_REF_OPEN:
      return delegate(s, ignore_ref, b);
    case N_PUNCT:
      add_sep_flush_word(s, b.lexeme());
      return continue_(s, b);
    case N_PUNCT_SPACES:
      add_sep_flush_word(s, mark_and_space(b.lexeme()));
      return continue_(s, b);
    case N_WORD:
      add_string_word(s, b.lexeme());
      return continue_(s, b);
    case N_LBR:
      // take has already moved cnum behind the run, as nextline needs.
      nextline(b);
      flush_word(s);
      add_string_line(s, "\n");
      return continue_(s, b);
    default:
      break;
  }
  throw Velk::Never("Wiki_pg_lexer: no action for a pattern of a template");
}

// The openings that templates and infoboxes share, in their order.
void consider_brace_openings(choice& c, lexbuf& b, sv t, std::size_t p) {
  c.consider(N_BRACE2, lit(t, p, "{{"));
  c.consider(N_BRACK2, lit(t, p, "[["));
  c.consider(N_FILE, lit(t, p, "[[Datei:"));
  c.consider(N_CAT, lit(t, p, "[[Kategorie:"));
  c.consider(N_CLOSE_BRACK2, lit(t, p, "]]"));
  c.consider(N_COMMENT, lit(t, p, "<!--"));
  c.consider(N_DASH_CLOSE, dash_close(b, p));
  c.consider(N_MATH, lit(t, p, "<math>"));
}

// A single "[", "{" or "}".
std::size_t single_bracket(sv t, std::size_t p) {
  // Lets a lone bracket pass as text. Doubled ones are matched with 2 bytes by the other patterns
  // and win over this.
  const int b0 = at(t, p);
  return b0 == '[' || b0 == '{' || b0 == '}' ? 1 : 0;
}

bool bracebox_excluded(uc c) {
  // "|" and "=" are ordinary here, so the parameters of a template stay in its value:
  // "{{Zitat|Text=abc}}" gives Vorlage/"Zitat|Text=abc".
  return c == '\n' || c == ' ' || is_punct(c) || c == '<' || c == '[' || c == '{' || c == '}';
}

bool infobox_excluded(uc c) {
  // Spaces are not excluded, so "New York" is one word here, while "=" and "|" end a word because
  // they part keys from values.
  return c == '\n' || is_punct(c) || c == '<' || c == '=' || c == '[' || c == '\\' || c == '{' ||
         c == '|' || c == '}';
}

}  // namespace

lexer_state* read_bracebox(lexer_state& s, lexbuf& b) {
  if (b.pos >= b.text.size()) {
    take_eof(b);
    fail("{read_bracebox} Bracebox is not terminated.");
  }
  const sv t = b.text;
  const std::size_t p = b.pos;
  choice c;
  c.consider(N_LBR, line_break_run(b, p));
  c.consider(N_CLOSE_BRACE2, lit(t, p, "}}"));
  consider_brace_openings(c, b, t, p);
  c.consider(N_REF_OPEN, lit(t, p, "<ref>"));
  c.consider(N_PUNCT, at(t, p) >= 0 && is_punct(static_cast<uc>(t[p])) ? 1 : 0);
  c.consider(N_PUNCT_SPACES, punct_spaces(t, p, true));
  c.consider(N_WORD, std::max({run_of(t, p, bracebox_excluded), lt_pair(t, p, "!m"),
                               single_bracket(t, p)}));
  c.consider(N_LT, at(t, p) == '<' ? 1 : 0);
  take(b, c.len);
  switch (c.id) {
    case N_CLOSE_BRACE2:
      return return_(s, b, std::string("Vorlage"), only_kv);
    case N_LT:
      fail_with("{read_bracebox} Illegal bracebox character: ", b);
    default:
      return brace_opening(c.id, s, b);
  }
}

lexer_state* read_infobox(lexer_state& s, lexbuf& b) {
  if (b.pos >= b.text.size()) {
    take_eof(b);
    fail("{read_infobox} Bracebox is not terminated.");
  }
  const sv t = b.text;
  const std::size_t p = b.pos;
  choice c;
  c.consider(N_LBR, line_break_run(b, p));
  c.consider(N_BAR, at(t, p) == '|' ? 1 : 0);
  c.consider(N_EQ, at(t, p) == '=' ? 1 : 0);
  c.consider(N_CLOSE_BRACE2, lit(t, p, "}}"));
  consider_brace_openings(c, b, t, p);
  const ref_tags r = infobox_ref_tags(t, p);
  c.consider(N_REF_SELF, r.selfclosing);
  c.consider(N_REF_OPEN, r.opening);
  c.consider(N_PUNCT, at(t, p) >= 0 && is_punct(static_cast<uc>(t[p])) ? 1 : 0);
  c.consider(N_PUNCT_SPACES, punct_spaces(t, p, false));
  c.consider(N_WORD,
             std::max({run_of(t, p, infobox_excluded), lt_pair(t, p, "!m"), single_bracket(t, p)}));
  c.consider(N_LT, at(t, p) == '<' ? 1 : 0);
  take(b, c.len);
  switch (c.id) {
    case N_BAR:
      // The first "|" ends the type, later ones end a value. In "{{Infobox Ort", a line break and
      // "| name = X", the first "|" stores Infobox-Typ/"Ort"; the "=" then moves " name " to the
      // key, and the next "|" stores "X" under it.
      add_k_ln_to_ib(s, empty_infobox(s) ? std::string("Infobox-Typ") : peek_ib_key(s));
      clear_line(s);
      return continue_(s, b);
    case N_EQ:
      // Before the first "|" no pair exists yet, so a "=" there has no key to its left and fails
      // the page.
      if (empty_infobox(s)) fail_with("Unexpected symbol in Infobox Title: ", b);
      push_ib_key(s);
      clear_line(s);
      return continue_(s, b);
    case N_CLOSE_BRACE2:
      return return_(s, b, std::string("Vorlage"), {true, false, false, false, true});
    case N_LT:
      fail_with("{read_infobox} Illegal bracebox character: ", b);
    default:
      return brace_opening(c.id, s, b);
  }
}

// ================================================================= links

namespace {

// Links hand up their text as well as their pairs, because the words of a link are part of the
// sentence around it.
const return_flags link_flags{true, true, true, true, false};

// What the four link modes share: "]]", "[[", comments, and their failure.
void consider_link_common(choice& c, sv t, std::size_t p) {
  c.consider(N_CLOSE_BRACK2_LINK, lit(t, p, "]]"));
  c.consider(N_BRACK2, lit(t, p, "[["));
}

void consider_comment_marks(choice& c, lexbuf& b, sv t, std::size_t p) {
  c.consider(N_COMMENT, lit(t, p, "<!--"));
  c.consider(N_DASH_CLOSE, dash_close(b, p));
}

// A single "[" or "]".
std::size_t single_square(sv t, std::size_t p) {
  const int b0 = at(t, p);
  return b0 == '[' || b0 == ']' ? 1 : 0;
}

lexer_state* link_common(int id, lexer_state& s, lexbuf& b) {
  switch (id) {
    case N_BRACK2:
      flush_word(s);
      return delegate(s, read_brackbox, b);
    case N_COMMENT:
      return delegate(s, read_comment, b);
    case N_DASH_CLOSE:
      fail_with("Unexpected symbol (missing <!--): ", b);
    case N_SPACES:
      // A run of spaces becomes a single one, as it does in mark_and_space.
      add_sep_flush_word(s, " ");
      return continue_(s, b);
    case N_PUNCT:
      add_sep_flush_word(s, b.lexeme());
      return continue_(s, b);
    case N_PUNCT_SPACES:
      add_sep_flush_word(s, mark_and_space(b.lexeme()));
      return continue_(s, b);
    case N_WORD:
      add_string_word(s, b.lexeme());
      return continue_(s, b);
    default:
      break;
  }
  throw Velk::Never("Wiki_pg_lexer: no action for a pattern of a link");
}

}  // namespace

lexer_state* read_brackbox(lexer_state& s, lexbuf& b) {
  if (b.pos >= b.text.size()) {
    take_eof(b);
    fail("{read_brackbox} Bracketbox is not terminated.");
  }
  const sv t = b.text;
  const std::size_t p = b.pos;
  choice c;
  consider_link_common(c, t, p);
  c.consider(N_BAR, at(t, p) == '|' ? 1 : 0);
  consider_comment_marks(c, b, t, p);
  c.consider(N_SPACES, spaces(t, p));
  const auto excluded = [](uc x) {
    return x == ' ' || x == '<' || x == '[' || x == ']' || x == '|';
  };
  c.consider(N_WORD, std::max({run_of(t, p, excluded), lt_pair(t, p, "!"), single_square(t, p)}));
  c.consider(N_LT, at(t, p) == '<' ? 1 : 0);
  take(b, c.len);
  switch (c.id) {
    case N_CLOSE_BRACK2_LINK:
      // Without a "|" the same text serves as the link's target, stored as the pair, and as the
      // words shown in the parent.
      return return_(s, b, std::string("Wikilink"), link_flags);
    case N_BAR:
      // The text so far is the target. It is stored and cleared, so only what follows "|" goes up
      // as text: "[[Berlin|Hauptstadt]]" gives Wikilink/Berlin and the word "Hauptstadt".
      add_k_ln(s, "Wikilink");
      clear_line(s);
      switch_read(s, read_brackboxalt);
      return continue_(s, b);
    case N_LT:
      fail_with("{read_brackbox} Illegal bracketbox character: ", b);
    default:
      return link_common(c.id, s, b);
  }
}

lexer_state* read_brackboxalt(lexer_state& s, lexbuf& b) {
  if (b.pos >= b.text.size()) {
    take_eof(b);
    fail("{read_brackboxalt} Bracketbox is not terminated.");
  }
  const sv t = b.text;
  const std::size_t p = b.pos;
  choice c;
  consider_link_common(c, t, p);
  consider_comment_marks(c, b, t, p);
  c.consider(N_SPACES, spaces(t, p));
  const auto excluded = [](uc x) { return x == ' ' || x == '<' || x == '[' || x == ']'; };
  c.consider(N_WORD, std::max({run_of(t, p, excluded), lt_pair(t, p, "!"), single_square(t, p)}));
  c.consider(N_LT, at(t, p) == '<' ? 1 : 0);
  take(b, c.len);
  switch (c.id) {
    case N_CLOSE_BRACK2_LINK:
      // No key is given, because read_brackbox has already stored the pair at the "|".
      return return_(s, b, std::nullopt, link_flags);
    case N_LT:
      fail_with("{read_brackboxalt} Illegal character: ", b);
    default:
      return link_common(c.id, s, b);
  }
}

lexer_state* read_brackbox_cat(lexer_state& s, lexbuf& b) {
  if (b.pos >= b.text.size()) {
    take_eof(b);
    fail("{read_brackbox_cat} Bracketbox is not terminated.");
  }
  const sv t = b.text;
  const std::size_t p = b.pos;
  choice c;
  consider_link_common(c, t, p);
  consider_comment_marks(c, b, t, p);
  c.consider(N_BAR, at(t, p) == '|' ? 1 : 0);
  c.consider(N_PUNCT, at(t, p) >= 0 && is_punct(static_cast<uc>(t[p])) ? 1 : 0);
  c.consider(N_PUNCT_SPACES, punct_spaces(t, p, true));
  const auto excluded = [](uc x) {
    return is_punct(x) || x == '<' || x == '[' || x == ']' || x == '|';
  };
  c.consider(N_WORD, std::max({run_of(t, p, excluded), lt_pair(t, p, "!"), single_square(t, p)}));
  c.consider(N_LT, at(t, p) == '<' ? 1 : 0);
  take(b, c.len);
  switch (c.id) {
    case N_CLOSE_BRACK2_LINK:
      // The opening has consumed "[[Kategorie:", so the value is the bare name. A category leaves
      // no text in the page.
      return return_(s, b, std::string("Kategorie"), only_kv);
    case N_BAR:
      // What follows "|" is read but not kept: "[[Kategorie:Ort in Hessen|Name]]" stores "Ort in
      // Hessen". Text gathered before stays in the buffers and can still be flushed.
      stop_buffering(s);
      return continue_(s, b);
    case N_LT:
      fail_with("{read_brackbox_cat} Illegal character: ", b);
    default:
      return link_common(c.id, s, b);
  }
}

lexer_state* read_brackbox_file(lexer_state& s, lexbuf& b) {
  if (b.pos >= b.text.size()) {
    take_eof(b);
    fail("{read_brackbox_file} Bracketbox is not terminated.");
  }
  const sv t = b.text;
  const std::size_t p = b.pos;
  choice c;
  consider_link_common(c, t, p);
  consider_comment_marks(c, b, t, p);
  c.consider(N_PUNCT, at(t, p) >= 0 && is_punct(static_cast<uc>(t[p])) ? 1 : 0);
  c.consider(N_PUNCT_SPACES, punct_spaces(t, p, true));
  // "|" is not excluded, so the options stay in the value: "[[Datei:A.jpg|mini|Text]]" gives
  // Datei/"A.jpg|mini|Text".
  const auto excluded = [](uc x) { return is_punct(x) || x == '<' || x == '[' || x == ']'; };
  c.consider(N_WORD, std::max({run_of(t, p, excluded), lt_pair(t, p, "!"), single_square(t, p)}));
  c.consider(N_LT, at(t, p) == '<' ? 1 : 0);
  take(b, c.len);
  switch (c.id) {
    case N_CLOSE_BRACK2_LINK:
      return return_(s, b, std::string("Datei"), only_kv);
    case N_LT:
      fail_with("{read_brackbox_file} Illegal character: ", b);
    default:
      return link_common(c.id, s, b);
  }
}

// ================================================ comments, formulas, refs

lexer_state* read_comment(lexer_state& s, lexbuf& b) {
  const sv t = b.text;
  const std::size_t p = b.pos;
  if (p >= t.size()) {
    take_eof(b);
    fail("{read_comment} Comment is not terminated.");
  }
  if (t[p] != '-') {
    const std::size_t dash = t.find('-', p);
    // Jumps to the next "-", or to the end of the text, where the next step reports the open
    // comment.
    take(b, (dash == sv::npos ? t.size() : dash) - p);
    return continue_(s, b);
  }
  std::size_t i = p;
  while (at(t, i) == '-') ++i;
  const int next = at(t, i);
  if (i - p >= 2 && next == '>') {
    take(b, i + 1 - p);
    // No text was collected, so the "Kommentar" pair has an empty value and nothing is added to
    // the parent's line.
    return return_(s, b, std::string("Kommentar"), {true, true, true, false, false});
  }
  if (next >= 0 && next != '>') {
    // The byte after the dashes is neither "-" nor ">", so it cannot belong to the closing mark
    // and is skipped with them.
    take(b, i + 1 - p);
    return continue_(s, b);
  }
  // Reached by a single "-" before ">" and by dashes that end the text.
  take(b, 1);
  fail_with("{read_comment} Illegal character: ", b);
}

namespace {

// The formula and reference modes: everything up to the closing tag,
// which leaves the placeholder in the running text.
lexer_state* ignore_until(lexer_state& s, lexbuf& b, sv closing, const char* placeholder,
                          const char* key, const char* illegal, const char* unterminated) {
  const sv t = b.text;
  const std::size_t p = b.pos;
  if (p >= t.size()) {
    take_eof(b);
    fail(unterminated);
  }
  if (t[p] != '<') {
    const std::size_t lt = t.find('<', p);
    take(b, (lt == sv::npos ? t.size() : lt) - p);
    add_string(s, b.lexeme());
    return continue_(s, b);
  }
  std::size_t k = 0;
  while (k < closing.size() && p + k < t.size() && t[p + k] == closing[k]) ++k;
  if (k == closing.size()) {
    take(b, k);
    // Comes before the return, so the placeholder serves both as the value of the pair and as the
    // text handed up: a formula gives Math/"[[Math]]".
    replace_string(s, placeholder);
    return return_(s, b, std::string(key), {true, true, true, true, false});
  }
  if (p + k < t.size()) {
    take(b, k + 1);
    add_string(s, b.lexeme());
    return continue_(s, b);
  }
  // The text ends in the middle of a possible closing tag.
  take(b, 1);
  fail_with(illegal, b);
}

}  // namespace

lexer_state* ignore_math(lexer_state& s, lexbuf& b) {
  return ignore_until(s, b, "</math>", "[[Math]]", "Math",
                      "{ignore_math} Illegal character: ", "{ignore_math} Not terminated.");
}

lexer_state* ignore_ref(lexer_state& s, lexbuf& b) {
  return ignore_until(s, b, "</ref>", "[[Ref]]", "Ref",
                      "{ignore_ref} Illegal character: ", "{ignore_ref} Not terminated.");
}

// ========================================================= entry rules

token run(lexer_state* s, lexbuf& b) {
  while (s != nullptr) s = s->read(*s, b);
  // Each reader handles one match and names the state to step next. Null comes only from the
  // end-of-input branches of read_main and main_lit, which have set b.result by then.
  token t = std::move(*b.result);
  b.result.reset();
  return t;
}

namespace {

// The states of the pages read on this thread, kept for the next page so
// that their buffers are reused; a state that grew large is let go.
thread_local std::vector<std::unique_ptr<lexer_state>> thread_spares;

void keep_spares(lexbuf& b) {
  // Takes both lists, since a failed page leaves its open constructs in states. At most 64 states
  // are kept, each with less than 1 MiB in the two buffers measured; clear destroys the others.
  for (auto* l : {&b.states, &b.spare_states}) {
    for (std::unique_ptr<lexer_state>& s : *l)
      if (thread_spares.size() < 64 &&
          s->linebuffer.capacity() + s->curr_Section.content.capacity() < (1u << 20))
        thread_spares.push_back(std::move(s));
    l->clear();
  }
}

token start_page(lexbuf& b, std::optional<std::vector<index_pair>> index) {
  // States left in the buffer go to the thread's pool first, and then the whole pool is lent to
  // the buffer. Reading starts at b.pos, which is not reset here.
  keep_spares(b);
  b.spare_states.swap(thread_spares);
  b.result.reset();
  lexer_state* page = open_state(b, read_main, nullptr, std::move(index), "INHALT");
  try {
    token t = run(page, b);
    keep_spares(b);
    return t;
  } catch (...) {
    // A failed page gives its states back too, so the pool survives a bad page. The exception then
    // goes on to the caller.
    keep_spares(b);
    throw;
  }
}

}  // namespace

token start(lexbuf& b) { return start_page(b, std::nullopt); }

// The empty vector turns indexing on, whereas start passes no index at all and push_word then
// records nothing.
token start_with_index(lexbuf& b) { return start_page(b, std::vector<index_pair>{}); }

}  // namespace Wiki_pg_lexer
