// Ext: the entry of the extend statement with its engine choice and
// messages, the direct extension, and the replace statements.
#include "ext/ext.hpp"

#include <algorithm>
#include <optional>

#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/tab_oper/tuplists.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "ext/extcommon.hpp"
#include "ext/extnosns.hpp"
#include "ext/extsimple.hpp"

namespace Ext {

using namespace Types;
using namespace Syntax;
using Extcommon::Not_total;

namespace {

// ------------------------------------------------------------ collections

bool coll_in(const dtd& d, const Tabment& t, int depth) {
  check_depth(depth, "Ext.is_coll_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return false;
    case tbt_kind::Tuple_t:
      return std::any_of(t.tuple().begin(), t.tuple().end(),
                         [&](const Tabment& c) { return coll_in(d, c, depth + 1); });
    case tbt_kind::Coll_t:
      // An S1 collection is an optional, so it counts only when its element scheme holds a
      // collection. The contents are not searched, so an empty optional gives the same answer as a
      // filled one.
      return t.coll_sym() != S1 || scheme_contains_collection(d, t.coll_scheme());
    case tbt_kind::Alternate_t:
      // The schemes decide, not the value present: one alternative with a collection is enough,
      // even when the current value is of another one.
      return std::any_of(t.alt_schemes().begin(), t.alt_schemes().end(),
                         [&](const scheme& s) { return scheme_contains_collection(d, s); });
    case tbt_kind::Tag0:
      return coll_in(d, t.tag_tbt(), depth + 1);
  }
  return false;
}

// ---------------------------------------------------------------- ext1

Tabment empty_optional(const std::string& name) { return Coll_t(S1, Inj(name), Empty_c); }

// Evaluates the expression once, bound to the whole table, with no walk of its elements. leftat
// matters only when the value is empty; otherwise the order of the pair follows from the name and
// the collection tests.
Tabment direct(const env& e, const std::string& name, const ex& expr, const Tabment& t,
               const dtd& d, bool leftat) {
  const std::optional<dtd> given(d);
  Scheme_util::opentags open;
  const Tabment v = Expression::val_ex(e, Expression::occupy_ex(e, given, open, expr, t));
  // An empty value has no scheme of its own, so a name is needed to build the empty optional that
  // takes its place. This test comes before the one for an empty table, so two empties still give
  // a pair or the error.
  if (v.kind() == tbt_kind::Empty_t) {
    if (name.empty()) throw Fehler("Introduce a name for the left hand side ");
    return leftat ? Tuple_t({empty_optional(name), t}) : Tuple_t({t, empty_optional(name)});
  }
  if (t.kind() == tbt_kind::Empty_t) return name.empty() ? v : Tab_oper::tag0_t_n(v, name);
  const bool input_test = is_coll_t(d, t);
  const bool value_test = is_coll_t(d, v);
  if (!name.empty()) return Tuple_t({t, Tab_oper::tag0_t_n(v, name)});
  // An unnamed value without a collection goes in front of a table that has one: the value 3 and a
  // list give (3, list). In the other three combinations the value follows the table.
  return input_test && !value_test ? Tuple_t({v, t}) : Tuple_t({t, v});
}

// Turns a failed search for the position into one of two messages: either every name is known to
// the dtd and only the place is unclear, or some name is missing there. In the second case the
// names are traced first, joined by "!", so A and B appear as A!B.
[[noreturn]] void at_error(const ex& expr, const dtd& d) {
  const std::vector<std::string> names = Expression::names_ex(expr);
  const std::vector<std::string> known = Scheme_util::names_dtd(d);
  const bool all_known = std::all_of(names.begin(), names.end(), [&](const std::string& n) {
    return std::find(known.begin(), known.end(), n) != known.end();
  });
  if (all_known) throw Fehler("I can't determine the position to extend. Please use at/leftat");
  std::string line;
  for (size_t i = 0; i < names.size(); ++i) line += (i > 0 ? "!" : "") + names[i];
  Trace::out(line);
  throw Fehler("One name of the expression is not contained in the input table");
}

// Tries the total extension first and the optional one only after Not_total. As at_error does not
// return and a missing name raises Fehler, the second attempt is reached only with a name. A
// Not_total from that second attempt is not caught here and goes to the caller.
Tabment automatic(const env& e, const std::string& name, const ex& expr, const Tabment& t,
                  const dtd& d, bool take_rows = false) {
  try {
    return Extnosns::ext_boolt_new_no_sns(false, e, name, expr, d, t, take_rows);
  } catch (const Cant_determine_position&) {
    at_error(expr, d);
  } catch (const Not_total&) {
    if (name.empty()) throw Fehler("give the left hand side a name 1");
  }
  // Total mode is impossible and the new element has a name: it becomes
  // optional.
  try {
    return Extnosns::ext_boolt_new_no_sns(true, e, name, expr, d, t, take_rows);
  } catch (const Cant_determine_position&) {
    at_error(expr, d);
  }
}

// The same two steps as automatic, but at the given paths: ext_boolt demands a value everywhere,
// and ext_bools1 repeats the work on the same t when that fails. Both results are normalised
// before they are returned.
Tabment at_positions(const env& e, const std::string& name, const ex& expr,
                     const std::vector<mpath>& at, const Tabment& t, const dtd& d, bool leftat) {
  try {
    return Tab_oper::norm_t(ext_boolt(e, name, expr, d, at, leftat, t));
  } catch (const Not_total&) {
    if (name.empty()) throw Fehler("give the left hand side a name 2");
  }
  return Tab_oper::norm_t(ext_bools1(e, name, expr, d, at, leftat, t));
}

// -------------------------------------------------------------- replace

enum class mode { Total, Frag, Coll };

// Empty content: Empty_t, or a tag of Empty_t.
bool empty_content(const Tabment& t) {
  // Only one tag is looked through, so a tag around a tag of Empty_t does not count as empty.
  return t.kind() == tbt_kind::Empty_t ||
         (t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Empty_t);
}

// One walk for the three kinds of replacement. The expression is bound to each node on the way
// down, so at a target it can be evaluated with what its ancestors bound. Total keeps the schemes
// and raises Not_total when a tag would lose its content; Frag makes the replaced elements
// optional and adapts the collection schemes; Coll exchanges the contents of collections whose
// scheme equals the target. The environment, dtd, path and target are held by reference and must
// outlive the object.
class Replacer {
 public:
  Replacer(mode m, const env& e, const dtd& d, const mpath& path, const scheme& target)
      : m_(m), env_(e), d_(d), given_(d), path_(path), target_(target) {
    if (m_ != mode::Coll) leaf_ = Scheme_util::get_leaf_from_mpath(path);
  }

