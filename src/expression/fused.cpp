// Expression engine: fused aggregates over generated number sequences.
//
// An aggregate over a range, a stepped range or a random sequence, after a
// chain of element-wise arithmetic with constant operands, folds the
// generated numbers one by one into an accumulator: the sequence is never
// built, so memory stays constant whatever its length. The shape is read
// from the expression tree: the generator stands on the spine (operands of
// unary nodes, left operands of binary nodes) and the nodes above it are the
// chain, first applied first.
//
// This is how the language evaluates such an aggregate, not a fast way
// beside another: it has no id in the list of fast ways, and the answers do
// not depend on VELK_FAST_OFF. Where the fused evaluation cannot take a
// chain (an integer range times a decimal, `1 .. 10 * 0.5 ++`), failing
// with "op1listfun_int nicht definiert" would refuse a program whose value
// is plain; before anything is drawn from the random generator the ordinary
// evaluation is asked instead and gives the value (27.5) or its own failure.
// A random sequence that has begun drawing is never evaluated twice.
#include "expression/fused.hpp"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>

#include "core/tab_oper/arith_detail.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/util.hpp"
#include "core/util/run_limits.hpp"
#include "expression/expression.hpp"

namespace Expression {

using namespace Types;
using namespace Syntax;

namespace {

// ------------------------------------------------------- operator sets

bool is_one_of(const oper1& op, std::initializer_list<oper1_c> set) {
  // A function name belongs to none of the sets, and constant() is read only once this test has
  // ruled such an operator out.
  if (op.is_funname()) return false;
  for (const oper1_c c : set)
    if (op.constant() == c) return true;
  return false;
}

bool is_one_of(oper2 op, std::initializer_list<oper2> set) {
  for (const oper2 c : set)
    if (op == c) return true;
  return false;
}

// These four are the operators for which a1, a1_int, neutral and neutral_int have an entry. A new
// aggregate needs one in each of them, otherwise opti_run ends in their failure.
bool is_aggregate(const oper1& op) { return is_one_of(op, {Op1_sum, Op1_max, Op1_min, Op1_prod}); }
bool is_function(const oper1& op) {
  return is_one_of(op, {Op1_sin, Op1_cos, Op1_ln, Op1_sqrt, Op1_exp, Op1_abs});
}
// Op1_abs is missing here on purpose of the typing: it maps integers to integers, so el_type_ex
// may keep the integer fold for it, while any of these five forces floating point.
bool is_float_function(const oper1& op) {
  return is_one_of(op, {Op1_sin, Op1_cos, Op1_ln, Op1_sqrt, Op1_exp});
}
bool is_arithmetic(oper2 op) {
  return is_one_of(op, {Op2_plus, Op2_mult, Op2_minus, Op2_div, Op2_be, Op2_polynom});
}
// Op2_bis counts as a generator here but not in is_ternary_generator: bis2tobis3 has to turn it
// into Op3_bisschritt before generator_node can find it.
bool is_generator(oper2 op) { return is_one_of(op, {Op3_zufall, Op3_bisschritt, Op2_bis}); }
bool is_ternary_generator(oper2 op) { return op == Op3_zufall || op == Op3_bisschritt; }

// --------------------------------------------------------- small helpers

const char* const walk_name = "fused aggregate";
const char* const zero_step = "Schrittweite 0 nicht zulaessig";

bool is_el(const Tabment& t, value_kind k) {
  return t.kind() == tbt_kind::El_tab && t.el().kind() == k;
}

// The reference points into the variable map of the environment, so it holds only as long as that
// entry does. An unknown name raises and never gives an empty value.
const Tabment& variable(const env& e, const temp_r& r) {
  const StringMap<Tabment>& vars = r.global ? *e.global->globals : *e.vars;
  const auto it = vars.find(r.name);
  if (it == vars.end()) Raise::not_found();
  return it->second;
}

Strint::t int_of(int64_t n) { return Velk_int::big_int_of_int(n); }

// The constant single value of a chain operand: C_ex (El_tab v) or
// C_ex (Tag0 (_, El_tab v)); nullptr for any other expression.
const value* constant_value(const ex& r) {
  if (r.kind() != ex_kind::C_ex) return nullptr;
  const Tabment* t = &r.as<c_r>().tbt;
  // One tag is looked through, not several: an element under two tags gives nullptr, and the chain
  // is then refused. The pointer given back leads into r, which must outlive its use.
  if (t->kind() == tbt_kind::Tag0) t = &t->tag_tbt();
  return t->kind() == tbt_kind::El_tab ? &t->el() : nullptr;
}

// The elements of a constant list collection C_ex (Coll_t (List, Inj
// type_name, contents)), or nothing when r is no such table.
std::optional<std::vector<Tabment>> coefficient_table(const ex& r, const char* type_name) {
  if (r.kind() != ex_kind::C_ex) return std::nullopt;
  const Tabment& t = r.as<c_r>().tbt;
  if (t.kind() != tbt_kind::Coll_t || t.coll_sym() != List) return std::nullopt;
  const scheme& s = t.coll_scheme();
  // The element type has to match by name: an integer list is no table for "PZAHL". That is why
  // float_ex_at converts a coefficient list before float_coefficients sees it.
  if (s.kind() != scheme_kind::Inj || s.inj_name() != type_name) return std::nullopt;
  return Types_util::tabc_to_list(t.coll_contents());
}

// Horner's rule with the coefficient of the highest power first. For the coefficients 2, 3, 4 and
// x = 5: p = 2, then 2 * 5 + 3 = 13, then 13 * 5 + 4 = 69. The list must not be empty, because
// front() is read unasked; float_coefficients and int_coefficients refuse an empty one.
template <class T>
T horner(const std::vector<T>& cs, const T& x, T (*mul)(const T&, const T&),
         T (*add)(const T&, const T&)) {
  T p = cs.front();
  for (std::size_t k = 1; k < cs.size(); ++k) p = add(mul(p, x), cs[k]);
  return p;
}

double fmul(const double& a, const double& b) { return a * b; }
double fadd(const double& a, const double& b) { return a + b; }

std::vector<double> float_coefficients(const ex& r) {
  const auto table = coefficient_table(r, "PZAHL");
  if (!table) throw Fehler("floatpolynom 0");
  if (table->empty()) throw Fehler("floatpolynom nicht definiert");
  std::vector<double> cs;
  cs.reserve(table->size());
  // Each coefficient must already be a Float_v, possibly under tags; floatoftab converts nothing
  // and raises on any other kind.
  for (const Tabment& t : *table) cs.push_back(floatoftab(t));
  return cs;
}

std::vector<Strint::t> int_coefficients(const ex& r) {
  const auto table = coefficient_table(r, "ZAHL");
  if (!table) throw Fehler("intpolynom 0");
  if (table->empty()) throw Fehler("intpolynom nicht definiert");
  std::vector<Strint::t> cs;
  cs.reserve(table->size());
  for (const Tabment& t : *table) cs.push_back(bigintoftab(t));
  return cs;
}

// ------------------------------------------------------ tree walks

void collect_ops(const ex& e, std::vector<oper1>* ops1, std::vector<oper2>* ops2, int depth) {
  check_depth(depth, walk_name);
  if (e.kind() == ex_kind::Generic1_ex) {
    const auto& r = e.as<generic1_r>();
    // The argument comes before the operator itself, so the unary operators are listed in the
    // order in which they are applied. Either list may be null, in which case its operators are
    // passed over but the walk still covers the whole tree.
    collect_ops(r.arg, ops1, ops2, depth + 1);
    if (ops1 != nullptr) ops1->push_back(r.op);
  } else if (e.kind() == ex_kind::Generic2_ex) {
    const auto& r = e.as<generic2_r>();
    collect_ops(r.arg1, ops1, ops2, depth + 1);
    if (ops2 != nullptr) ops2->push_back(r.op);
    collect_ops(r.arg2, ops1, ops2, depth + 1);
  }
}

bool contains_var_at(const ex& e, int depth) {
  check_depth(depth, walk_name);
  switch (e.kind()) {
    // A path reference without a current value is what counts as a variable; one that is bound is
    // a plain value here.
    case ex_kind::V_ex: return e.as<v_r>().current.kind() == tbt_kind::Empty_t;
    case ex_kind::Generic1_ex: return contains_var_at(e.as<generic1_r>().arg, depth + 1);
    case ex_kind::Generic2_ex: {
      const auto& r = e.as<generic2_r>();
      return contains_var_at(r.arg1, depth + 1) || contains_var_at(r.arg2, depth + 1);
    }
    default: return false;
  }
}

// Rewrites every range it reaches as a stepped range with step 1, so that 1 .. 10 becomes start 1
// with the pair (10, 1). The tree is built anew, as the expression passed in is const and still
// needed by the ordinary evaluation.
ex bis2tobis3_at(const ex& e, int depth) {
  check_depth(depth, walk_name);
  if (e.kind() == ex_kind::Generic1_ex) {
    const auto& r = e.as<generic1_r>();
    return Generic1_ex(bis2tobis3_at(r.arg, depth + 1), r.op);
  }
  if (e.kind() != ex_kind::Generic2_ex) return e;
  const auto& r = e.as<generic2_r>();
  // The two bounds are taken over as they stand; a range inside a bound is not rewritten.
  if (r.op == Op2_bis) {
    const ex one = C_ex(El_tab(Int_v(Strint::one())));
    return Generic2_ex(r.arg1, Generic2_ex(r.arg2, one, Op2_comma_pure), Op3_bisschritt);
  }
  return Generic2_ex(bis2tobis3_at(r.arg1, depth + 1), bis2tobis3_at(r.arg2, depth + 1), r.op);
}

// The generator node down the spine, or nullptr.
const generic2_r* generator_node(const ex& e) {
  const ex* x = &e;
  for (;;) {
    if (x->kind() == ex_kind::Generic1_ex) {
      x = &x->as<generic1_r>().arg;
    } else if (x->kind() == ex_kind::Generic2_ex) {
      const auto& r = x->as<generic2_r>();
      // Both the operator and the pair below it are tested, because first3_ex reads arg2 as a pair
      // without asking again. A node that fails the test is passed like a chain node and the
      // search goes on in its left operand.
      if (is_ternary_generator(r.op) && r.arg2.kind() == ex_kind::Generic2_ex &&
          r.arg2.as<generic2_r>().op == Op2_comma_pure)
        return &r;
      x = &r.arg1;
    } else {
      return nullptr;
    }
  }
}

// Computes an operand made of constants, bound path values, numeric functions and arithmetic down
// to one element: an end written as 2 * 5 folds to 10. Whatever is not of that form gives Empty_t,
// which the callers recognise by its not being an element of the expected kind.
Tabment fold_at(const ex& e, int depth) {
  check_depth(depth, walk_name);
  switch (e.kind()) {
    case ex_kind::C_ex:
    case ex_kind::V_ex: {
      const Tabment& t = e.kind() == ex_kind::C_ex ? e.as<c_r>().tbt : e.as<v_r>().current;
      // A constant may stand bare, but a path value counts only under a tag; the tag is dropped so
      // that the callers can ask for El_tab directly.
      if (e.kind() == ex_kind::C_ex && t.kind() == tbt_kind::El_tab) return t;
      if (t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::El_tab) return t.tag_tbt();
      return Empty_t;
    }
    case ex_kind::Generic1_ex: {
      const auto& r = e.as<generic1_r>();
      if (!is_function(r.op)) return Empty_t;
      return apply_oper1(r.op, fold_at(r.arg, depth + 1));
    }
    case ex_kind::Generic2_ex: {
      const auto& r = e.as<generic2_r>();
      if (!is_arithmetic(r.op)) return Empty_t;
      // The right operand is computed before the left, the order the engine uses for operators
      // elsewhere, so that of two failures the right one's is raised.
      const Tabment y = fold_at(r.arg2, depth + 1);
      const Tabment x = fold_at(r.arg1, depth + 1);
      return apply_oper2(r.op, x, y);
    }
    default: return Empty_t;
  }
}

// Whether a coefficient table asks for floating point: one decimal or ratio among its elements is
// enough. No table at all (Empty_t) says no, and anything else than an element or a list is a
// failure.
bool is_float_poly_at(const Tabment& t, int depth) {
  check_depth(depth, walk_name);
  const auto floating = [](const value& v) {
    const std::string ty = Types_util::type_v(v);
    return ty == "PZAHL" || ty == "RATIO";
  };
  if (t.kind() == tbt_kind::Empty_t) return false;
  if (t.kind() == tbt_kind::El_tab) return floating(t.el());
  if (t.kind() != tbt_kind::Coll_t || t.coll_sym() != List) throw Fehler("is_float_poly 1");
  const tabc& c = t.coll_contents();
  // A single element is answered directly, without building a vector for it.
  if (c.kind() == tabc_kind::One_c && c.one().kind() == tbt_kind::El_tab)
    return floating(c.one().el());
  for (const Tabment& el : Types_util::tabc_to_list(c))
    if (is_float_poly_at(el, depth + 1)) return true;
  return false;
}

// A constant converted to floating point, seen through tags.
ex float_constant(const Tabment& t) {
  const Tabment* x = &t;
  // All tags are taken off here, however many there are, and the result carries none: the fold
  // works on bare numbers.
  for (int depth = 0; x->kind() == tbt_kind::Tag0; ++depth) {
    check_depth(depth, walk_name);
    x = &x->tag_tbt();
  }
  if (x->kind() == tbt_kind::El_tab) {
    const value& v = x->el();
    switch (v.kind()) {
      case value_kind::Float_v: return C_ex(*x);
      case value_kind::Int_v:
        return C_ex(El_tab(Float_v(static_cast<double>(Velk_int::int_of_big_int(v.as_int())))));
      case value_kind::Ratio_v: {
        const double n = static_cast<double>(Velk_int::int_of_big_int(v.as_ratio().num));
        // A ratio becomes its quotient in floating point, so 1/4 gives 0.25; both parts are
        // converted first, since an integer division would give 0.
        const double d = static_cast<double>(Velk_int::int_of_big_int(v.as_ratio().den));
        return C_ex(El_tab(Float_v(n / d)));
      }
      default: break;
    }
  }
  throw Fehler("float_ex nicht definiert");
}

// Gives the expression with its constants in floating point, its bound path values replaced by
// constants and its variables by their values. The operators stay, so the generator and the chain
// keep their places on the spine.
ex float_ex_at(const ex& e, const env& env, int depth) {
  check_depth(depth, walk_name);
  switch (e.kind()) {
    case ex_kind::Empty_ex: return e;
    case ex_kind::Generic1_ex: {
      const auto& r = e.as<generic1_r>();
      return Generic1_ex(float_ex_at(r.arg, env, depth + 1), r.op);
    }
    case ex_kind::Generic2_ex: {
      const auto& r = e.as<generic2_r>();
      const ex x = float_ex_at(r.arg1, env, depth + 1);
      // A coefficient list is no single element and float_constant would refuse it. It is
      // converted as a whole and relabelled "PZAHL", the type name float_coefficients asks for.
      if (r.op == Op2_polynom && r.arg2.kind() == ex_kind::C_ex) {
        const Tabment& t = r.arg2.as<c_r>().tbt;
        if (t.kind() == tbt_kind::Coll_t && t.coll_sym() == List)
          return Generic2_ex(x, C_ex(Tab_oper::pzahl_t(Coll_t(List, Inj("PZAHL"), t.coll_contents()))),
                             Op2_polynom);
      }
      return Generic2_ex(x, float_ex_at(r.arg2, env, depth + 1), r.op);
    }
    case ex_kind::C_ex: return float_constant(e.as<c_r>().tbt);
    case ex_kind::V_ex: {
      const Tabment& t = e.as<v_r>().current;
      if (t.kind() != tbt_kind::Tag0) throw Fehler("float_ex nicht definiert");
      return float_constant(t.tag_tbt());
    }
    // The value goes in as it is, without conversion. A later step that needs a Float_v checks for
    // it and raises on another kind.
    case ex_kind::Temp_ex: return C_ex(variable(env, e.as<temp_r>()));
    default: throw Fehler("float_ex nicht definiert");
  }
}

// The chain from the generator upwards. For a whole expression, the range 1 .. 10 times 2 under a
// sum gives two steps: the multiplication by 2, then the sum. The aggregate is thus the last step,
// which op1listfun and op1listfun_int leave out.
chain op1list_at(const ex& e, int depth) {
  check_depth(depth, walk_name);
  if (e.kind() == ex_kind::Generic1_ex) {
    const auto& r = e.as<generic1_r>();
    chain c = op1list_at(r.arg, depth + 1);
    c.push_back(Step1(r.op));
    return c;
  }
  if (e.kind() != ex_kind::Generic2_ex) return {};
  const auto& r = e.as<generic2_r>();
  // The generator ends the chain and adds no step of its own; its operands are read by first3_ex
  // instead.
  if (is_generator(r.op)) return {};
  chain c = op1list_at(r.arg1, depth + 1);
  c.push_back(Step2(r.op, r.arg2));
  return c;
}

// Whether the operators reachable through operator nodes are all
// aggregates, numeric functions, generators, arithmetic or pairs, with no
// unbound path reference among the operands; notes whether a generator
// was met.
bool qualifies(const ex& e, bool& generator, int depth) {
  check_depth(depth, walk_name);
  switch (e.kind()) {
    case ex_kind::V_ex: return e.as<v_r>().current.kind() != tbt_kind::Empty_t;
    case ex_kind::Generic1_ex: {
      const auto& r = e.as<generic1_r>();
      // An aggregate is allowed at any depth, not just at the top. One inside the chain is refused
      // later by intfun1 or floatfun1, before a number is drawn.
      return (is_aggregate(r.op) || is_function(r.op)) && qualifies(r.arg, generator, depth + 1);
    }
    case ex_kind::Generic2_ex: {
      const auto& r = e.as<generic2_r>();
      if (!is_generator(r.op) && !is_arithmetic(r.op) && r.op != Op2_comma_pure) return false;
      // Set before the operands are walked and left set if one of them fails, so the flag means
      // something only together with a true result.
      generator = generator || is_generator(r.op);
      return qualifies(r.arg1, generator, depth + 1) && qualifies(r.arg2, generator, depth + 1);
    }
    // Other kinds, such as constants and variables, pass here unexamined. The steps after this one
    // decide whether they can use them, and their failure leads back to the ordinary evaluation.
    default: return true;
  }
}

// ---------------------------------------------------------- accumulation

// Folds the elements into the accumulator of one aggregate. Sum and product
// start from their neutral element; maximum and minimum start from the
// first element, so that no element, however large, is hidden behind a
// start value; an empty sequence gives the start value.
template <class T>
class folder {
 public:
  folder(const oper1& agg, T start, std::function<T(const T&, const T&)> combine)
      : search_(is_one_of(agg, {Op1_max, Op1_min})), acc_(std::move(start)),
        combine_(std::move(combine)) {}

