// A file read for a count of the rows that a selection after it keeps (see
// streamed_count.hpp).
//
// A picture (io/jpg) is a list whose elements are made on first use; each
// is (X, RGB, Y), X and Y decimals that follow from the element's place
// alone. A selection over it whose condition compares X and Y with number
// constants, joined by "&" and "or", keeps an element exactly where the
// comparisons hold at the element's X and Y: a decimal compares with a
// number by value (an integer turned into a decimal; equality only with a
// decimal constant here), the comparison of a cell with a constant is that
// of its value at the element and inside it alike, and a comparison that
// meets no value inside the element holds nowhere, so the condition holds
// inside an element only where it holds at it. So the elements kept are
// counted from the places of the elements (as the picture's reader tells
// them, Formats::row_request::places), none made; the selection's answer is a list of that count
// made on first use: the picture's elements, made then, at the places
// where the condition holds. It is the answer of the selection in every
// other way too: a list of the picture's scheme, no facts noted (the
// selection notes none), the picture itself where every element is kept.
// Any other table read, and an answer of fewer than two elements, is left
// to the selection. The selection hands on the picture's rules with its
// answer, which this way does not: it is taken only where no statement
// after it reads them.
#include "runvelk/streamed_count.hpp"

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/types/contents.hpp"
#include "core/types/lazy_list.hpp"
#include "core/types/strint.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/run_limits.hpp"
#include "expression/expression_load.hpp"
#include "expression/row_condition.hpp"
#include "runvelk/streamed_parts.hpp"

namespace Runvelk::Streamed {

using namespace Types;
using namespace Syntax;
using namespace Parts;

namespace {

// Where the elements of a picture lie, as its reader tells it.
using element_places = Formats::row_request::element_places;

// The decimal that the comparison of a decimal with the number constant v
// compares with, or nothing where the plan does not take it: an integer
// whose decimal is exact (not for equality, which compares a decimal and
// an integer otherwise), or a decimal.
std::optional<double> number_constant(const value& v, oper2 op) {
  if (v.kind() == value_kind::Float_v) {
    if (std::isnan(v.as_float())) return std::nullopt;
    return v.as_float();
  }
  int64_t n = 0;
  constexpr int64_t exact = int64_t{1} << 53;
  if (v.kind() != value_kind::Int_v || op == Op2_eq || !Strint::inline_value(v.as_int(), n) || n > exact ||
      n < -exact)
    return std::nullopt;
  return static_cast<double>(n);
}

// The condition over an element's X and Y: comparisons of them with
// number constants.
std::unique_ptr<Row_condition::node> plan_places(const ex& x) {
  std::unique_ptr<Row_condition::node> n = Row_condition::plan(x, [](const std::string& column, const value& c, oper2 op) {
    return (column == "X" || column == "Y") && number_constant(c, op).has_value();
  });
  // Each comparison notes its decimal, and the place of its column (X 0,
  // Y 1).
  if (n)
    Row_condition::each_compare(*n, [](Row_condition::node& c) {
      c.number = *number_constant(c.constant, c.op);
      c.place = c.column == "X" ? 0 : 1;
    });
  return n;
}

bool holds(const Row_condition::node& test, double x, double y) {
  const double at[2] = {x, y};
  return Row_condition::holds_at(test, [&at](const Row_condition::node& c) {
    const double a = at[c.place];
    return a < c.number ? -1 : c.number < a ? 1 : 0;
  });
}

// Each place of the picture's elements in list order, the closing element
// last: f(index, holds), the run's limits checked on the way.
template <class F>
void each_place(const Row_condition::node& test, const element_places& p, F&& f) {
  std::size_t i = 0;
  for (const double x : p.x) {
    Run_limits::safe_point();
    for (const double y : p.y) f(i++, holds(test, x, y));
  }
  f(i, holds(test, p.closing_x, p.closing_y));
}

// The elements of the picture at the places where the test holds, made on
// first use from the picture's own.
class kept_elements final : public Lazy_list {
 public:
  kept_elements(Tabment picture, std::shared_ptr<const Row_condition::node> test, element_places places, int64_t count)
      : picture_(std::move(picture)), test_(std::move(test)), places_(std::move(places)), count_(count) {}

