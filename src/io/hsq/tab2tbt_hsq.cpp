// The hierarchical-sequence reader: .hsq and .hsqh files and their inline
// literals. The header gives the file scheme, cut into one segment scheme
// per indentation level; every data line is split into the values of its
// level and added to the newest element of each enclosing collection; the
// level markers are reduced away at the end and the values typed.
#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <optional>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "io/text/maketbt_coltypes.hpp"
#include "core/stroke/driver.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/counts.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/ftag.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_convert.hpp"
#include "core/value/base_kind.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/rule_index.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_read.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/scheme/segments.hpp"
#include "core/value/value_text.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/util/raisers.hpp"
#include "core/util/read_failure.hpp"
#include "core/util/fast_path.hpp"
#include "core/util/trace.hpp"
#include "core/util/utf8_util.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/text/cell_cache.hpp"
#include "io/tab/tab2tbt_build.hpp"
#include "io/tab/tab2tbt_flat.hpp"
#include "io/text/tab2tbt_text.hpp"
#include "io/text/shared_cells.hpp"
#include "io/hsq/tabment2table_hsq.hpp"

namespace Tab2tbt {

using namespace Types;
using build::node;
using kind_t = build::node::kind_t;

namespace {

// A case the line conversion does not handle (a simple component that is
// neither an atom nor an optional atom); the reader's guard lets it pass.
inline constexpr char Match_failure_id[] = "Match_failure";
using Match_failure = Velk::Kind<Match_failure_id>;

scheme marker(int64_t k) { return Inj(std::to_string(k)); }

scheme tuple_of(std::vector<scheme> l) { return Tuple_s(std::move(l)); }

}  // namespace

// ------------------------------------------------------------ segment schemes

namespace {

int64_t levels(const scheme& s, int depth);

// The levels of the part of a record from its first true collection on.
int64_t rest_levels(const std::vector<scheme>& l, size_t from, int depth) {
  while (from < l.size() && !Scheme_util::is_true_coll(l[from])) ++from;
  if (from == l.size()) return 0;
  int64_t n = levels(l[from], depth + 1);
  const auto after = from + 1;
  if (after == l.size()) return n;
  // The members after it: a group level of their simple members, if they
  // begin with such, and the levels of what follows.
  if (Scheme_util::is_true_coll(l[after])) return n + rest_levels(l, after, depth + 1);
  return n + 1 + rest_levels(l, after, depth + 1);
}

int64_t levels(const scheme& s, int depth) {
  check_depth(depth, "hsq levels");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return 0;
    case scheme_kind::Alternate_s: throw Fehler("collsno nicht definiert");
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      if (e.kind() == scheme_kind::Tuple_s) return 1 + rest_levels(e.schemes(), 0, depth + 1);
      return 1 + (Scheme_util::is_true_coll(e) ? levels(e, depth + 1) : 0);
    }
    case scheme_kind::Tuple_s: {
      const std::vector<scheme>& l = s.schemes();
      if (l.empty()) return 0;
      if (Scheme_util::is_true_coll(l.front())) return rest_levels(l, 0, depth + 1);
      return 1 + rest_levels(l, 0, depth + 1);
    }
    default: return 1;
  }
}

}  // namespace

int64_t hsq_levels(const scheme& s) { return levels(s, 0); }

namespace {

void segs(int64_t i, const scheme& s, std::vector<scheme>& out, int depth) {
  check_depth(depth, "extsegs_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Alternate_s: throw Fehler("ext_segs_s");
    case scheme_kind::Inj: out.push_back(Scheme_util::pair_s(marker(i), s)); return;
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      out.push_back(Scheme_util::pair_s(marker(i), e));
      segs(i + 1, Scheme_util::rest_comps_s(e), out, depth + 1);
      return;
    }
    case scheme_kind::Tuple_s: {
      if (s.schemes().empty()) return;
      const scheme rest = Scheme_util::rest_comps_s(s);
      const scheme simple = Scheme_util::first_ele_comps_s(s);
      if (rest.kind() == scheme_kind::Empty_s) {
        out.push_back(Scheme_util::pair_s(marker(i), simple));
        return;
      }
      if (simple.kind() == scheme_kind::Empty_s) {
        const scheme& h = s.schemes().front();
        std::vector<scheme> r(s.schemes().begin() + 1, s.schemes().end());
        const size_t before = out.size();
        segs(i, h, out, depth + 1);
        segs(i + static_cast<int64_t>(out.size() - before), tuple_of(std::move(r)), out, depth + 1);
        return;
      }
      out.push_back(Scheme_util::pair_s(marker(i), simple));
      segs(i + 1, rest, out, depth + 1);
      return;
    }
  }
}

}  // namespace

std::vector<scheme> extsegs_s(const scheme& s) {
  std::vector<scheme> out;
  segs(0, s, out, 0);
  return out;
}

namespace {

// The segment schemes as segs makes them, each with the markers of the
// levels nested in it. A level is known by where it stands, not by what it
// holds: the same inner list at two places of a record (rows (A, L1, L2),
// L1 and L2 lists of one element scheme) is two levels with two markers.
// Returns how s stands in the segment scheme of the level that holds it:
// the element of a nested collection is that collection's segment scheme,
// and the simple components of a group level follow its marker.
scheme marked_segs(int64_t i, const scheme& s, std::vector<scheme>& out, int depth) {
  check_depth(depth, "extsegs_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Alternate_s: throw Fehler("ext_segs_s");
    case scheme_kind::Inj: {
      scheme g = Scheme_util::pair_s(marker(i), s);
      out.push_back(g);
      return g;
    }
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      const size_t at = out.size();
      out.push_back(Empty_s);
      const scheme rest = Scheme_util::rest_comps_s(e);
      const scheme inner = marked_segs(i + 1, rest, out, depth + 1);
      const scheme elem =
          rest.kind() == scheme_kind::Empty_s ? e : Scheme_util::pair_s(Scheme_util::first_ele_comps_s(e), inner);
      out[at] = Scheme_util::pair_s(marker(i), elem);
      // A collection of nothing ("()l", as an empty array of every record
      // gives): no line is of it, its level is the bare marker and no
      // marker goes into it.
      if (e.kind() == scheme_kind::Empty_s) return s;
      return Coll_s(s.coll_sym(), out[at]);
    }
    case scheme_kind::Tuple_s: {
      if (s.schemes().empty()) return Empty_s;
      const scheme rest = Scheme_util::rest_comps_s(s);
      const scheme simple = Scheme_util::first_ele_comps_s(s);
      if (rest.kind() == scheme_kind::Empty_s) {
        scheme g = Scheme_util::pair_s(marker(i), simple);
        out.push_back(g);
        return g;
      }
      if (simple.kind() == scheme_kind::Empty_s) {
        const scheme& h = s.schemes().front();
        const size_t before = out.size();
        const scheme first = marked_segs(i, h, out, depth + 1);
        std::vector<scheme> r(s.schemes().begin() + 1, s.schemes().end());
        const auto next = i + static_cast<int64_t>(out.size() - before);
        return Scheme_util::pair_s(first, marked_segs(next, tuple_of(std::move(r)), out, depth + 1));
      }
      const scheme g = Scheme_util::pair_s(marker(i), simple);
      out.push_back(g);
      return Scheme_util::pair_s(g, marked_segs(i + 1, rest, out, depth + 1));
    }
  }
  return s;
}

}  // namespace

std::vector<scheme> extsegs_marked_s(const scheme& s) {
  std::vector<scheme> out;
  (void)marked_segs(0, s, out, 0);
  return out;
}

std::vector<scheme> segarray_s(const scheme& s) { return extsegs_s(s); }

std::vector<int> add_n(int d, const std::vector<int>& l) {
  std::vector<int> out;
  out.reserve(l.size());
  for (const int x : l) out.push_back(x + d);
  return out;
}

std::vector<int> top_nos(const scheme& s) {
  // The segments of the whole scheme are made once, for their failures; the
  // segments of every part after a top collection follow from them.
  (void)extsegs_s(s);
  if (s.kind() == scheme_kind::Coll_s) return {0};
  if (s.kind() == scheme_kind::Tuple_s && s.schemes().empty()) return {};
  if (s.kind() != scheme_kind::Tuple_s || s.schemes().front().kind() != scheme_kind::Coll_s) {
    Trace::out_text() << Scheme_util::string_of_scheme(s) << std::endl;
    throw Fehler("top_nos");
  }
  const std::vector<scheme>& l = s.schemes();
  // One number per leading top collection, each after the segments of the
  // ones before it; the members after them must be collections too.
  std::vector<int> out;
  int d = 0;
  size_t i = 0;
  for (; i < l.size() && l[i].kind() == scheme_kind::Coll_s; ++i) {
    out.push_back(d);
    d += static_cast<int>(extsegs_s(l[i]).size());
  }
  if (i < l.size()) {
    Trace::out_text() << Scheme_util::string_of_scheme(tuple_of(std::vector<scheme>(l.begin() + static_cast<std::ptrdiff_t>(i), l.end())))
              << std::endl;
    throw Fehler("top_nos");
  }
  return out;
}

// ------------------------------------------------------------ header structure

namespace {

struct file_scheme_expander {
  explicit file_scheme_expander(const dtd& d) : rules(d) {}
  // The rules by name: a wide table has a rule for each of its columns.
  Scheme_util::Rule_finder rules;
  std::vector<std::string> chain;  // the names being expanded

  static bool stays_name(const scheme& r) {
    switch (r.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s: return true;
      case scheme_kind::Inj: return Scheme_util::type_is_value(r) || r.inj_name() == "MIXE";
      default: return false;
    }
  }

  scheme run(const scheme& s, int depth) {
    check_depth(depth, "hsq_file_scheme");
    switch (s.kind()) {
      case scheme_kind::Inj: {
        const std::string& n = s.inj_name();
        if (std::find(chain.begin(), chain.end(), n) != chain.end()) return s;
        const scheme r = rules.type_n(n);
        if (stays_name(r)) return s;
        chain.push_back(n);
        scheme x = run(r, depth + 1);
        chain.pop_back();
        return x;
      }
      case scheme_kind::Coll_s: return Coll_s(s.coll_sym(), run(s.coll_elem(), depth + 1));
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s: {
        std::vector<scheme> l;
        l.reserve(s.schemes().size());
        for (const scheme& c : s.schemes()) l.push_back(run(c, depth + 1));
        return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
      }
      default: return s;
    }
  }
};

}  // namespace

scheme hsq_file_scheme(const scheme& s, const dtd& d) {
  file_scheme_expander e(d);
  return Scheme_util::normal_s(e.run(s, 0));
}

namespace {

// META rules that refer to themselves, directly or through other rules,
// cannot be expanded into a file scheme.
void reject_cyclic_rules(const dtd& d, const std::string& header, const text::place* at) {
  std::vector<std::string> names = Scheme_util::deep_names_n(d, {"TABMENT"});
  names.push_back("TABMENT");
  for (const std::string& n : names)
    if (Scheme_util::recursive(n, d)) {
      const std::optional<text::place> p = text::rule_place(at, header, n);
      text::refuse(p ? &*p : nullptr, "Die META-Regeln sind zyklisch (" + n + ")");
    }
}

// A header whose number of levels times the size of all its segment
// schemes exceeds this is refused: no table is laid out that wide or that
// deep, and reading lines against it would hold up everything.
constexpr size_t max_marker_work = size_t{1} << 20;

size_t scheme_size(const scheme& s, int depth) {
  check_depth(depth, "hsq header");
  switch (s.kind()) {
    case scheme_kind::Coll_s: return 1 + scheme_size(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      size_t n = 1;
      for (const scheme& m : s.schemes()) n += scheme_size(m, depth + 1);
      return n;
    }
    default: return 1;
  }
}

// at: the place of the scheme (its line, or its root rule's).
void reject_huge_header(const std::vector<scheme>& segs, const text::place* at) {
  size_t total = 0;
  for (const scheme& x : segs) total += scheme_size(x, 0);
  if (total > max_marker_work / std::max<size_t>(segs.size(), 1))
    text::refuse(at, "Das Schema hat zu viele Ebenen (" + std::to_string(segs.size()) + ")");
}

std::map<std::string, std::string> segment_type_map(const std::vector<scheme>& segs) {
  std::map<std::string, std::string> m;
  for (const scheme& s : segs) {
    const std::vector<std::string> e = Scheme_util::ele_names_s(s);
    const size_t a = Scheme_util::names_s(s).size();
    for (size_t i = 0; i < e.size(); ++i)
      m[e[i]] = i + 1 == e.size() && a >= 2 ? "TEXT" : "WORT";
  }
  return m;
}

}  // namespace

namespace {

// The scheme a file whose top is one record that begins with a true
// collection ("Bl,A?", "Sm,A,B") is read under: its leading true
// collections, then its further members as a list of one record. The
// writer writes the elements of such a record's first collection on level
// 0 and its further members below all of that collection's levels, as
// the members of a tuple of collections stand; nothing where fs is no such
// record.
std::optional<scheme> top_group_scheme(const scheme& fs) {
  if (fs.kind() != scheme_kind::Tuple_s || fs.schemes().empty() || Scheme_util::is_true_coll_tup(fs) ||
      !Scheme_util::is_true_coll(fs.schemes().front()))
    return std::nullopt;
  const std::vector<scheme>& l = fs.schemes();
  const auto first_other =
      std::find_if(l.begin(), l.end(), [](const scheme& c) { return !Scheme_util::is_true_coll(c); });
  std::vector<scheme> out(l.begin(), first_other);
  const std::vector<scheme> rest(first_other, l.end());
  out.push_back(Coll_s(List, rest.size() == 1 ? rest.front() : Tuple_s(rest)));
  return Tuple_s(std::move(out));
}

}  // namespace

namespace {

// createHsqStruct1 with the body left in the text, from the place from.
std::pair<std::string, HsqStruct> hsq_struct_in(std::string& body, size_t& from, bool keep_unmarked,
                                                 const text::place* at);

}  // namespace

std::tuple<std::string, std::string, HsqStruct> createHsqStruct1(std::string body, bool keep_unmarked,
                                                                 const text::place* at) {
  size_t from = 0;
  auto [header, hs] = hsq_struct_in(body, from, keep_unmarked, at);
  body.erase(0, from);
  return {std::move(header), std::move(body), std::move(hs)};
}

