// The JSON entry points: the reader's failure texts, file reading, the
// writer and the output form.
#include "io/json/json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "core/types/ftag.hpp"
#include "core/types/contents.hpp"
#include "core/types/tab_tree.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/read_names.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/rule_index.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "core/util/run_limits.hpp"
#include "io/xml/maketbt.hpp"
#include "io/json/json_lexer.hpp"
#include "io/json/json_meta.hpp"
#include "io/json/json_parser.hpp"
#include "io/formats.hpp"
#include "io/text/tab_meta.hpp"

namespace Json {

using namespace Types;

// ----------------------------------------------------------------- reading

int64_t max_depth() {
  static const int64_t limit = [] {
    const char* v = std::getenv("VELK_JSON_MAX_DEPTH");
    if (v == nullptr) return default_max_depth;
    try {
      const int64_t n = Util::int_of_string(v);
      return n > 0 ? n : default_max_depth;
    } catch (const Velk::Exn&) {
      return default_max_depth;
    }
  }();
  return limit;
}

namespace {

std::string position_text(const char* what, const std::string& source, int64_t line, int64_t col,
                          std::string_view lexeme) {
  return std::string("{json2tbt}[json]<") + what + "> (" + source + ":" + std::to_string(line) + ":" +
         std::to_string(col) + "):" + Json_lexer::shown_bytes(lexeme);
}

}  // namespace

// ------------------------------------------------- members matched by name

namespace {

// What the elements of a list have in common, gathered over all of them:
// for objects the members by name (in the order they are first met), how
// many objects hold each and how many a value other than null there; for
// tuples with parts without a name (the writer's tuples of unnamed parts)
// the parts by place, each with its name or none, and how many tuples hold
// a value other than null there; for arrays what their elements have in
// common; for values their kinds. Parts that differ in kind (an object
// here, a number there) have no common shape and are left as they are.
struct shape {
  enum class kind : uint8_t { None, Value, Object, Tuple, List, Other };
  kind k = kind::None;
  uint32_t value_kinds = 0;  // Value: one bit per value_kind
  size_t objects = 0;        // Object: how many were merged
  std::vector<std::string> names;
  std::vector<shape> members;
  std::vector<size_t> held;    // objects that hold the member
  std::vector<size_t> filled;  // ... with a value other than null
  std::unordered_map<std::string, size_t> index;  // names, once there are many
  std::vector<shape> element;  // List: one shape, for the elements
  // Object: every object held its members in the order of names.
  bool in_order = true;
  // Its scheme once worked out (scheme_of): the lists nested in a list ask
  // for it at every level.
  mutable std::optional<Types::scheme> known_scheme;
  // Whether matching gives every part it was gathered from back as it is
  // (fixed), once worked out.
  mutable std::optional<bool> known_fixed;

  size_t find(const std::string& n) const {
    if (!index.empty()) {
      const auto it = index.find(n);
      return it == index.end() ? names.size() : it->second;
    }
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == n) return i;
    return names.size();
  }
  size_t add_member(const std::string& n) {
    names.push_back(n);
    members.emplace_back();
    held.push_back(0);
    filled.push_back(0);
    if (!index.empty()) {
      index.emplace(n, names.size() - 1);
    } else if (names.size() > 16) {
      for (size_t i = 0; i < names.size(); ++i) index.emplace(names[i], i);
    }
    return names.size() - 1;
  }
  // A member missing in some objects, or null in some and not in others
  // (a part of a tuple: null in some tuples and not in others).
  bool optional(size_t i) const { return held[i] < objects || (filled[i] > 0 && filled[i] < held[i]); }
};

// Whether the shape gives the scheme of every part it matches: a part
// without a name takes the scheme of what it holds, which parts of
// different kinds do not have.
bool settled(const shape& s) {
  switch (s.k) {
    case shape::kind::Other: return false;
    case shape::kind::Tuple:
      for (size_t i = 0; i < s.names.size(); ++i)
        if (s.names[i].empty() && !settled(s.members[i])) return false;
      return true;
    case shape::kind::List:
      return s.element.front().k != shape::kind::Tuple || settled(s.element.front());
    default: return true;
  }
}

// An object read from JSON: a tuple of members whose names are all
// different (and no format tags).
bool is_object(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) return false;
  const auto& l = t.tuple();
  // The names of a small object, asked once each.
  std::array<const std::string*, 16> small{};
  for (size_t i = 0; i < l.size(); ++i) {
    if (l[i].kind() != tbt_kind::Tag0) return false;
    const std::string& name = l[i].tag_name();
    if (Types_util::is_format_tag(name)) return false;
    if (l.size() <= 16) {
      for (size_t j = 0; j < i; ++j)
        if (*small[j] == name) return false;
      small[i] = &name;
    }
  }
  if (l.size() <= 16) return true;
  std::vector<std::string_view> names;
  names.reserve(l.size());
  for (const Tabment& m : l) names.push_back(m.tag_name());
  return Scheme_util::all_distinct(names);
}

