// Number collectors, averages, median, variance, spread and the linear
// regression.
#include "core/tab_oper/stats.hpp"

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/aggregates.hpp"
#include "core/tab_oper/arith_detail.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_list.hpp"

namespace Tab_oper {

using Types::Tabment;
using Types::tbt_kind;
using Types::value;
using Types::value_kind;

namespace {

using detail::float_el;
using detail::machine_float;

// The float of a number value; nothing for the other values.
bool float_of_number(const value& v, double& out) {
  // Leaves out untouched when it returns false. Bar counts as 1.0, and a ratio is converted part
  // by part and then divided, so 1/4 gives 0.25.
  switch (v.kind()) {
    case value_kind::Bar: out = 1.0; return true;
    case value_kind::Int_v: out = machine_float(v.as_int()); return true;
    case value_kind::Float_v: out = v.as_float(); return true;
    case value_kind::Ratio_v:
      out = machine_float(v.as_ratio().num) / machine_float(v.as_ratio().den);
      return true;
    default: return false;
  }
}

// Calls f on every El_tab of t in order of appearance.
template <class F>
void each_value(const Tabment& t, const F& f, int depth) {
  Types::check_depth(depth, "number walk");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return;
    case tbt_kind::El_tab: f(t); return;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) each_value(c, f, depth + 1);
      return;
    case tbt_kind::Coll_t:
      // The fold is used as a loop; the int accumulator just satisfies its signature.
      Types_util::tabc_it_list(
          [&f, depth](int acc, const Tabment& x) {
            each_value(x, f, depth + 1);
            return acc;
          },
          0, t.coll_contents());
      return;
    case tbt_kind::Alternate_t: each_value(t.alt_tbt(), f, depth + 1); return;
    case tbt_kind::Tag0: each_value(t.tag_tbt(), f, depth + 1); return;
  }
}

// The floats of every number, in order of appearance.
std::vector<double> floats_in_order(const Tabment& t) {
  std::vector<double> l;
  each_value(
      t,
      [&l](const Tabment& x) {
        double f = 0.0;
        // Values that are not numbers are passed over without an error, so they do not count in
        // averages or other statistics built on this list.
        if (float_of_number(x.el(), f)) l.push_back(f);
      },
      0);
  return l;
}

template <class T>
std::vector<T> reversed(std::vector<T> l) {
  return std::vector<T>(l.rbegin(), l.rend());
}

bool contains_kind(const Tabment& t, value_kind k, int depth) {
  Types::check_depth(depth, "contains");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return false;
    case tbt_kind::El_tab: return t.el().kind() == k;
    case tbt_kind::Tuple_t:
      // Stops at the first hit, here and in tabc_exists below.
      for (const Tabment& c : t.tuple())
        if (contains_kind(c, k, depth + 1)) return true;
      return false;
    case tbt_kind::Coll_t:
      return Types_util::tabc_exists([k, depth](const Tabment& x) { return contains_kind(x, k, depth + 1); },
                                     t.coll_contents());
    case tbt_kind::Alternate_t: return contains_kind(t.alt_tbt(), k, depth + 1);
    case tbt_kind::Tag0: return contains_kind(t.tag_tbt(), k, depth + 1);
  }
  return false;
}

// The values of kind k in order of appearance, as a List collection of the
// base type name.
Tabment values_of_kind(const Tabment& t, value_kind k, const char* type) {
  std::vector<Tabment> l;
  each_value(
      t,
      [&l, k](const Tabment& x) {
        // Tests the exact kind without conversion: a Bar is not taken as an Int_v here, unlike in
        // zahls_t. The element goes into the List as it is.
        if (x.el().kind() == k) l.push_back(x);
      },
      0);
  return Types::Coll_t(Types::List, Types::Inj(type), Types_util::tablist_to_tabcontainer(std::move(l)));
}

// ------------------------------------------ median, variance and spread

