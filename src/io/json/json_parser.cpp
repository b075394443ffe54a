// The two JSON grammars as one recursive descent with a token of look-ahead:
// the look-ahead tells a member name (a quoted token followed by a colon)
// from a quoted value.
#include "io/json/json_parser.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <iterator>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/scheme/read_names.hpp"
#include "core/types/types_print_guard.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"
#include "core/util/run_limits.hpp"
#include "io/text/shared_cells.hpp"

namespace Json_parser {

using namespace Types;
using Json_lexer::tok;
using Json_lexer::token;

namespace {

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Whether the text begins as a number with letters may: a hexadecimal,
// octal, binary or unsigned integer (looked at without signs, apostrophes
// and underscores, as the number readers drop some of them). Infinity and
// not-a-number are no such head: as quoted texts they are words.
bool lettered_number_head(const std::string& s) {
  std::string head;
  for (const char c : s) {
    if (c == '\'' || c == '_' || c == '+' || c == '-') continue;
    head += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (head.size() == 2) break;
  }
  return head.size() >= 2 && head[0] == '0' && (head[1] == 'x' || head[1] == 'o' || head[1] == 'b' || head[1] == 'u');
}

// A number token read as a decimal. std::from_chars reads its digits as
// strtod does, to the nearest double, without a copy; a number beyond the
// range of doubles it leaves to the number reader (infinity, or zero).
double float_of_token(std::string_view s) {
  double x = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), x);
  if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return x;
  return Util::float_of_string(std::string(s));
}

}  // namespace

std::string tag_name_of_key(std::string_view key) {
  std::string name;
  name.reserve(key.size() + 1);
  if (key.empty() || (key.front() >= '0' && key.front() <= '9')) name += '_';
  for (const char c : key) {
    const auto u = static_cast<unsigned char>(c);
    if (c >= 'a' && c <= 'z') {
      name += static_cast<char>(c - 'a' + 'A');
    } else if (u <= ' ' || u == 0x7F || std::string_view("()|,#?!;\"").find(c) != std::string_view::npos) {
      name += '_';
    } else {
      name += c;
    }
  }
  return name;
}

namespace {

// A letter other than those of exponents (e, E) and of the power-of-ten
// literals (m).
bool letter_of_no_number(const std::string& s) {
  for (const char c : s) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter && c != 'e' && c != 'E' && c != 'm') return true;
  }
  return false;
}

}  // namespace

bool is_onr_text(const std::string& s) {
  const std::vector<std::string> parts = Cmp_tab::split_str(s);
  return !parts.empty() && std::all_of(parts.begin(), parts.end(), [](const std::string& p) {
    return Value_util::int_of_text(p).has_value();
  });
}

Tabment typed_string_value(const std::string& s) {
  // The texts that the literal typing takes for a text or a word are known
  // without asking it (it is timed per call and tries number readings that
  // fail by exception): a blank makes a text; unless the text begins like
  // a number with letters (or with white space, which the number readers
  // skip), a letter that no other number holds makes a word, and so does
  // the lack of digits (but for "|", "si" and "no").
  if (s.find(' ') != std::string::npos) return El_tab(String_v(s));
  const bool space_first = !s.empty() && (s[0] == '\t' || s[0] == '\n' || s[0] == '\v' || s[0] == '\f' || s[0] == '\r');
  if (!space_first && !lettered_number_head(s) && s != "|" && s != "si" && s != "no") {
    if (letter_of_no_number(s)) return El_tab(Stringi_v(s));
    if (s.find_first_of("0123456789") == std::string::npos) return El_tab(Stringi_v(s));
  }
  Tabment t;
  try {
    t = Value_util::suggest_El_tab(s);
  } catch (const Velk::Failure&) {
    // A text the typing guessed as a number but could not read (0x1F):
    // the word as written.
    return El_tab(Stringi_v(s));
  }
  // A quoted decimal number is the order number written (a version such as
  // "1.10" keeps its digits), where it is one: every part between its
  // points an integer. Other texts that read as a decimal ("nan", "inf",
  // ".5", "1.5e3") stay the word written; as an order number no reader
  // would take them back.
  if (t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Float_v)
    return is_onr_text(s) ? El_tab(Onr_v(s)) : El_tab(Stringi_v(s));
  return t;
}