  Tabment walk(const ex& x, const Tabment& t, int depth) {
    check_depth(depth, "Ext.rec_replace0");
    // Binding gives a new expression and leaves x as it was. The parts of a tuple all start from
    // the same b, so what one part binds in its expression does not reach its siblings.
    const ex b = Expression::occupy_ex(env_, given_, open_, x, t, memo_);
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        return Empty_t;
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        l.reserve(t.tuple().size());
        for (const Tabment& c : t.tuple()) l.push_back(walk(b, c, depth + 1));
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Alternate_t:
        return Alternate_t(t.alt_schemes(), walk(b, t.alt_tbt(), depth + 1));
      case tbt_kind::Coll_t:
        return coll(x, b, t, depth);
      case tbt_kind::El_tab:
        return value(b, t);
      case tbt_kind::Tag0:
        return tag(b, t, depth);
    }
    return t;
  }

 private:
  Tabment eval(const ex& b) { return Expression::val_ex(env_, b); }

  Tabment coll(const ex& x, const ex& b, const Tabment& t, int depth) {
    const collsym c = t.coll_sym();
    const scheme& s = t.coll_scheme();
    const tabc& contents = t.coll_contents();
    if (c == S1 && s.kind() == scheme_kind::Inj) {
      const std::string& n = s.inj_name();
      // An absent optional stays absent: the expression is not evaluated for it.
      if (contents.kind() == tabc_kind::Empty_c) return t;
      if (contents.kind() == tabc_kind::One_c) {
        // The optional is replaced here, before the walk reaches the tag inside it, so that an
        // empty value can simply empty the optional. Left to the tag case, Total mode would raise
        // Not_total for it.
        if (m_ != mode::Coll && n == leaf_) {
          const Tabment v = eval(b);
          if (v.kind() == tbt_kind::Empty_t) return Coll_t(S1, s, Empty_c);
          return Coll_t(S1, s, One_c(Tag0(n, Extcommon::strip_tag(v))));
        }
        return Coll_t(S1, s, One_c(walk(b, contents.one(), depth + 1)));
      }
    }
    // A matching collection is replaced as a whole, so its old elements are not walked and no
    // bracket is opened for them.
    if (m_ == mode::Coll && generic_equal(Coll_s(c, s), target_)) return replaced_coll(b, c, s);
    std::optional<Expression::Walk_bracket> bracket;
    // The entries must be open before the first element is bound, since binding steps along them.
    // Optionals and empty collections open none. If an element raises Not_total, the bracket's
    // destructor cuts the stacks back to their depths at entry; replace1 relies on this when it
    // starts a second walk in the same environment.
    if (c != S1 && contents.kind() != tabc_kind::Empty_c) bracket.emplace(env_, t, open_, d_, x);
    tabc mapped = Extcommon::map_contents([&](const Tabment& y) { return walk(b, y, depth + 1); },
                                          c, contents);
    // In Frag mode the elements may have become optional, so the element scheme has to change with
    // them.
    const scheme es = m_ == mode::Frag ? replacefrag_s(path_, s) : s;
    if (bracket) bracket->end();
    return Coll_t(c, es, std::move(mapped));
  }