// The left fold of the sum from 0.0, divided by the count.
double mean_of(const std::vector<double>& l) {
  // The list must not be empty, as 0.0 / 0 would give NaN; variance_of and spread_of check that
  // first. Their lists from numbers_t1 run last value first, so this adds in the opposite order to
  // sumfloat in avg_t, and the two means may differ in the last bits.
  double s = 0.0;
  for (double x : l) s += x;
  return s / static_cast<double>(l.size());
}

Tabment median_of(const std::vector<double>& l) {
  if (l.empty()) return Types::Empty_t;
  // Not a strict weak order when NaN is present: a NaN is smaller than
  // everything and everything smaller than it. The stable merge sort takes
  // that without harm; the standard sorts do not.
  const auto cmp = [](double x, double y) { return x == y ? 0 : (x > y ? 1 : -1); };
  const std::vector<double> s = Util::stable_sort(cmp, l);
  const std::size_t n = s.size();
  // For n = 3 the middle is s[1]. For n = 4 the mean of s[1] and s[2] is taken, so 1, 2, 4, 10
  // gives 3.0.
  if (n % 2 == 1) return float_el(s[(n - 1) / 2]);
  return float_el((s[n / 2 - 1] + s[n / 2]) / 2.0);
}

Tabment variance_of(const std::vector<double>& l) {
  // The divisor below is n - 1, so a single number has no variance and gives Empty_t instead of 0
  // / 0.
  if (l.size() < 2) return Types::Empty_t;
  const double mean = mean_of(l);
  double ss = 0.0;
  // Needs the finished mean, hence the second pass. For 2, 4, 6 the mean is 4 and the squares add
  // up to 8, which gives 8 / 2 = 4.0.
  for (double x : l) ss += (x - mean) * (x - mean);
  return float_el(ss / static_cast<double>(l.size() - 1));
}

Tabment spread_of(const std::vector<double>& l) {
  if (l.empty()) return Types::Empty_t;
  const double mean = mean_of(l);
  double sad = 0.0;
  // The spread is the mean absolute deviation, divided by n and not by n - 1. For 2, 4, 6 that is
  // (2 + 0 + 2) / 3, about 1.33, and a single number gives 0.0 where variance_of gives Empty_t.
  for (double x : l) sad += std::fabs(x - mean);
  return float_el(sad / static_cast<double>(l.size()));
}

// The typed collector in order of appearance.
void typed_numbers(const Tabment& t, const std::string& name, std::vector<double>& out, int depth) {
  Types::check_depth(depth, "numbers_t3");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return;
    case tbt_kind::El_tab: {
      const value& v = t.el();
      double f = 0.0;
      // name plays two parts: here it can be a base type, which picks values of exactly that kind,
      // and at Tag0 below it can be a tag. With "ZAHL" the values 3 and 1.5 give just 3.0.
      const bool selected = (v.kind() == value_kind::Bar && name == "BAR") ||
                            (v.kind() == value_kind::Int_v && name == "ZAHL") ||
                            (v.kind() == value_kind::Float_v && name == "PZAHL") ||
                            (v.kind() == value_kind::Ratio_v && name == "RATIO");
      if (selected && float_of_number(v, f)) out.push_back(f);
      return;
    }
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) typed_numbers(c, name, out, depth + 1);
      return;
    case tbt_kind::Coll_t:
      Types_util::tabc_it_list(
          [&name, &out, depth](int acc, const Tabment& x) {
            typed_numbers(x, name, out, depth + 1);
            return acc;
          },
          0, t.coll_contents());
      return;
    case tbt_kind::Alternate_t: typed_numbers(t.alt_tbt(), name, out, depth + 1); return;
    case tbt_kind::Tag0:
      // Under a matching tag numbers of every kind count, so a tag X over (3, 1.5) gives both for
      // the name X. The return keeps the typed walk from visiting the same subtree again and
      // counting values twice.
      if (t.tag_name() == name) {
        const std::vector<double> inner = floats_in_order(t.tag_tbt());
        out.insert(out.end(), inner.begin(), inner.end());
        return;
      }
      // A tag with another name is transparent; matches may still lie below it.
      typed_numbers(t.tag_tbt(), name, out, depth + 1);
      return;
  }
}

