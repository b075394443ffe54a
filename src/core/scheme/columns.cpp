// Column numbers, level tests, condition words and column ranges.
#include "core/scheme/columns.hpp"

#include <algorithm>
#include <ostream>

#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/scheme/segments.hpp"
#include "core/util/trace.hpp"
#include "core/util/utf8_util.hpp"
#include "core/util/util.hpp"

namespace Scheme_util {
using namespace Types_util;

using Types::scheme;
using Types::scheme_kind;

namespace {

// Works on column names inside schemes: their three-digit prefix, the question whether columns
// share a level, and ranges such as A, ..D in a target scheme. The public functions mostly start a
// recursive helper at depth 0, and the helpers pass the depth on to check_depth. For a range,
// eli_dotdot_s calls expand_at, which hands tuples to expand_tuple. There is_level must confirm
// that both ends stand on one node of the reference before all_l collects the columns between
// them. Forms a helper does not handle either end the search with a plain answer or raise Fehler,
// depending on the helper.
scheme ohnenum_at(const scheme& s, int depth) {
  Types::check_depth(depth, "ohnenum");
  switch (s.kind()) {
    case scheme_kind::Inj:
      // A name of exactly three characters passes and leaves an empty name; a shorter one cannot
      // hold the prefix and is refused.
      if (s.inj_name().size() < 3) throw Velk::Invalid_argument("ohnenum");
      return Types::Inj(s.inj_name().substr(3));
    case scheme_kind::Coll_s:
      return Types::Coll_s(s.coll_sym(), ohnenum_at(s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (const scheme& x : s.schemes()) l.push_back(ohnenum_at(x, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Types::Tuple_s(std::move(l))
                                              : Types::Alternate_s(std::move(l));
    }
    // Schemes without a column name of their own, such as the empty one, come back unchanged.
    default: return s;
  }
}

bool member(const scheme& x, const std::vector<scheme>& l) {
  return std::any_of(l.begin(), l.end(), [&x](const scheme& y) { return equal_s(x, y); });
}

// The component test on schemes already in normal form; tuples at the top
// of a are taken member by member, the last one still wrapped as a tuple.
bool is_comp_norm(const scheme& a, const scheme& b) {
  const int na = comp_no(a);
  const int nb = comp_no(b);
  // Two single components need no search, only equality. This also settles the case before the
  // tuple branches below are reached.
  if (na == 1 && nb == 1) return equal_s(a, b);
  const bool a_tup = a.kind() == scheme_kind::Tuple_s;
  const bool b_tup = b.kind() == scheme_kind::Tuple_s;
  // Order and repetition do not count: A, B is made of components of B, C, A, because each member
  // is looked up on its own.
  if (a_tup && b_tup) {
    return std::all_of(a.schemes().begin(), a.schemes().end(),
                       [&b](const scheme& x) { return member(x, b.schemes()); });
  }
  if (b_tup && na == 1) return member(a, b.schemes());
  // The empty scheme counts as a component of whatever b is. The test stands before the branches
  // that refuse or throw.
  if (a.kind() == scheme_kind::Empty_s) return true;
  if (a_tup) {
    // b is no tuple here; each member but the last is compared with b, the
    // last one, wrapped as a one-member tuple, never equals it.
    const auto& l = a.schemes();
    for (size_t i = 0; i < l.size(); ++i) {
      if (l.size() - i == 1 && nb == 1) return equal_s(Types::Tuple_s({l[i]}), b);
      if (!is_comp_norm(l[i], b)) return false;
    }
    if (b.kind() == scheme_kind::Empty_s) return false;
    throw Velk::Fehler("<is_comp_s>");
  }
  if (b.kind() == scheme_kind::Empty_s) return false;
  throw Velk::Fehler("<is_comp_s>");
}

bool has_names(const std::vector<std::string>& l, const std::string& a, const std::string& b) {
  // The positions do not matter, and if a and b are the same name one occurrence satisfies both
  // searches.
  return std::find(l.begin(), l.end(), a) != l.end() && std::find(l.begin(), l.end(), b) != l.end();
}

bool twins_at(const std::string& a, const std::string& b, const scheme& s, int depth) {
  Types::check_depth(depth, "twins_s");
  switch (s.kind()) {
    // A collection is only a wrapper here: both names have to be found together somewhere inside
    // its element.
    case scheme_kind::Coll_s: return twins_at(a, b, s.coll_elem(), depth + 1);
    case scheme_kind::Empty_s: return false;
    default: break;
  }
  // When true_coll_no1 reports 0, the names of s are taken as one level and tested together.
  // Otherwise the scheme has to be taken apart below.
  if (true_coll_no1(s) == 0) return has_names(names_s(s), a, b);
  if (s.kind() == scheme_kind::Alternate_s) {
    // Each alternative is tried separately, so a name from one and a name from another do not make
    // a pair.
    for (const scheme& x : s.schemes())
      if (twins_at(a, b, x, depth + 1)) return true;
    return false;
  }
  if (s.kind() != scheme_kind::Tuple_s || s.schemes().empty()) return false;
  const auto& l = s.schemes();
  if (l.front().kind() == scheme_kind::Coll_s) {
    // The leading collection and the members after it are searched apart. In a tuple of a
    // collection of A, B followed by C, D, the pair C, D can be found in the remainder, while A, C
    // is found in neither part.
    if (twins_at(a, b, l.front().coll_elem(), depth + 1)) return true;
    return twins_at(a, b, Types::Tuple_s(std::vector<scheme>(l.begin() + 1, l.end())), depth + 1);
  }
  // The pair must be found wholly in the group from first_ele_comps_s or wholly in what
  // rest_comps_s leaves.
  if (has_names(names_s(first_ele_comps_s(s)), a, b)) return true;
  return twins_at(a, b, rest_comps_s(s), depth + 1);
}

// ------------------------------------------------------------------ ranges

bool is_range_name(const std::string& n) { return n.size() > 2 && n.compare(0, 2, "..") == 0; }

// x is Inj m or Coll_s (S1, Inj m); m is set to the name.
bool plain_or_opt(const scheme& x, std::string* m = nullptr) {
  const scheme* inj = &x;
  // One optional wrapper is looked through. Another collection, or an optional one around a tuple,
  // does not count as a column.
  if (x.kind() == scheme_kind::Coll_s && x.coll_sym() == Types::S1) inj = &x.coll_elem();
  if (inj->kind() != scheme_kind::Inj) return false;
  if (m != nullptr) *m = inj->inj_name();
  return true;
}

bool names_column(const scheme& x, const std::string& n) {
  std::string m;
  return plain_or_opt(x, &m) && m == n;
}

// n is Inj n or Coll_s (S1, Inj n) itself, or a member of the tuple node.
bool comp_of(const std::string& n, const scheme& node) {
  if (names_column(node, n)) return true;
  if (node.kind() != scheme_kind::Tuple_s) return false;
  return std::any_of(node.schemes().begin(), node.schemes().end(),
                     [&n](const scheme& x) { return names_column(x, n); });
}

bool level_at(const std::string& a, const std::string& b, const scheme& s, int depth) {
  Types::check_depth(depth, "is_level");
  // The node itself is tested before its members. A match answers at once, so a mixed scheme below
  // this node is then not reached and raises nothing.
  if (comp_of(a, s) && comp_of(b, s)) return true;
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Inj: return false;
    case scheme_kind::Coll_s: return level_at(a, b, s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      // Every member is searched, so a mixed scheme anywhere below fails.
      bool found = false;
      // The call stands left of the ||, since the other way round a member already found would
      // stop the search of the rest.
      for (const scheme& x : s.schemes()) found = level_at(a, b, x, depth + 1) || found;
      return found;
    }
    default: throw Velk::Fehler("is_level *");
  }
}

void append(std::vector<scheme>& out, std::vector<scheme> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

std::vector<scheme> run_at(const std::string& a, const std::string& n, const scheme& ref,
                           int depth);

// The scan of the tuple of members l[i..], taken one suffix after another.
std::vector<scheme> run_in_tuple(const std::string& a, const std::string& n,
                                 const std::vector<scheme>& l, int depth) {
  std::vector<scheme> out;
  for (size_t i = 0; i < l.size(); ++i) {
    const scheme& x = l[i];
    std::string m;
    if (!plain_or_opt(x, &m)) {
      // From the first nested member on, the level is no longer read as a flat row of columns.
      // Each remaining member is searched by itself for a run of its own.
      for (size_t j = i; j < l.size(); ++j) append(out, run_at(a, n, l[j], depth + 1));
      return out;
    }
    if (a == n) {
      out.push_back(x.kind() == scheme_kind::Coll_s ? Types::Coll_s(Types::S1, Types::Inj(a))
                                                    : Types::Inj(a));
      return out;
    }
    // The end is looked for from position i onwards, so a range that would run backwards yields
    // nothing at this level.
    const bool n_here = std::any_of(l.begin() + static_cast<std::ptrdiff_t>(i), l.end(),
                                    [&n](const scheme& y) { return names_column(y, n); });
    if (m != a || !n_here) continue;
    out.push_back(x);
    // In A, B, C, D with a = B and n = D the run begins at B, takes C and stops after D, giving B,
    // C, D. Optional columns keep their wrapper.
    for (size_t j = i + 1; j < l.size(); ++j) {
      // The end lies further on but a nested member stands before it, so the run cannot be written
      // as a flat row of columns.
      if (!plain_or_opt(l[j])) throw Velk::Fehler("rest ***");
      out.push_back(l[j]);
      if (names_column(l[j], n)) break;
    }
  }
  return out;
}

std::vector<scheme> run_at(const std::string& a, const std::string& n, const scheme& ref,
                           int depth) {
  Types::check_depth(depth, "all_l");
  switch (ref.kind()) {
    case scheme_kind::Empty_s: return {};
    case scheme_kind::Inj:
      // A column standing alone can only be a run from itself to itself.
      if (ref.inj_name() == a && a == n) return {ref};
      return {};
    // The run is returned without the collection around it; the caller places the columns in its
    // own scheme.
    case scheme_kind::Coll_s: return run_at(a, n, ref.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s: return run_in_tuple(a, n, ref.schemes(), depth);
    case scheme_kind::Alternate_s: {
      std::vector<scheme> out;
      // The runs of all alternatives are put one after another, so a range present in two of them
      // contributes twice.
      for (const scheme& x : ref.schemes()) append(out, run_at(a, n, x, depth + 1));
      return out;
    }
    default: break;
  }
  Trace::out_text() << string_of_scheme(ref) << '\n' << std::flush;
  throw Velk::Fehler("all_l nicht definiert *");
}

scheme expand_at(const scheme& ref, const scheme& s, int depth);

// A tuple from member i on: a plain or optional column followed by a range
// name is replaced by the run; the first member of another form ends the
// recognition of ranges, the rest being expanded member by member.
scheme expand_tuple(const scheme& ref, const std::vector<scheme>& l, int depth) {
  scheme acc = Types::Empty_s;
  for (size_t i = 0; i < l.size();) {
    std::string m;
    const bool head = plain_or_opt(l[i], &m);
    if (head && i + 1 < l.size() && l[i + 1].kind() == scheme_kind::Inj) {
      const std::string& y = l[i + 1].inj_name();
      // The bare end name goes to is_level, while all_l below gets the name with its dots and cuts
      // them off itself. Against the reference A, B, C, D the target A, ..C passes here and
      // becomes A, B, C.
      if (is_range_name(y) && is_level(m, y.substr(2), ref)) {
        acc = pair_s(acc, Types::Tuple_s(all_l(m, y, ref)));
        // The start column is part of the run already, so both it and the range name are skipped.
        i += 2;
      } else {
        // Only the column is taken. The name after it is looked at again in the next round as a
        // possible start.
        acc = pair_s(acc, l[i]);
        i += 1;
      }
      continue;
    }
    std::vector<scheme> rest;
    // The last column comes this way too, having no successor to test. Nested members are expanded
    // inside, with ranges of their own.
    for (size_t j = i; j < l.size(); ++j) rest.push_back(expand_at(ref, l[j], depth + 1));
    return pair_s(acc, Types::Tuple_s(std::move(rest)));
  }
  // Reached when a range closes the tuple, or when the tuple has no members, which gives the empty
  // scheme.
  return acc;
}

scheme expand_at(const scheme& ref, const scheme& s, int depth) {
  Types::check_depth(depth, "eli_dotdot_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    // A range needs a start column beside it in a tuple, so a name standing alone is returned as
    // it is, even one that begins with two dots.
    case scheme_kind::Inj: return s;
    case scheme_kind::Coll_s:
      if (plain_or_opt(s)) return s;
      return Types::Coll_s(s.coll_sym(), expand_at(ref, s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s: return expand_tuple(ref, s.schemes(), depth);
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(expand_at(ref, x, depth + 1));
      return Types::Alternate_s(std::move(l));
    }
    default: break;
  }
  Trace::out_text() << string_of_scheme(s) << '\n' << std::flush;
  throw Velk::Fehler("eli_dotdot_s *");
}

bool dotdot_at(const scheme& s, int depth) {
  Types::check_depth(depth, "containsdotdot_s");
  switch (s.kind()) {
    case scheme_kind::Inj: return is_range_name(s.inj_name());
    case scheme_kind::Coll_s: return dotdot_at(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      return std::any_of(s.schemes().begin(), s.schemes().end(),
                         [depth](const scheme& x) { return dotdot_at(x, depth + 1); });
    // Mixed schemes simply answer false here, unlike in level_at, so this test can be made before
    // an expansion without raising.
    default: return false;
  }
}

}  // namespace

std::string str_of_int3(int64_t n) {
  if (n < 10) return "00" + std::to_string(n);
  if (n < 100) return "0" + std::to_string(n);
  return std::to_string(n);
}

int64_t int_of_colu(const std::string& name) {
  // Characters are counted, not bytes, so that strUTF8sub can take three whole ones even from a
  // name with multi-byte letters.
  if (Utf8_util::length_unicode(name) < 3) {
    Trace::out_text() << name << '\n' << std::flush;
    throw Velk::Fehler("int_of_colu*");
  }
  try {
    return Util::int_of_string(Utf8_util::strUTF8sub(name, 0, 3));
  } catch (const Velk::Failure&) {
    Trace::out_text() << name << '\n' << std::flush;
    throw Velk::Fehler("int_of_colu **");
  }
}

scheme ohnenum(const scheme& s) { return ohnenum_at(s, 0); }

int64_t deepnum(const scheme& s) {
  // Only the first member is followed at each step: a collection over the tuple 004X, 005Y gives
  // 4. If that path ends in an empty scheme the result is 0, even when later members hold columns.
  const scheme* x = &s;
  for (;;) {
    switch (x->kind()) {
      case scheme_kind::Coll_s: x = &x->coll_elem(); break;
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        if (x->schemes().empty()) return 0;
        x = &x->schemes().front();
        break;
      // No translation of errors takes place here as in int_of_colu; a prefix that is no number
      // leaves as the error of int_of_string.
      case scheme_kind::Inj: return Util::int_of_string(x->inj_name().substr(0, 3));
      default: return 0;
    }
  }
}

bool is_comp_s(const scheme& s1, const scheme& s2) {
  return is_comp_norm(normal_s(s1), normal_s(s2));
}

bool twins_s(const std::string& a, const std::string& b, const scheme& s) {
  return twins_at(a, b, s, 0);
}

bool containsdotdot_s(const scheme& s) { return dotdot_at(s, 0); }

bool containsdotdot_dtd(const Types::dtd& d) {
  return std::any_of(d.begin(), d.end(), [](const Types::rule& r) { return containsdotdot_s(r.second); });
}

bool is_level(const std::string& a, const std::string& b, const scheme& s) {
  return level_at(a, b, s, 0);
}

std::vector<scheme> all_l(const std::string& a, const std::string& dotname, const scheme& ref) {
  // A dotname with nothing after the dots gives an empty end name.
  const std::string n = dotname.size() > 2 ? dotname.substr(2) : std::string();
  return run_at(a, n, ref, 0);
}

scheme eli_dotdot_s(const scheme& ref, const scheme& s) { return normal_s(expand_at(ref, s, 0)); }

scheme eli_dotdot_dtd_s(const Types::dtd& d, const scheme& s) {
  scheme r = s;
  // Each rule works on what the one before it left, so a range whose ends the first rule does not
  // know may still be expanded by a later one. Without any range s comes back untouched, not even
  // normalised.
  for (const Types::rule& rule : d)
    if (containsdotdot_s(r)) r = eli_dotdot_s(rule.second, r);
  return r;
}

Types::dtd eli_dotdot_dtd_dtd(const Types::dtd& d, const Types::dtd& target) {
  Types::dtd out;
  out.reserve(target.size());
  // Names and order of the rules are kept. The reference is d for each of them, so expanded rules
  // of target do not influence one another.
  for (const Types::rule& r : target) out.emplace_back(r.first, eli_dotdot_dtd_s(d, r.second));
  return out;
}

}  // namespace Scheme_util