bool same_node(const Tabment& a, const Tabment& b) { return a.node() == b.node(); }

bool is_array(const Tabment& t) { return t.kind() == tbt_kind::Coll_t && t.coll_sym() == List; }

void gather(shape& s, const Tabment& t, int depth);

// A tuple that is no object: its parts by place. Tuples of another length,
// or with another name (or none) at a place, have no shape in common.
void gather_tuple(shape& s, const Tabment& t, int depth) {
  using k = shape::kind;
  const auto& l = t.tuple();
  if (s.k == k::None) {
    s.k = k::Tuple;
    for (const Tabment& c : l) {
      if (c.kind() == tbt_kind::Tag0 && Types_util::is_format_tag(c.tag_name())) {
        s.k = k::Other;
        return;
      }
      s.add_member(c.kind() == tbt_kind::Tag0 ? c.tag_name() : std::string());
    }
  }
  if (s.k != k::Tuple || l.size() != s.names.size()) {
    s.k = k::Other;
    return;
  }
  ++s.objects;
  for (size_t i = 0; i < l.size(); ++i) {
    if ((i & 0xFFF) == 0xFFF) Run_limits::safe_point();
    const bool tagged = l[i].kind() == tbt_kind::Tag0;
    if ((tagged ? l[i].tag_name() : std::string()) != s.names[i]) {
      s.k = k::Other;
      return;
    }
    const Tabment& v = tagged ? l[i].tag_tbt() : l[i];
    ++s.held[i];
    if (v.kind() != tbt_kind::Empty_t) ++s.filled[i];
    gather(s.members[i], v, depth + 1);
  }
}

void gather(shape& s, const Tabment& t, int depth) {
  check_depth(depth, "json2tbt");
  using k = shape::kind;
  if (s.k == k::Other || t.kind() == tbt_kind::Empty_t) return;
  if (t.kind() == tbt_kind::El_tab) {
    if (s.k == k::None) s.k = k::Value;
    if (s.k != k::Value) s.k = k::Other;
    s.value_kinds |= 1u << static_cast<unsigned>(t.el().kind());
    return;
  }
  if (is_object(t)) {
    if (s.k == k::None) s.k = k::Object;
    if (s.k != k::Object) {
      s.k = k::Other;
      return;
    }
    ++s.objects;
    size_t steps = 0;
    for (const Tabment& m : t.tuple()) {
      if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
      const std::string& name = m.tag_name();
      // Most objects list their members in the same order.
      const size_t place = steps - 1;
      size_t i = place < s.names.size() && s.names[place] == name ? place : s.find(name);
      if (i == s.names.size()) i = s.add_member(name);
      if (i != place) s.in_order = false;
      ++s.held[i];
      if (m.tag_tbt().kind() != tbt_kind::Empty_t) ++s.filled[i];
      gather(s.members[i], m.tag_tbt(), depth + 1);
    }
    return;
  }
  if (t.kind() == tbt_kind::Tuple_t) {
    gather_tuple(s, t, depth);
    return;
  }
  if (is_array(t)) {
    if (s.k == k::None) {
      s.k = k::List;
      s.element.emplace_back();
    }
    if (s.k != k::List) {
      s.k = k::Other;
      return;
    }
    Types_util::tabc_iter([&](const Tabment& e) { gather(s.element.front(), e, depth + 1); }, t.coll_contents());
    return;
  }
  s.k = k::Other;
}

// Words and texts together: the texts of a column or list of which some
// hold a blank are all texts, as in the table readers.
constexpr uint32_t words_and_texts =
    1u << static_cast<unsigned>(value_kind::String_v) | 1u << static_cast<unsigned>(value_kind::Stringi_v);

scheme scheme_of_shape(const shape& s);

scheme scheme_of(const shape& s) {
  if (!s.known_scheme) s.known_scheme = scheme_of_shape(s);
  return *s.known_scheme;
}