// ------------------------------------------------------ linear regression

using pair_list = std::vector<std::pair<double, double>>;

[[noreturn]] void no_pairs() { throw Types::Fehler("pairs nicht definiert"); }

std::pair<double, double> pair_of_tuple(const std::vector<Tabment>& l) {
  // The first two components form the pair; further ones are ignored.
  if (l.size() < 2) no_pairs();
  // The two loops below peel off tags, however many are nested, so that tagged columns can serve
  // as x and y.
  const Tabment* a = &l[0];
  const Tabment* b = &l[1];
  while (a->kind() == tbt_kind::Tag0) a = &a->tag_tbt();
  while (b->kind() == tbt_kind::Tag0) b = &b->tag_tbt();
  // Narrower than float_of_number: a Bar or a Ratio_v is refused here, and so is a component that
  // is still a tuple or collection after its tags are gone.
  const auto number = [](const Tabment& t) {
    return t.kind() == tbt_kind::El_tab &&
           (t.el().kind() == value_kind::Int_v || t.el().kind() == value_kind::Float_v);
  };
  if (!number(*a) || !number(*b)) no_pairs();
  const auto as_float = [](const value& v) {
    return v.kind() == value_kind::Int_v ? machine_float(v.as_int()) : v.as_float();
  };
  const double x = as_float(a->el());
  const double y = as_float(b->el());
  return {x, y};
}

void pairs_at(const Tabment& t, pair_list& out, int depth) {
  Types::check_depth(depth, "pairs");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return;
    // Needs no break, since no_pairs is noreturn. A single value outside a tuple cannot form a
    // pair.
    case tbt_kind::El_tab: no_pairs();
    // A tuple is taken as one pair and not searched for pairs further down.
    case tbt_kind::Tuple_t: out.push_back(pair_of_tuple(t.tuple().vec())); return;
    case tbt_kind::Coll_t: {
      // Each element's pairs go in front of those gathered before it.
      std::vector<pair_list> blocks;
      Types_util::tabc_it_list(
          [&blocks, depth](int acc, const Tabment& x) {
            pair_list b;
            pairs_at(x, b, depth + 1);
            blocks.push_back(std::move(b));
            return acc;
          },
          0, t.coll_contents());
      // A List of (1, 2), (3, 4) gives (3, 4), (1, 2). This holds on each collection level, so
      // nested collections come out fully reversed. The order settles in which sequence regression
      // adds up, and with it the rounding.
      for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) out.insert(out.end(), it->begin(), it->end());
      return;
    }
    case tbt_kind::Alternate_t: pairs_at(t.alt_tbt(), out, depth + 1); return;
    case tbt_kind::Tag0: pairs_at(t.tag_tbt(), out, depth + 1); return;
  }
}

Tabment regression(const pair_list& ps) {
  // The shape stays a tuple of two even without a result, so callers can rely on two components.
  const Tabment undetermined = Types::Tuple_t({Types::Empty_t, Types::Empty_t});
  const std::size_t n = ps.size();
  if (n < 2) return undetermined;
  double sx = 0.0, sy = 0.0;
  for (const auto& [x, y] : ps) {
    sx += x;
    sy += y;
  }
  const double mx = sx / static_cast<double>(n);
  const double my = sy / static_cast<double>(n);
  double sxy = 0.0, sxx = 0.0;
  // The second pass needs both means. For (1, 3), (2, 5), (3, 7) they are 2 and 5, so sxy = 4 and
  // sxx = 2, which gives the slope b = 2 and the intercept a = 5 - 2 * 2 = 1.
  for (const auto& [x, y] : ps) {
    sxy += (x - mx) * (y - my);
    sxx += (x - mx) * (x - mx);
  }
  // All x are equal, so no slope can be determined; without this test the division below would be
  // by zero.
  if (sxx == 0.0) return undetermined;
  const double b = sxy / sxx;
  const double a = my - b * mx;
  // Intercept first, then slope.
  return Types::Tuple_t({float_el(a), float_el(b)});
}

}  // namespace