namespace {

std::pair<std::string, HsqStruct> hsq_struct_in(std::string& body, size_t& from, bool keep_unmarked,
                                                 const text::place* at) {
  const bool is_meta = body.size() > 5 && body.compare(0, 6, "<META!") == 0;
  std::string header;
  try {
    header = text::header_at(body, from);
  } catch (const Velk::Invalid_argument& e) {
    if (at == nullptr) throw;
    text::refuse(at, (is_meta ? "der META-Block wird nicht mit \"!META>\" geschlossen ("
                              : "der Text hat keine Schemazeile (") + e.text() + ")");
  }
  // The place of the scheme: its line, or the root rule's.
  std::optional<text::place> scheme_at;
  if (at) scheme_at = is_meta ? text::rule_place(at, header, "TABMENT") : *at;
  HsqStruct hs;
  if (is_meta) {
    hs.dtd = text::meta2ttd(header, at);
    text::check_meta_size(hs.dtd, header, at);
    reject_cyclic_rules(hs.dtd, header, at);
    hs.file_scheme = hsq_file_scheme(Scheme_util::type_n("TABMENT", hs.dtd), hs.dtd);
  } else {
    hs.file_scheme = text::scheme_of(header, at);
  }
  const std::optional<scheme> grouped = top_group_scheme(hs.file_scheme);
  const scheme segscheme = grouped                                         ? to_l(*grouped)
                           : Scheme_util::is_true_coll_tup(hs.file_scheme) ? to_l(hs.file_scheme)
                                                                           : Coll_s(List, to_l(hs.file_scheme));
  Trace::out_text() << "ssocaml" << Types_print::ppscheme(segscheme) << std::endl;
  hs.segment_schemes = extsegs_s(segscheme);
  if (!keep_unmarked) {
    reject_huge_header(hs.segment_schemes, scheme_at ? &*scheme_at : nullptr);
    hs.segment_schemes = extsegs_marked_s(segscheme);
  }
  hs.type_map = segment_type_map(hs.segment_schemes);
  // Rules of an empty collection of nothing ("TABMENT ! ()l") type no name.
  const bool names_nothing =
      hs.file_scheme.kind() == scheme_kind::Coll_s && hs.file_scheme.coll_elem().kind() == scheme_kind::Empty_s;
  if (is_meta && !names_nothing) {
    // A rule of a collection of nothing ("FLAGS ! ()l") types no name.
    dtd typing;
    for (const rule& r : hs.dtd)
      if (!Scheme_util::names_s(r.second).empty()) typing.push_back(r);
    hs.type_map = Maketbt::meta2TypeMapeinfach(typing);
  }
  hs.segment_count = static_cast<int>(hs.segment_schemes.size());
  return {std::move(header), std::move(hs)};
}

}  // namespace

// ------------------------------------------------------------- segment parser

namespace {

bool is_opt_atom(const scheme& s) {
  return s.kind() == scheme_kind::Coll_s && s.coll_sym() == S1 && s.coll_elem().kind() == scheme_kind::Inj;
}

// Whether s is an optional tuple of single values (each optional or not):
// on a line its values, or "_" when it is absent.
bool is_opt_values(const scheme& s) {
  if (s.kind() != scheme_kind::Coll_s || s.coll_sym() != S1 || s.coll_elem().kind() != scheme_kind::Tuple_s)
    return false;
  const std::vector<scheme>& l = s.coll_elem().schemes();
  return std::all_of(l.begin(), l.end(), [](const scheme& c) { return c.kind() == scheme_kind::Inj || is_opt_atom(c); });
}

// The names of the values a simple component stands for on a line.
std::vector<std::string> line_names(const scheme& c) {
  return Scheme_util::ele_names_s(is_opt_values(c) ? c.coll_elem() : c);
}

// The simple components of a segment scheme: after the marker, up to the
// first true collection.
std::vector<scheme> simple_comps(const scheme& seg) {
  std::vector<scheme> out;
  const std::vector<scheme>& l = seg.schemes();
  for (size_t i = 1; i < l.size() && !Scheme_util::is_true_coll(l[i]); ++i) out.push_back(l[i]);
  return out;
}

bool multi_mode(const HsqStruct& hs, const std::string& first_name, bool horizontal) {
  return horizontal && Scheme_util::is_inn_coll_s(Coll_s(List, Inj(first_name)), to_l(hs.file_scheme));
}

const scheme& level_scheme(const HsqStruct& hs, size_t level) {
  if (level >= hs.segment_schemes.size()) Raise::index_out_of_bounds();
  return hs.segment_schemes[level];
}

}  // namespace

namespace {

// The quoted text that begins at s[p] (a double quote): its characters up
// to the closing quote, a doubled quote standing for one; q is left at the
// closing quote. Nothing when no quote closes it.
std::optional<std::string> quoted_at(const std::string& s, size_t p, size_t& q) {
  std::string c;
  for (q = p + 1; q < s.size(); ++q) {
    if (s[q] != '"') {
      c += s[q];
    } else if (q + 1 < s.size() && s[q + 1] == '"') {
      c += '"';
      ++q;
    } else {
      return c;
    }
  }
  return std::nullopt;
}

}  // namespace

namespace {

// What every line of one level shares: its segment scheme, the names of the
// values a line holds, how its texts are cut, and the components they stand
// for (made once per level, not at every line).
struct level_form {
  scheme seg;
  std::vector<std::string> names;
  bool one = false;    // one value takes the whole line
  bool multi = false;  // the values of a collection stand on the line
  std::optional<std::vector<scheme>> comps;  // the components of the line (made when first asked)
};

// The form of the lines of a level, with the failures of a line of it that
// holds no level of the scheme or no values.
level_form form_of_level(const HsqStruct& hs, size_t level, bool horizontal) {
  level_form f;
  f.seg = level_scheme(hs, level);
  if (f.seg.kind() != scheme_kind::Tuple_s || f.seg.schemes().empty()) throw Fehler("seg2compsl0");
  for (const scheme& c : simple_comps(f.seg)) {
    const std::vector<std::string> n = line_names(c);
    f.names.insert(f.names.end(), n.begin(), n.end());
  }
  if (!f.names.empty()) {
    // A line of a collection of mixed values holds a value, or the values
    // of a tuple separated by blanks (a text with blanks is written quoted).
    f.one = f.names.size() == 1 && f.names.front() != "MIXE";
    f.multi = multi_mode(hs, f.names.front(), horizontal);
  }
  return f;
}

// The components of a level's line: those after its marker up to the first
// that is no simple part.
const std::vector<scheme>& line_comps(level_form& f) {
  if (!f.comps) {
    const auto k = static_cast<size_t>(Scheme_util::comp_no(Scheme_util::first_ele_comps_s(f.seg)));
    const std::vector<scheme>& l = f.seg.schemes();
    f.comps.emplace(l.begin() + 1, l.begin() + static_cast<std::ptrdiff_t>(std::min(k, l.size())));
  }
  return *f.comps;
}

// The blanks in front of a line (trimmed at its end): its level.
size_t level_of(const std::string& s) {
  size_t level = 0;
  while (level < s.size() && s[level] == ' ') ++level;
  return level;
}

// The texts of a line s (trimmed at its end) of the level and form given.
std::vector<std::string> line_texts_of(const std::string& s, size_t level, const level_form& f,
                                       std::vector<bool>* quoted) {
  if (f.names.empty()) {
    // The line of a record that begins with a collection: it holds "_"
    // alone, and the record's components follow on deeper levels.
    if (s.compare(level, std::string::npos, "_") == 0) return {};
    Raise::hd();
  }
  const bool one = f.one;
  const bool multi = f.multi;
  std::vector<std::string> comps;
  const auto push = [&](std::string c, bool q) {
    comps.push_back(std::move(c));
    if (quoted) quoted->push_back(q);
  };
  size_t p = level;
  while (p < s.size()) {
    if (one && !multi) {
      // The one value takes the rest of the line; a text written in quotes
      // (it has blanks at its ends, or is empty) comes without them.
      size_t q = 0;
      if (s[p] == '"') {
        if (std::optional<std::string> c = quoted_at(s, p, q); c && q + 1 == s.size()) {
          push(std::move(*c), true);
          break;
        }
      }
      push(s.substr(p), false);
      break;
    }
    if (s[p] == '"') {
      size_t q = 0;
      std::optional<std::string> c = quoted_at(s, p, q);
      if (!c) throw Fehler("2 mal Anfuehrungszeichen erforderlich");
      push(std::move(*c), true);
      p = multi ? q + 2 : q + 1;
      continue;
    }
    size_t q = s.find(' ', p);
    if (q == std::string::npos) q = s.size();
    std::string w = s.substr(p, q - p);
    // A word that runs to the end of the line is the line's last value, with
    // one name or several.
    if (multi || !w.empty()) push(std::move(w), false);
    p = q + 1;
  }
  return comps;
}

}  // namespace

std::pair<int, std::vector<std::string>> seg2compsl(const HsqStruct& hs, const std::string& line,
                                                     bool horizontal, std::vector<bool>* quoted) {
  const std::string s = Util::right_trim(line);
  const size_t level = level_of(s);
  const level_form f = form_of_level(hs, level, horizontal);
  return {static_cast<int>(level), line_texts_of(s, level, f, quoted)};
}

namespace {

// The cells of the file being read, typed as they are made: each cell's
// text gets the value its content suggests (what the typing of the finished
// Tabment would give it), and a cell met again in the same column is the
// same node. A text whose typing fails stays text and marks the reading,
// so that the whole typing runs afterwards as it always did.
class cell_typer {
 public:
  // lines: how many lines the file has (about the cells of one column);
  // meta: the META rules of the file (empty without).
  cell_typer(size_t lines, const dtd& meta) : lines_(lines), meta_(meta) {}

  // A quoted cell is a text; a cell of a name that the META rules give a
  // base type is read as that type where it fits; the others by their
  // content.
  Tabment cell(const std::string& name, size_t level, size_t comp, std::string_view txt, bool quoted) {
    const std::string* typ = declared(name);
    if (txt.empty() && (!typ || *typ == "WORT")) return Tag0(name, El_tab(Stringi_v("")));
    if (quoted && !typ) return Tag0(name, El_tab(String_v(std::string(txt))));
    if (level >= tables_.size()) tables_.resize(level + 1);
    std::vector<column>& lt = tables_[level];
    if (comp >= lt.size()) lt.resize(comp + 1);
    column& col = lt[comp];
    Shared_cells::table& tab = col.cells;
    if (!quoted) {
      if (const Tabment* kept = tab.find(txt)) return *kept;
    }
    std::optional<value> v;
    if (typ) {
      try {
        v = Tab2tbt::text::typed_value(std::string(txt), *typ, name != *typ);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const Velk::Exn&) {
      }
    }
    if (!v && quoted) v = String_v(std::string(txt));
    if (!v) {
      try {
        v = Value_util::suggested_value(txt);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        untyped_ = true;
        return Tag0(name, El_tab(String_v(std::string(txt))));
      }
    }
    const value_kind kind = v->kind();
    made_onr_ = made_onr_ || kind == value_kind::Onr_v;
    if (!col.tag || col.name != name) col = column{name, shared_name(name), std::move(col.cells)};
    Tabment t = Tag0_el(*col.tag, std::move(*v));
    // A number written as an order number keeps its text ("1.10"), should
    // its column turn out to be one of order numbers.
    if (kind == value_kind::Int_v || kind == value_kind::Float_v) written_.keep(t.tag_tbt(), txt);
    if (!quoted) tab.keep(txt, t, lines_);
    return t;
  }
  bool untyped() const { return untyped_; }
  // Whether a cell was typed an order number.
  bool made_onr() const { return made_onr_; }
  Tab_oper::written_cells take_written() { return std::move(written_); }

 private:
  // The base type of a cell: the name of an unnamed value's column (its
  // type name), or the base type the META rules give the name (not MIXE);
  // null for a name of no known base type.
  const std::string* declared(const std::string& name) {
    // The names come from the level's schemes, the same text for every
    // line: the names met so far are known by their place.
    for (const known_name& k : declared_at_)
      if (k.at == &name && k.text == name) return k.typ;
    const std::string* typ = declared_by_text(name);
    if (declared_at_.size() < 32) declared_at_.push_back(known_name{&name, name, typ});
    return typ;
  }

  const std::string* declared_by_text(const std::string& name) {
    auto it = declared_.find(name);
    if (it == declared_.end()) {
      std::string b;
      if (Value_util::is_value_name(name) && name != "BAR") {
        b = name;
      } else if (!meta_.empty()) {
        const scheme s = Scheme_util::type_n(name, meta_);
        if (s.kind() == scheme_kind::Inj && Value_util::is_value_name(s.inj_name())) b = s.inj_name();
      }
      it = declared_.emplace(name, std::move(b)).first;
    }
    return it->second.empty() ? nullptr : &it->second;
  }

  // A component's cells: kept by their texts, tagged by its name.
  struct column {
    std::string name;
    std::optional<shared_name> tag;
    Shared_cells::table cells;
  };
  std::vector<std::vector<column>> tables_;  // per level and component
  size_t lines_;
  const dtd& meta_;
  std::map<std::string, std::string> declared_;
  struct known_name {
    const void* at;  // only compared, never read through
    std::string text;
    const std::string* typ;
  };
  std::vector<known_name> declared_at_;
  bool untyped_ = false;
  bool made_onr_ = false;
  Tab_oper::written_cells written_;
};

// The texts of a line whose simple components c hold an optional tuple of
// single values, named into out: such a tuple takes a text per value, or
// "_" when it is absent (or a "_" for each of its values, as such lines
// were once written). Which of them are absent follows from the number of
// texts: the texts must fill the components. named (component, slot,
// text number) names one text; every value keeps its slot, whatever is
// absent before it. False when the texts do not fill the components.
template <class Named>
bool optional_records(const std::vector<scheme>& c, const std::vector<std::string>& texts,
                      const std::vector<bool>& quoted, const Named& named, std::vector<Tabment>& out) {
  const size_t n = texts.size();
  const size_t m = c.size();
  const auto width = [&](size_t i) { return is_opt_values(c[i]) ? c[i].coll_elem().schemes().size() : size_t{1}; };
  const auto absent_mark = [&](size_t k) { return texts[k] == "_" && !quoted[k]; };
  size_t most = 0;
  for (size_t i = 0; i < m; ++i) most += width(i);
  if (n > most) return false;
  // fits[i][p]: the components from i on take the texts from p on.
  std::vector<std::vector<char>> fits(m + 1, std::vector<char>(n + 1, 0));
  fits[m][n] = 1;
  for (size_t i = m; i-- > 0;)
    for (size_t p = 0; p <= n; ++p) {
      const size_t w = width(i);
      bool f = p + w <= n && fits[i + 1][p + w];
      if (!f && is_opt_values(c[i]) && p < n && absent_mark(p)) f = fits[i + 1][p + 1];
      fits[i][p] = f;
    }
  if (!fits[0][0]) return false;
  size_t p = 0;
  size_t slot = 0;
  for (size_t i = 0; i < m; ++i) {
    const size_t w = width(i);
    if (!is_opt_values(c[i])) {
      out.push_back(named(c[i], slot, p));
    } else {
      const scheme& e = c[i].coll_elem();
      bool all_marks = p + w <= n && fits[i + 1][p + w];
      for (size_t k = p; all_marks && k < p + w; ++k) all_marks = absent_mark(k);
      if (all_marks) {
        out.push_back(Coll_t(S1, e, Empty_c));
      } else if (p < n && absent_mark(p) && fits[i + 1][p + 1]) {
        out.push_back(Coll_t(S1, e, Empty_c));
        ++p;
        slot += w;
        continue;
      } else {
        std::vector<Tabment> vals;
        for (size_t j = 0; j < w; ++j) vals.push_back(named(e.schemes()[j], slot + j, p + j));
        out.push_back(Coll_t(S1, e, One_c(Tuple_t(std::move(vals)))));
      }
    }
    p += w;
    slot += w;
  }
  return true;
}

// The texts of one line of a level and what makes values of them: each text
// typed by the reading's typer (or kept as a text), under the component of
// the level it stands for.
struct line_texts {
  int level;
  const std::vector<std::string>& texts;
  const std::vector<bool>& quoted;
  const std::vector<scheme>& c;  // the components of the level on its line
  cell_typer* typer;
  const text::place* at;

