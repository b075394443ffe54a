// Boolean operators, quantifiers and the greatest common divisor.
#include "core/tab_oper/logic.hpp"

#include <string>

#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"

namespace Tab_oper {

using Types::Tabment;
using Types::tbt_kind;
using Types::value_kind;

namespace {

// Callers test this before as_bool, so the boolean is read only from an element that holds one.
bool is_bool(const Tabment& t) {
  return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Bool_v;
}
// A number or an Empty_t is not false here, so a negative answer does not mean that t is true.
bool is_false(const Tabment& t) { return is_bool(t) && !t.el().as_bool(); }
bool is_empty(const Tabment& t) { return t.kind() == tbt_kind::Empty_t; }

// ------------------------------------------------------------------ exists

bool ex_at(const Tabment& t, int depth) {
  Types::check_depth(depth, "ex_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return false;
    // Elements that are no booleans count as not true, so the search passes over them without
    // failing.
    case tbt_kind::El_tab: return is_bool(t) && t.el().as_bool();
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple())
        if (ex_at(c, depth + 1)) return true;
      return false;
    case tbt_kind::Coll_t:
      return Types_util::tabc_exists([depth](const Tabment& x) { return ex_at(x, depth + 1); },
                                     t.coll_contents());
    case tbt_kind::Alternate_t: return ex_at(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: return ex_at(t.tag_tbt(), depth + 1);
  }
  return false;
}

// Searches for a matching tag and hands what lies under it to ex_at. With the name "BOOL" it also
// accepts true booleans met on the way.
bool exi3_at(const Tabment& t, const std::string& name, int depth) {
  Types::check_depth(depth, "exi3_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return false;
    case tbt_kind::El_tab: return name == "BOOL" && is_bool(t) && t.el().as_bool();
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple())
        if (exi3_at(c, name, depth + 1)) return true;
      return false;
    case tbt_kind::Coll_t:
      return Types_util::tabc_exists(
          [&name, depth](const Tabment& x) { return exi3_at(x, name, depth + 1); }, t.coll_contents());
    case tbt_kind::Alternate_t: return exi3_at(t.alt_tbt(), name, depth + 1);
    case tbt_kind::Tag0:
      // From here ex_at decides alone, so the names of tags nested deeper no longer matter.
      if (t.tag_name() == name) return ex_at(t.tag_tbt(), depth + 1);
      return exi3_at(t.tag_tbt(), name, depth + 1);
  }
  return false;
}

// --------------------------------------------------------------------- all

Tabment and2_at(const Tabment& acc, const Tabment& x, int depth);

// Looks at the direct components only, and t has to be a tuple already.
bool has_empty(const Tabment& tuple) {
  for (const Tabment& c : tuple.tuple())
    if (is_empty(c)) return true;
  return false;
}

// Reduces t to a single element or Empty_t. It and and2_at call each other: this one folds over
// the parts, and2_at sends nested parts back here.
Tabment all_at(const Tabment& t, int depth) {
  Types::check_depth(depth, "all_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: {
      // The fold would end in Empty_t too; asking first spares the walk into the other components.
      if (has_empty(t)) return Types::Empty_t;
      // Starting from true keeps acc a boolean or Empty_t throughout the fold. (5, false) goes
      // true, true, false; (5, 6) stays true, and so does a tuple without components.
      Tabment acc = Types::truth_el(true);
      for (const Tabment& c : t.tuple()) acc = and2_at(acc, c, depth + 1);
      return acc;
    }
    case tbt_kind::Coll_t:
      return Types_util::tabc_it_list(
          [depth](Tabment acc, const Tabment& x) { return and2_at(acc, x, depth + 1); }, Types::truth_el(true),
          t.coll_contents());
    case tbt_kind::Alternate_t: return all_at(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: return all_at(t.tag_tbt(), depth + 1);
  }
  return t;
}

// all_at never answers a tuple, collection, alternate or tag, so each
// reduction below ends after one more step.
Tabment and2_at(const Tabment& acc, const Tabment& x, int depth) {
  Types::check_depth(depth, "and2_t");
  switch (acc.kind()) {
    // Empty_t absorbs whatever follows, so one empty part settles the whole fold.
    case tbt_kind::Empty_t: return acc;
    // The folds in all_at never pass a tuple as acc; this case and the default serve callers of
    // and2_t.
    case tbt_kind::Tuple_t:
      if (is_empty(x)) return x;
      if (x.kind() == tbt_kind::Tuple_t && (has_empty(acc) || has_empty(x))) return Types::Empty_t;
      return and2_at(all_at(acc, depth + 1), all_at(x, depth + 1), depth + 1);
    case tbt_kind::El_tab:
      if (is_bool(acc) && is_bool(x)) return Types::truth_el(acc.el().as_bool() && x.el().as_bool());
      if (is_empty(x)) return x;
      // At least one side is no boolean here and acc wins: true with 5 stays true, but 5 with
      // false stays 5.
      if (x.kind() == tbt_kind::El_tab) return acc;
      return and2_at(acc, all_at(x, depth + 1), depth + 1);
    default:
      if (is_empty(x)) return x;
      return and2_at(all_at(acc, depth + 1), all_at(x, depth + 1), depth + 1);
  }
}

// The walk of all3_t: true when a part fails.
bool all3_fails(const Tabment& t, const std::string& name, int depth) {
  Types::check_depth(depth, "all3_t");
  switch (t.kind()) {
    // An empty part does not fail, unlike in all_at, where it takes over the result.
    case tbt_kind::Empty_t: return false;
    // Outside the tagged parts only the booleans of the name "BOOL" are
    // judged, as exi3_t counts them.
    case tbt_kind::El_tab: return name == "BOOL" && is_false(t);
    case tbt_kind::Tuple_t:
      // The walk stops at the first failing component, so a later one that would raise "all3_t" is
      // then not reached.
      for (const Tabment& c : t.tuple())
        if (all3_fails(c, name, depth + 1)) return true;
      return false;
    case tbt_kind::Coll_t:
      // Asks for one failing element, the negation of "all elements hold".
      return Types_util::tabc_exists(
          [&name, depth](const Tabment& x) { return all3_fails(x, name, depth + 1); },
          t.coll_contents());
    case tbt_kind::Alternate_t: return all3_fails(t.alt_tbt(), name, depth + 1);
    case tbt_kind::Tag0: {
      if (t.tag_name() != name) return all3_fails(t.tag_tbt(), name, depth + 1);
      const Tabment r = all_at(t.tag_tbt(), depth + 1);
      // A tagged 5 comes back from all_at as 5 and raises this, as does a tagged Empty_t; a tagged
      // (5, 6) gives true and passes.
      if (!is_bool(r)) throw Types::Fehler("all3_t");
      return !r.el().as_bool();
    }
  }
  return false;
}

}  // namespace

