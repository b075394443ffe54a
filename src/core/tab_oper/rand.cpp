// Random lists. Every list fills its elements in order, one draw each, so
// the i-th element takes the i-th draw of the call; the draws of one list
// are taken together, so that a run beside it draws none in between.
#include "core/tab_oper/rand.hpp"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/tab_oper/seq.hpp"
#include "core/tab_oper/seq_detail.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/util.hpp"
#include "core/util/util_array.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

using seq_detail::list_contents;

tabc draw_ints(int64_t a, int64_t b, int64_t n) {
  std::vector<Tabment> l;
  if (n == 0) return Empty_c;
  const __int128 bound = static_cast<__int128>(b) - a + 1;
  if (bound < 1 || bound > (int64_t{1} << 30) - 1) Raise::random_int();
  l.reserve(static_cast<std::size_t>(n));
  for (const int64_t r : Util::random_ints(static_cast<int64_t>(bound), n))
    l.push_back(El_tab(Int_v(Velk_int::big_int_of_int(a + r))));
  return list_contents(std::move(l));
}

std::vector<double> draw_floats(double a, double b, int64_t n) {
  std::vector<double> l = Util::random_floats(n);
  for (double& x : l) x = x * (b - a) + a;
  return l;
}

// The drawn number as an exact ratio of its text with twelve significant
// digits, reduced; zero is 0/1. The text may carry a power of ten
// ("1e-005"), which the decimal reader takes as well.
Tabment ratio_of_draw(double x) {
  if (x == 0.0) return El_tab(Ratio_v(Velk_int::big_int_of_int(0), Velk_int::big_int_of_int(1)));
  if (!std::isfinite(x)) throw Fehler("do_rand_ratio 1");
  const ratio r = Value_util::ratio_of_float(Util::str_of_f(x));
  const ratio k = Value_util::kuerzen_z(r.num, r.den);
  return El_tab(Ratio_v(k.num, k.den));
}

tabc drawn(const value& va, const value& vb, const value& vc) {
  if (Types_util::type_v(vc) != "ZAHL")
    throw Fehler("Der dritte Inputwert muss eine ganze Zahl sein");
  const std::string ty =
      list_n(Inj(Types_util::type_v(va)), Inj(Types_util::type_v(vb)), Inj(Types_util::type_v(vc)));
  const auto count = [&vc] {
    const int64_t n = Types_util::int_of_v(vc);
    if (n < 0) Raise::array_make();
    check_generated(n, "rand_list_t");
    return n;
  };
  if (ty == "PZAHL" || ty == "RATIO") {
    const double a = Value_util::float_of_v(va), b = Value_util::float_of_v(vb);
    const int64_t n = count();
    std::vector<Tabment> l;
    l.reserve(static_cast<std::size_t>(n));
    for (const double x : draw_floats(a, b, n))
      l.push_back(ty == "PZAHL" ? El_tab(Float_v(x)) : ratio_of_draw(x));
    return list_contents(std::move(l));
  }
  if (ty == "ZAHL") {
    const int64_t a = Types_util::int_of_v(va), b = Types_util::int_of_v(vb);
    return draw_ints(a, b, count());
  }
  throw Fehler("do_rand_list: nur Zahlen erlaubt");
}

Tabment rand_list(const Tabment& low, const Tabment& high, const Tabment& count) {
  using seq_detail::untag_around;
  const Tabment a = untag_around(low), b = untag_around(high), c = untag_around(count);
  if (a.kind() != tbt_kind::El_tab || b.kind() != tbt_kind::El_tab ||
      c.kind() != tbt_kind::El_tab) {
    if (a.kind() == tbt_kind::Empty_t || b.kind() == tbt_kind::Empty_t ||
        c.kind() == tbt_kind::Empty_t)
      return Empty_t;
    throw Fehler("Falscher Inputwert fuer rand_list_t: nur Zahlen erlaubt");
  }
  const std::string ty = list_n(Inj(Types_util::type_v(a.el())), Inj(Types_util::type_v(b.el())),
                                Inj(Types_util::type_v(c.el())));
  return Coll_t(List, Inj(ty), drawn(a.el(), b.el(), c.el()));
}

}  // namespace

Tabment rand_list_t(const std::string& name, const Tabment& low, const Tabment& high,
                    const Tabment& count) {
  const Tabment l = rand_list(low, high, count);
  if (name.empty()) return l;
  if (l.kind() != tbt_kind::Coll_t) throw Fehler("rand_list_t ::");
  return Coll_t(List, Inj(name),
                Types_util::tabc_map_cont([&name](const Tabment& e) { return Tag0(name, e); }, List,
                                          l.coll_contents()));
}

}  // namespace Tab_oper