scheme scheme_of_shape(const shape& s) {
  switch (s.k) {
    case shape::kind::None:
      return Empty_s;
    case shape::kind::Value: {
      if (s.value_kinds == words_and_texts) return Inj("TEXT");
      static const char* const names[] = {"BAR", "ZAHL", "PZAHL", "RATIO", "BOOL", "TEXT", "WORT", "ONR"};
      for (unsigned b = 0; b < 8; ++b)
        if (s.value_kinds == 1u << b) return Inj(names[b]);
      return Mixe_s;
    }
    case shape::kind::Object: {
      std::vector<scheme> l;
      for (size_t i = 0; i < s.names.size(); ++i)
        l.push_back(s.optional(i) ? Coll_s(S1, Inj(s.names[i])) : Inj(s.names[i]));
      return Tuple_s(std::move(l));
    }
    case shape::kind::Tuple: {
      std::vector<scheme> l;
      for (size_t i = 0; i < s.names.size(); ++i) {
        scheme c = s.names[i].empty() ? scheme_of(s.members[i]) : Inj(s.names[i]);
        l.push_back(s.optional(i) ? Coll_s(S1, std::move(c)) : std::move(c));
      }
      return Tuple_s(std::move(l));
    }
    case shape::kind::List:
      return Coll_s(List, scheme_of(s.element.front()));
    case shape::kind::Other:
      break;
  }
  return Mixe_s;
}

Tabment conform(const Tabment& t, const shape& s, int depth);

// Whether conform gives every part gathered into the shape back as it is
// (the same node): values but words and texts together, and objects of
// such members, all held in every object, in one order. A list is not:
// its scheme is compared with the one its elements have in common.
bool fixed(const shape& s) {
  if (s.known_fixed) return *s.known_fixed;
  bool f = false;
  switch (s.k) {
    case shape::kind::None: f = true; break;
    case shape::kind::Value: f = s.value_kinds != words_and_texts; break;
    case shape::kind::Object:
      f = s.in_order;
      for (size_t i = 0; f && i < s.names.size(); ++i) f = !s.optional(i) && fixed(s.members[i]);
      break;
    default: break;
  }
  s.known_fixed = f;
  return f;
}

// Every list whose elements are objects or arrays gets them in the shape
// they have in common, found over all its elements. Outside lists a part
// has no other part to share a shape with: its parts are matched on their
// own (what the shape of one sample would give, without building it).
Tabment match_lists(const Tabment& t, int depth) {
  shape s;
  if (is_array(t))
    gather(s, t, depth);
  else
    s.k = shape::kind::Other;
  return conform(t, s, depth);
}

