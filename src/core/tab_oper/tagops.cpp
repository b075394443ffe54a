// Putting tags on Tabments and taking them away again.
#include "core/tab_oper/tagops.hpp"

#include <cstddef>
#include <ostream>
#include <utility>

#include "core/tab_oper/forget.hpp"
#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_array.hpp"

namespace Tab_oper {

using Types::check_depth;

namespace {

// A collection with elements, its contents rebuilt by f and its element
// scheme taken from the first rebuilt element.
template <class F>
Tabment coll_by_first(const Tabment& t, const F& f) {
  // Callers handle empty collections beforehand, since there would be no first element to take the
  // scheme from. Reading the scheme off the rebuilt element keeps it in line with whatever tags f
  // removed.
  const Types::tabc c = Types_util::tabc_map_cont(f, t.coll_sym(), t.coll_contents());
  return Types::Coll_t(t.coll_sym(), Tab_tree::type_t(Types_util::tabc_first(c)), c);
}

// Valid for a Coll_t only; callers have switched on the kind before asking.
bool is_empty_coll(const Tabment& t) { return t.coll_contents().kind() == tabc_kind::Empty_c; }

// ------------------------------------------------------------ untagall

Tabment untagall(const Tabment& t, int depth) {
  check_depth(depth, "untagall_t");
  const auto below = [depth](const Tabment& x) { return untagall(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: return detail::map_tuple(t, below);
    // The tag is dropped and the walk goes on inside it, so A:(B:5) comes out as 5. Each removed
    // tag still counts towards the depth limit.
    case tbt_kind::Tag0: return below(t.tag_tbt());
    case tbt_kind::Coll_t:
      // No value is left to show the types once the names are gone, so each component of the
      // scheme is taken as TEXT: an empty collection over (A, B) becomes an empty one over (TEXT,
      // TEXT).
      if (is_empty_coll(t))
        return Types::Coll_t(t.coll_sym(), texte(Scheme_util::comp_no(t.coll_scheme())),
                             Types::Empty_c);
      return coll_by_first(t, below);
    // The alternative schemes may still mention removed tags, so the alternate is rebuilt with an
    // empty list of them.
    case tbt_kind::Alternate_t: return Types::Alternate_t({}, below(t.alt_tbt()));
  }
  return t;
}

Tabment untag_except_format(const Tabment& t, int depth) {
  check_depth(depth, "untagallexceptformat_t");
  const auto below = [depth](const Tabment& x) { return untag_except_format(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: return detail::map_tuple(t, below);
    // A format tag ends the walk: it is returned with its content untouched, including plain tags
    // further down.
    case tbt_kind::Tag0: return Types_util::is_format_tag(t.tag_name()) ? t : below(t.tag_tbt());
    // Unlike in untagall, an empty collection keeps its element scheme, names included.
    case tbt_kind::Coll_t: return is_empty_coll(t) ? t : coll_by_first(t, below);
    case tbt_kind::Alternate_t: return detail::with_alt(t, below(t.alt_tbt()));
  }
  return t;
}

Tabment untag_top_except_format(const Tabment& t, int depth) {
  check_depth(depth, "untagtopexceptformat_t");
  const auto below = [depth](const Tabment& x) { return untag_top_except_format(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Alternate_t: return t;
    case tbt_kind::Tuple_t: return detail::map_tuple(t, below);
    // One tag is removed on each path and its content is not entered: (A:1, B:(C:2)) becomes (1,
    // C:2). A format tag is kept and also ends the path.
    case tbt_kind::Tag0: return Types_util::is_format_tag(t.tag_name()) ? t : t.tag_tbt();
    case tbt_kind::Coll_t: return is_empty_coll(t) ? t : coll_by_first(t, below);
  }
  return t;
}

Tabment clear_format(const Tabment& t, int depth) {
  check_depth(depth, "clear_format_t");
  const auto below = [depth](const Tabment& x) { return clear_format(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: return detail::map_tuple(t, below);
    case tbt_kind::Tag0:
      // Consecutive format tags all disappear because the walk continues with the content. Other
      // tags stay in place around their cleared content.
      if (Types_util::is_format_tag(t.tag_name())) return below(t.tag_tbt());
      return detail::with_tag(t, below(t.tag_tbt()));
    case tbt_kind::Coll_t:
      // With no element to read the new scheme from, the format names are replaced in the scheme
      // itself, using the dtd drawn from this collection.
      if (is_empty_coll(t))
        return Types::Coll_t(t.coll_sym(),
                             clear_format_s(Scheme_util::dtd_t(t), t.coll_scheme()), Types::Empty_c);
      return coll_by_first(t, below);
    case tbt_kind::Alternate_t: {
      // The dtd is taken from t before its format tags are removed, since clear_format_s looks up
      // in it what each format name stands for.
      const Types::dtd d = Scheme_util::dtd_t(t);
      std::vector<scheme> l;
      for (const scheme& s : t.alt_schemes()) l.push_back(clear_format_s(d, s));
      return Types::Alternate_t(std::move(l), below(t.alt_tbt()));
    }
  }
  return t;
}

scheme clear_format_walk(const Types::dtd& d, const scheme& s, int depth) {
  check_depth(depth, "clear_format_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return s;
    case scheme_kind::Mixe_s:
    // Neither of the two mixed schemes has a rule here, so meeting one anywhere in the scheme
    // fails the whole call.
    case scheme_kind::Mix_s: throw Fehler("clear_format_s *");
    case scheme_kind::Inj:
      // A format name gives way to the scheme that type_n finds for it in d. That scheme is taken
      // as it comes and not walked again.
      return Types_util::is_format_tag(s.inj_name()) ? Scheme_util::type_n(s.inj_name(), d) : s;
    case scheme_kind::Coll_s:
      return Types::Coll_s(s.coll_sym(), clear_format_walk(d, s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(clear_format_walk(d, x, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Types::Tuple_s(std::move(l))
                                              : Types::Alternate_s(std::move(l));
    }
  }
  return s;
}

// Removes one layer from a value, or from each component of a tuple: (A:1, B:(C:2)) becomes (1,
// C:2). In contrast to untag_top_except_format, format tags go too, alternates are unwrapped and
// collections are not entered.
Tabment untag1(const Tabment& t, int depth) {
  check_depth(depth, "untag1_t");
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, [depth](const Tabment& x) { return untag1(x, depth + 1); });
    case tbt_kind::Tag0: return t.tag_tbt();
    case tbt_kind::Alternate_t: return t.alt_tbt();
    default: return t;
  }
}

Tabment untag_coll(const Tabment& t, int depth) {
  check_depth(depth, "untag_coll_t");
  const auto below = [depth](const Tabment& x) { return untag_coll(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: return detail::map_tuple(t, below);
    case tbt_kind::Tag0: return detail::with_tag(t, below(t.tag_tbt()));
    case tbt_kind::Alternate_t: return detail::with_alt(t, below(t.alt_tbt()));
    case tbt_kind::Coll_t:
      // The walk ends at the outermost collection on each path. Its elements lose one layer
      // through untag1, which starts a depth count of its own and does not enter nested
      // collections.
      return detail::map_coll(t, t.coll_scheme(), [](const Tabment& x) { return untag1(x, 0); });
  }
  return t;
}

// ----------------------------------------------------------------- tags

Tabment tags(const Tabment& t, const std::string& n, int depth) {
  // The name is put as far in as values and collection elements, passing through tuples,
  // alternates and foreign tags. Elements of a collection are tagged whole and not entered.
  check_depth(depth, "tags_t");
  const auto below = [&n, depth](const Tabment& x) { return tags(x, n, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    // tag0_t_n leaves the value bare when n is a value name.
    case tbt_kind::El_tab: return tag0_t_n(t, n);
    case tbt_kind::Tuple_t: return detail::map_tuple(t, below);
    case tbt_kind::Coll_t:
      // The element scheme follows from the name and not from an element, so an empty collection
      // gets it too.
      return Types::Coll_t(
          t.coll_sym(), Types::Inj(n),
          Types_util::tabc_map_cont([&n](const Tabment& e) { return tag0_t_n(e, n); }, t.coll_sym(),
                                    t.coll_contents()));
    case tbt_kind::Alternate_t: return detail::with_alt(t, below(t.alt_tbt()));
    // A tag that already has the name is returned as it is, which avoids doubling it. Under
    // another tag the name goes inside: B:5 with the name A becomes B:(A:5).
    case tbt_kind::Tag0: return t.tag_name() == n ? t : detail::with_tag(t, below(t.tag_tbt()));
  }
  return t;
}

// ----------------------------------------------------------- tagschemes
//
// The parts whose scheme is listed go under the name; in a tuple the first
// listed component takes the components after it into its tag. Both rules
// walk a tuple from the left and join the results from the right, as the
// rule on the head joined with the rule on the rest of the tuple would.

struct listed {
  // Both members are references into the operand of tagschemes_t, so a listed is usable only while
  // that operand lives.
  const std::string& name;
  const std::vector<scheme>& schemes;

  bool has(const scheme& s) const { return mem_scheme(s, schemes); }
  // Some listed scheme is a tuple scheme of n members: only then can the
  // rest of a tuple of n components be listed as a whole.
  bool has_tuple_of(std::size_t n) const {
    for (const scheme& s : schemes)
      if (s.kind() == scheme_kind::Tuple_s && s.schemes().size() == n) return true;
    return false;
  }
};

scheme scheme_rule(const listed& l, const scheme& s, int depth);

// The rule on the tuple scheme of the members from position 0 on; the
// scheme as a whole has been looked up by the caller.
scheme scheme_rule_members(const listed& l, const std::vector<scheme>& m, int depth) {
  // The loop below relies on at least one member: it then leaves by a break in every case, at the
  // latest on the last member, and tail is set.
  if (m.empty()) return Types::Empty_s;
  std::vector<scheme> heads;
  scheme tail;
  for (std::size_t i = 0; i < m.size(); ++i) {
    const std::size_t rest = m.size() - i;
    // Position 0 is left out because the tuple as a whole was already looked up by scheme_rule.
    if (i > 0 && l.has_tuple_of(rest) &&
        l.has(Types::Tuple_s(std::vector<scheme>(m.begin() + static_cast<std::ptrdiff_t>(i), m.end())))) {
      tail = Types::Inj(l.name);
      break;
    }
    // The last member goes through scheme_rule, which does its own lookup, so it can be named or
    // rewritten inside. This has to come before the next test, which is about a member with others
    // behind it.
    if (rest == 1) {
      tail = scheme_rule(l, m[i], depth + 1);
      break;
    }
    // A listed member takes everything after it along. With B listed, (A, B, C) puts A into heads
    // and ends at B with the name as tail, giving (A, name).
    if (l.has(m[i])) {
      tail = Types::Inj(l.name);
      break;
    }
    heads.push_back(scheme_rule(l, m[i], depth + 1));
  }
  // Joining runs from the last head to the first, so that each head is paired with the finished
  // rest of the tuple.
  for (std::size_t i = heads.size(); i-- > 0;) tail = Scheme_util::pair_s(heads[i], tail);
  return tail;
}

scheme scheme_rule(const listed& l, const scheme& s, int depth) {
  check_depth(depth, "tagschemes_t");
  // The lookup comes before the descent, so a listed scheme is replaced whole and listed schemes
  // inside it play no part.
  if (l.has(s)) return Types::Inj(l.name);
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Inj: return s;
    case scheme_kind::Coll_s:
      return Types::Coll_s(s.coll_sym(), scheme_rule(l, s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s: return scheme_rule_members(l, s.schemes(), depth);
    case scheme_kind::Alternate_s: {
      std::vector<scheme> r;
      for (const scheme& x : s.schemes()) r.push_back(scheme_rule(l, x, depth + 1));
      return Types::Alternate_s(std::move(r));
    }
  }
  return s;
}

Tabment data_rule(const listed& l, const Tabment& t, int depth);

// The rule on the components of the tuple t (t itself was not listed).
Tabment data_rule_tuple(const listed& l, const Tabment& t, int depth) {
  // The tests and their order mirror scheme_rule_members. They have to stay alike, because a
  // collection gets its element scheme from that function and its elements from this one.
  const auto& c = t.tuple();
  if (c.empty()) return Types::Empty_t;
  std::vector<Tabment> heads;
  Tabment tail;
  const auto suffix = [&c](std::size_t i) {
    return std::vector<Tabment>(c.begin() + static_cast<std::ptrdiff_t>(i), c.end());
  };
  for (std::size_t i = 0; i < c.size(); ++i) {
    const std::size_t rest = c.size() - i;
    if (i > 0 && l.has_tuple_of(rest) && l.has(Tab_tree::type_t(Types::Tuple_t(suffix(i))))) {
      tail = Types::Tag0(l.name, Types::Tuple_t(suffix(i)));
      break;
    }
    if (rest == 1) {
      tail = data_rule(l, c[i], depth + 1);
      break;
    }
    if (l.has(Tab_tree::type_t(c[i]))) {
      // At position 0 the tag goes around the whole tuple and t can be reused; later it holds the
      // remaining components. With B listed, (a, b, c) becomes (a, name:(b, c)), and with A listed
      // it becomes name:(a, b, c).
      tail = Types::Tag0(l.name, i == 0 ? t : Types::Tuple_t(suffix(i)));
      break;
    }
    heads.push_back(data_rule(l, c[i], depth + 1));
  }
  // The heads were collected from the left, so they are attached in reverse to keep the component
  // order.
  for (std::size_t i = heads.size(); i-- > 0;) tail = Scheme_util::pair_t(heads[i], tail);
  return tail;
}

Tabment data_rule(const listed& l, const Tabment& t, int depth) {
  check_depth(depth, "tagschemes_t");
  if (l.has(Tab_tree::type_t(t))) return Types::Tag0(l.name, t);
  const auto below = [&l, depth](const Tabment& x) { return data_rule(l, x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: return data_rule_tuple(l, t, depth);
    case tbt_kind::Coll_t:
      // The element scheme is rewritten by rule rather than read from an element, which also
      // covers empty collections. It is normalised here, while the data is normalised once at the
      // end by tagschemes_t.
      return Types::Coll_t(t.coll_sym(),
                           Scheme_util::normal_s(scheme_rule(l, t.coll_scheme(), depth + 1)),
                           Types_util::tabc_map_cont(below, t.coll_sym(), t.coll_contents()));
    case tbt_kind::Alternate_t: {
      std::vector<scheme> r;
      // Each alternative is rewritten by the same rule as the value, so the alternatives keep
      // describing what the alternate holds.
      for (const scheme& s : t.alt_schemes())
        r.push_back(Scheme_util::normal_s(scheme_rule(l, s, depth + 1)));
      return Types::Alternate_t(std::move(r), below(t.alt_tbt()));
    }
    case tbt_kind::Tag0: return Types::Tag0(t.tag_name(), below(t.tag_tbt()));
  }
  return t;
}

// --------------------------------------------------------------- tagall

[[noreturn]] void tagall_undefined(const Tabment& t, const scheme& s, bool mix) {
  const std::string head = mix ? "tagall_t nicht definiert (Version unterstützt kein Mix_s) ("
                               : "tagall_t nicht definiert (";
  throw Fehler(head + "\n\tta: " + Types_print::pptbt(t) + ";\n\tsa: " + Types_print::ppscheme(s) +
               "\n)");
}

// f over the pairs of xs and ys up to the shorter length, computed from the
// last pair to the first (so the rightmost failure is the one reported).
template <class X, class Y, class F>
auto pairs_from_right(const std::vector<X>& xs, const std::vector<Y>& ys, const F& f) {
  return Util::locmap2(f, xs, ys);
}

// Works out the element scheme of a collection whose elements tagall_rebuild names after e2; e is
// the element scheme before that. It needs no elements and so serves empty collections too.
scheme merge_s(const scheme& e, const scheme& e2, int depth) {
  check_depth(depth, "tagall_s");
  // An unknown element scheme stays unknown, whatever e2 says.
  if (e.kind() == scheme_kind::Empty_s) return e;
  if (e2.kind() == scheme_kind::Inj) {
    if (e.kind() == scheme_kind::Inj) return e2;
    // Mixed values can be described by one name only if that name is put on them as a tag. A value
    // name adds no tag, so it falls through to the failure.
    if (e.kind() == scheme_kind::Mixe_s && !Value_util::is_value_name(e2.inj_name())) return e2;
  }
  if (e.kind() == scheme_kind::Coll_s && e2.kind() == scheme_kind::Coll_s)
    return Types::Coll_s(e.coll_sym(), merge_s(e.coll_elem(), e2.coll_elem(), depth + 1));
  if (e.kind() == scheme_kind::Tuple_s && e2.kind() == scheme_kind::Tuple_s) {
    // The old scheme is normalised so that its members line up with those of e2, just as
    // tagall_rebuild normalises a tuple before pairing. If no tuple scheme remains, there is
    // nothing to pair and e is kept.
    const scheme n = Scheme_util::normal_s(e);
    if (n.kind() != scheme_kind::Tuple_s) return e;
    return Types::Tuple_s(pairs_from_right(n.schemes(), e2.schemes(),
                                           [depth](const scheme& a, const scheme& b) {
                                             return merge_s(a, b, depth + 1);
                                           }));
  }
  Trace::out_text() << "s: " << Types_print::ppscheme(e) << "\n"
            << "news: " << Types_print::ppscheme(e2) << "\n";
  throw Fehler("tagall_s nicht definiert");
}

Tabment tagall_rebuild(const Tabment& t, const scheme& s, int depth) {
  check_depth(depth, "tagall_t");
  // The order of these three tests matters: an empty value passes under any scheme, even a Mix_s,
  // and an Empty_s turns any other value into Empty_t before its shape is looked at.
  if (t.kind() == tbt_kind::Empty_t) return t;
  if (s.kind() == scheme_kind::Empty_s) return Types::Empty_t;
  if (s.kind() == scheme_kind::Mix_s) tagall_undefined(t, s, true);
  switch (t.kind()) {
    case tbt_kind::El_tab:
      // A Mixe_s admits a single value of whatever type and adds no tag to it.
      if (s.kind() == scheme_kind::Mixe_s) return t;
      if (s.kind() == scheme_kind::Inj) return tag0_t_n(t, s.inj_name());
      break;
    case tbt_kind::Tuple_t: {
      // RGB is the one bare name that takes a tuple, and only with exactly three components; any
      // other name here ends in the failure below.
      if (s.kind() == scheme_kind::Inj && s.inj_name() == "RGB" && t.tuple().size() == 3)
        return Types::Tag0("RGB", t);
      if (s.kind() != scheme_kind::Tuple_s) break;
      // Normalising may leave something other than a tuple. That result is returned without names,
      // since the members of s no longer have components to match.
      const Tabment u = norm_t(t);
      if (u.kind() != tbt_kind::Tuple_t) return u;
      // Components and names are paired up to the shorter of the two lists, so (1, 2, 3) under (A,
      // B) gives (A:1, B:2).
      return Types::Tuple_t(pairs_from_right(u.tuple().vec(), s.schemes(),
                                             [depth](const Tabment& x, const scheme& y) {
                                               return tagall_rebuild(x, y, depth + 1);
                                             }));
    }
    case tbt_kind::Coll_t: {
      if (s.kind() != scheme_kind::Coll_s) break;
      const scheme& e2 = s.coll_elem();
      // The contents are rebuilt before merge_s is called, so when both would fail, the failure
      // from an element is the one raised.
      Types::tabc c = Types_util::tabc_map_cont(
          [&e2, depth](const Tabment& x) { return tagall_rebuild(x, e2, depth + 1); }, t.coll_sym(),
          t.coll_contents());
      return Types::Coll_t(t.coll_sym(), merge_s(t.coll_scheme(), e2, depth + 1), std::move(c));
    }
    // Format tags and alternates survive untagallexceptformat_t and have no rule of their own, so
    // they end up here.
    default: break;
  }
  // Every break above leads here. The function does not return, which is why no value follows.
  tagall_undefined(t, s, false);
}

// --------------------------------------------------- empty list schemes

Tabment replace_empty_s(const Tabment& t, int depth) {
  check_depth(depth, "replace_empty_s_of_valuetabs");
  // Tuples are searched component by component, so that lists standing side by side each get their
  // scheme.
  if (t.kind() == tbt_kind::Tuple_t)
    return detail::map_tuple(t, [depth](const Tabment& x) { return replace_empty_s(x, depth + 1); });
  // Only a List with contents in list form and a still unknown element scheme is treated;
  // everything else is returned unchanged.
  const bool candidate = t.kind() == tbt_kind::Coll_t && t.coll_sym() == Types::List &&
                         t.coll_scheme().kind() == scheme_kind::Empty_s &&
                         t.coll_contents().kind() == tabc_kind::List_c;
  if (!candidate) return t;
  // front() relies on a List_c holding at least one element. That element decides the scheme for
  // the entire list.
  const Tabment& first = t.coll_contents().list().elems.front();
  if (first.kind() == tbt_kind::El_tab)
    return Types::Coll_t(t.coll_sym(), Types::Inj(Types_util::type_v(first.el())), t.coll_contents());
  // The first row may itself contain lists of unknown scheme, so these are resolved before its
  // type is read.
  if (first.kind() == tbt_kind::Tuple_t)
    return Types::Coll_t(t.coll_sym(), Tab_tree::type_t(replace_empty_s(first, depth + 1)),
                         t.coll_contents());
  // A first element that is neither a single value nor a tuple has no rule.
  throw Fehler("noch nicht fertig");
}

bool contains_empty(const scheme& s, int depth) {
  check_depth(depth, "contains_empty_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return true;
    // A collection counts only if its element scheme is itself Empty_s; a tuple scheme below it is
    // not searched.
    case scheme_kind::Coll_s: return s.coll_elem().kind() == scheme_kind::Empty_s;
    case scheme_kind::Tuple_s:
      for (const scheme& x : s.schemes())
        if (contains_empty(x, depth + 1)) return true;
      return false;
    default: return false;
  }
}

}  // namespace

// ============================================================== tagging

Tabment tag0_t_n(const Tabment& t, const std::string& n) {
  // The common rule for naming a value: a value name adds no tag, any other name does.
  // tagall_rebuild and tags both depend on it to leave plain values bare.
  return Value_util::is_value_name(n) ? t : Types::Tag0(n, t);
}

Tabment tag0_t(const Tabment& a, const Tabment& b) { return tag0_t_n(a, name_of_tbt(b)); }

Tabment tagschemes_t(const Tabment& a, const Tabment& b) {
  const bool pair = b.kind() == tbt_kind::Tuple_t && b.tuple().size() == 2;
  if (!pair) throw Fehler("tagschemes_t");
  const Tabment& n = b.tuple()[0];
  const Tabment& alt = b.tuple()[1];
  // The first half must be a bare tag giving the name, the second an alternate without a value
  // whose alternatives are the listed schemes.
  const bool shape = n.kind() == tbt_kind::Tag0 && n.tag_tbt().kind() == tbt_kind::Empty_t &&
                     alt.kind() == tbt_kind::Alternate_t &&
                     alt.alt_tbt().kind() == tbt_kind::Empty_t;
  if (!shape) throw Fehler("tagschemes_t");
  const listed l{n.tag_name(), alt.alt_schemes()};
  // The rule joins tuples pair by pair, so the result is normalised once as a whole.
  return norm_t(data_rule(l, a, 0));
}

Tabment tagall_t(const Tabment& a, const Tabment& b) { return tagall_t_s(a, scheme_of_tbt(b)); }

Tabment tagall_t_s(const Tabment& a, const scheme& s) {
  // Old plain tags are removed first, because tagall_rebuild matches the scheme against bare
  // values, tuples and collections.
  return tagall_rebuild(untagallexceptformat_t(a), s, 0);
}

Tabment tags_t(const Tabment& a, const Tabment& b) { return tags(a, name_of_tbt(b), 0); }

Tabment replace_empty_s_of_valuetabs(const Tabment& t) { return replace_empty_s(t, 0); }

// Joins with one exclamation mark between neighbours and none at the ends: a, b, c give a!b!c.
// zerlegen reverses this as long as no part contains the mark itself.
std::string verbinden(const std::vector<std::string>& l) {
  std::string r;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (i > 0) r += '!';
    r += l[i];
  }
  return r;
}

std::vector<std::string> zerlegen(const std::string& s) {
  std::vector<std::string> r;
  std::size_t from = 0;
  for (;;) {
    // Each mark closes a part, and empty parts are kept: a!!b gives a, an empty string and b.
    const std::size_t at = s.find('!', from);
    if (at == std::string::npos) break;
    r.push_back(s.substr(from, at - from));
    from = at + 1;
  }
  // The rest after the last mark is always added, so the result has one part more than there are
  // marks and is never an empty list.
  r.push_back(s.substr(from));
  return r;
}

// ========================================================== tag removal

Tabment untagall_t(const Tabment& t) { return untagall(t, 0); }
Tabment untagallexceptformat_t(const Tabment& t) { return untag_except_format(t, 0); }
Tabment untagtopexceptformat_t(const Tabment& t) { return untag_top_except_format(t, 0); }
Tabment clear_format_t(const Tabment& t) { return clear_format(t, 0); }

scheme clear_format_s(const Types::dtd& d, const scheme& s) {
  // A format name can be replaced by a tuple scheme inside another tuple scheme, so the result is
  // normalised.
  return Scheme_util::normal_s(clear_format_walk(d, s, 0));
}

Tabment untag1_t(const Tabment& t) { return untag1(t, 0); }
Tabment untag_coll_t(const Tabment& t) { return untag_coll(t, 0); }
bool contains_empty_s(const scheme& s) { return contains_empty(s, 0); }

scheme texte(int64_t n) {
  // Besides giving nothing for a count of zero, this keeps negative counts away from the cast to
  // an unsigned size below.
  if (n <= 0) return Types::Empty_s;
  // A single component gives the plain name rather than a tuple scheme of one member; a count of 3
  // gives (TEXT, TEXT, TEXT).
  if (n == 1) return Types::Inj("TEXT");
  return Types::Tuple_s(std::vector<scheme>(static_cast<std::size_t>(n), Types::Inj("TEXT")));
}

}  // namespace Tab_oper