namespace {

// The members of single values read so far under one name, by the kind
// of the value's token and its text: equal members share one node (see
// shared_cells.hpp for when a name's values stop being kept).
class shared_values {
 public:
  const Tabment* find(tok kind, std::string_view text) {
    ++seen_;
    return by_kind_[static_cast<size_t>(kind)].find(text);
  }
  // `read`, `size`: how far the text is read, of how many bytes: the members
  // of the name to come are estimated from those seen so far.
  void add(tok kind, std::string_view text, const Tabment& t, size_t read, size_t size) {
    const double expected = static_cast<double>(seen_) * static_cast<double>(size) / static_cast<double>(std::max<size_t>(read, 1));
    by_kind_[static_cast<size_t>(kind)].keep(text, t, static_cast<size_t>(expected));
  }

 private:
  std::array<Shared_cells::table, static_cast<size_t>(tok::SNR) + 1> by_kind_;
  size_t seen_ = 0;
};

// The shared members by member name, for at most 1024 names.
class shared_members {
 public:
  shared_values* find(const std::string& name) {
    const auto it = by_name_.find(name);
    if (it != by_name_.end()) return &it->second;
    if (by_name_.size() >= 1024) return nullptr;
    return &by_name_[name];
  }

 private:
  std::unordered_map<std::string, shared_values> by_name_;
};

class parser {
 public:
  parser(Json_lexer::lexer& lx, bool typed, int64_t limit, bool verbatim = false)
      : lx_(lx), typed_(typed), verbatim_(verbatim), limit_(limit) {}

  // A key whose name is a base type name gets "_" (Read_names): as many
  // as it takes to meet no name of the document, which is known only once
  // the whole text is read. The text is read again in the rare case that a
  // key of the document was such a name with the "_" already.
  // The elements of the top array handed to take as they are read (see
  // main0_elements).
  std::optional<Tabment> elements(const element_taker& take) {
    take_ = &take;
    const Json_lexer::lexer start = lx_;
    advance();
    if (cur_.kind != tok::L_BRACK) return std::nullopt;
    lx_ = start;
    try {
      Tabment t = read_all();
      if (settle_suffixes() || t.kind() != tbt_kind::Coll_t || t.coll_contents().kind() == tabc_kind::Empty_c)
        return std::nullopt;
      return t;
    } catch (const stopped&) {
      return std::nullopt;
    }
  }

  // Whether the taker of elements let go of them (element_verdict::plain).
  bool taker_let_go() const { return plain_; }

  Tabment main() {
    const Json_lexer::lexer start = lx_;
    Tabment t = read_all();
    if (!settle_suffixes()) return t;
    t = Tabment();
    lx_ = start;
    stack_.clear();
    open_ = 0;
    top_ = nullptr;
    path_.clear();
    shared_ = shared_members();
    for (open_object& o : objects_) o.known.clear();
    return read_all();
  }

 private:
  Tabment read_all() {
    advance();
    if (cur_.kind == tok::EOF_) return Empty_t;
    Tabment t = value(true, 1);
    if (cur_.kind != tok::EOF_) error(cur_, "expected the end of the text after its value");
    return t;
  }

  // The tag name of a key (tag_name_of_key) with the "_" of a base type
  // name. Keeps which base type names were met, and which of them were met
  // with "_" already, for settle_suffixes.
  std::string name_of_key(std::string_view key) {
    std::string name = tag_name_of_key(key);
    const int base = Read_names::reserved_index(name);
    if (base >= 0) {
      used_ |= 1U << base;
      name.append(suffix_[static_cast<size_t>(base)], '_');
      return name;
    }
    if (Read_names::is_marked_on_reading(name)) return Read_names::outside_name(std::move(name));
    if (name.empty() || name.back() != '_') return name;
    const size_t stem = name.find_last_not_of('_') + 1;
    const int suffixed = Read_names::reserved_index(std::string_view(name).substr(0, stem));
    if (suffixed >= 0) taken_[static_cast<size_t>(suffixed)].insert(name.size() - stem);
    return name;
  }