Tabment conform(const Tabment& t, const shape& s, int depth) {
  check_depth(depth, "json2tbt");
  // Every part gathered into an object's shape is an object (or null):
  // any other made the shape Other.
  if (s.k == shape::kind::Object && t.kind() == tbt_kind::Tuple_t) {
    if (fixed(s)) return t;
    const auto& l = t.tuple();
    // Most objects come back as they are: the members are gathered anew
    // only from the first one that changes, those before it as they are.
    std::vector<Tabment> out;
    bool same = true;
    const auto changes_at = [&](size_t i) {
      if (!same) return;
      same = false;
      out.reserve(s.names.size());
      out.assign(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(i));
    };
    if (l.size() != s.names.size()) changes_at(0);
    for (size_t i = 0; i < s.names.size(); ++i) {
      if ((i & 0xFFF) == 0xFFF) Run_limits::safe_point();
      // Most objects list their members in the same order.
      const Tabment* m = i < l.size() && l[i].tag_name() == s.names[i] ? &l[i] : nullptr;
      if (m == nullptr) {
        changes_at(i);
        for (const Tabment& c : l)
          if (c.tag_name() == s.names[i]) m = &c;
      }
      const Tabment v = m == nullptr ? Empty_t : conform(m->tag_tbt(), s.members[i], depth + 1);
      if (s.optional(i)) {
        changes_at(i);
        const scheme e = Inj(s.names[i]);
        out.push_back(v.kind() == tbt_kind::Empty_t ? Coll_t(S1, e, Empty_c)
                                                    : Coll_t(S1, e, One_c(Tag0(s.names[i], v))));
        continue;
      }
      if (m == nullptr || !same_node(v, m->tag_tbt())) changes_at(i);
      if (!same) out.push_back(Tag0(s.names[i], v));
    }
    return same ? t : Tuple_t(std::move(out));
  }
  if (s.k == shape::kind::Tuple && t.kind() == tbt_kind::Tuple_t && t.tuple().size() == s.names.size() &&
      settled(s)) {
    // The parts by place; a part that is null in some tuples and not in
    // others is optional, as a member missing in some objects.
    const auto& l = t.tuple();
    std::vector<Tabment> out;
    out.reserve(l.size());
    bool same = true;
    for (size_t i = 0; i < l.size(); ++i) {
      if ((i & 0xFFF) == 0xFFF) Run_limits::safe_point();
      const std::string& n = s.names[i];
      const Tabment& old = n.empty() ? l[i] : l[i].tag_tbt();
      const Tabment v = conform(old, s.members[i], depth + 1);
      if (s.optional(i)) {
        same = false;
        const scheme e = n.empty() ? scheme_of(s.members[i]) : Inj(n);
        out.push_back(v.kind() == tbt_kind::Empty_t ? Coll_t(S1, e, Empty_c)
                                                    : Coll_t(S1, e, One_c(n.empty() ? v : Tag0(n, v))));
        continue;
      }
      if (!same_node(v, old)) same = false;
      out.push_back(n.empty() ? v : Tag0(n, v));
    }
    return same ? t : Tuple_t(std::move(out));
  }
  if (s.k == shape::kind::List && is_array(t) && s.element.front().k != shape::kind::Other &&
      settled(s)) {
    const shape& e = s.element.front();
    const scheme es = scheme_of(e);
    bool same = generic_equal(es, t.coll_scheme());
    // Elements that come back as they are need not be looked at.
    const bool as_they_are = fixed(e);
    if (same && as_they_are) return t;
    std::vector<Tabment> out;
    Types_util::tabc_iter(
        [&](const Tabment& x) {
          out.push_back(as_they_are ? x : conform(x, e, depth + 1));
          if (!same_node(out.back(), x)) same = false;
        },
        t.coll_contents());
    if (same) return t;
    return Coll_t(List, es, Types_util::tablist_to_tabcontainer(std::move(out)));
  }
  if (s.k == shape::kind::Value && s.value_kinds == words_and_texts && t.kind() == tbt_kind::El_tab &&
      t.el().kind() == value_kind::Stringi_v)
    return El_tab(String_v(t.el().as_text()));
  if (s.k == shape::kind::Other || s.k == shape::kind::List || s.k == shape::kind::Tuple) {
    // No shape in common: the parts are matched on their own.
    if (t.kind() == tbt_kind::Tuple_t) {
      std::vector<Tabment> out;
      out.reserve(t.tuple().size());
      bool same = true;
      for (const Tabment& c : t.tuple()) {
        if ((out.size() & 0xFFF) == 0xFFF) Run_limits::safe_point();
        out.push_back(c.kind() == tbt_kind::Tag0 ? Tag0(c.tag_name(), match_lists(c.tag_tbt(), depth + 1))
                                                  : match_lists(c, depth + 1));
        const Tabment& old = c.kind() == tbt_kind::Tag0 ? c.tag_tbt() : c;
        const Tabment& now = out.back().kind() == tbt_kind::Tag0 && c.kind() == tbt_kind::Tag0 ? out.back().tag_tbt() : out.back();
        if (!same_node(old, now)) same = false;
      }
      return same ? t : Tuple_t(std::move(out));
    }
    if (t.kind() == tbt_kind::Tag0) return Tag0(t.tag_name(), match_lists(t.tag_tbt(), depth + 1));
    if (is_array(t)) {
      std::vector<Tabment> out;
      bool same = true;
      Types_util::tabc_iter(
          [&](const Tabment& x) {
            out.push_back(match_lists(x, depth + 1));
            if (!same_node(out.back(), x)) same = false;
          },
          t.coll_contents());
      if (same) return t;
      tabc c = Types_util::tablist_to_tabcontainer(std::move(out));
      scheme sc = Types_util::type_c(c);
      return Coll_t(List, std::move(sc), std::move(c));
    }
  }
  return t;
}

}  // namespace

Tabment match_members(const Tabment& t) { return match_lists(t, 0); }

namespace {

// The rules of a META block at the start of a text, where they can be read.
std::optional<dtd> meta_rules(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || text.substr(start, 6) != "<META!") return std::nullopt;
  const size_t end = text.find("!META>", start + 6);
  if (end == std::string_view::npos) return std::nullopt;
  try {
    dtd d = Maketbt::meta2ttd(std::string(text.substr(start + 6, end - start - 6)));
    if (d.empty()) return std::nullopt;
    return d;
  } catch (const Velk::Exn&) {
    return std::nullopt;
  }
}

}  // namespace