  Tabment cell(const std::string& n, size_t i, const std::string& t, bool q) const {
    if (typer) return typer->cell(n, static_cast<size_t>(level), i, t, q);
    return Tag0(n, El_tab(String_v(t)));
  }

  // The k-th text for component i; "_" unquoted is an empty optional.
  Tabment named(const scheme& cs, size_t i, size_t k) const {
    const std::string& t = texts[k];
    const bool q = quoted[k];
    if (cs.kind() == scheme_kind::Inj) return cell(cs.inj_name(), i, t, q);
    if (!is_opt_atom(cs))
      throw Match_failure(text::refusal(at, "der Teil \"" + Scheme_util::string_of_scheme(cs) + "\" der Ebene " +
                                                std::to_string(level) + " kann nicht auf einer Zeile stehen"));
    const scheme& e = cs.coll_elem();
    if (t == "_" && !q) return Coll_t(S1, e, Empty_c);
    return Coll_t(S1, e, One_c(cell(e.inj_name(), i, t, q)));
  }

  // A line whose texts do not fill its level's components.
  [[noreturn]] void mismatch() const {
    if (texts.empty()) Raise::hd();
    std::string names;
    for (const scheme& cs : c)
      for (const std::string& n : line_names(cs)) names += (names.empty() ? "" : ", ") + n;
    const std::string cause = "die Zeile der Ebene " + std::to_string(level) + " hat " + std::to_string(texts.size()) +
                              (texts.size() == 1 ? " Wert" : " Werte") + ", die Ebene hat die Werte " + names;
    const std::string first = Types_print::pptbt(El_tab(String_v(texts.front())), true);
    // At a place, the cause comes first and the rest of the message follows.
    if (at != nullptr)
      text::refuse(at, cause + " ({seg2simpletbtl}[tab2tbt#hsq2tbt] \"Invalid argument\" at string " + first + ".)");
    throw Fehler("{seg2simpletbtl}[tab2tbt#hsq2tbt] \"Invalid argument: " + cause + "\" at string " + first + ".");
  }
};

// The values of a line, by the form of its level's components: optional
// records, the values of a tuple of mixed values, the values of one
// component, or one value per component.
void line_values(const line_texts& v, const HsqStruct& hs, bool horizontal, std::vector<Tabment>& out) {
  const std::vector<scheme>& c = v.c;
  const std::vector<std::string>& texts = v.texts;
  const scheme& first = c.front();
  if (std::any_of(c.begin(), c.end(), is_opt_values)) {
    const auto named = [&](const scheme& cs, size_t i, size_t k) { return v.named(cs, i, k); };
    if (!optional_records(c, texts, v.quoted, named, out)) v.mismatch();
    return;
  }
  if (c.size() == 1 && texts.size() > 1 && first.kind() == scheme_kind::Inj && first.inj_name() == "MIXE" &&
      !multi_mode(hs, "MIXE", horizontal)) {
    // The values of a tuple in a collection of mixed values.
    std::vector<Tabment> vals;
    for (size_t k = 0; k < texts.size(); ++k) {
      const Tabment x = v.named(first, 0, k);
      vals.push_back(x.kind() == tbt_kind::Tag0 ? Tabment(x.tag_tbt()) : x);
    }
    out.push_back(Tag0("MIXE", Tuple_t(std::move(vals))));
    return;
  }
  if (c.size() == 1) {
    for (size_t k = 0; k < texts.size(); ++k) out.push_back(v.named(first, 0, k));
    return;
  }
  if (texts.size() == 1 && texts.size() != c.size() && texts.front() == "_" && !v.quoted.front() &&
      std::all_of(c.begin(), c.end(), is_opt_atom)) {
    // An optional pair that the lines once spread into optional values
    // was written "_" when it was absent: every value is absent.
    for (const scheme& cs : c) out.push_back(Coll_t(S1, cs.coll_elem(), Empty_c));
    return;
  }
  if (texts.size() != c.size()) v.mismatch();
  for (size_t i = 0; i < c.size(); ++i) out.push_back(v.named(c[i], i, i));
}

// A line (trimmed at its end) of the level and form given, cut into its
// texts and made into the level's values.
seg_line seg2tbtl(const HsqStruct& hs, const std::string& s, size_t level_at, level_form& f, bool horizontal,
                  cell_typer* typer, const text::place* at) {
  std::vector<bool> quoted;
  const std::vector<std::string> texts = line_texts_of(s, level_at, f, &quoted);
  const int level = static_cast<int>(level_at);
  const scheme& seg = f.seg;
  const std::vector<scheme>& c = line_comps(f);
  // A record's own line without values ("_" of a record that begins with a
  // collection) opens the record.
  if (c.empty() && texts.empty()) return seg_line{level, seg, {}};
  if (c.empty()) Raise::hd();
  const scheme& first = c.front();
  if (first.kind() != scheme_kind::Inj && !is_opt_atom(first) && !is_opt_values(first)) throw Fehler("seg2tbtl 1");
  seg_line out{level, seg, {}};
  line_values(line_texts{level, texts, quoted, c, typer, at}, hs, horizontal, out.comps);
  return out;
}

}  // namespace

seg_line seg2simpletbtl(const HsqStruct& hs, const std::string& line, bool horizontal, const text::place* at) {
  const std::string s = Util::right_trim(line);
  const size_t level = level_of(s);
  level_form f = form_of_level(hs, level, horizontal);
  return seg2tbtl(hs, s, level, f, horizontal, nullptr, at);
}

std::vector<scheme> segs_s(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Empty_s: return {};
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Alternate_s: throw Fehler("segs_s");
    case scheme_kind::Inj: return {s};
    case scheme_kind::Coll_s: {
      if (s.coll_sym() == S1) return {s};
      std::vector<scheme> out{s.coll_elem()};
      const std::vector<scheme> r = segs_s(Scheme_util::rest_comps_s(s.coll_elem()));
      out.insert(out.end(), r.begin(), r.end());
      return out;
    }
    case scheme_kind::Tuple_s: {
      const scheme simple = Scheme_util::first_ele_comps_s(s);
      const scheme rest = Scheme_util::rest_comps_s(s);
      if (rest.kind() == scheme_kind::Empty_s) return {simple};
      std::vector<scheme> out;
      if (simple.kind() == scheme_kind::Empty_s) {
        if (s.schemes().empty()) return out;
        out = segs_s(s.schemes().front());
        const std::vector<scheme> r =
            segs_s(tuple_of(std::vector<scheme>(s.schemes().begin() + 1, s.schemes().end())));
        out.insert(out.end(), r.begin(), r.end());
        return out;
      }
      out.push_back(simple);
      const std::vector<scheme> r = segs_s(rest);
      out.insert(out.end(), r.begin(), r.end());
      return out;
    }
  }
  return {};
}

// ------------------------------------------------------------ segment insertion

int hlstr2int(const scheme& s0) {
  const scheme& s = s0.kind() == scheme_kind::Coll_s && s0.coll_sym() == List ? s0.coll_elem() : s0;
  if (s.kind() == scheme_kind::Tuple_s && !s.schemes().empty() &&
      s.schemes().front().kind() == scheme_kind::Inj)
    return static_cast<int>(Util::int_of_string(s.schemes().front().inj_name()));
  throw Fehler("hlstr2int nicht definiert");
}

namespace {

scheme scheme_of(const node& n) {
  switch (n.kind) {
    case kind_t::Leaf: return Tab_tree::type_t(n.leaf);
    case kind_t::Coll: return Coll_s(n.sym, n.s);
    case kind_t::Alt: return Alternate_s(n.alts);
    case kind_t::Tuple: {
      std::vector<scheme> l;
      for (const node& m : n.members) l.push_back(scheme_of(m));
      return Tuple_s(std::move(l));
    }
  }
  return Empty_s;
}

// Places the named components into the members [from, end) of an element
// tuple.
void place(const std::vector<Tabment>& r, std::vector<node>& members, size_t from) {
  const size_t k = members.size() - from;
  if (r.empty()) return;
  if (r.size() == 1) {
    if (k < 2) Raise::index_out_of_bounds();
    members[from + 1] = build::thaw(r.front());
    return;
  }
  const Tabment& r0 = r.front();
  // Whether a member has the scheme of the first component: two tags by
  // their names (a tag's scheme is its name), anything else by its scheme.
  std::optional<scheme> s0;
  const auto same_scheme = [&](const node& m) {
    if (m.kind == kind_t::Leaf && m.leaf.kind() == tbt_kind::Tag0 && r0.kind() == tbt_kind::Tag0)
      return m.leaf.tag_name() == r0.tag_name();
    if (!s0) s0 = Tab_tree::type_t(r0);
    return Types_util::equal_s(scheme_of(m), *s0);
  };
  const size_t limit = k >= r.size() ? k - r.size() : 0;
  size_t j = 0;
  while (j < limit && !same_scheme(members[from + j])) ++j;
  if (j + r.size() > k) Raise::index_out_of_bounds();
  for (size_t i = 0; i < r.size(); ++i) members[from + j + i] = build::thaw(r[i]);
}

bool is_marker(const node& n) {
  return n.kind == kind_t::Leaf && n.leaf.kind() == tbt_kind::Tag0 &&
         n.leaf.tag_tbt().kind() == tbt_kind::Empty_t;
}

bool is_list(const node& n) { return n.kind == kind_t::Coll && n.sym == List; }

// The reduced schemes of the lists met in the reduction of the top list's
// elements: the lists at one place of every element share their scheme
// node, so the last one answers for the next.
struct reduce_memo {
  scheme in;
  scheme out;
  bool held = false;
  scheme reduced(const scheme& s) {
    if (held && in.node() == s.node()) return out;
    out = reducehls_s(s);
    in = s;
    held = true;
    return out;
  }
};

Tabment reduce_t(const Tabment& t, int depth, reduce_memo* memo = nullptr);

// The elements of the file's top list as the reader settles them: each is
// reduced (its level markers taken away) and normalised at once, so that
// the list never holds the unreduced elements and their reductions side by
// side. The list's scheme is reduced at the end, with the empty list, and a
// failure of an element is raised then, in the order the reduction of the
// whole list would raise it: the scheme first, then the first element that
// could not be reduced, then the first that could not be normalised.
struct top_list {
  node* coll = nullptr;
  std::exception_ptr reduce_failed;
  std::exception_ptr norm_failed;
  reduce_memo memo;

  // As build::append with settling, for the top list.
  void append(node elem) {
    settle_members();
    if (elem.kind == kind_t::Leaf) finish(elem.leaf);
    else coll->members.push_back(std::move(elem));
  }

  void settle_members() {
    for (const node& m : coll->members) finish(build::freeze(m, false));
    coll->members.clear();
  }

  void finish(const Tabment& e) {
    // A step that fails keeps its failure (the run stops on memory at once)
    // and gives up what was settled; the step is not tried again.
    const auto step = [this](std::exception_ptr& failed, auto&& f) {
      if (failed) return false;
      try {
        f();
        return true;
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        failed = std::current_exception();
        coll->settled.clear();
        return false;
      }
    };
    Tabment x;
    if (step(reduce_failed, [&] { x = reduce_t(e, 1, &memo); }) &&
        step(norm_failed, [&] { x = Tab_oper::norm_t(x); }))
      coll->settled.push_back(std::move(x));
  }
};

// The level numbers of the collections the lines go into, read off each
// collection's element scheme once per scheme node (the collections of one
// level share theirs).
struct level_numbers {
  std::vector<std::pair<scheme, int>> known;
  int of(const scheme& s) {
    for (const auto& [k, n] : known)
      if (k.node() == s.node()) return n;
    const int n = hlstr2int(s);
    if (known.size() < 16) known.emplace_back(s, n);
    return n;
  }
};

struct line_adder {
  const seg_line& line;
  bool multi;
  const Tabment& empty_elem;
  bool settle;  // older elements become Tabments (the reader's own run)
  top_list* top = nullptr;  // the top list, whose elements are reduced as they settle
  // The empty element as a node, made at its first use and copied for every
  // later record of the level (null: thawed each time).
  std::optional<node>* empty_node = nullptr;
  level_numbers* numbers = nullptr;  // null: read at every line

  node empty_record() const {
    if (empty_node == nullptr) return build::thaw(empty_elem);
    if (!*empty_node) *empty_node = build::thaw(empty_elem);
    return **empty_node;
  }

  void append(node& t, node e) const {
    if (top && &t == top->coll) top->append(std::move(e));
    else build::append(t, std::move(e), settle);
  }

  void add(node& t, int depth) const {
    check_depth(depth, "addseg");
    switch (t.kind) {
      case kind_t::Leaf: return;
      case kind_t::Tuple: add_tuple(t.members, 0, depth); return;
      case kind_t::Coll: add_coll(t, depth); return;
      case kind_t::Alt: return;
    }
  }

  void add_tuple(std::vector<node>& m, size_t from, int depth) const {
    if (from >= m.size()) return;
    node& h = m[from];
    if (is_list(h)) {
      add(h, depth + 1);
      add_tuple(m, from + 1, depth + 1);
      return;
    }
    if (!is_marker(h)) throw Fehler("addseg nicht definiert");
    if (Util::int_of_string(h.leaf.tag_name()) == line.level) {
      place(line.comps, m, from);
      return;
    }
    // The part from the first true collection on.
    size_t i = from;
    while (i < m.size() && !(m[i].kind == kind_t::Coll && m[i].sym != S1)) ++i;
    if (i < m.size()) add_tuple(m, i, depth + 1);
  }

  void add_coll(node& t, int depth) const {
    // A collection of nothing ("()l") takes no line.
    if (t.sym != List || t.s.kind() == scheme_kind::Empty_s) return;
    static const std::vector<scheme> no_schemes;
    const std::vector<scheme>& es = t.s.kind() == scheme_kind::Tuple_s ? t.s.schemes() : no_schemes;
    if (multi && es.size() == 2 && es[0].kind() == scheme_kind::Inj && es[1].kind() == scheme_kind::Inj) {
      if (Util::int_of_string(es[0].inj_name()) != line.level) return;
      for (const Tabment& c : line.comps) append(t, build::thaw(c));
      t.line_order = true;
      return;
    }
    const int m = numbers ? numbers->of(t.s) : hlstr2int(t.s);
    if (m == line.level) {
      node e = empty_record();
      if (e.kind == kind_t::Tuple) place(line.comps, e.members, 0);
      else Raise::index_out_of_bounds();
      append(t, std::move(e));
      return;
    }
    if (node* e = build::newest(t)) add(*e, depth + 1);
  }
};

void addseg_node(const HsqStruct& hs, const std::string& line, node& t, bool horizontal, bool settle) {
  if (Util::trim(line).empty()) return;
  const seg_line sl = seg2simpletbtl(hs, line, horizontal);
  const std::vector<std::string> names = Scheme_util::names_s(sl.seg);
  const bool multi = names.size() > 1 && multi_mode(hs, names[1], horizontal);
  const Tabment e = empty_tup(sl.seg);
  const line_adder a{sl, multi, e, settle};
  a.add(t, 0);
}

// The lines of a file, one after the other, into the Tabment under
// construction: the cells typed as they are made, and what a level's lines
// share (its empty element, whether it is a horizontal value list) made
// once per level.
class line_reader {
 public:
  line_reader(const HsqStruct& hs, bool horizontal, size_t lines)
      : hs_(hs), horizontal_(horizontal), typer_(lines, hs.dtd) {}