  // name_of_key of a member's key, where the key at the same place of the
  // object read before gave it (the objects of an array mostly repeat
  // their keys; what name_of_key notes of a key it notes once).
  // Each depth keeps its own keys, so that the objects of a list nested in
  // the objects of another (orders in customers) meet theirs as well.
  std::string placed_name_of_key(std::string_view key) {
    if (open_ == 0) return name_of_key(key);
    open_object& o = top();
    const size_t place = o.part;
    if (place < o.known.size() && o.known[place].key == key) return o.known[place].name;
    std::string name = name_of_key(key);
    if (place < 256) {
      if (o.known.size() <= place) o.known.resize(place + 1);
      o.known[place] = {std::string(key), name};
    }
    return name;
  }

  // The shared members of a name (shared_members::find); the name of the
  // place being read in an object keeps them at hand.
  shared_values* shared_for(const std::string& name) {
    if (open_ == 0) return shared_.find(name);
    std::vector<known_key>& known = top().known;
    const size_t place = top().part;
    if (place >= known.size() || known[place].name != name) return shared_.find(name);
    known_key& k = known[place];
    if (!k.shared_known) {
      k.shared = shared_.find(name);
      k.shared_known = true;
    }
    return k.shared;
  }

  // After a reading: whether a renamed base type name met a name of the
  // document, and then the suffixes that meet none.
  bool settle_suffixes() {
    bool again = false;
    for (size_t i = 0; i < suffix_.size(); ++i) {
      if ((used_ & (1U << i)) == 0 || !taken_[i].contains(suffix_[i])) continue;
      while (taken_[i].contains(suffix_[i])) ++suffix_[i];
      again = true;
    }
    return again;
  }

  // Whether two keys give one name only because one of them is a base type
  // name renamed: settle_suffixes parts them.
  static bool apart_once_settled(std::string_view a, std::string_view b) {
    return Read_names::is_reserved(tag_name_of_key(a)) != Read_names::is_reserved(tag_name_of_key(b));
  }

  void advance() { cur_ = typed_ ? lx_.read1() : lx_.read0(); }

  // Stack_overflow before the thread's stack runs out.
  static void check_stack(int64_t depth) {
    Types_print_guard::check(static_cast<int>(std::min<int64_t>(depth, 1 << 30)), std::numeric_limits<int>::max(),
                             "json2tbt: nesting too deep");
  }

  [[noreturn]] static void error(const token& t, std::string detail = {}) {
    throw Error{t.line, t.col, std::string(t.lexeme), std::move(detail)};
  }

  Tabment value(bool top, int64_t depth) {
    if (depth > limit_) error(cur_, "nesting deeper than " + std::to_string(limit_) + " levels");
    check_stack(depth);
    switch (cur_.kind) {
      case tok::L_BRACK: return array(depth);
      case tok::L_BRACE: return object(depth);
      case tok::NULL_: advance(); return Empty_t;
      case tok::EOF_: error(cur_, "unexpected end of input");
      case tok::R_BRACK:
      case tok::R_BRACE:
      case tok::COMMA:
      case tok::COLON: error(cur_, "expected a value");
      default: break;
    }
    token t = std::move(cur_);
    advance();
    if (t.quoted && cur_.kind == tok::COLON) {
      advance();
      if (is_place_key(t.text())) return value(false, depth + 1);
      return member(key_of(t), depth + 1);
    }
    return scalar(t, top);
  }