namespace {

// The table of the value a document holds: the members of its lists
// matched by name; a document of one member is the tagged table that the
// writer writes so ({"STAEDTE": [...]}), where a tag that is also a name
// inside the table gets "_" (Read_names::named_table).
Tabment of_document(const Tabment& value) {
  Tabment t = match_members(value);
  if (t.kind() == tbt_kind::Tuple_t && t.tuple().size() == 1 && t.tuple().front().kind() == tbt_kind::Tag0)
    return Read_names::named_table(t.tuple().front());
  return t;
}

}  // namespace

Tabment json2tbt(std::string_view text, const read_options& o) {
  Json_lexer::lexer lx(text);
  try {
    // The json form's answer with its scheme: the rules give the table
    // back, its quoted texts typed by them.
    // A text that is no JSON value fails in the reading below, which names
    // the place.
    if (const std::optional<dtd> rules = o.typed ? std::nullopt : meta_rules(text)) {
      try {
        Json_lexer::lexer verbatim(text);
        verbatim.skip_meta_block();
        if (std::optional<Tabment> t = by_rules(Json_parser::main_verbatim(verbatim, o.max_depth), *rules))
          return *t;
      } catch (const Json_lexer::Syntax_error&) {
      } catch (const Json_parser::Error&) {
      } catch (const Json_parser::Key_clash&) {
      }
    }
    lx.skip_meta_block();
    return of_document(o.typed ? Json_parser::main(lx, o.max_depth) : Json_parser::main0(lx, o.max_depth));
  } catch (const Json_parser::Key_clash& e) {
    throw Fehler("{json2tbt}[json]<Key clash> (" + o.source + "): the keys \"" + e.first + "\" and \"" + e.second +
                 "\" at " + e.path +
                 (e.name.empty() ? " differ only in letter case" : " both give the name \"" + e.name + "\""));
  } catch (const Json_lexer::Syntax_error& e) {
    throw Fehler(position_text("Syntax error", o.source, lx.line(), lx.column(), lx.last_matched()) + " " +
                 e.message);
  } catch (const Json_parser::Error& e) {
    std::string m = position_text("Parser error", o.source, e.line, e.col, e.lexeme);
    if (!e.detail.empty()) m += " " + e.detail;
    throw Fehler(m);
  }
}

std::string readfile(const std::string& name) { return Util::read_file_inside(name); }

Tabment file_to_tbt(const std::string& name) {
  return json2tbt(readfile(name), read_options{.typed = false, .source = name});
}

namespace {

// The rows of an array of flat objects fed to a request as they are read
// (see file_rows_to_tbt): the elements are checked to be of the first
// one's form, tested, extended.
class fed_rows {
 public:
  explicit fed_rows(Formats::row_request& r) : r_(r), maker_(r.add) { r.symbol = List; }

  // Under a row test the maker extends every element before it is tested,
  // so that the test reads the new cells too.
  Json_parser::element_verdict take(Tabment& element) {
    using verdict = Json_parser::element_verdict;
    // An element that is no flat row (one holding a list): the rows before
    // it are kept as read where none was changed or left out, and the rest
    // read as the whole file is.
    if (!flat(element)) return changed_ ? verdict::stop : verdict::plain;
    const auto& members = element.tuple();
    cells_.assign(members.begin(), members.end());
    if (maker_ != nullptr) {
      if (kept_ == 0 && !maker_->start(List, Tab_tree::type_t(element), cells_)) return verdict::stop;
      if (!maker_->extend(cells_)) return verdict::stop;
    }
    if (r_.keep) {
      const bool keep = r_.keep(cells_);
      if (r_.withdrawn) return verdict::stop;
      if (!keep && kept_ > 0) {
        changed_ = true;
        return verdict::drop;
      }
    }
    if (maker_ != nullptr) {
      element = Tuple_t_moved(cells_);
      changed_ = true;
    }
    ++kept_;
    return verdict::keep;
  }

  // The table of the rows kept, where the request may take it.
  std::optional<Tabment> finish(const Tabment& rows) {
    // Words in some elements and texts in others are all made texts.
    for (const uint32_t k : kinds_)
      if (k == words_and_texts) return std::nullopt;
    if (r_.keep && r_.rows_done) {
      r_.rows_done();
      if (r_.withdrawn) return std::nullopt;
    }
    r_.used = true;
    if (maker_ == nullptr) return rows;
    // The extension's pass takes extended rows it is told are rows of
    // single values.
    return Types_util::with_value_rows_known(Coll_t(List, maker_->elem(), rows.coll_contents()));
  }