// ------------------------------------------------------- number collectors

std::vector<Strint::t> zahls_t(const Tabment& t) {
  std::vector<Strint::t> l;
  each_value(
      t,
      [&l](const Tabment& x) {
        // A Bar counts as the integer 1. Floats and ratios are left out, not rounded.
        if (x.el().kind() == value_kind::Bar) l.push_back(Strint::one());
        if (x.el().kind() == value_kind::Int_v) l.push_back(x.el().as_int());
      },
      0);
  // Like the other collectors that return a vector, this hands out the last value first. The folds
  // below run from the back of the list and so meet the values in order of appearance.
  return reversed(std::move(l));
}

std::vector<Tabment> ratios_t(const Tabment& t) {
  std::vector<Tabment> l;
  each_value(
      t,
      [&l](const Tabment& x) {
        // Every number becomes a ratio: a Bar 1/1, an integer n becomes n/1, a float goes through
        // to_new_type_t, and a ratio is taken as it is. Other values are skipped.
        const value& v = x.el();
        switch (v.kind()) {
          case value_kind::Bar: l.push_back(Types::El_tab(Types::Ratio_v(Strint::one(), Strint::one()))); return;
          case value_kind::Int_v: l.push_back(Types::El_tab(Types::Ratio_v(v.as_int(), Strint::one()))); return;
          case value_kind::Float_v: l.push_back(to_new_type_t(x, "RATIO")); return;
          case value_kind::Ratio_v: l.push_back(x); return;
          default: return;
        }
      },
      0);
  return reversed(std::move(l));
}

std::vector<double> numbers_t1(const Tabment& t) { return reversed(floats_in_order(t)); }

bool contains_ratio(const Tabment& t) { return contains_kind(t, value_kind::Ratio_v, 0); }
bool contains_float(const Tabment& t) { return contains_kind(t, value_kind::Float_v, 0); }

// ------------------------------------------------------ folds over lists

double sumfloat(const std::vector<double>& l) {
  double acc = 0.0;
  // A right fold, starting with the last element. On a list from numbers_t1 that is the first
  // value in t. Float addition is not associative, so turning the direction round can change the
  // last bits of the result.
  for (auto it = l.rbegin(); it != l.rend(); ++it) acc = *it + acc;
  return acc;
}

double prodfloat(const std::vector<double>& l) {
  // An empty list gives 1.0, the neutral element.
  double acc = 1.0;
  for (auto it = l.rbegin(); it != l.rend(); ++it) acc = *it * acc;
  return acc;
}

Strint::t sumzahl(const std::vector<Strint::t>& l) {
  Strint::t acc = Strint::zero();
  for (auto it = l.rbegin(); it != l.rend(); ++it) acc = Strint::add(*it, acc);
  return acc;
}

Strint::t prodzahl(const std::vector<Strint::t>& l) {
  Strint::t acc = Strint::one();
  for (auto it = l.rbegin(); it != l.rend(); ++it) acc = Strint::mul(*it, acc);
  return acc;
}

double minusminusfloat(const std::vector<double>& l) {
  if (l.empty()) return 0.0;
  if (l.size() == 1) return l[0];
  // The first element minus the sum of the rest: 10, 3, 2 gives 10 - (3 + 2) = 5. The rest is
  // added up before the subtraction, which may round differently from subtracting one by one.
  return l[0] - sumfloat(std::vector<double>(l.begin() + 1, l.end()));
}

Strint::t minusminuszahl(const std::vector<Strint::t>& l) {
  if (l.empty()) return Strint::zero();
  if (l.size() == 1) return l[0];
  // The integer counterpart of minusminusfloat, with the same results for an empty list (zero) and
  // a single element (itself).
  return Strint::sub(l[0], sumzahl(std::vector<Strint::t>(l.begin() + 1, l.end())));
}