  std::vector<Tabment> make() override {
    const std::vector<Tabment>& all = picture_.coll_contents().list().elems;
    if (all.size() != places_.x.size() * places_.y.size() + 1) assert_failure("runvelk/streamed_count");
    std::vector<Tabment> kept;
    kept.reserve(static_cast<std::size_t>(count_));
    each_place(*test_, places_, [&](std::size_t i, bool h) {
      if (h) kept.push_back(all[i]);
    });
    return kept;
  }

 private:
  Tabment picture_;
  std::shared_ptr<const Row_condition::node> test_;
  element_places places_;
  int64_t count_;
};

// The selection's answer over the picture read (cur, of the size told by
// its reader), or nothing where the selection is to run: cur is not the
// list of the picture's elements, or the selection keeps fewer than two.
std::optional<Tabment> kept_of(const Tabment& cur, const element_places& at,
                               const std::shared_ptr<const Row_condition::node>& test) {
  if (cur.kind() != tbt_kind::Coll_t || cur.coll_sym() != List || cur.coll_contents().kind() != tabc_kind::List_c ||
      cur.coll_contents().list_count() != static_cast<int64_t>(at.x.size() * at.y.size() + 1))
    return std::nullopt;
  element_places places = at;
  int64_t count = 0;
  each_place(*test, places, [&count](std::size_t, bool h) { count += h ? 1 : 0; });
  if (count == cur.coll_contents().list_count()) return cur;
  if (count < 2) return std::nullopt;
  return Coll_t(List, cur.coll_scheme(),
                lazy_list(count, std::make_unique<kept_elements>(cur, test, std::move(places), count)));
}

// Whether the statement block[after], where there is one, runs without
// the rules of the table before it: the selection hands on the rules of
// the picture, which a table of its answer alone (an empty list, say) may
// not show. An expression or operators over the table (a count) neither
// read them nor hand them on.
bool rules_unread(const std::vector<tree_com>& block, size_t after) {
  if (after >= block.size()) return true;
  switch (block[after].kind()) {
    case tc_kind::TCExpr:
    case tc_kind::TCOper:
    case tc_kind::TCOper2: return true;
    default: return false;
  }
}

}  // namespace

std::optional<streamed_read> counted_read_for_next(const env& e, const std::vector<tree_com>& block, size_t read) {
  if (!Fast_ways::on(Fast_ways::way::picture_places) || read + 1 >= block.size() ||
      block[read + 1].kind() != tc_kind::TCSelection3)
    return std::nullopt;
  const tc_selection3_r& sel = block[read + 1].as<tc_selection3_r>();
  if (!sel.keep || !sel.paths.empty() || !rules_unread(block, read + 2)) return std::nullopt;
  std::shared_ptr<const Row_condition::node> test = plan_places(sel.cond);
  if (!test) return std::nullopt;
  // Only a picture's elements follow from their places: its reader tells
  // its size.
  const std::optional<std::string> file = file_read_alone(e, block, read);
  if (!file) return std::nullopt;
  const std::string& name = *file;
  auto seen = std::make_shared<std::optional<element_places>>();
  streamed_read out;
  out.read = [name, seen](const Tabment&) {
    Formats::row_request request;
    request.count_only = true;
    Tabment t = read_file(name, request);
    if (request.used) *seen = std::move(request.places);
    return t;
  };
  out.then = [seen, test](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
    std::optional<Tabment> kept;
    if (*seen) kept = kept_of(cur, **seen, test);
    seen->reset();
    return kept ? *kept : next(cur);
  };
  return out;
}

}  // namespace Runvelk::Streamed