 private:
  // An object of single values (none null) under names of their own, the
  // names those of the first element in its order.
  bool flat(const Tabment& t) {
    if (t.kind() != tbt_kind::Tuple_t) return false;
    const auto& l = t.tuple();
    if (l.empty()) return false;
    if (names_.empty()) {
      if (!is_object(t)) return false;
      for (const Tabment& m : l) names_.push_back(m.tag_name());
      kinds_.assign(l.size(), 0);
    }
    if (l.size() != names_.size()) return false;
    for (size_t i = 0; i < l.size(); ++i) {
      const Tabment& m = l[i];
      if (m.kind() != tbt_kind::Tag0 || m.tag_tbt().kind() != tbt_kind::El_tab || m.tag_name() != names_[i])
        return false;
      kinds_[i] |= 1u << static_cast<unsigned>(m.tag_tbt().el().kind());
    }
    return true;
  }

  Formats::row_request& r_;
  Formats::row_maker* maker_;
  std::vector<std::string> names_;
  std::vector<uint32_t> kinds_;  // per member, one bit per kind of value met
  std::vector<Tabment> cells_;
  size_t kept_ = 0;
  bool changed_ = false;  // an element was extended or left out
};

}  // namespace

Tabment file_rows_to_tbt(const std::string& name, Formats::row_request& request) {
  const std::string text = readfile(name);
  const read_options o{.typed = false, .source = name};
  if (!request.withdrawn && !meta_rules(text)) {
    fed_rows fed(request);
    std::optional<Tabment> rows;
    bool plain = false;
    try {
      Json_lexer::lexer lx(text);
      lx.skip_meta_block();
      rows = Json_parser::main0_elements(lx, o.max_depth, [&fed](Tabment& e) { return fed.take(e); }, plain);
    } catch (const Json_lexer::Syntax_error&) {
      // A text that is no JSON: its failure as the whole reading gives it.
    } catch (const Json_parser::Error&) {
    } catch (const Json_parser::Key_clash&) {
    }
    // The rows let go of: the file as read, not read again.
    if (rows && plain) {
      request.withdrawn = true;
      request.used = false;
      return of_document(*rows);
    }
    if (rows)
      if (std::optional<Tabment> t = fed.finish(*rows)) return std::move(*t);
  }
  request.withdrawn = true;
  request.used = false;
  return json2tbt(text, o);
}

// ----------------------------------------------------------------- writing