  // For a maximum or minimum the first element replaces the start value instead of being compared
  // with it. With a start of -max, a sequence holding nothing but minus infinity would otherwise
  // give -max as its maximum.
  void take(const T& x) {
    if (search_ && !seeded_) {
      acc_ = x;
      seeded_ = true;
      return;
    }
    acc_ = combine_(acc_, x);
  }
  const T& result() const { return acc_; }

 private:
  // True for maximum and minimum, the aggregates without a usable neutral element.
  bool search_;
  bool seeded_ = false;
  T acc_;
  std::function<T(const T&, const T&)> combine_;
};

// What one fused evaluation has done that cannot be undone.
struct fused_run {
  bool drawn = false;  // a random number has been drawn
};

// The caller must know that t is an element holding an integer. In opti_run the type "i"
// guarantees it, since el_type_ex has found all three generator operands to be Int_v.
Strint::t int_operand(const Tabment& t) { return t.el().as_int(); }

// A long fold checks its run's limits (time, budget, client) now and then
// (every 2^20 elements), as a run does between statements, so that one huge
// sequence still stops in time.
struct yield_ticker {
  uint32_t n = 0;
  void operator()() {
    // The counter may wrap round: its lower 20 bits pass through zero at the wrap as well, so the
    // distance between two checks stays 1048576 elements.
    if ((++n & 0xFFFFFu) == 0) Run_limits::safe_point();
  }
};

// Folds start, start + step and so on, with the end included: 10 down to 1 by -3 takes 10, 7, 4
// and 1. A start already beyond the end, seen in the direction of the step, leaves the accumulator
// at its start value.
void int_range(const Strint::t& start, const Strint::t& end, const Strint::t& step,
               const int_fun& f, folder<Strint::t>& acc) {
  const int dir = Strint::compare(step, Strint::zero());
  yield_ticker tick;
  // With step zero a start above the end is an empty sequence, as it is for an upward step; any
  // other start would repeat without end and is a failure.
  if (dir == 0) {
    if (Strint::compare(start, end) > 0) return;
    throw Fehler(zero_step);
  }
  // The numbers are big integers, so the addition cannot overflow and each step moves x strictly
  // towards the end.
  for (Strint::t x = start; dir > 0 ? Strint::compare(x, end) <= 0 : Strint::compare(x, end) >= 0;
       x = Strint::add(x, step)) {
    acc.take(f(x));
    tick();
  }
}

void float_range(double start, double end, double step, const float_fun& f, folder<double>& acc) {
  // NaN is neither equal to zero nor above it, so without this test it would run as a downward
  // step.
  if (std::isnan(step)) throw Fehler("Schrittweite NaN nicht zulaessig");
  if (step == 0.0) {
    // Written as a negation so that a NaN bound, which compares false with everything, also counts
    // as an empty sequence.
    if (!(start <= end)) return;
    throw Fehler(zero_step);
  }
  const bool up = step > 0;
  yield_ticker tick;
  // Each x is the previous one plus the step, so rounding errors add up: from 0 to 1 by 0.1 the
  // eleventh and last element is 0.9999999999999999, not 1.
  for (double x = start; up ? x <= end : x >= end;) {
    acc.take(f(x));
    tick();
    // At x = 1e16 neighbouring doubles lie 2 apart and adding 1 gives 1e16 again. An infinite x
    // stays equal to itself in the same way, so it ends here after one element.
    const double next = x + step;
    // A step below the precision of x would never pass the end.
    if (next == x) throw Fehler("Schrittweite zu klein, die Folge endet nicht");
    x = next;
  }
}

void int_random(const Strint::t& low, const Strint::t& high, const Strint::t& count,
                const int_fun& f, folder<Strint::t>& acc, fused_run& run) {
  const int64_t lo = Velk_int::int_of_big_int(low);
  const int64_t hi = Velk_int::int_of_big_int(high);
  const int64_t n = Velk_int::int_of_big_int(count);
  // The count is asked before the bounds, so a sequence of no elements is no failure even if its
  // bounds would be refused.
  if (n <= 0) return;
  // The width is computed in 128 bits because hi - lo + 1 can exceed 64 bits, for instance with
  // bounds near both ends of the range. For 1 and 6 the bound is 6; a high more than one below low
  // gives a negative bound, and high = low - 1 gives 0, both refused below.
  const __int128 bound = static_cast<__int128>(hi) - lo + 1;
  if (bound < 1 || bound > (1 << 30) - 1) Raise::random_int();
  yield_ticker tick;
  for (int64_t i = 0; i < n; ++i) {
    // Set before the draw, so that a failure in the draw itself or in the chain function already
    // counts as one after drawing and is not answered by a second evaluation.
    run.drawn = true;
    acc.take(f(int_of(lo + Util::random_int(static_cast<int64_t>(bound)))));
    tick();
  }
}

void float_random(double low, double high, double count, const float_fun& f, folder<double>& acc,
                  fused_run& run) {
  // A fractional count is cut, 2.9 to 2. The negated test below also catches NaN, which then means
  // no elements, as a count below 1 does.
  const double n = std::trunc(count);
  if (!(n >= 1)) return;
  // Converting a double of 2^63 (about 9.22e18) or more to int64_t is undefined, so larger counts
  // must be refused before the cast.
  if (n >= 9.2e18) throw Fehler("Anzahl zu gross, die Folge endet nicht");
  const int64_t k = static_cast<int64_t>(n);
  yield_ticker tick;
  for (int64_t i = 0; i < k; ++i) {
    run.drawn = true;
    // The bounds are not ordered or compared: with high below low the difference is negative and
    // the numbers run downwards from low.
    acc.take(f(low + Util::random_float() * (high - low)));
    tick();
  }
}

// Evaluates the whole expression in one pass: rewrite the ranges, choose the number type, split
// the tree into generator operands and chain, compose the chain into one function, then generate
// and fold. Everything that can refuse the shape comes before the generator loop, so a refusal
// leaves the random generator untouched.
Tabment opti_run(const ex& whole, const env& e, fused_run& run) {
  if (whole.kind() != ex_kind::Generic1_ex) throw Fehler("opti nicht moeglich ");
  const oper1 agg = whole.as<generic1_r>().op;
  // Must come first: the type, the operands and the generator are all found through
  // generator_node, which does not know the two-operand range.
  const ex ex1 = bis2tobis3(whole);
  const std::string type = el_type_ex(ex1);
  // Both "f" and "r" are folded in floating point; a range with a ratio such as 1/2 as its start
  // begins at 0.5.
  const ex ex2 = type == "i" ? ex1 : float_ex(ex1, e);
  const auto [ea, eb, ec] = first3_ex(ex2);
  const Tabment a = expr2el_tab(ea), b = expr2el_tab(eb), c = expr2el_tab(ec);
  const chain steps = op1list(ex2);
  const oper2 g = genop(ex2);
  if (type == "i") {
    const int_fun f = op1listfun_int(steps);
    folder<Strint::t> acc(agg, neutral_int(agg), a1_int(agg));
    if (g == Op3_bisschritt)
      int_range(int_operand(a), int_operand(b), int_operand(c), f, acc);
    else
      int_random(int_operand(a), int_operand(b), int_operand(c), f, acc, run);
    return El_tab(Int_v(acc.result()));
  }
  const float_fun f = op1listfun(steps);
  // The operands are tested together before any is read, since as_float below relies on the kind.
  // An operand that did not fold to a constant arrives as Empty_t and is refused here.
  for (const Tabment* t : {&a, &b, &c})
    if (!is_el(*t, value_kind::Float_v)) throw Fehler("opti nicht definiert float");
  folder<double> acc(agg, neutral(agg), a1(agg));
  const double x = a.el().as_float(), y = b.el().as_float(), z = c.el().as_float();
  if (g == Op3_bisschritt)
    float_range(x, y, z, f, acc);
  else
    float_random(x, y, z, f, acc, run);
  return El_tab(Float_v(acc.result()));
}

}  // namespace

// ------------------------------------------------------------------ entry

std::optional<Tabment> fused_aggregate(const env& e, const ex& aggregate_expression) {
  // Gives nothing where the expression is no aggregate over a generator or where the fused way
  // fails before drawing; the caller then evaluates as usual. The cheap tests come first, as this
  // is asked for plain data too.
  if (aggregate_expression.kind() != ex_kind::Generic1_ex) return std::nullopt;
  const auto& r = aggregate_expression.as<generic1_r>();
  if (!is_aggregate(r.op) || !opti_beg(r.arg)) return std::nullopt;
  fused_run run;
  try {
    // A Velk::Stack_overflow is passed on and not turned into "no value": the ordinary evaluation
    // would have to walk the same deep tree again.
    return opti_run(aggregate_expression, e, run);
  } catch (const Velk::Stack_overflow&) {
    throw;
  } catch (const Velk::Exn&) {
    // Up to the first random draw nothing has happened that the ordinary
    // evaluation would not do again: it gives the value or the failure.
    if (run.drawn) throw;
    return std::nullopt;
  }
}

// ----------------------------------------------------------- qualification

chain_step Step1(oper1 op) { return chain_step{true, std::move(op), Op2_ggt, Empty_ex}; }
// The field unary tells which half of a step counts. Op1_not merely fills op1 here, as Op2_ggt and
// Empty_ex fill the other half in Step1, so a reader must test unary before using either.
chain_step Step2(oper2 op, ex arg) { return chain_step{false, Op1_not, op, std::move(arg)}; }

bool contains_var(const ex& e) { return contains_var_at(e, 0); }

std::vector<oper1> ex_ops1(const ex& e) {
  std::vector<oper1> ops;
  collect_ops(e, &ops, nullptr, 0);
  return ops;
}

std::vector<oper2> ex_ops2(const ex& e) {
  std::vector<oper2> ops;
  collect_ops(e, nullptr, &ops, 0);
  return ops;
}

bool opti_beg(const ex& e) {
  // One walk without allocation: the evaluator asks this for every
  // aggregate it meets, most of them over plain data.
  bool generator = false;
  // The order matters: the walk sets the flag, which is read after it.
  return qualifies(e, generator, 0) && generator;
}

// The same evaluation without the way back: a chain that cannot be fused raises its failure to the
// caller.
Tabment opti(const ex& whole, const env& e) {
  fused_run run;
  return opti_run(whole, e, run);
}

ex bis2tobis3(const ex& e) { return bis2tobis3_at(e, 0); }

// The operands of the generator in the order of its meaning: start, end and step for
// Op3_bisschritt, low, high and count for Op3_zufall. Without a generator all three are Empty_ex,
// which expr2el_tab folds to Empty_t.
std::tuple<ex, ex, ex> first3_ex(const ex& e) {
  const generic2_r* g = generator_node(e);
  if (g == nullptr) return {Empty_ex, Empty_ex, Empty_ex};
  const auto& pair = g->arg2.as<generic2_r>();
  return {g->arg1, pair.arg1, pair.arg2};
}

oper2 genop(const ex& e) {
  const generic2_r* g = generator_node(e);
  if (g == nullptr) throw Fehler(" generierende Operation für Optimierung existiert nicht ");
  return g->op;
}

chain op1list(const ex& e) { return op1list_at(e, 0); }

Tabment poly_list(const ex& e) {
  const ex* x = &e;
  for (;;) {
    if (x->kind() == ex_kind::Generic1_ex) {
      x = &x->as<generic1_r>().arg;
    } else if (x->kind() == ex_kind::Generic2_ex) {
      const auto& r = x->as<generic2_r>();
      if (r.op == Op2_polynom && r.arg2.kind() == ex_kind::C_ex) return r.arg2.as<c_r>().tbt;
      x = &r.arg2;
    } else {
      return Empty_t;
    }
  }
}

bool is_float_poly(const Tabment& t) { return is_float_poly_at(t, 0); }

// Chooses the number type: "i" for big integers, "f" for floating point, "r" when a ratio is among
// the generator operands. A decimal coefficient or a function such as Op1_sin decides before the
// operands are looked at, so 1 .. 10 under Op1_sqrt is "f" although its start, end and step are
// integers.
std::string el_type_ex(const ex& e) {
  for (const oper2 op : ex_ops2(e))
    if (op == Op2_polynom) {
      if (is_float_poly(poly_list(e))) return "f";
      // One look is enough, since poly_list searches the whole expression and not the operator
      // just met.
      break;
    }
  for (const oper1& op : ex_ops1(e))
    if (is_float_function(op)) return "f";
  const auto [ea, eb, ec] = first3_ex(e);
  const Tabment folded[] = {expr2el_tab(ea), expr2el_tab(eb), expr2el_tab(ec)};
  bool all_int = true;
  // The first ratio decides at once. An operand that did not fold is no Int_v and so makes the
  // type "f".
  for (const Tabment& t : folded) {
    if (is_el(t, value_kind::Ratio_v)) return "r";
    all_int = all_int && is_el(t, value_kind::Int_v);
  }
  return all_int ? "i" : "f";
}

Tabment expr2el_tab(const ex& e) { return fold_at(e, 0); }

ex float_ex(const ex& e, const env& env) { return float_ex_at(e, env, 0); }

// ------------------------------------------------ element functions

namespace {

// The functions applied one after the other, the first first (the
// identity for none).
template <class Fun>
Fun composed(std::vector<Fun> fs) {
  if (fs.empty()) return [](auto x) { return x; };
  if (fs.size() == 1) return fs.front();
  return [fs = std::move(fs)](auto x) {
    // x is the lambda's own copy and carries the value from one function to the next. The
    // functions live in the closure, so the result stays valid after the chain is gone.
    for (const Fun& f : fs) x = f(x);
    return x;
  };
}

}  // namespace

// Turns the chain into one function from generated number to folded number. Constants are checked
// and coefficients read here, once, so the loop over the elements does neither and an unsuitable
// operand fails before the first element.
float_fun op1listfun(const chain& c) {
  std::vector<float_fun> fs;
  // The last step is the aggregate and is left to the folder. Writing i + 1 < size rather than i <
  // size - 1 keeps an empty chain from wrapping round to a huge bound.
  for (std::size_t i = 0; i + 1 < c.size(); ++i) {
    const chain_step& s = c[i];
    if (s.unary) {
      fs.push_back(floatfun1(s.op1));
    } else if (s.op2 == Op2_polynom) {
      // The coefficients are shared, not copied, when the std::function holding this lambda is
      // copied.
      auto cs = std::make_shared<const std::vector<double>>(float_coefficients(s.arg));
      fs.push_back([cs](double x) { return horner<double>(*cs, x, fmul, fadd); });
    } else if (const value* v = constant_value(s.arg); v && v->kind() == value_kind::Float_v) {
      fs.push_back(floatfun21(s.op2, v->as_float()));
    } else {
      throw Fehler("op1listfun 1 nicht definiert");
    }
  }
  return composed(std::move(fs));
}

int_fun op1listfun_int(const chain& c) {
  std::vector<int_fun> fs;
  for (std::size_t i = 0; i + 1 < c.size(); ++i) {
    const chain_step& s = c[i];
    if (s.unary) {
      fs.push_back(intfun1(s.op1));
    } else if (s.op2 == Op2_polynom) {
      auto cs = std::make_shared<const std::vector<Strint::t>>(int_coefficients(s.arg));
      fs.push_back(
          [cs](const Strint::t& x) { return horner<Strint::t>(*cs, x, Strint::mul, Strint::add); });
    } else if (const value* v = constant_value(s.arg); v && v->kind() == value_kind::Int_v) {
      // A decimal operand does not get this far: 0.5 is no Int_v, so an integer range times 0.5
      // ends in the failure below and is evaluated the ordinary way.
      fs.push_back(intfun21(s.op2, v->as_int()));
    } else {
      throw Fehler("op1listfun_int nicht definiert");
    }
  }
  return composed(std::move(fs));
}

float_fun floatfun1(const oper1& op) {
  if (!op.is_funname()) switch (op.constant()) {
      // The comparison is false for NaN, whose negation is NaN again, so NaN passes through.
      case Op1_abs: return [](double x) { return x >= 0 ? x : -x; };
      case Op1_sqrt: return [](double x) { return std::sqrt(x); };
      case Op1_sin: return [](double x) { return std::sin(x); };
      case Op1_cos: return [](double x) { return std::cos(x); };
      case Op1_exp: return [](double x) { return std::exp(x); };
      case Op1_ln: return [](double x) { return std::log(x); };
      default: break;
    }
  throw Fehler("floatfun1 nicht definiert");
}

int_fun intfun1(const oper1& op) {
  // The other numeric functions do not occur in an integer chain, because el_type_ex has made it
  // "f"; what else arrives here, such as an inner aggregate, is refused.
  if (is_one_of(op, {Op1_abs})) return [](const Strint::t& x) { return Velk_int::abs_big_int(x); };
  throw Fehler("intfun1 nicht definiert");
}

// The constant is the right operand and the generated number the left, which matters for minus,
// division and power: with y = 2, x = 5 gives 3, 2.5 and 25.
float_fun floatfun21(oper2 op, double y) {
  switch (op) {
    case Op2_plus: return [y](double x) { return x + y; };
    case Op2_minus: return [y](double x) { return x - y; };
    case Op2_mult: return [y](double x) { return x * y; };
    case Op2_div: return [y](double x) { return x / y; };
    case Op2_be: return [y](double x) { return std::pow(x, y); };
    default: throw Fehler("floatfun21 nicht definiert");
  }
}

// Op2_div has no entry, since the quotient of two integers need not be an integer. The refusal
// sends the expression to the ordinary evaluation.
int_fun intfun21(oper2 op, const Strint::t& y) {
  switch (op) {
    case Op2_plus: return [y](const Strint::t& x) { return Strint::add(x, y); };
    case Op2_minus: return [y](const Strint::t& x) { return Strint::sub(x, y); };
    case Op2_mult: return [y](const Strint::t& x) { return Strint::mul(x, y); };
    case Op2_be:
      // A negative exponent would leave the integers (2 to the power -1 is 1/2), so it falls
      // through to the failure.
      if (!Strint::is_neg(y)) return [y](const Strint::t& x) { return Tab_oper::detail::checked_pot(x, y); };
      break;
    default: break;
  }
  throw Fehler("intfun21 nicht definiert");
}

// Reads the coefficient table anew on each call; the chain functions keep theirs instead, as they
// run once per element.
double floatpolynom(double x, const ex& r) {
  return horner<double>(float_coefficients(r), x, fmul, fadd);
}

Strint::t intpolynom(const Strint::t& x, const ex& r) {
  return horner<Strint::t>(int_coefficients(r), x, Strint::mul, Strint::add);
}

double floatoftab(const Tabment& t) {
  const Tabment* x = &t;
  for (int depth = 0; x->kind() == tbt_kind::Tag0; ++depth) {
    check_depth(depth, walk_name);
    x = &x->tag_tbt();
  }
  // An integer is not converted but refused, so the caller has to have made the value floating
  // point before.
  if (!is_el(*x, value_kind::Float_v)) throw Fehler("floatoftab nicht definiert");
  return x->el().as_float();
}

Strint::t bigintoftab(const Tabment& t) {
  const Tabment* x = &t;
  for (int depth = 0; x->kind() == tbt_kind::Tag0; ++depth) {
    check_depth(depth, walk_name);
    x = &x->tag_tbt();
  }
  if (!is_el(*x, value_kind::Int_v)) throw Fehler("bigintoftab nicht definiert");
  return x->el().as_int();
}

// --------------------------------------------------------- accumulators

std::function<double(double, double)> a1(const oper1& agg) {
  // Each function takes the accumulator first and the new element second, the order in which
  // folder::take passes them.
  if (!agg.is_funname()) switch (agg.constant()) {
      case Op1_sum: return [](double acc, double x) { return acc + x; };
      case Op1_prod: return [](double acc, double x) { return acc * x; };
      case Op1_max: return [](double acc, double x) { return acc >= x ? acc : x; };
      case Op1_min: return [](double acc, double x) { return acc <= x ? acc : x; };
      default: break;
    }
  throw Fehler(" a1 nicht definiert");
}

std::function<Strint::t(const Strint::t&, const Strint::t&)> a1_int(const oper1& agg) {
  using T = Strint::t;
  if (!agg.is_funname()) switch (agg.constant()) {
      case Op1_sum: return [](const T& acc, const T& x) { return Strint::add(acc, x); };
      case Op1_prod: return [](const T& acc, const T& x) { return Strint::mul(acc, x); };
      case Op1_max:
        // On equal values the accumulator stays; the result is the same number either way.
        return [](const T& acc, const T& x) { return Strint::compare(acc, x) >= 0 ? acc : x; };
      case Op1_min:
        return [](const T& acc, const T& x) { return Strint::compare(acc, x) <= 0 ? acc : x; };
      default: break;
    }
  throw Fehler("a1_int nicht definiert");
}

double neutral(const oper1& agg) {
  constexpr double big = std::numeric_limits<double>::max();
  if (!agg.is_funname()) switch (agg.constant()) {
      case Op1_sum: return 0.0;
      case Op1_prod: return 1.0;
      // The start values of maximum and minimum serve as the answer for an empty sequence and
      // nothing else, because the folder replaces them with the first element.
      case Op1_max: return -big;
      case Op1_min: return big;
      default: break;
    }
  throw Fehler("neutral nicht definiert");
}

Strint::t neutral_int(const oper1& agg) {
  if (!agg.is_funname()) switch (agg.constant()) {
      case Op1_sum: return Strint::zero();
      case Op1_prod: return Strint::one();
      // Big integers have no largest or smallest value of their own, so zahl_min and zahl_max
      // stand in as the answer for an empty sequence.
      case Op1_max: return zahl_min();
      case Op1_min: return zahl_max();
      default: break;
    }
  throw Fehler("neutral_int nicht definiert");
}

}  // namespace Expression