  // at: the line's place.
  void add(std::string_view line, const text::place& at, node& t, top_list* top) {
    if (Util::trim(std::string(line)).empty()) return;
    // A line's blanks in front say its level.
    const size_t levels = hs_.segment_schemes.size();
    if (const size_t indent = line.find_first_not_of(' '); indent != std::string_view::npos && indent >= levels)
      text::refuse(&at, "die Zeile ist mit " + std::to_string(indent) + " Leerzeichen eingerueckt, das Schema hat aber " +
                            std::to_string(levels) + " Ebene" + (levels == 1 ? "" : "n") + " (0 bis " +
                            std::to_string(levels - 1) + " Leerzeichen)");
    const std::string s = Util::right_trim(std::string(line));
    const size_t level = level_of(s);
    const seg_line sl = seg2tbtl(hs_, s, level, form(level), horizontal_, &typer_, &at);
    level_info& li = info(sl);
    const line_adder a{sl, li.multi, li.empty_elem, true, top, &li.empty_node, &numbers_};
    a.add(t, 0);
  }

  bool untyped() const { return typer_.untyped(); }
  bool made_onr() const { return typer_.made_onr(); }
  Tab_oper::written_cells take_written() { return typer_.take_written(); }

 private:
  struct level_info {
    bool known = false;
    bool multi = false;
    Tabment empty_elem;
    std::optional<node> empty_node;
  };

  level_info& info(const seg_line& sl) {
    const auto k = static_cast<size_t>(sl.level);
    if (k >= levels_.size()) levels_.resize(k + 1);
    level_info& li = levels_[k];
    if (!li.known) {
      const std::vector<std::string> names = Scheme_util::names_s(sl.seg);
      li.multi = names.size() > 1 && multi_mode(hs_, names[1], horizontal_);
      li.empty_elem = empty_tup(sl.seg);
      li.known = true;
    }
    return li;
  }

  // The form of a level's lines, made at its first line.
  level_form& form(size_t level) {
    if (level >= forms_.size()) forms_.resize(level + 1);
    if (!forms_[level]) forms_[level] = form_of_level(hs_, level, horizontal_);
    return *forms_[level];
  }

  const HsqStruct& hs_;
  bool horizontal_;
  cell_typer typer_;
  std::vector<level_info> levels_;
  std::vector<std::optional<level_form>> forms_;
  level_numbers numbers_;
};

}  // namespace

Tabment addseg(const HsqStruct& hs, const std::string& line, const Tabment& t, bool horizontal) {
  node n = build::thaw(t);
  addseg_node(hs, line, n, horizontal, false);
  return build::freeze(n, true);
}

Tabment addseg0(const std::vector<Tabment>& r, const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) throw Fehler("addseg nicht definiert");
  node n = build::thaw(t);
  place(r, n.members, 0);
  return build::freeze(n, true);
}

// ------------------------------------------------------------- level reduction

namespace {

bool is_empty_tag(const Tabment& t) {
  return t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Empty_t;
}

Tabment tail_tuple(const tuple_members& l, size_t from) {
  return Tuple_t(std::vector<Tabment>(l.begin() + static_cast<std::ptrdiff_t>(from), l.end()));
}

Tabment reduce_t(const Tabment& t, int depth, reduce_memo* memo);

// The reduction of the rest (from the first true collection) of a tuple.
Tabment reduce_rest(const Tabment& tup, int depth, reduce_memo* memo) {
  return reduce_t(Tab_oper::rest_comps_t(tup), depth + 1, memo);
}

// A value, or a tag over one: normal as it stands, and no collection.
bool is_cell(const Tabment& c) {
  return c.kind() == tbt_kind::El_tab || (c.kind() == tbt_kind::Tag0 && c.tag_tbt().kind() == tbt_kind::El_tab);
}

// The reduction of a record's components l[1..] behind its level marker
// where they are cells, and at most one list after them, the last: the
// record's own values first, then the list reduced. This is what taking
// its simple part and its rest apart and pairing them gives, without
// making and normalising the two parts. Nothing for other records.
std::optional<Tabment> reduced_cells_record(const tuple_members& l, int depth, reduce_memo* memo) {
  size_t k = 1;
  while (k < l.size() && is_cell(l[k])) ++k;
  const size_t cells = k - 1;
  if (k == l.size()) {
    if (cells == 0) return Empty_t;
    if (cells == 1) return l[1];
    return tail_tuple(l, 1);
  }
  const Tabment& c = l[k];
  if (k + 1 != l.size() || c.kind() != tbt_kind::Coll_t || c.coll_sym() != List) return std::nullopt;
  Tabment list = reduce_t(Tab_oper::norm_t(c), depth + 1, memo);
  if (cells == 0) return list;
  std::vector<Tabment> out(l.begin() + 1, l.begin() + static_cast<std::ptrdiff_t>(k));
  out.push_back(std::move(list));
  return Tuple_t(std::move(out));
}

// What a list of rows of single values is known to be by the names of its
// rows' cells: nothing where a name is a number-format tag (such a cell is
// no single value), the names upper case unless one has a lower-case letter.
uint8_t value_rows_facts(const std::vector<const std::string*>& names) {
  uint8_t facts = coll_facts::value_rows | coll_facts::names_upper;
  for (const std::string* n : names) {
    if (Types_util::is_format_tag(*n)) return 0;
    if (Tab_oper::name_has_lower(*n)) facts &= static_cast<uint8_t>(~coll_facts::names_upper);
  }
  return facts;
}

// A list of records reduced. Where its records are rows of single values
// (a record's nested list of orders, say), the list says so: the walks
// that follow (the normalisation, the rules of the elements, the tag walks
// of a join) then stop on it instead of looking at every row again.
Tabment noted_list(const scheme& s, tabc contents) {
  Tabment l = Coll_t(List, s, std::move(contents));
  if (!Types_util::rows_of_single_values(l)) return l;
  // Every row has the names of the first.
  const Tabment& first = Types_util::tabc_first(l.coll_contents());
  std::vector<const std::string*> names;
  const auto name = [&names](const Tabment& c) {
    if (c.kind() == tbt_kind::Tag0) names.push_back(&c.tag_name());
  };
  if (first.kind() == tbt_kind::Tuple_t)
    std::for_each(first.tuple().begin(), first.tuple().end(), name);
  else
    name(first);
  return Coll_t_known(List, s, l.coll_contents(), value_rows_facts(names));
}

Tabment reduce_t(const Tabment& t, int depth, reduce_memo* memo) {
  check_depth(depth, "reducehls_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tag0: return is_empty_tag(t) ? Empty_t : t;
    case tbt_kind::Alternate_t: throw Fehler("reducehls_t nicht definiert ");
    case tbt_kind::Tuple_t: {
      const auto& l = t.tuple();
      if (l.empty()) return Empty_t;
      if (is_empty_tag(l.front())) {
        if (std::optional<Tabment> r = reduced_cells_record(l, depth, memo)) return std::move(*r);
        const Tabment r = tail_tuple(l, 1);
        return Scheme_util::pair_t(Tab_oper::first_ele_comps_t(r), reduce_rest(r, depth, memo));
      }
      if (l.front().kind() != tbt_kind::Coll_t) throw Fehler("reducehls_t nicht definiert ");
      const Tabment c = reduce_t(l.front(), depth + 1, memo);
      if (l.size() > 1 && is_empty_tag(l[1])) {
        const Tabment r = tail_tuple(l, 2);
        return Tuple_t({c, Tab_oper::first_ele_comps_t(r), reduce_rest(r, depth, memo)});
      }
      return Tuple_t({c, reduce_t(tail_tuple(l, 1), depth + 1, memo)});
    }
    case tbt_kind::Coll_t: {
      if (t.coll_sym() == S1) return t;
      if (t.coll_sym() != List) throw Fehler("reducehls_t nicht definiert ");
      const tabc& k = t.coll_contents();
      const scheme s = memo ? memo->reduced(t.coll_scheme()) : reducehls_s(t.coll_scheme());
      switch (k.kind()) {
        case tabc_kind::Empty_c: return Coll_t(List, s, Empty_c);
        case tabc_kind::One_c: return Coll_t(List, s, One_c(reduce_t(k.one(), depth + 1, memo)));
        case tabc_kind::List_c: {
          std::vector<Tabment> l;
          l.reserve(k.list().elems.size());
          for (const Tabment& e : k.list().elems) l.push_back(reduce_t(e, depth + 1, memo));
          return noted_list(s, List_c(clist{k.list().count, std::move(l)}));
        }
        case tabc_kind::Tree_c: throw Fehler("reducehls_t nicht definiert ");
      }
    }
  }
  return t;
}

scheme reduce_s(const scheme& s, int depth) {
  check_depth(depth, "reducehls_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Inj: return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Alternate_s: throw Fehler("reducehls_s ");
    case scheme_kind::Coll_s: {
      if (s.coll_sym() == S1) return s;
      const scheme& e = s.coll_elem();
      // A collection of nothing, which no line fills.
      if (s.coll_sym() == List && e.kind() == scheme_kind::Empty_s) return s;
      if (s.coll_sym() == List && e.kind() == scheme_kind::Tuple_s && !e.schemes().empty() &&
          e.schemes().front().kind() == scheme_kind::Inj)
        return Coll_s(List, reduce_s(e, depth + 1));
      throw Fehler("reducehls_s ");
    }
    case scheme_kind::Tuple_s: {
      const std::vector<scheme>& l = s.schemes();
      if (l.empty()) return Empty_s;
      const scheme& h = l.front();
      if (h.kind() == scheme_kind::Empty_s) {
        if (l.size() == 1) return Empty_s;
        throw Fehler("reducehls_s ");
      }
      const scheme r = tuple_of(std::vector<scheme>(l.begin() + 1, l.end()));
      if (h.kind() == scheme_kind::Inj)
        return Scheme_util::pair_s(Scheme_util::first_ele_comps_s(r), reduce_s(Scheme_util::rest_comps_s(r), depth + 1));
      if (h.kind() == scheme_kind::Coll_s && h.coll_sym() == List)
        return Scheme_util::pair_s(reduce_s(h, depth + 1), reduce_s(r, depth + 1));
      throw Fehler("reducehls_s ");
    }
  }
  return s;
}

Tabment rev_l(const Tabment& t, bool h, int depth) {
  check_depth(depth, "rev_l_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Tag0: return t;
    case tbt_kind::Alternate_t: throw Fehler("rev_l_t ");
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& m : t.tuple()) l.push_back(rev_l(m, h, depth + 1));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      if (h && t.coll_sym() == List && t.coll_scheme().kind() == scheme_kind::Inj) return t;
      const tabc& k = t.coll_contents();
      if (k.kind() == tabc_kind::List_c) {
        std::vector<Tabment> l;
        l.reserve(k.list().elems.size());
        for (auto it = k.list().elems.rbegin(); it != k.list().elems.rend(); ++it)
          l.push_back(rev_l(*it, h, depth + 1));
        return Coll_t(t.coll_sym(), t.coll_scheme(), List_c(clist{k.list().count, std::move(l)}));
      }
      if (Types_util::equal_s(t.coll_scheme(), Scheme_util::first_ele_comps_s(t.coll_scheme()))) return t;
      return Coll_t(t.coll_sym(), t.coll_scheme(),
                    Types_util::tabc_map_cont([&](const Tabment& x) { return rev_l(x, h, depth + 1); },
                                              t.coll_sym(), k));
    }
  }
  return t;
}

}  // namespace

Tabment reducehls_t(const Tabment& t) { return Tab_oper::norm_t(reduce_t(t, 0)); }
scheme reducehls_s(const scheme& s) { return reduce_s(s, 0); }
Tabment rev_l_t(const Tabment& t, bool horizontal) { return rev_l(t, horizontal, 0); }

Tabment text2final_type_hsq(const Tabment& t) {
  const std::vector<std::string> names = Scheme_util::names_s(Tab_tree::type_t(t));
  std::vector<scheme> cols;
  for (const std::string& n : names) cols.push_back(Coll_s(List, Inj(n)));
  std::vector<std::string> types;
  for (const Tabment& p : Scheme_util::elim_tup_t(Stroke::gib_s(t, Tuple_s(cols)))) {
    if (p.kind() != tbt_kind::Coll_t) throw Fehler(":ctoftab:");
    types.push_back(Maketbt::final_typ(Maketbt::ele_types(Types_util::tabc_to_list(p.coll_contents()))));
  }
  return correct_type0_t(
      [&](const std::string& n) {
        size_t pos = 0;
        for (size_t i = 0; i < names.size(); ++i)
          if (names[i] == n) pos = i;
        if (pos >= types.size()) Raise::index_out_of_bounds();
        return types[pos];
      },
      t);
}

Tabment text2final_type_meta_hsq(const Tabment& t, const dtd& d) {
  return correct_type0_t(
      [&](const std::string& n) -> std::string {
        const scheme s = Scheme_util::type_n(n, d);
        if (s.kind() == scheme_kind::Mixe_s) return "MIXE";
        if (s.kind() == scheme_kind::Inj) return s.inj_name();
        throw Fehler("<text2final_type_meta_hsq> Donnerwetter2");
      },
      t);
}

// ------------------------------------------------------------------ driver