namespace {

using Types_util::fmt_opt;

// Appends s between the quotes of a JSON string: the quote, the backslash
// and the control characters escaped, everything else as it is.
void put_escaped(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
}

// Whether a text is a number as JSON writes it: an optional minus, an
// integer part without leading zeros, optional fraction and exponent.
bool is_json_number(std::string_view s) {
  size_t i = 0;
  const auto digits = [&] {
    const size_t b = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - b;
  };
  if (i < s.size() && s[i] == '-') ++i;
  const size_t b = i;
  const size_t n = digits();
  if (n == 0 || (n > 1 && s[b] == '0')) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

// The shortest text that reads back to the same double, as a JSON number
// ("5.0", "-0.0", "1e-07"); nothing for infinities and NaN.
bool put_json_double(std::string& out, double d) {
  if (!std::isfinite(d)) return false;
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  const std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
  out += t;
  if (t.find_first_of(".e") == std::string_view::npos) out += ".0";
  return true;
}

class writer {
 public:
  explicit writer(bool typed)
      : text_mark_(typed ? "\\\"" : ""), word_mark_(typed ? "'" : ""), onr_mark_(typed ? "$" : "") {}

  std::string out;
  // The first alternatives written and where they stand, or empty.
  std::string alternative;

  // A Tabment as a JSON value; `member`: as a member of the object being
  // written, where a tag is written as its name and value.
  void put(const fmt_opt& f, const Tabment& t, int depth, bool member = false) {
    check_depth(depth, "tbt2json");
    if ((++steps_ & 0xFFF) == 0) Run_limits::safe_point();
    switch (t.kind()) {
      case tbt_kind::Empty_t: out += "null"; return;
      case tbt_kind::El_tab: put_value(f, t.el()); return;
      case tbt_kind::Tuple_t:
        out += "{\n";
        members(f, t.tuple(), depth);
        out += "\n}\n";
        return;
      case tbt_kind::Coll_t: put_coll(f, t, depth, member); return;
      // An alternative is the part it holds (mixed content: a text or an
      // element by turns).
      case tbt_kind::Alternate_t:
        if (alternative.empty())
          alternative = Tabment2table::shown_scheme(Alternate_s(t.alt_schemes())) + (path_.empty() ? "" : " in " + cell());
        put(f, t.alt_tbt(), depth + 1, member);
        return;
      case tbt_kind::Tag0:
        if (member || Types_util::is_format_tag(t.tag_name())) return put_tag(f, t, depth, member);
        // A tag that is no member of an object (the whole table, an
        // element of an array, the value of another tag) is an object of
        // one member.
        out += "{\n";
        put_tag(f, t, depth, true);
        out += "\n}\n";
        return;
    }
  }

 private:
  void quoted(std::string_view mark_before, std::string_view s, std::string_view mark_after) {
    // JSON is UTF-8: a text that holds other bytes has no JSON form (its
    // readers, and other programs', refuse it).
    if (Json_lexer::first_non_utf8(s) != std::string_view::npos)
      throw Fehler("json: the text \"" + Json_lexer::shown_bytes(s.substr(0, 200)) + "\" in " + cell() +
                   " holds bytes that are no UTF-8, which JSON cannot carry");
    out += '"';
    out += mark_before;
    put_escaped(out, s);
    out += mark_after;
    out += '"';
  }

  // The tag names down to the value being written, for a message.
  std::string cell() const {
    std::string p;
    for (const std::string* n : path_) p += (p.empty() ? "" : "/") + Json_lexer::shown_bytes(*n);
    return p.empty() ? "the whole table" : p;
  }

  void put_number(const fmt_opt& f, const value& v) {
    if (v.kind() == value_kind::Float_v && !f) {
      if (!put_json_double(out, v.as_float()))
        throw Fehler("json: the number " + Types_util::get_string_by_fmt_opt(nullptr, v) + " in " + cell() +
                     " has no JSON form");
      return;
    }
    // A number under a format tag is written in that format where it is a
    // JSON number, else as a text.
    const std::string t = Types_util::get_string_by_fmt_opt(f.get(), v);
    if (is_json_number(t)) {
      out += t;
    } else if (v.kind() == value_kind::Float_v && !std::isfinite(v.as_float())) {
      throw Fehler("json: the number " + t + " in " + cell() + " has no JSON form");
    } else {
      quoted("", t, "");
    }
  }

  void put_value(const fmt_opt& f, const value& v) {
    switch (v.kind()) {
      case value_kind::Bar:
      case value_kind::Ratio_v: quoted("", Types_util::get_string_by_fmt_opt(f.get(), v), ""); return;
      case value_kind::Int_v:
      case value_kind::Float_v: put_number(f, v); return;
      case value_kind::Bool_v: out += v.as_bool() ? "true" : "false"; return;
      case value_kind::String_v: quoted(text_mark_, v.as_text(), text_mark_); return;
      case value_kind::Stringi_v: quoted(word_mark_, v.as_text(), word_mark_); return;
      case value_kind::Onr_v: quoted(onr_mark_, v.as_text(), ""); return;
    }
  }

  // An optional part without its element that no name says what it would
  // hold: written as null, which keeps its place among the parts of its
  // tuple (the reader matches such parts by place).
  static bool writes_null(const Tabment& t) {
    return t.kind() == tbt_kind::Coll_t && t.coll_sym() == S1 &&
           t.coll_contents().kind() == tabc_kind::Empty_c && t.coll_scheme().kind() != scheme_kind::Inj;
  }

  // Whether a part of a tuple is written as a member under its own name:
  // a tag (also below number-format tags and inside an optional part), or
  // an absent optional part of a name that is no base type name.
  static bool has_member_name(const Tabment& t) {
    switch (t.kind()) {
      case tbt_kind::Tag0:
        return !Types_util::is_format_tag(t.tag_name()) || has_member_name(t.tag_tbt());
      case tbt_kind::Alternate_t: return has_member_name(t.alt_tbt());
      case tbt_kind::Coll_t: {
        if (t.coll_sym() != S1) return false;
        const tabc& c = t.coll_contents();
        if (c.kind() == tabc_kind::One_c) return has_member_name(c.one());
        const scheme& s = t.coll_scheme();
        return c.kind() == tabc_kind::Empty_c && s.kind() == scheme_kind::Inj && !Value_util::is_value_name(s.inj_name());
      }
      default: return false;
    }
  }

  // The members of an object, each followed by ", " but the last. A part
  // without a name of its own (a value, a collection or a tuple without a
  // tag, an optional value of a base type) is the member "#k", k its place
  // among the parts counted from 1, so that every object is JSON; the
  // reader takes such a member back as the part without a name.
  void members(const fmt_opt& f, std::span<const Tabment> l, int depth) {
    for (size_t k = 0; k < l.size(); ++k) {
      const Tabment& c = l[k];
      if (k > 0) out += ", ";
      if (has_member_name(c)) {
        put(f, c, depth + 1, true);
        continue;
      }
      out += "\"#" + std::to_string(k + 1) + "\":";
      if (writes_null(c)) {
        out += "null";
        continue;
      }
      put(f, c, depth + 1);
    }
  }

  // The elements of an array, each followed by ", " but the last.
  void elements(const fmt_opt& f, const std::vector<Tabment>& l, int depth) {
    for (size_t i = 0; i < l.size(); ++i) {
      if (i > 0) out += ", ";
      put(f, l[i], depth + 1);
    }
  }

  void put_coll(const fmt_opt& f, const Tabment& t, int depth, bool member) {
    const scheme& s = t.coll_scheme();
    const bool base = s.kind() == scheme_kind::Inj;
    const std::vector<Tabment> l = Types_util::tabc_to_list(t.coll_contents());
    if (t.coll_sym() == S1) {
      // An optional value is its element, or null when there is none; as a
      // member it is the member of its name with the value null.
      if (!l.empty()) return put(f, l.front(), depth + 1, member);
      if (base) {
        if (member && !Value_util::is_value_name(s.inj_name())) {
          quoted("", s.inj_name(), "");
          out += ':';
        }
        out += "null";
        return;
      }
    }
    if (l.empty()) {
      out += "[]";
      return;
    }
    out += base ? "[" : "[\n";
    elements(f, l, depth);
    out += base ? "]\n" : "\n]\n";
  }

  void put_tag(const fmt_opt& f, const Tabment& t, int depth, bool member) {
    const std::string& n = t.tag_name();
    const Tabment& inner = t.tag_tbt();
    if (Types_util::is_format_tag(n)) {
      // The format applies below the tag only: a copy is adjusted.
      fmt_opt below = f ? std::make_shared<Ftag::format_config>(*f) : nullptr;
      return put(Types_util::add_ftag_to_format_opt(below, n), inner, depth + 1, member);
    }
    path_.push_back(&n);
    quoted("", n, "");
    if (inner.kind() == tbt_kind::Coll_t && inner.coll_scheme().kind() == scheme_kind::Inj &&
        inner.coll_sym() != S1) {
      out += ": [";
      elements(f, Types_util::tabc_to_list(inner.coll_contents()), depth + 1);
      out += "]\n";
    } else {
      out += ':';
      put(f, inner, depth + 1);
    }
    path_.pop_back();
  }

  const std::string_view text_mark_;
  const std::string_view word_mark_;
  const std::string_view onr_mark_;
  std::vector<const std::string*> path_;
  uint32_t steps_ = 0;
};

}  // namespace

std::string tbt2json(const Tabment& t, bool typed) {
  writer w(typed);
  w.put(nullptr, t, 0);
  return std::move(w.out);
}

namespace {

// The JSON text of an answer. JSON has no alternatives: each is written as
// the part it holds, and a file of the answer reads back a record of parts
// that may be absent in its place. An answer that the client saves as a file
// (meta "normal", "both") is marked so (see Tabment2table::Unsaveable_notes).
std::string answer_json(const std::string& meta, const Tabment& t, Tabment2table::Unsaveable_notes* notes) {
  writer w(false);
  w.put(nullptr, t, 0);
  if (!w.alternative.empty() && meta != "no")
    Tabment2table::refuse_read_back(notes, "Die Form json kann die Alternativen " + w.alternative +
                                               " nicht tragen: gelesen wird jede als Satz von Teilen, die fehlen "
                                               "duerfen (die Formen xml und ment tragen sie)");
  return std::move(w.out);
}

}  // namespace

std::string of_input(const std::string& meta, const Tabment& t, const dtd&, Tabment2table::Unsaveable_notes* notes) {
  if (meta == "no" || meta == "normal") return "\n\n" + answer_json(meta, t, notes);
  const std::string rules = Tabment2table::dtd2str(Scheme_util::dtd_t(t, true));
  if (meta == "only") return rules + "\n\n";
  return "<META!\n" + rules + "!META>\n\n" + answer_json(meta, t, notes);
}

}  // namespace Json