  // Puts the elements of the value into the old collection: its symbol and scheme stay, and each
  // element is tagged with the first name of the target. With first name X, the elements 1 and 2
  // become X-tagged 1 and X-tagged 2. A value that is no collection after untagging is an error.
  Tabment replaced_coll(const ex& b, collsym c, const scheme& s) {
    const Tabment v = Tab_oper::untagallexceptformat_t(eval(b));
    if (v.kind() != tbt_kind::Coll_t) throw Fehler("replace1c*");
    const std::vector<std::string> names = Scheme_util::names_s(target_);
    if (names.empty()) Raise::hd();
    const std::string& first = names.front();
    return Coll_t(c, s,
                  Extcommon::map_contents([&](const Tabment& y) { return Tag0(first, y); }, c,
                                          v.coll_contents()));
  }

  Tabment value(const ex& b, const Tabment& t) {
    if (m_ == mode::Coll) return t;
    const std::string type = Types_util::type_v(t.el());
    // An untagged value is matched by the name of its base type alone; the path is not tested.
    if (type != leaf_) return t;
    if (m_ == mode::Total) return Tab_oper::untagallexceptformat_t(eval(b));
    return Coll_t(S1, Inj(type), One_c(Tab_oper::untagtup_t(eval(b))));
  }

  Tabment tag(const ex& b, const Tabment& t, int depth) {
    const std::string& n = t.tag_name();
    if (m_ == mode::Coll) {
      const Tabment r = walk(b, t.tag_tbt(), depth + 1);
      // A tag must not be left without content. replace1c has no second attempt, so in Coll mode
      // this Not_total reaches its caller.
      if (empty_content(r)) throw Not_total();
      return Tab_oper::tag0_t_n(r, n);
    }
    const Extcommon::Open_tag open(open_, n);
    // The name alone is not enough: an element of the same name at another path is walked into,
    // not replaced.
    const bool selected = n == leaf_ && Scheme_util::test_mpath_opentags(path_, open_);
    if (m_ == mode::Total) {
      if (selected) {
        const Tabment v = eval(b);
        // The test comes before the tag is put back, because an empty value has no place in a
        // total result; replace1 answers the exception with the optional form.
        if (empty_content(v)) throw Not_total();
        return Tab_oper::tag0_t_n(Tab_oper::untagallexceptformat_t(v), n);
      }
      const Tabment r = walk(b, t.tag_tbt(), depth + 1);
      if (empty_content(r)) throw Not_total();
      return Tab_oper::tag0_t_n(r, n);
    }
    if (selected) {
      const Tabment v = eval(b);
      if (v.kind() == tbt_kind::Empty_t) return empty_optional(n);
      // The value's own outer tag gives way to the name, as in the total
      // replacement; untagtup_t keeps the tag around a single value, which
      // would nest the name twice.
      return Coll_t(S1, Inj(n),
                    One_c(Tab_oper::tag0_t_n(Tab_oper::untagtup_t(Extcommon::strip_tag(v)), n)));
    }
    const Tabment r = walk(b, t.tag_tbt(), depth + 1);
    if (r.kind() == tbt_kind::Empty_t) return empty_optional(leaf_);
    // An element with the leaf's name is wrapped even where its path did not match, because
    // replacefrag_s is given only the leaf and so cannot tell the paths apart in the scheme.
    if (n == leaf_) return Coll_t(S1, Inj(n), One_c(Tab_oper::tag0_t_n(r, n)));
    return Tab_oper::tag0_t_n(r, n);
  }