namespace {

// The one-pass reading of the commonest .hsq texts, every line one row of
// single values of level 0: under META rules that give the table as a
// collection of such rows of base types (as the writer writes them, and the
// client saves them), or without META rules under a scheme line of such
// rows, each value named by a name of its own (as save writes them). Each
// line's cells are split and typed as the general reading splits and types
// them: by the rules' types, or by look (the cell typer of the general
// reading). The rows are then gathered as the general reading gathers them
// before it builds them into the rules or the scheme, without the levels
// and their reduction. Nothing where the general reading might answer
// differently (a line of a deeper level or of another number of cells, an
// empty cell or a cell that does not fit its type under rules, an unclosed
// quote): the general reading then reads the text and gives its answer or
// its failure. The test of a row request (Formats::row_request) drops rows
// after their cells are typed (what is known of the columns is that of
// every row); withdrawn, it leaves the text to be read without it.
// Hands each line of the body (ended by the newline the reading puts
// after it) to line, in order; false as soon as line gives false.
template <typename Line>
bool each_body_line(std::string_view body, Line&& line) {
  size_t pos = 0;
  while (body.size() - pos > 1) {
    size_t nl = body.find('\n', pos);
    if (nl == std::string_view::npos) nl = body.size();
    if (!line(body.substr(pos, nl - pos))) return false;
    pos = std::min(nl + 1, body.size());
  }
  return true;
}

// A cell's text in a line of the body read in one pass.
struct line_text {
  std::string own;          // the text of a quoted cell that holds a doubled quote
  bool quoted = false;      // written in quotes (the text without them)
  bool owned = false;       // the text is own
  std::string_view plain;   // the text of any other cell, in the line
  std::string_view view() const { return owned ? std::string_view(own) : plain; }
};

// The quoted text that begins at l[p] (a double quote), as quoted_at
// reads it: a view into the line unless a doubled quote stands for one.
// q is left at the closing quote; nothing when no quote closes it.
std::optional<line_text> quoted_text_at(std::string_view l, size_t p, size_t& q) {
  const size_t close = l.find('"', p + 1);
  if (close == std::string_view::npos) return std::nullopt;
  if (close + 1 >= l.size() || l[close + 1] != '"') {
    q = close;
    return line_text{std::string(), true, false, l.substr(p + 1, close - p - 1)};
  }
  std::optional<std::string> c = quoted_at(std::string(l), p, q);
  if (!c) return std::nullopt;
  return line_text{std::move(*c), true, true, {}};
}

// The cells of a line of `columns` values into out: for one column the
// whole line (a text written in quotes comes without them), else words
// between blanks, a quoted text one cell. False where a quote is not
// closed.
bool split_line(std::string_view l, size_t columns, std::vector<line_text>& out) {
  out.clear();
  if (columns == 1) {
    size_t q = 0;
    std::optional<line_text> c;
    if (l.front() == '"') c = quoted_text_at(l, 0, q);
    if (c && q + 1 == l.size()) out.push_back(std::move(*c));
    else out.push_back({std::string(), false, false, l});
    return true;
  }
  size_t p = 0;
  while (p < l.size()) {
    if (l[p] == '"') {
      size_t q = 0;
      std::optional<line_text> c = quoted_text_at(l, p, q);
      if (!c) return false;
      out.push_back(std::move(*c));
      p = q + 1;
      continue;
    }
    size_t q = l.find(' ', p);
    if (q == std::string_view::npos) q = l.size();
    if (q > p) out.push_back({std::string(), false, false, l.substr(p, q - p)});
    p = q + 1;
  }
  return true;
}

// A cell's text typed by its column's type, under the column's name unless
// the column is bare; nothing for an empty text or one that does not fit.
// (A text of the line is kept by the cache while the body is read; a
// quoted text types as the same text unquoted.)
std::optional<Tabment> typed_line_cell(cell_cache& cache, const shared_name& tag, bool bare, const std::string& type,
                                       const line_text& x) {
  const std::string_view txt = x.view();
  if (txt.empty()) return std::nullopt;
  if (!x.owned)
    if (auto kept = cache.find(txt)) return std::move(kept->cell);
  value v;
  try {
    v = Tab2tbt::text::typed_value(std::string(txt), type, !bare);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const Velk::Exn&) {
    return std::nullopt;
  }
  const value_kind kind = v.kind();
  Tabment t = bare ? El_tab(std::move(v)) : Tag0(tag, El_tab(std::move(v)));
  if (!x.owned) cache.keep(txt, t, kind);
  return t;
}

class value_rows_reader {
 public:
  // names: the columns, in order; types: each column's base type (by the
  // rules), or by_look: the typer of cells without rules. request: the rows
  // kept (all when none, or it tests none).
  value_rows_reader(const std::vector<std::string>& names, const std::vector<std::string>& types,
                    cell_typer* by_look, size_t lines, Formats::row_request* request = nullptr)
      : by_look_(by_look), test_(request != nullptr && request->keep ? request : nullptr) {
    for (size_t k = 0; k < names.size(); ++k) {
      const std::string& n = names[k];
      cols_.push_back(column{n, shared_name(n), Value_util::is_value_name(n), by_look ? std::string() : types.at(k),
                             cell_cache(by_look ? 0 : lines)});
      const std::string& t = cols_.back().type;
      cols_.back().seen = Value_util::base_kind_of(t);
    }
    rows_.reserve(lines);
    if (test_ == nullptr || by_look_ != nullptr) return;
    // Under the rules' types, the columns the row test reads are typed
    // first; the others only once a row is kept (checked against their
    // types in a row dropped).
    if (test_->reads) {
      for (const column& c : cols_) tested_.push_back(test_->reads(c.name));
      if (std::all_of(tested_.begin(), tested_.end(), [](bool t) { return t; })) tested_.clear();
    }
    // A test that takes rows by their texts is told how each column's
    // texts are typed (named columns by their types alone).
    if (test_->take_texts) {
      offers_texts_ = true;
      test_->types.clear();
      for (const column& c : cols_) test_->types.push_back(c.bare ? std::string() : c.type);
    }
  }

  // The rows of the body, in line order; nothing where the general reading
  // reads it, and for a body without rows.
  std::optional<std::vector<Tabment>> read(std::string_view body) {
    if (!each_body_line(body, [this](std::string_view l) { return line(l); })) return std::nullopt;
    if (rows_.empty()) return std::nullopt;
    if (test_ != nullptr && test_->rows_done) {
      test_->rows_done();
      if (test_->withdrawn) return std::nullopt;
    }
    return std::move(rows_);
  }

  // Every row kept is extended by m (see Formats::row_maker) before it is
  // made (and tested): the rows go into a list with that element scheme.
  void make_with(Formats::row_maker& m, const scheme& elem) {
    maker_ = &m;
    maker_sym_ = List;
    maker_elem_ = elem;
  }
  // The rows kept were extended by the maker: the element scheme of them.
  std::optional<scheme> made() const {
    if (maker_ == nullptr || !made_) return std::nullopt;
    return maker_->elem();
  }

  // Whether a value of the first column was read as an order number.
  bool first_has_onr() const { return (cols_.front().kinds & (1u << static_cast<unsigned>(value_kind::Onr_v))) != 0; }

  // What the rows read are known to be (coll_facts), as the table text's
  // one-pass reader knows it: names upper case when no column name has a
  // lower-case letter; rows of single values when every column held values
  // of one kind and its name is no number-format tag.
  uint8_t facts() const {
    uint8_t f = 0;
    if (std::none_of(cols_.begin(), cols_.end(), [](const column& c) { return Tab_oper::name_has_lower(c.name); }))
      f |= coll_facts::names_upper;
    if (std::all_of(cols_.begin(), cols_.end(), [](const column& c) {
          return c.kinds != 0 && (c.kinds & (c.kinds - 1)) == 0 && (c.bare || !Types_util::is_format_tag(c.name));
        }))
      f |= coll_facts::value_rows;
    return f;
  }

 private:
  // The types whose texts fits() tells at a glance.
  using glance = Value_util::base_kind;

  struct column {
    std::string name;
    shared_name tag;
    bool bare;  // named by a base type: the cell is the value alone
    std::string type;
    cell_cache cache;
    unsigned kinds = 0;  // the kinds of its values met so far, a bit each
    glance seen = glance::other;
  };

  // One line: false when it is left to the general reading.
  bool line(std::string_view l) {
    size_t end = l.size();
    while (end > 0 && Util::is_whitespace(l[end - 1])) --end;
    l = l.substr(0, end);
    if (l.empty()) return true;  // a blank line adds nothing
    if (l.front() == ' ') return false;
    if (!split_line(l, cols_.size(), texts_) || texts_.size() != cols_.size()) return false;
    // An empty cell is left to the general reading (a cell of a column
    // not typed here too).
    if (by_look_ == nullptr)
      for (const text& x : texts_)
        if (x.view().empty()) return false;
    if (offers_texts_ && !rows_.empty()) {
      bool given_up = false;
      if (taken_as_texts(given_up)) return !given_up;
    }
    std::vector<Tabment>& row = row_;
    row.clear();
    for (size_t k = 0; k < cols_.size(); ++k) {
      // A column the row test does not read waits for its verdict.
      if (!tested_.empty() && !tested_[k]) {
        row.emplace_back();
        continue;
      }
      std::optional<Tabment> c = by_look_ ? looked(k, texts_[k]) : cell(cols_[k], texts_[k]);
      if (!c) return false;
      note_kind(cols_[k], *c);
      row.push_back(std::move(*c));
    }
    // The first row extended is typed whole: the maker plans its pass over
    // it. Later rows are extended with the cells the test does not read
    // still empty.
    const bool whole = !tested_.empty() && maker_ != nullptr && rows_.empty();
    if (whole && !untested_typed(row)) return false;
    // Under a row test the row is extended before it is tested, so that
    // the test reads the new cells too.
    if (maker_ != nullptr) make(row);
    if (test_ != nullptr) {
      const bool keep = test_->keep(row);
      if (test_->withdrawn) return false;
      if (!keep && !rows_.empty()) {
        // The cells of a dropped row are only checked against their types.
        if (!tested_.empty() && !whole)
          for (size_t k = 0; k < cols_.size(); ++k)
            if (!tested_[k] && !fits(cols_[k], texts_[k].view())) return false;
        return true;
      }
    }
    if (!tested_.empty() && !whole && !untested_typed(row)) return false;
    if (row.size() != 1) {
      rows_.push_back(Tuple_t_moved(row));
    } else {
      rows_.push_back(std::move(row.front()));
      row.clear();
    }
    return true;
  }

  // The cells of the columns the row test does not read typed into the
  // row: false where one does not fit its type.
  bool untested_typed(std::vector<Tabment>& row) {
    for (size_t k = 0; k < tested_.size(); ++k) {
      if (tested_[k]) continue;
      std::optional<Tabment> c = cell(cols_[k], texts_[k]);
      if (!c) return false;
      note_kind(cols_[k], *c);
      row[k] = std::move(*c);
    }
    return true;
  }

  // Whether the row test takes the row from its texts, each of which fits
  // its column's type (a text that does not fit gives the text up:
  // given_up).
  bool taken_as_texts(bool& given_up) {
    views_.clear();
    for (size_t k = 0; k < cols_.size(); ++k) {
      const std::string_view txt = texts_[k].view();
      if (!fits(cols_[k], txt)) {
        given_up = true;
        return true;
      }
      views_.push_back(txt);
    }
    const bool taken = test_->take_texts(views_);
    if (test_->withdrawn) given_up = true;
    return taken || given_up;
  }

  // Whether the text (not empty) reads as its column's base type, as
  // cell() reads it, without making the value: canonical integers,
  // decimals of digits around one point, words that begin with a visible
  // ASCII character and texts are seen at a glance, any other text is
  // typed. The kind of the value is noted.
  static bool fits(column& c, std::string_view txt) {
    const auto digits_only = [](std::string_view d) {
      if (d.empty()) return false;
      for (const char x : d)
        if (x < '0' || x > '9') return false;
      return true;
    };
    const auto digits = [&](std::string_view d) { return digits_only(d) && (d.size() == 1 || d.front() != '0'); };
    const auto visible = [](char x) { return x > ' ' && x < 0x7f; };
    const auto noted = [&c](value_kind k) {
      c.kinds |= 1u << static_cast<unsigned>(k);
      return true;
    };
    if (c.seen == glance::zahl && digits(!txt.empty() && txt.front() == '-' ? txt.substr(1) : txt))
      return noted(value_kind::Int_v);
    if (c.seen == glance::pzahl && !c.bare) {
      // Digits, with a minus sign or none, and at most one point between
      // digits: an integer written as the writers write it is an integer,
      // any other such text a decimal.
      const std::string_view d = !txt.empty() && txt.front() == '-' ? txt.substr(1) : txt;
      const size_t point = d.find('.');
      const std::string_view whole = d.substr(0, point);
      if (digits_only(whole) && (point == std::string_view::npos || digits_only(d.substr(point + 1)))) {
        const bool integer = point == std::string_view::npos && digits(whole) && txt != "-0";
        return noted(integer ? value_kind::Int_v : value_kind::Float_v);
      }
    }
    if (c.seen == glance::wort && !txt.empty() && visible(txt.front())) return noted(value_kind::Stringi_v);
    if (c.seen == glance::text) return noted(value_kind::String_v);
    try {
      return noted(Tab2tbt::text::typed_value(std::string(txt), c.type, !c.bare).kind());
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const Velk::Exn&) {
      return false;
    }
  }

  // The row's cells extended by the maker. Where it declines, the rows
  // extended so far are made again of their own cells, and no further row
  // is extended.
  void make(std::vector<Tabment>& row) {
    const size_t width = row.size();
    if (!made_) made_ = maker_->start(maker_sym_, maker_elem_, row);
    if (made_ && maker_->extend(row)) return;
    row.resize(width);
    maker_ = nullptr;
    // (A row of one cell is held as that cell.)
    flat::without_new_cells(rows_, width, true);
  }

  // The kind of a column's value noted (the value of a cell that is a tag
  // around it, or the cell itself).
  static void note_kind(column& c, const Tabment& cell) {
    const Tabment& v = cell.kind() == tbt_kind::Tag0 ? cell.tag_tbt() : cell;
    if (v.kind() == tbt_kind::El_tab) c.kinds |= 1u << static_cast<unsigned>(v.el().kind());
    else c.kinds = ~0u;
  }

  using text = line_text;

  // The cell of column k typed by look, as the general reading types it.
  std::optional<Tabment> looked(size_t k, const text& x) {
    return by_look_->cell(cols_[k].name, 0, k, x.view(), x.quoted);
  }

  // The cell of column k typed by its type (typed_line_cell).
  static std::optional<Tabment> cell(column& c, const text& x) {
    return typed_line_cell(c.cache, c.tag, c.bare, c.type, x);
  }

  cell_typer* by_look_;
  Formats::row_request* test_;  // the rows kept (all when none)
  Formats::row_maker* maker_ = nullptr;  // the maker of the rows' new cells
  collsym maker_sym_ = List;
  scheme maker_elem_;
  bool made_ = false;
  std::vector<column> cols_;
  std::vector<Tabment> row_;  // the cells of the line being read
  std::vector<text> texts_;
  std::vector<std::string_view> views_;  // the texts offered to the row test
  std::vector<bool> tested_;  // the columns the row test reads (empty: all)
  bool offers_texts_ = false;  // rows are offered by their texts first
  std::vector<Tabment> rows_;
};

// A file scheme with no true collection at its top: a value, or a tuple
// whose first member is no true collection ("A,Bl", "A?,Bl"). Its text
// holds one record of level 0.
bool one_record(const scheme& fs) {
  if (fs.kind() == scheme_kind::Inj) return true;
  return fs.kind() == scheme_kind::Tuple_s && !fs.schemes().empty() &&
         !Scheme_util::is_true_coll(fs.schemes().front());
}

// The record read under top_group_scheme: its leading collections, then
// the members of the one record of the list that follows them.
Tabment ungroup_top(const Tabment& r, size_t leading) {
  if (r.kind() != tbt_kind::Tuple_t || r.tuple().size() != leading + 1) throw Fehler("keine Kollektion");
  const Tabment& g = r.tuple().back();
  if (g.kind() != tbt_kind::Coll_t || g.coll_sym() != List || g.coll_contents().kind() != tabc_kind::One_c)
    throw Fehler("keine Kollektion");
  std::vector<Tabment> out(r.tuple().begin(), r.tuple().end() - 1);
  const Tabment& e = g.coll_contents().one();
  if (e.kind() == tbt_kind::Tuple_t) out.insert(out.end(), e.tuple().begin(), e.tuple().end());
  else out.push_back(e);
  return Tab_oper::norm_t(Tuple_t(std::move(out)));
}

// The rules that the table read is built into: the META rules without
// those that name the type of a column's values. A column of mixed values
// ("A ! MIXE") is such a column; built into, its values, each typed by its
// text, would match no rule and the rows would be lost.
dtd structure_rules(const dtd& d) {
  dtd target;
  for (const rule& ru : d) {
    const bool mixed = ru.second.kind() == scheme_kind::Inj && ru.second.inj_name() == "MIXE";
    if (!mixed && !Scheme_util::type_is_value(ru.second)) target.push_back(ru);
  }
  return target;
}

// Whether a name of a column stands at two places of the file scheme ("TYPE"
// of a record and of its nested records, "ZAHL" of each unnamed value of a
// tuple "P ! ZAHL,ZAHL,ZAHL"). Rebuilding the rows by their names would
// then take the values of one place into the other.
bool name_on_two_places(const scheme& file_scheme) {
  std::unordered_set<std::string> seen;
  for (const std::string& n : Scheme_util::names_s(file_scheme))
    if (!seen.insert(n).second) return true;
  return false;
}

// Whether the scheme holds a collection of nothing ("()l", as an empty
// array of every record gives), which the restructuring by names would
// fill with one empty element.
bool holds_collection_of_nothing(const scheme& s) { return Scheme_util::collections_of_nothing(s) > 0; }

// Whether the rows read are given their rules or their scheme place by
// place rather than rebuilt by their names: a name on two places, a
// collection of nothing, rows keyed by an optional value, collections of
// collections.
bool build_by_place(const scheme& file_scheme) {
  return name_on_two_places(file_scheme) || holds_collection_of_nothing(file_scheme) ||
         Tabment2table::holds_optional_keyed(file_scheme) ||
         Tabment2table::holds_collections_of_collections(file_scheme);
}

// The rows read, which have the structure of the file scheme, given the
// collection symbols and the tags of structures of the rules, place by
// place (not by names). False, with the rows left half done, where they do
// not follow the rules member for member.
struct rule_builder {
  Scheme_util::Rule_finder rules;
  bool failed = false;