  // Whether a key is the place of the member in the object being read,
  // "#k" for its k-th member: the json writer names so the parts of a
  // tuple that have no name, which read back as such parts.
  bool is_place_key(std::string_view key) const {
    if (path_.empty() || path_.back().object == nullptr || key.size() < 2 || key[0] != '#') return false;
    return key.substr(1) == std::to_string(top().part + 1);
  }

  // The tag name of a member's key (upper case); the key is remembered for
  // the object that is being read, where two keys that differ only in
  // letter case would give one name twice.
  std::string key_of(token& t) {
    std::string name = placed_name_of_key(t.text());
    if (open_ != 0) {
      open_object& o = top();
      const size_t clash = o.find(name);
      if (clash != npos && o.keys[clash] != t.text() && !apart_once_settled(o.keys[clash], t.text()))
        throw Key_clash{o.keys[clash], std::string(t.text()), path_text(true), upper_ascii(o.keys[clash]) == upper_ascii(std::string(t.text()))
                                                                     ? std::string()
                                                                     : name};
      o.add(name, t.text());
    }
    return name;
  }

  // The member of the name whose value begins at the current token. A
  // member of a single value shares its node with the equal members of the
  // same name read before.
  Tabment member(std::string name, int64_t depth) {
    switch (cur_.kind) {
      case tok::L_BRACK:
      case tok::L_BRACE: return Tag0(std::move(name), value(false, depth));
      default: break;
    }
    if (depth > limit_) error(cur_, "nesting deeper than " + std::to_string(limit_) + " levels");
    check_stack(depth);
    token t = std::move(cur_);
    advance();
    if (t.quoted && cur_.kind == tok::COLON) {
      advance();
      return Tag0(std::move(name), member(name_of_key(t.text()), depth + 1));
    }
    if (t.kind == tok::EOF_) error(t, "unexpected end of input");
    shared_values* cache = shared_for(name);
    // Read verbatim, a quoted text is a text whatever it holds.
    const tok key = verbatim_ && t.quoted ? tok::STRING : t.kind;
    if (cache != nullptr)
      if (const Tabment* hit = cache->find(key, t.text())) return *hit;
    Tabment m = Tag0(name, t.kind == tok::NULL_ ? Empty_t : scalar(t, false));
    if (cache != nullptr) cache->add(key, t.text(), m, lx_.offset(), lx_.size());
    return m;
  }

  // A single value; the token after it is already the current one.
  Tabment scalar(const token& t, bool top) {
    if (verbatim_ && (t.quoted || t.kind == tok::STRING) && t.kind != tok::NAME) return El_tab(String_v(std::string(t.text())));
    switch (t.kind) {
      case tok::BAR: return El_tab(Bar);
      case tok::INT: return El_tab(Int_v(Velk_int::big_int_of_string(t.text())));
      case tok::FLOAT: return El_tab(Float_v(float_of_token(t.text())));
      case tok::BOOLEAN: return El_tab(Bool_v(t.text() == "true"));
      case tok::RATIO: {
        auto [n, d] = Value_util::ratio_of_string(std::string(t.text()));
        if (Velk_int::sign_big_int(d) == 0) error(t, "Nenner einer rationalen Zahl kann nicht 0 sein.");
        return El_tab(Ratio_v(std::move(n), std::move(d)));
      }
      case tok::TEXT: return El_tab(String_v(std::string(t.text())));
      case tok::WORT: return El_tab(Stringi_v(std::string(t.text())));
      case tok::SNR: return El_tab(Onr_v(std::string(t.text())));
      case tok::NAME:
        // A name stands alone inside an array or object, or as the whole
        // text (the json form of a single word), and only in the plain
        // dialect.
        if (typed_ || (top && cur_.kind != tok::EOF_)) error(cur_, "expected ':'");
        return verbatim_ ? El_tab(String_v(std::string(t.text()))) : typed_string_value(std::string(t.text()));
      case tok::STRING:
        if (typed_)
          error(t, "a text without the mark of its kind (the typed dialect writes \\\"text\\\", 'word' and "
                   "$order number)");
        return typed_string_value(std::string(t.text()));
      default: error(t, "expected a value");
    }
  }