// --------------------------------------------------------------- and, or

Tabment and_t(const Tabment& a, const Tabment& b) {
  const Tabment* x = &a;
  const Tabment* y = &b;
  // Each round takes one tag off one side, so the loop ends.
  while (true) {
    if (is_bool(*x) && is_bool(*y)) return Types::truth_el(x->el().as_bool() && y->el().as_bool());
    // Tested before the Empty_t on the left, so Empty_t & false is false. A bare false also
    // decides against operands that are no booleans, such as 5 & false.
    if (is_false(*y)) return *y;
    if (is_empty(*x)) return *x;
    if (is_false(*x)) return *x;
    if (is_empty(*y)) return *y;
    // Tags come off the right side first, and the tests above run again after each one.
    if (y->kind() == tbt_kind::Tag0) {
      y = &y->tag_tbt();
    } else if (x->kind() == tbt_kind::Tag0) {
      x = &x->tag_tbt();
    } else {
      // Reached when no tag is left and nothing has decided, for example by true & 5.
      throw Types::Fehler("and_t (&) nicht definiert");
    }
  }
}

Tabment or_t(const Tabment& a, const Tabment& b) {
  // Both sides are walked before they are joined, so a side nested too deeply raises its failure
  // even if the other is true.
  const bool right = ex_at(b, 0);
  const bool left = ex_at(a, 0);
  return Types::truth_el(left || right);
}

Tabment ex_t(const Tabment& t) { return Types::truth_el(ex_at(t, 0)); }
Tabment all_t(const Tabment& t) { return all_at(t, 0); }
Tabment and2_t(const Tabment& acc, const Tabment& x) { return and2_at(acc, x, 0); }

Tabment exi3_t(const Tabment& t, const std::string& name) { return Types::truth_el(exi3_at(t, name, 0)); }

Tabment all3_t(const Tabment& t, const std::string& name) {
  // all3_fails answers false for Empty_t, which the negation below would turn into true.
  if (is_empty(t)) return t;
  return Types::truth_el(!all3_fails(t, name, 0));
}

int64_t bool_to_int(bool b) { return b ? 1 : 0; }

// ---------------------------------------------------------------------- gcd

Tabment ggt_t(const Tabment& a, const Tabment& b) {
  const Tabment* x = &a;
  const Tabment* y = &b;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  while (y->kind() == tbt_kind::Tag0) y = &y->tag_tbt();
  const auto is_int = [](const Tabment& t) {
    return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Int_v;
  };
  // as_int below needs Int_v on both sides. A zero passes this test and is left to gcd_big_int.
  if (!is_int(*x) || !is_int(*y)) throw Types::Fehler("<tab_oper.ggt_t> Nur für ganze Zahlen definiert.");
  // Euclid's remainders: the run time grows with the number of digits, not
  // with the size of the quotients.
  return Types::El_tab(Types::Int_v(Velk_int::gcd_big_int(x->el().as_int(), y->el().as_int())));
}

}  // namespace Tab_oper