  // What a name of the walked schemes stands for, found once per scheme
  // node (every row walks the same ones): the rule of a structure, or
  // Empty_s for a value.
  const scheme& structure_of(const scheme& s) {
    const auto it = structures_.find(s.node());
    if (it != structures_.end()) return it->second;
    const std::string& n = s.inj_name();
    scheme r = Value_util::is_value_name(n) ? Empty_s : rules.type_n(n);
    const bool structure = r.kind() != scheme_kind::Empty_s && !Scheme_util::type_is_value(r) &&
                           !(r.kind() == scheme_kind::Inj && r.inj_name() == "MIXE");
    // (The scheme s is held by the rules or by a rule's scheme, which
    // outlive the walk.)
    return structures_.emplace(s.node(), structure ? std::move(r) : Empty_s).first->second;
  }

  Tabment walk(const Tabment& t, const scheme& s, int depth) {
    check_depth(depth, "hsq rules");
    if (failed) return t;
    switch (s.kind()) {
      case scheme_kind::Inj: {
        const std::string& n = s.inj_name();
        const scheme& r = structure_of(s);
        if (r.kind() != scheme_kind::Empty_s) return Tag0(n, walk(t, r, depth + 1));
        // A value: as it was read, under its name.
        if (t.kind() == tbt_kind::Tag0 && t.tag_name() != n) break;
        return t;
      }
      case scheme_kind::Coll_s: {
        const collsym c = s.coll_sym();
        if (t.kind() != tbt_kind::Coll_t || (t.coll_sym() == S1) != (c == S1)) break;
        const scheme& e = s.coll_elem();
        if (c == List && rows_stay(t, e, depth)) return t;
        bool same = true;
        const tabc contents = Types_util::tabc_map_cont(
            [&](const Tabment& x) {
              Tabment y = walk(x, e, depth + 1);
              same = same && y.node() == x.node();
              return y;
            },
            c, t.coll_contents());
        // A list that the rules leave as it is stays the node it is.
        if (same && !failed && c == List && t.coll_sym() == List && Types_util::equal_s(t.coll_scheme(), e))
          return t;
        return Coll_t(c, e, contents);
      }
      case scheme_kind::Tuple_s: {
        // The rows hold a tuple of the rules inside a tuple spliced (its
        // tag left out, "P ! NAME,TYPE" in "T ! TYPE,P,SUBS"): a member of
        // the rules takes as many components as it spreads over.
        const std::vector<scheme>& l = s.schemes();
        if (t.kind() != tbt_kind::Tuple_t) break;
        const tuple_members& comps = t.tuple();
        std::vector<Tabment> out;
        out.reserve(l.size());
        size_t i = 0;
        bool same = l.size() == comps.size();
        for (const scheme& m : l) {
          const size_t w = width(m, depth + 1);
          if (w == 0 || i + w > comps.size()) {
            failed = true;
            return t;
          }
          const auto from = comps.begin() + static_cast<std::ptrdiff_t>(i);
          const Tabment part =
              w == 1 ? comps[i] : Tuple_t(std::vector<Tabment>(from, from + static_cast<std::ptrdiff_t>(w)));
          out.push_back(walk(part, m, depth + 1));
          same = same && w == 1 && out.back().node() == comps[i].node();
          i += w;
        }
        if (i != comps.size()) break;
        // A row that the rules leave as it is stays the node it is.
        if (same && !failed) return t;
        return Tuple_t(std::move(out));
      }
      default: break;
    }
    failed = true;
    return t;
  }

  // Whether the rows of the list t, known as rows of single values under
  // the element scheme e, come back from the walk as they are: each column
  // a value of the rules under its own name (or bare), in every row as in
  // the first, so the first row answers for all.
  bool rows_stay(const Tabment& t, const scheme& e, int depth) {
    if (t.coll_sym() != List || !t.coll_knows(coll_facts::value_rows)) return false;
    if (!Types_util::equal_s(t.coll_scheme(), e)) return false;
    const tabc& k = t.coll_contents();
    if (k.kind() != tabc_kind::List_c && k.kind() != tabc_kind::One_c) return false;
    check_depth(depth + 2, "hsq rules");
    const Tabment& first = Types_util::tabc_first(k);
    const auto stays = [&](const Tabment& x, const scheme& m) {
      if (m.kind() != scheme_kind::Inj || structure_of(m).kind() != scheme_kind::Empty_s) return false;
      return x.kind() != tbt_kind::Tag0 || x.tag_name() == m.inj_name();
    };
    if (e.kind() == scheme_kind::Inj) return first.kind() != tbt_kind::Tuple_t && stays(first, e);
    if (e.kind() != scheme_kind::Tuple_s || first.kind() != tbt_kind::Tuple_t) return false;
    const std::vector<scheme>& l = e.schemes();
    const tuple_members& cols = first.tuple();
    if (l.size() != cols.size()) return false;
    for (size_t i = 0; i < l.size(); ++i)
      if (width(l[i], depth + 2) != 1 || !stays(cols[i], l[i])) return false;
    return true;
  }

  // The number of components a member of a tuple of the rules spreads over
  // in a row: a tuple (named by a rule or not) its members', anything else
  // one; 0 for an empty tuple.
  size_t width(const scheme& s, int depth) {
    check_depth(depth, "hsq rules");
    const auto it = widths_.find(s.node());
    if (it != widths_.end()) return it->second;
    const size_t w = width_of(s, depth);
    widths_.emplace(s.node(), w);
    return w;
  }

  size_t width_of(const scheme& s, int depth) {
    scheme m = s;
    if (m.kind() == scheme_kind::Inj && !Value_util::is_value_name(m.inj_name())) {
      const scheme r = rules.type_n(m.inj_name());
      if (r.kind() != scheme_kind::Empty_s) m = r;
    }
    if (m.kind() == scheme_kind::Inj && m.node() != s.node()) return width(m, depth + 1);
    if (m.kind() != scheme_kind::Tuple_s) return 1;
    size_t w = 0;
    for (const scheme& c : m.schemes()) w += width(c, depth + 1);
    return w;
  }

  std::unordered_map<const Scheme_node*, scheme> structures_ = {};
  std::unordered_map<const Scheme_node*, size_t> widths_ = {};
};

// Whether every collection of the file scheme is a list of parts named
// each by a name of its own (no mixed values, no optional part): the
// restructuring by names then appends every row read to its list as it is,
// its structures tagged as the rules name them, which is what building the
// rows place by place gives, without matching every row's names against
// the rules.
bool lists_of_named_parts(const scheme& s, int depth) {
  check_depth(depth, "hsq rules");
  switch (s.kind()) {
    case scheme_kind::Inj:
      return s.inj_name() != "MIXE";
    case scheme_kind::Coll_s:
      return s.coll_sym() == List && s.coll_elem().kind() != scheme_kind::Empty_s &&
             lists_of_named_parts(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
      return !s.schemes().empty() &&
             std::all_of(s.schemes().begin(), s.schemes().end(),
                         [depth](const scheme& c) { return lists_of_named_parts(c, depth + 1); });
    default:
      return false;
  }
}

// The rows read under META rules, built into the rules: by their places
// where their names cannot (build_by_place) or need not (lists of named
// parts), by their names (the restructuring) otherwise and where the places
// do not follow the rules.
Tabment into_rules(const Tabment& r, const HsqStruct& hs, const dtd& target) {
  if (build_by_place(hs.file_scheme) ||
      (lists_of_named_parts(hs.file_scheme, 0) && !name_on_two_places(hs.file_scheme))) {
    rule_builder b{Scheme_util::Rule_finder(hs.dtd)};
    Tabment t = b.walk(r, Scheme_util::type_n("TABMENT", hs.dtd), 0);
    if (!b.failed) return t;
  }
  return Stroke::stroke(r, Stroke::empty_par(), target);
}

// The rows read without META rules, given the sets and bags of the file
// scheme: by their places where build_by_place says so, by their names
// (the restructuring) otherwise.
Tabment into_scheme(const Tabment& r, const scheme& fs) {
  if (build_by_place(fs)) {
    const dtd none;
    rule_builder b{Scheme_util::Rule_finder(none)};
    Tabment t = b.walk(r, fs, 0);
    if (!b.failed) return t;
  }
  return Stroke::gib_s(r, fs);
}

// The scheme of the table the lines are filled into: a list of the records
// of level 0, or a tuple of the lists of the top levels (grouped: the scheme
// of a top record that begins with a true collection).
scheme levels_skeleton(const HsqStruct& hs, const std::optional<scheme>& grouped) {
  const scheme& fs = hs.file_scheme;
  // A file of one record (values at the top of its scheme, as the writer
  // writes a tuple of values) reads like a list of records that holds
  // exactly that one.
  if (!grouped && (Scheme_util::is_true_coll(fs) || one_record(fs))) return Coll_s(List, level_scheme(hs, 0));
  std::vector<scheme> l;
  for (const int k : top_nos(grouped ? *grouped : fs))
    l.push_back(Coll_s(List, level_scheme(hs, static_cast<size_t>(k))));
  return Tuple_s(std::move(l));
}

// The lines of the body added one after the other to the table under
// construction. The text already read is let go of as the reading goes on:
// once the lines behind pos are a quarter of what is held (and at least 1
// MiB), only the rest is kept. The Tabment grows while the text shrinks, so
// the two are never both held whole.
void add_lines(line_reader& lines, node& acc, top_list& top, std::string& body, const text::place& first) {
  std::string rest = std::move(body);
  body = std::string();
  Value_util::timed_typing([&] {
    size_t pos = 0;
    text::place at = first;
    for (; rest.size() - pos > 1; ++at.line) {
      const std::string_view b = rest;
      size_t nl = b.find('\n', pos);
      if (nl == std::string_view::npos) nl = b.size();
      try {
        lines.add(b.substr(pos, nl - pos), at, acc, top.coll ? &top : nullptr);
      } catch (const Velk::Exn& e) {
        if (Read_failure::keeps_its_text(e)) throw;
        // A component that no line can hold is refused at its line already
        // (a Match_failure, which passes the guard).
        if (e.text().starts_with(text::refusal(&at, ""))) throw;
        text::refuse(&at, "die Zeile passt nicht zum Schema (" + Read_failure::cause_of(e) + ")");
      }
      pos = std::min(nl + 1, b.size());
      if (pos >= (size_t{1} << 20) && pos >= rest.size() / 4) {
        rest = rest.substr(pos);
        pos = 0;
      }
    }
  });
}

// The top list filled, its elements reduced as they were settled: the list
// with its scheme reduced, holding those elements. A failure of the
// reduction is raised as the reduction of the whole list would raise it.
Tabment settled_top(node& acc, top_list& top) {
  top.settle_members();
  std::vector<Tabment> elems = std::move(acc.settled);
  acc.settled.clear();
  const Tabment r = reducehls_t(build::freeze(acc, false));
  if (top.reduce_failed) std::rethrow_exception(top.reduce_failed);
  if (top.norm_failed) std::rethrow_exception(top.norm_failed);
  if (r.kind() != tbt_kind::Coll_t || r.coll_contents().kind() != tabc_kind::Empty_c) throw Never("hsqfile2tbt");
  const auto k = static_cast<int64_t>(elems.size());
  return Coll_t(r.coll_sym(), r.coll_scheme(),
                k == 0   ? Empty_c
                : k == 1 ? One_c(std::move(elems.front()))
                         : List_c(clist{k, std::move(elems)}));
}

// The table filled line by line from the body, frozen; reduced: its level
// markers are already reduced away (the elements of one top list, reduced
// as they settle).
Tabment filled_levels(const HsqStruct& hs, const scheme& skel, std::string& body, bool horizontal,
                      const text::place& first, bool& untyped, bool& onr, Tab_oper::written_cells& written,
                      bool& reduced) {
  node acc = build::thaw(empty_tup(skel));
  line_reader lines(hs, horizontal, static_cast<size_t>(std::count(body.begin(), body.end(), '\n')));
  // One top list: its elements are reduced as they are settled.
  top_list top;
  if (acc.kind == kind_t::Coll && acc.sym == List) top.coll = &acc;
  add_lines(lines, acc, top, body, first);
  untyped = lines.untyped();
  onr = lines.made_onr();
  written = lines.take_written();
  // The lists are held oldest first: freezing them gives the order of the
  // file, as reversing the newest-first lists after the reduction would.
  reduced = top.coll != nullptr;
  return reduced ? settled_top(acc, top) : build::freeze(acc, false);
}

// The rows of a table read level by level: the one record of a scheme that
// is no collection taken out of the list that holds it, the members of a
// grouped top record put back beside its leading collections.
// at: the place of the body's first line, where a count of records other
// than one is refused.
Tabment top_records(const Tabment& r, const scheme& fs, const std::optional<scheme>& grouped, const text::place& at) {
  if (grouped)
    return Read_failure::at(at.source, at.line,
                            "das Schema \"" + Scheme_util::string_of_scheme(fs) +
                                "\" beschreibt genau einen Datensatz nach seinen Listen, der Text hat andere",
                            [&] { return ungroup_top(r, grouped->schemes().size() - 1); });
  if (Scheme_util::is_true_coll(fs) || Scheme_util::is_true_coll_tup(fs)) return r;
  if (r.kind() != tbt_kind::Coll_t || r.coll_sym() != List || r.coll_contents().kind() != tabc_kind::One_c) {
    const int64_t n = r.kind() == tbt_kind::Coll_t ? Cmp_tab::tabc_len(r.coll_contents()) : 0;
    text::refuse(&at, "das Schema \"" + Scheme_util::string_of_scheme(fs) +
                          "\" beschreibt genau einen Datensatz, der Text hat aber " + std::to_string(n) +
                          " (keine Kollektion)");
  }
  return Tabment(r.coll_contents().one());
}

// The rows of a text read level by level: the table under construction
// filled line by line, its level markers reduced away, and the one record of
// a scheme that is no collection taken out. untyped: a cell whose typing
// failed stays a text; onr: a cell was typed an order number; written: the
// texts of cells read as numbers. first: the place of the body's first line.
Tabment read_levels(const HsqStruct& hs, std::string& body, bool horizontal, const text::place& first,
                    bool& untyped, bool& onr, Tab_oper::written_cells& written) {
  const std::optional<scheme> grouped = top_group_scheme(hs.file_scheme);
  bool reduced = false;
  Tabment r =
      filled_levels(hs, levels_skeleton(hs, grouped), body, horizontal, first, untyped, onr, written, reduced);
  if (!reduced) r = reducehls_t(r);
  return top_records(Maketbt::removeTag0(r), hs.file_scheme, grouped, first);
}

// The columns of a file scheme of rows of single values, each named by a
// name of its own (no base type, no MIXE, each name once), which the
// one-pass reading types by look; nothing for any other scheme.
std::optional<std::vector<std::string>> own_value_columns(const scheme& fs) {
  if (fs.kind() != scheme_kind::Coll_s || fs.coll_sym() == S1) return std::nullopt;
  const scheme& e = fs.coll_elem();
  const std::vector<scheme> leaves = e.kind() == scheme_kind::Tuple_s ? e.schemes() : std::vector<scheme>{e};
  if (leaves.empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const scheme& l : leaves) {
    if (l.kind() != scheme_kind::Inj) return std::nullopt;
    const std::string& n = l.inj_name();
    if (Value_util::is_value_name(n) || n == "MIXE" || std::find(names.begin(), names.end(), n) != names.end())
      return std::nullopt;
    names.push_back(n);
  }
  return names;
}

// ------------------------------------------------------------- the reading
//
// A text is read in phases: its text (the file's, trimmed, its scheme line
// put in front where it has none); its header and body (the file scheme,
// the META rules); its rows, where they are rows of single values in one
// pass (under the rules' base types, or typed by look), otherwise level by
// level; and the rows given the structure of the file (the rules', the
// scheme's sets and bags) and its name.

// The text to read and where it comes from.
struct hsq_source {
  std::string file;    // the file's name; empty for a text given
  std::string whole;   // trimmed, ended by a line end
  text::place start;   // the place of the text's first line
  bool has_meta = false;
};

// Whether the text's first line reads as a scheme. The line is taken without
// carriage returns, so that a file with CR LF line ends keeps its scheme line
// (the header is read without them).
// at: the place of the first line, where a line that breaks off as a
// scheme does ("A,B)") is refused as one.
bool starts_with_scheme(const std::string& t, const text::place& at) {
  const std::string first = Util::char_omit(t.substr(0, t.find('\n')), '\r');
  try {
    return Scheme_util::get_scheme(first).kind() != scheme_kind::Empty_s;
  } catch (const Fehler&) {
    return false;
  } catch (const Velk::Exn&) {
    return text::scheme_of(first, &at).kind() != scheme_kind::Empty_s;
  }
}

// The offset of the first byte of s that starts no UTF-8 character (the
// system's validity test, Utf8_util), or npos.
size_t first_non_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    const int n = Utf8_util::utf8_headbyte_length(b);
    if (n <= 1 || static_cast<size_t>(n) > s.size() - i ||
        !Utf8_util::is_utf8_codepoint(s.substr(i, static_cast<size_t>(n))))
      return i;
    i += static_cast<size_t>(n);
  }
  return std::string_view::npos;
}