  // The elements of an array or object are gathered on one stack shared by
  // all levels and then moved into a list of their exact number.
  std::vector<Tabment> take_from(size_t mark) {
    std::vector<Tabment> l(std::make_move_iterator(stack_.begin() + static_cast<std::ptrdiff_t>(mark)),
                           std::make_move_iterator(stack_.end()));
    stack_.resize(mark);
    return l;
  }

  // The values up to the closing token, separated by commas.
  std::vector<Tabment> sequence(tok close, int64_t depth) {
    const size_t mark = stack_.size();
    const bool in_array = close == tok::R_BRACK;
    for (size_t index = 0;; ++index) {
      if ((index & 0xFFF) == 0xFFF) Run_limits::safe_point();
      if (in_array) path_.push_back({nullptr, index});
      else top().part = index;
      Tabment v = value(false, depth + 1);
      if (in_array) path_.pop_back();
      if (take_ != nullptr && in_array && depth == 1) {
        const element_verdict verdict = (*take_)(v);
        if (verdict == element_verdict::stop) throw stopped{};
        if (verdict == element_verdict::plain) {
          take_ = nullptr;
          plain_ = true;
        }
        if (verdict != element_verdict::drop) stack_.push_back(std::move(v));
      } else {
        stack_.push_back(std::move(v));
      }
      if (cur_.kind == tok::COMMA) {
        advance();
      } else if (cur_.kind == close) {
        advance();
        return take_from(mark);
      } else if (cur_.kind == tok::EOF_) {
        error(cur_, "unexpected end of input");
      } else {
        error(cur_, in_array ? "expected ',' or ']'" : "expected ',' or '}'");
      }
    }
  }

  // Where the reading stands, for the message of a key clash: the keys and
  // array positions from the top down ("/" alone at the top), up to the
  // innermost object or into its current member.
  std::string path_text(bool to_innermost_object) const {
    std::string out;
    size_t object = 0;
    const size_t n = path_.size() - (to_innermost_object && !path_.empty() ? 1 : 0);
    for (size_t i = 0; i < n; ++i) {
      const step& st = path_[i];
      out += '/';
      if (st.object) {
        const open_object& o = objects_[object++];
        if (o.current != npos) out += o.keys[o.current];
      } else {
        out += std::to_string(st.index);
      }
    }
    return out.empty() ? "/" : out;
  }

  Tabment array(int64_t depth) {
    advance();
    if (cur_.kind == tok::R_BRACK) {
      advance();
      return Coll_t(List, Empty_s, Empty_c);
    }
    tabc c = Types_util::tablist_to_tabcontainer(sequence(tok::R_BRACK, depth));
    scheme s = Types_util::type_c(c);
    return Coll_t(List, std::move(s), std::move(c));
  }

  Tabment object(int64_t depth) {
    advance();
    if (cur_.kind == tok::R_BRACE) {
      advance();
      return Tuple_t({});
    }
    if (open_ == objects_.size()) objects_.emplace_back();
    open_object& o = objects_[open_++];
    top_ = &o;
    o.reset();
    path_.push_back({&o, 0});
    std::vector<Tabment> members = sequence(tok::R_BRACE, depth);
    path_.pop_back();
    --open_;
    top_ = open_ == 0 ? nullptr : &objects_[open_ - 1];
    return Tuple_t(std::move(members));
  }

  static constexpr size_t npos = static_cast<size_t>(-1);

  // The last key met at each place of an object, and its tag name.
  struct known_key {
    std::string key, name;
    shared_values* shared = nullptr;
    bool shared_known = false;
  };

  // The taker of the top array's elements, and its stop.
  const element_taker* take_ = nullptr;
  bool plain_ = false;  // the taker let go of the elements
  struct stopped {};