double divdiv0(const std::vector<double>& l) {
  // Unlike the difference, a quotient of no numbers has no default value here and ends with an
  // exception.
  if (l.empty()) throw Types::Invalid_argument("divdiv0");
  if (l.size() == 1) return l[0];
  // The first element divided by the product of the rest: 12, 3, 2 gives 12 / 6 = 2.
  return l[0] / prodfloat(std::vector<double>(l.begin() + 1, l.end()));
}

// ---------------------------------------------------------------- averages

Tabment avg_t(const Tabment& t) {
  const std::vector<double> l = numbers_t1(t);
  // Keeps the division below from being 0.0 / 0.
  if (l.empty()) return Types::Empty_t;
  return float_el(sumfloat(l) / static_cast<double>(l.size()));
}

Tabment avg3_t(const Tabment& t, const std::string& name) {
  const Tabment c = cnt3_t(t, name);
  // The count has to be a plain integer value; whatever else cnt3_t may give leads to Empty_t
  // before the sum is computed.
  if (c.kind() != tbt_kind::El_tab || c.el().kind() != value_kind::Int_v) return Types::Empty_t;
  const double n = machine_float(c.el().as_int());
  const Tabment s = sum3_t(t, name);
  // Nothing counted: no average, rather than the NaN or infinity of a
  // division by zero.
  if (n == 0.0) return Types::Empty_t;
  if (s.kind() != tbt_kind::El_tab) return Types::Empty_t;
  // The average is a float even if the sum is an integer: 7 over 2 values gives 3.5. A sum of
  // another kind, such as a ratio, ends in Empty_t.
  if (s.el().kind() == value_kind::Float_v) return float_el(s.el().as_float() / n);
  if (s.el().kind() == value_kind::Int_v) return float_el(machine_float(s.el().as_int()) / n);
  return Types::Empty_t;
}

Tabment avgagg_t(const Tabment& t) {
  // Gives the partial state of an average, sum first and count second, without dividing. That way
  // avgagg2_t can merge further data into it, which a finished average would not allow.
  Tabment c = cnt2_t(t);
  Tabment s = sum_t(t);
  return Types::Tuple_t({std::move(s), std::move(c)});
}

Tabment avgagg2_t(const Tabment& acc, const Tabment& t) {
  // The arguments differ in kind: acc is a state already, t is raw data and is turned into a state
  // here.
  const Tabment sc = avgagg_t(t);
  const bool pair = acc.kind() == tbt_kind::Tuple_t && acc.tuple().size() == 2 &&
                    acc.tuple()[0].kind() == tbt_kind::El_tab && acc.tuple()[1].kind() == tbt_kind::El_tab;
  // An accumulator whose sum or count is Empty_t is refused as well, since both components have to
  // be an El_tab.
  if (!pair) throw Types::Fehler("avgagg_t1");
  // Sums and counts are added separately. With acc = (10, 4) and data of sum 5 and count 1 the new
  // state is (15, 5), an average of 3.
  return Types::Tuple_t({sum_t(Types::Tuple_t({acc.tuple()[0], sc.tuple()[0]})),
                         sum_t(Types::Tuple_t({acc.tuple()[1], sc.tuple()[1]}))});
}

Tabment zahlen_t(const Tabment& t) { return values_of_kind(t, value_kind::Int_v, "ZAHL"); }
Tabment pzahlen_t(const Tabment& t) { return values_of_kind(t, value_kind::Float_v, "PZAHL"); }

Tabment pzahlcoll_t(const Tabment& t) {
  std::vector<Tabment> l;
  // Converts every number, where pzahlen_t merely picks out the Float_v values: for (3, 1.5) this
  // gives 3.0, 1.5 and pzahlen_t just 1.5. Uses floats_in_order, so the List keeps the order of
  // appearance.
  for (double x : floats_in_order(t)) l.push_back(float_el(x));
  return Types::Coll_t(Types::List, Types::Inj("PZAHL"), Types_util::tablist_to_tabcontainer(std::move(l)));
}