// A text that is no UTF-8 is refused at the line of its first such byte, as
// the table text reader refuses it; the line is shown with that byte and
// the bytes after it on the line written as \xHH.
void refuse_non_utf8(std::string_view t, const std::string& source) {
  const size_t bad = first_non_utf8(t);
  if (bad == std::string_view::npos) return;
  const size_t from = t.rfind('\n', bad) == std::string_view::npos ? 0 : t.rfind('\n', bad) + 1;
  const size_t to = std::min(t.find('\n', bad), t.size());
  static const char hex[] = "0123456789ABCDEF";
  // Of a long line, the characters just before the byte.
  size_t shown_from = bad - from > 80 ? bad - 80 : from;
  while (shown_from < bad && (static_cast<unsigned char>(t[shown_from]) & 0xC0) == 0x80) ++shown_from;
  std::string shown = (shown_from > from ? "..." : "") + std::string(t.substr(shown_from, bad - shown_from));
  for (size_t i = bad; i < to && shown.size() < 160; ++i) {
    const auto b = static_cast<unsigned char>(t[i]);
    if (b < 0x80 && b >= 0x20) {
      shown += static_cast<char>(b);
    } else {
      shown += "\\x";
      shown += hex[b >> 4];
      shown += hex[b & 15];
    }
  }
  const text::place at{source, text::line_ends(t.substr(0, bad)) + 1};
  text::refuse(&at, "die Zeile ist kein gueltiges UTF-8 (Byte " + std::to_string(bad - from + 1) + " der Zeile): \"" +
                        shown + "\"");
}

// The text of the file, or the text given (name "0": an inline literal,
// which brings its scheme line), trimmed, with the scheme line "Xl" put in
// front of a text whose first line is no scheme.
hsq_source hsq_text(bool content, const std::string& name, const std::string& given, bool horizontal) {
  hsq_source src;
  src.file = name == "0" ? "" : name;
  const std::string& n = src.file;
  if (!content && !Util::isFileOK(n)) Raise::file_not_allowed();
  std::string t = !n.empty() && !content ? text::file2string(n) : given;
  refuse_non_utf8(t, n.empty() ? (horizontal ? "HSQH-Text" : "HSQ-Text") : n);
  // The refusals of the reading name the file (or the text given) and the
  // line: the lines trimmed off count.
  const auto lead = static_cast<size_t>(Util::get_pos_first_non_whitespace(t));
  src.start = {n.empty() ? (horizontal ? "HSQH-Text" : "HSQ-Text") : n,
               text::line_ends(std::string_view(t).substr(0, lead)) + 1};
  // Trimmed in place, and ended with room for nothing more.
  t.erase(0, lead);
  t.reserve(t.size() + 1);
  t += '\n';
  if (name != "0" && !starts_with_scheme(t, src.start)) {
    t = "Xl\n" + t;
    --src.start.line;  // the line put in front is none of the text's
  }
  src.has_meta = t.size() >= 6 && t.compare(0, 6, "<META!") == 0;
  if (t.size() < 6)
    Trace::out_text() << "<hsqfile2tbt>[tab2tbt] (Warning) Invalid Argument: String.sub / Bytes.sub" << std::endl;
  src.whole = std::move(t);
  return src;
}

// A text cut into its header, read, and its body.
struct hsq_parts {
  HsqStruct hs;
  text::place body_at;  // the place of the body's first line
  size_t lines = 0;     // the body's lines
  // The body, read in place by the one-pass readers.
  std::string_view body_view() const { return std::string_view(text).substr(from); }
  // The body alone (the text before it taken off now).
  std::string& body() {
    if (from > 0) text.erase(0, std::exchange(from, 0));
    return text;
  }
  // The body let go of.
  void drop_body() {
    std::string().swap(text);
    from = 0;
  }
  std::string text;  // the text, the body from the place from
  size_t from = 0;
};

// The header of the text read (the file scheme and its segments, the META
// rules) and the body after it.
hsq_parts split_hsq(hsq_source& src) {
  const int64_t text_lines = text::line_ends(src.whole);
  hsq_parts p;
  p.text = std::move(src.whole);
  p.hs = std::move(hsq_struct_in(p.text, p.from, false, &src.start).second);
  // (The header's lines are fewer: the body's are counted by them.)
  p.lines = static_cast<size_t>(text_lines - text::line_ends(std::string_view(p.text).substr(0, p.from)));
  p.body_at = {src.start.source, src.start.line + text_lines - static_cast<int64_t>(p.lines)};
  return p;
}

// An empty collection of nothing ("()l"): there is no line to read.
bool empty_of_nothing(hsq_parts& p) {
  const scheme& fs = p.hs.file_scheme;
  return fs.kind() == scheme_kind::Coll_s && fs.coll_elem().kind() == scheme_kind::Empty_s &&
         Util::trim(p.body()).empty();
}

// Whether the rows may be read in one pass: rows of several values read
// alike in both forms; the values of a collection of single values stand on
// one line in the form hsqh.
bool one_pass_form(const scheme& fs, bool horizontal) {
  return !horizontal || (fs.kind() == scheme_kind::Coll_s && fs.coll_elem().kind() == scheme_kind::Tuple_s);
}

// Whether two values are the same as written: equal in the order and of
// one form (-0. is not 0., "Eva" is not "eva").
bool alike(const Tabment& a, const Tabment& b, int depth) {
  if (a.kind() != b.kind() || depth > 32) return false;
  switch (a.kind()) {
    case tbt_kind::El_tab: {
      const value& x = a.el();
      const value& y = b.el();
      if (x.kind() != y.kind()) return false;
      if (x.kind() == value_kind::Float_v) {
        const double f = x.as_float();
        const double g = y.as_float();
        return (std::isnan(f) && std::isnan(g)) || (f == g && std::signbit(f) == std::signbit(g));
      }
      return generic_compare(x, y) == 0;
    }
    case tbt_kind::Tag0: return a.tag_name() == b.tag_name() && alike(a.tag_tbt(), b.tag_tbt(), depth + 1);
    case tbt_kind::Tuple_t: {
      const auto& l = a.tuple();
      const auto& m = b.tuple();
      if (l.size() != m.size()) return false;
      for (size_t i = 0; i < l.size(); ++i)
        if (!alike(l[i], m[i], depth + 1)) return false;
      return true;
    }
    default: return generic_compare(a, b) == 0;
  }
}

// Whether a bag's tree holds equal rows written otherwise (-0. beside 0.).
// Which of them a walk that keeps one of equal rows meets first follows
// from the shape of the tree, and the one-pass tree is shaped otherwise
// than the one the rows' insertion builds.
bool bag_of_unlike_equals(const Tabment& t) {
  const Tabment* c = &t;
  while (c->kind() == tbt_kind::Tag0) c = &c->tag_tbt();
  if (c->kind() != tbt_kind::Coll_t || c->coll_sym() == Set || c->coll_contents().kind() != tabc_kind::Tree_c)
    return false;
  const Tabment* before = nullptr;
  bool unlike = false;
  Tab_tree::iter(
      [&](const Tabment& x) {
        if (!unlike && before != nullptr && !alike(*before, x, 0) && Cmp_tab::cmp_tabment(*before, x) == 0)
          unlike = true;
        before = &x;
      },
      c->coll_contents().tree().tree);
  return unlike;
}

// The table read from rows of single values under META rules of base types,
// in one pass: the plan of the rules, the rows under it, shaped by the
// rules; nothing where the plan refuses or a row does not fit it.
std::optional<Tabment> meta_value_rows(hsq_parts& p, Formats::row_request* request) {
  const scheme& fs = p.hs.file_scheme;
  return Fast_path::run(Fast_ways::way::hsq_meta_rows,
                        [&] { return flat::meta_plan_of(fs, false, p.hs.dtd, structure_rules(p.hs.dtd)); },
                        [&](const flat::meta_plan& plan) -> std::optional<Tabment> {
                          std::vector<std::string> names;
                          for (const std::string& c : Scheme_util::names_s(plan.line.coll_elem())) names.push_back(c);
                          if (request != nullptr && request->keep) request->symbol = plan.sym;
                          value_rows_reader reader(names, plan.types, nullptr, p.lines, request);
                          // A maker extends the rows of a list (of rows without a tag of their own).
                          if (request != nullptr && request->add != nullptr && plan.sym == List &&
                              plan.row_tag.empty())
                            reader.make_with(*request->add, plan.elem);
                          std::optional<std::vector<Tabment>> rows =
                              Value_util::timed_typing([&] { return reader.read(p.body_view()); });
                          if (!rows) return Fast_path::give_up;
                          const std::optional<scheme> made = reader.made();
                          Tabment t = made ? flat::shape_meta_rows(plan, std::move(*rows), made, reader.facts())
                                           : flat::shape_meta_rows(plan, std::move(*rows));
                          if (plan.sym != List && plan.sym != Set && bag_of_unlike_equals(t)) {
                            if (request != nullptr && request->keep) request->withdrawn = true;
                            return Fast_path::give_up;
                          }
                          p.drop_body();
                          if ((request != nullptr && request->keep) || made) request->used = true;
                          return t;
                        });
}

// The rows read in one pass from rows of values of their own names, typed by
// look: what the reading level by level gives them after typing (each row's
// scheme is the tuple of the names, whatever the values); nothing where the
// plan refuses, a row does not fit it or a cell could not be typed.
std::optional<Tabment> own_value_rows(hsq_parts& p, Formats::row_request* request) {
  const scheme& fs = p.hs.file_scheme;
  return Fast_path::run(Fast_ways::way::hsq_own_rows, [&] { return own_value_columns(fs); },
                        [&](const std::vector<std::string>& cols) -> std::optional<Tabment> {
    cell_typer typer(p.lines, p.hs.dtd);
    const bool tested = request != nullptr && request->keep;
    if (tested) request->symbol = fs.coll_sym();
    value_rows_reader reader(cols, {}, &typer, p.lines, request);
    std::optional<std::vector<Tabment>> rows = Value_util::timed_typing([&] { return reader.read(p.body_view()); });
    if (!rows || typer.untyped()) return Fast_path::give_up;
    // A first column made order numbers holds values other than those
    // tested: the request gives up.
    if (tested && reader.first_has_onr()) {
      request->withdrawn = true;
      return Fast_path::give_up;
    }
    p.drop_body();
    if (tested) request->used = true;
    const auto k = static_cast<int64_t>(rows->size());
    const tabc contents = k == 1 ? One_c(std::move(rows->front())) : List_c(clist{k, std::move(*rows)});
    // Without an order number in the first column, no number becomes one.
    if (reader.first_has_onr())
      return Tab_oper::float2onr_written_t(Coll_t(List, fs.coll_elem(), contents), typer.take_written());
    return Coll_t_known(List, fs.coll_elem(), contents, reader.facts());
  });
}

// The one-pass reading of an .hsq text under META rules whose table is a
// list of records of plain cells followed by one list of rows of single
// values ("TABMENT ! ID,CITY,ORDERS l" with "ORDERS ! SKU,QTY l", each
// value of a base type): every line of level 0 a record's cells, every line
// of level 1 a row of the newest record's list. The cells are split and
// typed as the general reading splits them and types them by the rules'
// types, and each record is made at once in the form the general reading
// gives it once its levels are reduced, it is typed and built into the
// rules: the record's cells under their names, then its list under the
// list's name (its rows noted as rows of single values where they are).
// Nothing where the general reading might answer differently: a line of
// another level or another number of cells, a row before the first record,
// an empty cell, a cell that does not fit its type, a byte below blank
// (the general reading's levels are counted by blanks alone).
struct nested_plan {
  std::vector<std::string> outer;  // the record's cells, in order
  std::vector<std::string> inner;  // the row's cells, in order
  std::vector<std::string> outer_types;
  std::vector<std::string> inner_types;
  std::string list_name;  // the rule of the nested list
  scheme outer_elem;      // the element scheme of the top list (by the rules)
  scheme inner_elem;      // the element scheme of the nested list (by the rules)
};

// The names of the members of a tuple of names (at least two), or nothing.
std::optional<std::vector<std::string>> names_of_tuple(const scheme& s, size_t least) {
  if (s.kind() != scheme_kind::Tuple_s || s.schemes().size() < least) return std::nullopt;
  std::vector<std::string> out;
  for (const scheme& c : s.schemes()) {
    if (c.kind() != scheme_kind::Inj) return std::nullopt;
    out.push_back(c.inj_name());
  }
  return out;
}