  // The objects being read, from the top down: the keys of their members
  // so far as written with their tag names, and the one whose value is
  // being read. Small objects are searched name by name, larger ones
  // through an open-addressed index of key positions by the tag name (no
  // allocation per key, so that an object of a million members is built
  // and let go of quickly).
  struct open_object {
    std::vector<std::string> keys;  // the first n are this object's
    std::vector<std::string> names;
    size_t n = 0;
    std::vector<uint32_t> slots;  // key position + 1; 0 is a free slot
    size_t current = npos;
    size_t part = 0;  // the place of the member being read
    // The keys last met at this depth by place (reset keeps them).
    std::vector<known_key> known;

    static size_t name_hash(std::string_view k) {
      uint64_t h = 1469598103934665603ULL;
      for (const char c : k) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
      return static_cast<size_t>(h ^ (h >> 29));
    }
    size_t find(const std::string& name) const {
      if (slots.empty()) {
        for (size_t k = 0; k < n; ++k)
          if (names[k] == name) return k;
        return npos;
      }
      const size_t mask = slots.size() - 1;
      for (size_t i = name_hash(name) & mask; slots[i] != 0; i = (i + 1) & mask)
        if (names[slots[i] - 1] == name) return slots[i] - 1;
      return npos;
    }
    void place(size_t k) {
      const size_t mask = slots.size() - 1;
      size_t i = name_hash(names[k]) & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = static_cast<uint32_t>(k + 1);
    }
    // Empty again for the next object read at this depth: the texts keep
    // their room, so that the objects of an array cost no allocation for
    // their keys.
    void reset() {
      n = 0;
      current = npos;
      part = 0;
      slots.clear();
    }
    void add(const std::string& name, std::string_view key) {
      current = n++;
      if (current < keys.size()) {
        keys[current].assign(key);
        names[current].assign(name);
      } else {
        keys.emplace_back(key);
        names.push_back(name);
      }
      if (n <= 32) return;
      if (slots.size() >= 2 * n) {
        place(current);
        return;
      }
      std::vector<uint32_t>(std::max<size_t>(128, slots.size() * 2), 0).swap(slots);
      for (size_t k = 0; k < n; ++k) place(k);
    }
  };
  // One step of the path: an object (where its current key is) or a
  // position in an array.
  struct step {
    const open_object* object;
    size_t index;
  };
  // The first open_ of objects_ are open; those behind keep their room.
  std::deque<open_object> objects_;
  size_t open_ = 0;
  // The innermost open object (top_, kept as objects open and close).
  open_object* top_ = nullptr;
  open_object& top() { return *top_; }
  const open_object& top() const { return *top_; }
  std::vector<step> path_;

  Json_lexer::lexer& lx_;
  const bool typed_;
  const bool verbatim_;
  const int64_t limit_;
  token cur_;
  std::vector<Tabment> stack_;
  shared_members shared_;
  // Per base type name: the "_" its keys get, whether a key was one, and
  // the numbers of "_" it was met with as written.
  std::array<size_t, Read_names::reserved_count> suffix_ = [] {
    std::array<size_t, Read_names::reserved_count> a{};
    a.fill(1);
    return a;
  }();
  uint32_t used_ = 0;
  std::array<std::set<size_t>, Read_names::reserved_count> taken_;
};

}  // namespace

Tabment main0(Json_lexer::lexer& lx, int64_t max_depth) { return parser(lx, false, max_depth).main(); }
Tabment main(Json_lexer::lexer& lx, int64_t max_depth) { return parser(lx, true, max_depth).main(); }
Tabment main_verbatim(Json_lexer::lexer& lx, int64_t max_depth) { return parser(lx, false, max_depth, true).main(); }
std::optional<Tabment> main0_elements(Json_lexer::lexer& lx, int64_t max_depth, const element_taker& take,
                                      bool& plain) {
  parser p(lx, false, max_depth);
  std::optional<Tabment> t = p.elements(take);
  plain = p.taker_let_go();
  return t;
}

}  // namespace Json_parser