Tabment numbers2_t(const Tabment& t) {
  std::vector<Tabment> l;
  // The components come last value first, as numbers_t1 hands them out.
  for (double x : numbers_t1(t)) l.push_back(float_el(x));
  // One number stands alone: a row's value of a statistics column is then a
  // single value like the row's other cells (the statistics read it alike).
  if (l.size() == 1) return std::move(l.front());
  return Types::Tuple_t(std::move(l));
}

// ------------------------------------------ median, variance and spread

Tabment median_t(const Tabment& t) { return median_of(numbers_t1(t)); }
Tabment varianz_t(const Tabment& t) { return variance_of(numbers_t1(t)); }
Tabment streuung_t(const Tabment& t) { return spread_of(numbers_t1(t)); }

std::vector<double> numbers_t3(const Tabment& t, const std::string& name) {
  std::vector<double> l;
  typed_numbers(t, name, l, 0);
  // Reversed to match numbers_t1, so the statistics below add in the same direction with and
  // without a name.
  return reversed(std::move(l));
}

Tabment median3_t(const Tabment& t, const std::string& name) { return median_of(numbers_t3(t, name)); }
Tabment varianz3_t(const Tabment& t, const std::string& name) { return variance_of(numbers_t3(t, name)); }
Tabment streuung3_t(const Tabment& t, const std::string& name) { return spread_of(numbers_t3(t, name)); }

// ------------------------------------------------------ linear regression

std::vector<std::pair<double, double>> pairs(const Tabment& t) {
  pair_list out;
  pairs_at(t, out, 0);
  return out;
}

std::vector<Tabment> ohntup(const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: return {};
    // The components are passed on unchecked; floatpairs1 does the testing.
    case tbt_kind::Tuple_t: return t.tuple().vec();
    // A single number becomes a list of one, which floatpairs1 then refuses for its odd length.
    // Other single values, a Bar included, give an empty list and so no pairs.
    case tbt_kind::El_tab:
      switch (t.el().kind()) {
        case value_kind::Int_v:
        case value_kind::Float_v:
        case value_kind::Ratio_v: return {t};
        default: return {};
      }
    default:
      // Prints the refused value before throwing, since the Fehler itself carries just a fixed
      // text. Collections, alternates and tagged values end here.
      Trace::out_text() << Types_print::pptbt(t) << std::endl;
      throw Types::Fehler("ohntup nicht definiert");
  }
}

std::vector<std::pair<double, double>> floatpairs1(const std::vector<Tabment>& l) {
  const auto is_float = [](const Tabment& t) {
    return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Float_v;
  };
  // The list is read two by two, so an odd length would leave a value without a partner and make
  // l[i + 1] run past the end.
  if (l.size() % 2 != 0) throw Types::Fehler("floatpairs1 nicht definiert");
  pair_list out;
  out.reserve(l.size() / 2);
  for (std::size_t i = 0; i < l.size(); i += 2) {
    // Integers are refused here, although pair_of_tuple accepts them.
    if (!is_float(l[i]) || !is_float(l[i + 1])) throw Types::Fehler("floatpairs1 nicht definiert");
    // The two values change places: 1.0, 2.0, 3.0, 4.0 gives (2, 1), (4, 3). In each couple the
    // second value thus serves as x and the first as y.
    out.emplace_back(l[i + 1].el().as_float(), l[i].el().as_float());
  }
  return out;
}

std::vector<std::pair<double, double>> floatpairs(const Tabment& t) { return floatpairs1(ohntup(t)); }

// Takes x from the first component of each tuple and y from the second, and finds the tuples at
// any depth of collections, tags and alternates.
Tabment linreg_t(const Tabment& t) { return regression(pairs(t)); }
// Takes one flat tuple of floats with y before x. For (3.0, 1.0, 5.0, 2.0) the points are (1, 3)
// and (2, 5), which gives the intercept 1 and the slope 2.
Tabment linreg2_t(const Tabment& t) { return regression(floatpairs(t)); }

}  // namespace Tab_oper