std::optional<nested_plan> nested_plan_of(const HsqStruct& hs) {
  const scheme& fs = hs.file_scheme;
  if (fs.kind() != scheme_kind::Coll_s || fs.coll_sym() != List || fs.coll_elem().kind() != scheme_kind::Tuple_s)
    return std::nullopt;
  const std::vector<scheme>& members = fs.coll_elem().schemes();
  if (members.size() < 2) return std::nullopt;
  const scheme& nested = members.back();
  if (nested.kind() != scheme_kind::Coll_s || nested.coll_sym() != List ||
      !names_of_tuple(nested.coll_elem(), 2))
    return std::nullopt;
  const dtd target = structure_rules(hs.dtd);
  if (!flat::meta_rules_readable(target)) return std::nullopt;
  // The rules: the top a list of the record's names and the list's name,
  // the list a list of its rows' names.
  const scheme top = Scheme_util::type_n("TABMENT", target);
  if (top.kind() != scheme_kind::Coll_s || top.coll_sym() != List) return std::nullopt;
  const std::optional<std::vector<std::string>> top_names = names_of_tuple(top.coll_elem(), 2);
  if (!top_names) return std::nullopt;
  nested_plan p;
  p.list_name = top_names->back();
  if (p.list_name == "MIXE" || p.list_name == "TABMENT" || Value_util::is_value_name(p.list_name))
    return std::nullopt;
  const scheme list = Scheme_util::type_n(p.list_name, target);
  if (list.kind() != scheme_kind::Coll_s || list.coll_sym() != List || !names_of_tuple(list.coll_elem(), 2))
    return std::nullopt;
  p.outer_elem = top.coll_elem();
  p.inner_elem = list.coll_elem();
  // The file's cells are the rules' names, each once and of a base type, as
  // the one-pass reading of rows of single values takes them; a cell named
  // by a base type (a bare value) is left to the general reading.
  std::vector<scheme> want(top.coll_elem().schemes().begin(), top.coll_elem().schemes().end() - 1);
  std::vector<scheme> have(members.begin(), members.end() - 1);
  const size_t outer = want.size();
  if (have.size() != outer) return std::nullopt;
  want.insert(want.end(), list.coll_elem().schemes().begin(), list.coll_elem().schemes().end());
  have.insert(have.end(), nested.coll_elem().schemes().begin(), nested.coll_elem().schemes().end());
  std::optional<std::vector<std::string>> types = flat::meta_column_types(want, have, {p.list_name}, hs.dtd, target);
  if (!types) return std::nullopt;
  for (size_t k = 0; k < want.size(); ++k) {
    const std::string& n = want[k].inj_name();
    if (Value_util::is_value_name(n)) return std::nullopt;
    (k < outer ? p.outer : p.inner).push_back(n);
    (k < outer ? p.outer_types : p.inner_types).push_back((*types)[k]);
  }
  return p;
}

class nested_rows_reader {
 public:
  nested_rows_reader(const nested_plan& plan, size_t lines) : plan_(plan), outer_tag_(plan.list_name) {
    for (size_t k = 0; k < plan.outer.size(); ++k)
      outer_.push_back(column{shared_name(plan.outer[k]), plan.outer_types[k], cell_cache(lines)});
    for (size_t k = 0; k < plan.inner.size(); ++k)
      inner_.push_back(column{shared_name(plan.inner[k]), plan.inner_types[k], cell_cache(lines)});
    // What a list of the rows is known to be where its columns each hold
    // values of one kind (as noted_list finds it by a walk).
    std::vector<const std::string*> names;
    for (const std::string& n : plan.inner) names.push_back(&n);
    value_facts_ = value_rows_facts(names);
    kinds_.resize(plan.inner.size());
  }

  // The records of the body, in line order; nothing where the general
  // reading reads it, and for a body without records.
  std::optional<std::vector<Tabment>> read(std::string_view body) {
    if (!each_body_line(body, [this](std::string_view l) { return line(l); })) return std::nullopt;
    if (!open_) return std::nullopt;
    close();
    return std::move(records_);
  }

 private:
  struct column {
    shared_name tag;
    std::string type;
    cell_cache cache;
  };
  using text = line_text;

  // The kinds of the values of the open record's rows, column by column:
  // false once a column holds two kinds.
  void note_kinds() {
    for (size_t k = 0; k < row_.size(); ++k) {
      const value_kind v = row_[k].tag_tbt().el().kind();
      if (rows_.empty()) kinds_[k] = v;
      else if (kinds_[k] != v) one_kind_ = false;
    }
  }

  bool line(std::string_view l) {
    size_t end = l.size();
    while (end > 0 && Util::is_whitespace(l[end - 1])) --end;
    l = l.substr(0, end);
    if (l.empty()) return true;
    for (const char c : l)
      if (static_cast<unsigned char>(c) < 0x20) return false;
    if (l.front() != ' ') {
      if (open_) close();
      if (!cells(l, outer_, cells_)) return false;
      open_ = true;
      return true;
    }
    if (!open_ || l.size() < 2 || l[1] == ' ') return false;
    row_.clear();
    if (!cells(l.substr(1), inner_, row_)) return false;
    note_kinds();
    rows_.push_back(Tuple_t_moved(row_));
    return true;
  }

  // The record made of its cells and its rows.
  void close() {
    const auto k = static_cast<int64_t>(rows_.size());
    Tabment list = k == 0   ? Coll_t(List, plan_.inner_elem, Empty_c)
                   : k == 1 ? Coll_t(List, plan_.inner_elem, One_c(std::move(rows_.front())))
                   : one_kind_ && value_facts_ != 0
                       ? Coll_t_known(List, plan_.inner_elem, List_c(clist{k, std::move(rows_)}), value_facts_)
                       : Coll_t(List, plan_.inner_elem, List_c(clist{k, std::move(rows_)}));
    rows_ = std::vector<Tabment>();
    one_kind_ = true;
    cells_.push_back(Tag0(outer_tag_, std::move(list)));
    records_.push_back(Tuple_t_moved(cells_));
    cells_.clear();
  }

  // The texts of the line split and typed by the columns: false where their
  // number differs or one does not fit.
  bool cells(std::string_view l, std::vector<column>& cols, std::vector<Tabment>& out) {
    if (!split_line(l, cols.size(), texts_) || texts_.size() != cols.size()) return false;
    out.clear();
    for (size_t k = 0; k < cols.size(); ++k) {
      std::optional<Tabment> c = cell(cols[k], texts_[k]);
      if (!c) return false;
      out.push_back(std::move(*c));
    }
    return true;
  }

  // A cell typed by its column's type (an order number is left to the
  // general reading, which may turn its column's numbers into such).
  static std::optional<Tabment> cell(column& c, const text& x) {
    std::optional<Tabment> t = typed_line_cell(c.cache, c.tag, false, c.type, x);
    if (t && t->tag_tbt().el().kind() == value_kind::Onr_v) return std::nullopt;
    return t;
  }

  const nested_plan& plan_;
  shared_name outer_tag_;
  std::vector<column> outer_;
  std::vector<column> inner_;
  std::vector<text> texts_;
  std::vector<Tabment> cells_;  // the open record's cells
  std::vector<Tabment> row_;
  std::vector<Tabment> rows_;  // the open record's rows
  std::vector<value_kind> kinds_;  // of the open record's rows' columns
  bool one_kind_ = true;           // each column of its rows holds one kind
  uint8_t value_facts_ = 0;
  bool open_ = false;
  std::vector<Tabment> records_;
};

// The table read in one pass from records of plain cells and one list of
// rows of single values under META rules (nested_rows_reader); nothing
// where the plan refuses or a line does not fit it.
std::optional<Tabment> nested_value_rows(hsq_parts& p, bool horizontal) {
  if (horizontal) return std::nullopt;
  return Fast_path::run(Fast_ways::way::hsq_meta_rows, [&] { return nested_plan_of(p.hs); },
                        [&](const nested_plan& plan) -> std::optional<Tabment> {
                          nested_rows_reader reader(plan, p.lines);
                          std::optional<std::vector<Tabment>> records =
                              Value_util::timed_typing([&] { return reader.read(p.body_view()); });
                          if (!records) return Fast_path::give_up;
                          p.drop_body();
                          const auto k = static_cast<int64_t>(records->size());
                          return Coll_t(List, plan.outer_elem,
                                        k == 1 ? One_c(std::move(records->front()))
                                               : List_c(clist{k, std::move(*records)}));
                        });
}

// The rows read level by level and typed: the values were typed as they were
// read; only where a text could not be typed then does the typing of the
// whole Tabment run.
Tabment rows_by_levels(hsq_parts& p, bool horizontal) {
  bool untyped = false;
  bool onr = false;
  Tab_oper::written_cells written;
  Tabment r = read_levels(p.hs, p.body(), horizontal, p.body_at, untyped, onr, written);
  r = Value_util::timed_typing(
      [&] { return untyped ? Tab_oper::correct_types_t_def1(r) : Tab_oper::correct_schemes_t(r); });
  // Without an order number among the values typed, no column is one of
  // order numbers, and no number becomes one.
  if (!untyped && !onr) return r;
  return Tab_oper::float2onr_written_t(r, written);
}

// Whether the file scheme is a collection of mixed values.
bool mixed_collection(const scheme& fs) {
  return fs.kind() == scheme_kind::Coll_s &&
         (fs.coll_elem().kind() == scheme_kind::Mixe_s ||
          (fs.coll_elem().kind() == scheme_kind::Inj && fs.coll_elem().inj_name() == "MIXE"));
}

// The rows read given the structure of the file: a collection of mixed
// values its values bare, the structures of the META rules, or the sets and
// bags of the file scheme.
Tabment structured(Tabment r, const HsqStruct& hs, bool has_meta) {
  const scheme& fs = hs.file_scheme;
  if (mixed_collection(fs) && r.kind() == tbt_kind::Coll_t) {
    // Each value of its own type (no name of them is MIXE, so a
    // restructuring by names would find none).
    const collsym c = fs.coll_sym();
    const auto bare = [](const Tabment& x) {
      return x.kind() == tbt_kind::Tag0 && x.tag_name() == "MIXE" ? Tabment(x.tag_tbt()) : x;
    };
    return Coll_t(c, Mixe_s, Types_util::tabc_map_cont(bare, c, r.coll_contents()));
  }
  if (has_meta) {
    const dtd target = structure_rules(hs.dtd);
    // Rules of a single value ("TABMENT ! WORT") leave nothing to build.
    return target.empty() ? r : into_rules(r, hs, target);
  }
  if (Scheme_util::contains_m_or_b_s(fs)) return into_scheme(r, fs);
  return r;
}

// A file's table is named after the file without its extension.
Tabment named_after(const std::string& file, bool horizontal, const Tabment& r) {
  if (file.empty()) return r;
  const std::string tag = text::drop_last_chars(file, horizontal ? 5 : 4);
  if (r.kind() == tbt_kind::Tag0) return Tag0(tag, r.tag_tbt());
  return Tag0(tag, r);
}

// The rows of single values are read in one pass where they can, under the
// request where one is given (again without it where it is withdrawn).
Tabment read_hsq(bool content, const std::string& name, const std::string& given, bool horizontal,
                 Formats::row_request* request) {
  hsq_source src = hsq_text(content, name, given, horizontal);
  hsq_parts p = split_hsq(src);
  const scheme& fs = p.hs.file_scheme;
  if (empty_of_nothing(p)) return named_after(src.file, horizontal, Coll_t(fs.coll_sym(), Empty_s, Empty_c));
  const bool fast = one_pass_form(fs, horizontal);
  const auto one_pass = [&](Formats::row_request* asked) -> std::optional<Tabment> {
    if (!fast) return std::nullopt;
    return src.has_meta ? meta_value_rows(p, asked) : own_value_rows(p, asked);
  };
  std::optional<Tabment> r = one_pass(request);
  if (!r && request != nullptr && request->withdrawn) r = one_pass(nullptr);
  if (r && src.has_meta) return named_after(src.file, horizontal, *r);
  if (!r && src.has_meta) {
    if (std::optional<Tabment> n = nested_value_rows(p, horizontal)) return named_after(src.file, horizontal, *n);
  }
  if (!r) r = rows_by_levels(p, horizontal);
  return named_after(src.file, horizontal, structured(std::move(*r), p.hs, src.has_meta));
}

}  // namespace

Tabment hsqfile2tbt_def1(bool content, const std::string& name, const std::string& text, bool horizontal) {
  return read_hsq(content, name, text, horizontal, nullptr);
}

namespace {

// The guard's message for a failure it knows; false for the others.
bool translate(const Velk::Exn& e, std::string& msg) {
  const std::string id = e.identity();
  const std::string& s = e.text();
  if (id == "Maketbt.XML_Exception") msg = "> xml fehler: " + s;
  else if (id == Velk::Sys_error_id) msg = "> Sys.error: " + s;
  else if (id == Velk::Failure_id) msg = "> Failure " + s;
  else if (id == Velk::Not_found_id) msg = "> wahrscheinlich falscher Spaltenname(hsq2tbt)";
  else if (id == Velk::Fehler_id) msg = "> Fehler: " + s;
  else if (id == Velk::Assert_failure_id) msg = "> Assertion Failure: " + s;
  else if (id == Velk::Not_Coll_id) msg = "> In " + s + " wird eine Kollektion verlangt";
  else if (id == Velk::Type_mis_id) msg = "> Operanden vom falschen Typ in " + s;
  else if (id == Velk::Never_id)
    msg = "> In Funktion " + s + " ist eine Situation aufgetreten, die niemals auftreten duerfte.";
  else if (id == Velk::Invalid_argument_id) msg = "> Invalid Argument: " + s;
  else if (id == Velk::Stack_overflow_id) msg = "> Stackoverflow";
  else return false;
  msg = "<hsqfile2tbt" + msg;
  return true;
}

// A reading that failed is a failure of the statement that reads, with
// the guard's message; never a table that holds the message as its text.
[[noreturn]] void read_failed(const std::string& msg) { throw Fehler(msg); }

}  // namespace

namespace {

// A refusal of the reading keeps its place behind the guard's
// "<hsqfile2tbt> Fehler: ".
Tabment guarded(bool content, const std::string& name, const std::string& text, bool horizontal,
                Formats::row_request* request) {
  try {
    return read_hsq(content, name, text, horizontal, request);
  } catch (const std::bad_alloc&) {
    read_failed("<hsqfile2tbt> not enough memory");
  } catch (const Velk::Exn& e) {
    const std::string id = e.identity();
    if (Util::debug) {
      if (id == Velk::Fehler_id) throw;
      if (id == Velk::Stack_overflow_id) read_failed("<hsqfile2tbt> Stackoverflow");
      throw;
    }
    std::string msg;
    if (!translate(e, msg)) throw;
    if (const auto* r = dynamic_cast<const Read_failure::refusal*>(&e)) throw r->led("<hsqfile2tbt> Fehler: ");
    read_failed(msg);
  }
}

}  // namespace

Tabment hsqfile2tbt(bool content, const std::string& name, const std::string& text, bool horizontal,
                    Formats::row_request* request) {
  return guarded(content, name, text, horizontal, request);
}

}  // namespace Tab2tbt
