// Short cuts of the evaluation against the general way they stand in for:
// the answers (and failures) must be the same on every input they take.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "../test_builders.hpp"
#include "core/tab_oper/compare.hpp"
#include "core/tab_oper/select.hpp"
#include "core/types/strint.hpp"
#include "core/types/types_print.hpp"
#include "core/value/value_text.hpp"
#include "expression/expression.hpp"

namespace {

using namespace Types;
using namespace Syntax;

Tabment I(int64_t n) { return El_tab(Int_v(Strint::strint_of_string(std::to_string(n)))); }
Tabment F(double x) { return El_tab(Float_v(x)); }
Tabment W(const std::string& s) { return El_tab(Stringi_v(s)); }
Tabment S(const std::string& s) { return El_tab(String_v(s)); }

std::string text(const Tabment& t) { return Types_print::pptbt(t, true); }

// The answer of f as a text: its value, or the kind and text of its failure.
template <class F>
std::string answer(F&& f) {
  try {
    return text(f());
  } catch (const Velk::Exn& x) {
    return std::string("failure ") + x.identity() + ": " + x.text();
  }
}

}  // namespace

// Cells (values under tags) compared with cells or constants, as a selection
// does row by row, give what the comparison of the normalised operands
// gives: the pair (x, _) normalises to x but takes the general way.
TEST(ComparisonOfCells, SameAsThroughNormalisation) {
  const std::vector<Tabment> leaves{
      Empty_t, I(0), I(4711), I(-3), F(4711.0), F(0.5), El_tab(Ratio_v(Strint::strint_of_string("1"),
                                                                     Strint::strint_of_string("2"))),
      W("abc"), W("ABC"), S("abc"), S(""), El_tab(Bool_v(true)), El_tab(Bool_v(false)), El_tab(Bar),
  };
  std::vector<Tabment> operands;
  for (const Tabment& x : leaves) {
    operands.push_back(x);
    operands.push_back(Tag0("A", x));
    operands.push_back(Tag0("ZAHL", Tag0("sel", x)));  // a value type name and a keyword as tags
  }
  Tabment deep = I(1);
  for (int i = 0; i < 40; ++i) deep = Tag0("T", deep);  // deeper than the short cut looks
  operands.push_back(deep);
  using op = Tabment (*)(const Tabment&, const Tabment&);
  const std::vector<std::pair<const char*, op>> ops{
      {"=", Tab_oper::equal_t}, {"<", Tab_oper::lt_new}, {"<=", Tab_oper::le_new}, {"==", Tab_oper::eq_new},
      {">", Tab_oper::gt_new},  {">=", Tab_oper::ge_new},
  };
  for (const auto& [name, f] : ops)
    for (const Tabment& a : operands)
      for (const Tabment& b : operands) {
        const std::string fast = answer([&] { return f(a, b); });
        const std::string general = answer([&] { return f(Tuple_t({a, Empty_t}), b); });
        EXPECT_EQ(fast, general) << text(a) << " " << name << " " << text(b);
      }
}

// Equality of two values is each at most the other in the value order; the
// pairs of one kind it answers directly include integers beyond 64 bits,
// equal decimal numbers of other signs, not-a-number and words that differ
// in case only.
TEST(EqualityOfValues, SameAsBothWaysInTheValueOrder) {
  const std::vector<Tabment> values{
      I(0), I(-0), I(4711), I(-4711), El_tab(Int_v(Strint::strint_of_string("123456789012345678901234567890"))),
      El_tab(Int_v(Strint::strint_of_string("123456789012345678901234567891"))), F(0.0), F(-0.0), F(4711.0),
      F(std::nan("")), W("abc"), W("ABC"), W("abc "), W(""), S("abc"), S("ABC"), El_tab(Onr_v("1.2")),
      El_tab(Bool_v(true)), El_tab(Bar),
  };
  for (const Tabment& a : values)
    for (const Tabment& b : values) {
      const std::string got = answer([&] { return Tab_oper::equal_t(a, b); });
      const std::string want = answer([&] {
        return El_tab(Bool_v(Value_util::le_value(a.el(), b.el()) && Value_util::le_value(b.el(), a.el())));
      });
      EXPECT_EQ(got, want) << text(a) << " = " << text(b);
      // Not equal is the other truth value, or the same failure.
      const std::string ne = answer([&] { return Expression::apply_oper2(Op2_ne, a, b, nullptr); });
      const std::string not_got = got.rfind("failure", 0) == 0 ? got
                                  : got == text(El_tab(Bool_v(true))) ? text(El_tab(Bool_v(false)))
                                                                      : text(El_tab(Bool_v(true)));
      EXPECT_EQ(ne, not_got) << text(a) << " != " << text(b);
    }
}