  mode m_;
  const env& env_;
  const dtd& d_;
  // Must stay declared before memo_, which is initialised from it.
  const std::optional<dtd> given_;
  Expression::Bind_memo memo_{given_};
  const mpath& path_;
  const scheme& target_;
  std::string leaf_;
  Scheme_util::opentags open_;
};

}  // namespace

Tabment ext1(const env& e, const std::string& name, const ex& expr,
             const std::vector<mpath>& at_paths, const Tabment& t, const dtd& d, bool leftat) {
  // Without names there is nothing to derive a position from, so the value is set beside the whole
  // table. Given paths take precedence even then. leftat has no effect on the automatic choice.
  if (at_paths.empty() && Expression::names_ex(expr).empty())
    return direct(e, name, expr, t, d, leftat);
  if (at_paths.empty()) return automatic(e, name, expr, t, d);
  return at_positions(e, name, expr, at_paths, t, d, leftat);
}

Tabment ext1_handed(const env& e, const std::string& name, const ex& expr,
                    const std::vector<mpath>& at_paths, Tabment t, const dtd& d, bool leftat) {
  // Only the automatic extension is told that it may take the rows; the other cases go through
  // ext1 unchanged.
  if (at_paths.empty() && !Expression::names_ex(expr).empty()) return automatic(e, name, expr, t, d, true);
  return ext1(e, name, expr, at_paths, t, d, leftat);
}

Tabment ext_boolt(const env& e, const std::string& name, const ex& expr, const dtd& d,
                  const std::vector<mpath>& at_paths, bool leftat, const Tabment& t) {
  return Extsimple::ext_boolt_new(false, e, name, expr, d, at_paths, leftat, t);
}

Tabment ext_bools1(const env& e, const std::string& name, const ex& expr, const dtd& d,
                   const std::vector<mpath>& at_paths, bool leftat, const Tabment& t) {
  return Extsimple::ext_boolt_new(true, e, name, expr, d, at_paths, leftat, t);
}

bool is_coll_t(const dtd& d, const Tabment& t) { return coll_in(d, t, 0); }

bool scheme_contains_collection(const dtd& d, const scheme& s) {
  // The rule tables are built anew on every call, and coll_in calls this for each S1 collection or
  // alternative it tests. Both callbacks raise instead of answering, so a scheme handed to them
  // ends in an error and not in false.
  const Syn_tree::rule_tables t =
      Syn_tree::rule_tables_of(d, [](const scheme&) -> bool { throw Fehler("is_recursive 1"); });
  return Extcommon::holds_collection(t, s, [](const scheme& mix) -> bool {
    Trace::out(Scheme_util::string_of_scheme(mix));
    throw Fehler("contain_colls ext");
  });
}

Tabment replace0(const env& e, const mpath& path, const ex& expr, const dtd& d, const Tabment& t) {
  // Total and Frag do not read the target scheme, so Empty_s merely fills the place.
  return Replacer(mode::Total, e, d, path, Empty_s).walk(expr, t, 0);
}

Tabment replacefrag(const env& e, const mpath& path, const ex& expr, const dtd& d,
                    const Tabment& t) {
  return Replacer(mode::Frag, e, d, path, Empty_s).walk(expr, t, 0);
}

// The second attempt starts again from the unchanged t with a new Replacer, so no open tags or
// remembered bindings of the failed walk carry over.
Tabment replace1(const env& e, const mpath& path, const ex& expr, const dtd& d, const Tabment& t) {
  try {
    return replace0(e, path, expr, d, t);
  } catch (const Not_total&) {
  }
  return replacefrag(e, path, expr, d, t);
}

Tabment replace1c(const env& e, const scheme& target, const ex& expr, const dtd& d,
                  const Tabment& t) {
  // Coll mode matches by scheme and does not read the path.
  static const mpath no_path;
  return Replacer(mode::Coll, e, d, no_path, target).walk(expr, t, 0);
}

scheme replacefrag_s(const mpath& path, const scheme& s) {
  return Extcommon::update1p_s(Scheme_util::get_leaf_from_mpath(path), s, "replacefrag_s");
}

}  // namespace Ext
