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
//
// The same holds of comparisons of a channel of the colour (`RGB nth 1` to
// `RGB nth 3`, an integer 0 to 255 in every element, the closing element's
// 254) with integers: a member of the colour met nowhere inside the element.
// The channels are an element's only integers, so the name of their type
// (`ZAHL`) names each of them: bound at the element, at its X, Y and
// colour, it is the first channel, and inside the colour each channel in
// turn, every other name keeping its binding at the element. The condition
// then holds at an element exactly where it holds with `ZAHL` one of the
// three channels (the comparisons of the others the same at every
// binding), and it is decided so, once per channel.
// The picture's reader then decodes the pixels into columns
// (io/picture_columns.hpp), the condition is decided from the places and
// the channels, and no element is made. Two gibs over a picture read from
// the same columns: the sum of a channel into one name (`gib S S := RGB nth
// 1 ! ++`), the integers' sum under the name, or that of every channel
// (`ZAHL`); the same into a set of the name (`gib S m ...`), whose one
// group holds every element; and the colours with their
// counts (`gib (RGB, N) m N := X ! ++1`), a set of one element per colour,
// (RGB: the three channels, N: its pixels), in the order of the colours
// (channel by channel, as integers compare), the tree that of the gib's
// ordering, adding them in ascending order. Every element has an X and a
// Y, so the count of either is that of the colour's elements.
#include "runvelk/streamed_count.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/types/contents.hpp"
#include "core/types/lazy_list.hpp"
#include "core/types/lazy_tree.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/velk_int.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/value/numbers.hpp"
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

// The integer of a constant that a channel (0 to 255) compares with by
// value, or nothing.
std::optional<int64_t> integer_constant(const value& v) {
  int64_t n = 0;
  if (v.kind() != value_kind::Int_v || !Strint::inline_value(v.as_int(), n)) return std::nullopt;
  return n;
}

// The places of what a condition reads of an element: X, Y, the channels
// of its colour, and the channel that the type's name binds in turn.
constexpr int x_place = 0, y_place = 1, channel_place = 2, any_channel_place = 5;
constexpr int places_read = 6;

// The name of the type of the channels' values, which names each of them.
const char* const channel_type = "ZAHL";

// The condition over an element's X and Y (comparisons of them with number
// constants) and, where channels is set, the channels of its colour (RGB
// nth 1 to 3 compared with integers). Each comparison notes the decimal
// its constant compares as (a channel's integers are exact as decimals),
// and the place of what it reads.
std::unique_ptr<Row_condition::node> plan_places(const ex& x, bool channels) {
  std::unique_ptr<Row_condition::node> n =
      Row_condition::plan_members(x, [channels](const std::string& column, int member, const value& c, oper2 op) {
        if (member == 0 && (column == "X" || column == "Y")) return number_constant(c, op).has_value();
        if (member == 0) return channels && column == channel_type && integer_constant(c).has_value();
        return channels && column == "RGB" && member <= 3 && integer_constant(c).has_value();
      });
  if (n)
    Row_condition::each_compare(*n, [](Row_condition::node& c) {
      if (c.member == 0 && c.column != channel_type) {
        c.number = *number_constant(c.constant, c.op);
        c.place = c.column == "X" ? x_place : y_place;
        return;
      }
      const int64_t k = *integer_constant(c.constant);
      // Beyond the channels' range the decimal keeps the order.
      c.number = static_cast<double>(std::clamp<int64_t>(k, -1, 256));
      c.place = c.member == 0 ? any_channel_place : channel_place + c.member - 1;
    });
  return n;
}

bool reads_channels(const Row_condition::node& test) {
  return Row_condition::any_compare(test, [](const Row_condition::node& c) { return c.place >= channel_place; });
}

// Whether the test names the channels by their type.
bool reads_any_channel(const Row_condition::node& test) {
  return Row_condition::any_compare(test, [](const Row_condition::node& c) { return c.place == any_channel_place; });
}

bool holds_once(const Row_condition::node& test, const double (&at)[places_read]) {
  return Row_condition::holds_at(test, [&at](const Row_condition::node& c) {
    const double a = at[c.place];
    return a < c.number ? -1 : c.number < a ? 1 : 0;
  });
}

// The test at an element; where it names the channels by their type, it
// holds where it holds with that name bound to any one channel.
bool holds(const Row_condition::node& test, bool any_channel, double (&at)[places_read]) {
  if (!any_channel) return holds_once(test, at);
  for (int c = 0; c < 3; ++c) {
    at[any_channel_place] = at[channel_place + c];
    if (holds_once(test, at)) return true;
  }
  return false;
}

// Each place of the picture's elements in list order, the closing element
// last: f(index, holds), the run's limits checked on the way. pixels: the
// channels, where the test reads them.
template <class F>
void each_place(const Row_condition::node& test, const element_places& p, const Picture_columns::columns* pixels,
                F&& f) {
  std::size_t i = 0;
  double at[places_read] = {0, 0, 0, 0, 0, 0};
  const bool any_channel = reads_any_channel(test);
  const auto channels = [&at, pixels](std::size_t k) {
    if (pixels == nullptr) return;
    for (int c = 0; c < 3; ++c) at[channel_place + c] = pixels->channel[static_cast<std::size_t>(c)][k];
  };
  for (const double x : p.x) {
    Run_limits::safe_point();
    at[x_place] = x;
    for (const double y : p.y) {
      at[y_place] = y;
      channels(i);
      f(i++, holds(test, any_channel, at));
    }
  }
  at[x_place] = p.closing_x;
  at[y_place] = p.closing_y;
  channels(i);
  f(i, holds(test, any_channel, at));
}

// The elements of the picture at the places where the test holds, made on
// first use from the picture's own.
class kept_elements final : public Lazy_list {
 public:
  kept_elements(Tabment picture, std::shared_ptr<const Row_condition::node> test, element_places places,
                std::shared_ptr<const Picture_columns::columns> pixels, int64_t count)
      : picture_(std::move(picture)),
        test_(std::move(test)),
        places_(std::move(places)),
        pixels_(std::move(pixels)),
        count_(count) {}

  std::vector<Tabment> make() override {
    const std::vector<Tabment>& all = picture_.coll_contents().list().elems;
    if (all.size() != places_.x.size() * places_.y.size() + 1) assert_failure("runvelk/streamed_count");
    std::vector<Tabment> kept;
    kept.reserve(static_cast<std::size_t>(count_));
    each_place(*test_, places_, pixels_.get(), [&](std::size_t i, bool h) {
      if (h) kept.push_back(all[i]);
    });
    return kept;
  }

 private:
  Tabment picture_;
  std::shared_ptr<const Row_condition::node> test_;
  element_places places_;
  std::shared_ptr<const Picture_columns::columns> pixels_;
  int64_t count_;
};

// What the picture's reader told of the picture read: where its elements
// lie, and their channels where they were asked for.
struct told {
  element_places places;
  std::shared_ptr<const Picture_columns::columns> pixels;
};

// Whether cur is the list of the elements of the picture told of.
bool is_picture(const Tabment& cur, const told& t) {
  const std::size_t n = t.places.x.size() * t.places.y.size() + 1;
  return cur.kind() == tbt_kind::Coll_t && cur.coll_sym() == List && cur.coll_contents().kind() == tabc_kind::List_c &&
         cur.coll_contents().list_count() == static_cast<int64_t>(n) && (!t.pixels || t.pixels->count() == n);
}

// The selection's answer over the picture read (cur, as its reader told
// it), or nothing where the selection is to run: cur is not the list of
// the picture's elements, or the selection keeps fewer than two.
std::optional<Tabment> kept_of(const Tabment& cur, const told& at, const std::shared_ptr<const Row_condition::node>& test) {
  const bool channels = reads_channels(*test);
  if (!is_picture(cur, at) || (channels && !at.pixels)) return std::nullopt;
  std::shared_ptr<const Picture_columns::columns> pixels = channels ? at.pixels : nullptr;
  int64_t count = 0;
  each_place(*test, at.places, pixels.get(), [&count](std::size_t, bool h) { count += h ? 1 : 0; });
  if (count == cur.coll_contents().list_count()) return cur;
  if (count < 2) return std::nullopt;
  return Coll_t(List, cur.coll_scheme(),
                lazy_list(count, std::make_unique<kept_elements>(cur, test, at.places, std::move(pixels), count)));
}

// ------------------------------------------------------------ the gibs

// What a gib over a picture gives from its channels: the sum of one
// channel or of all under a name, or the colours with their counts.
struct channel_gib {
  enum class kind : uint8_t { sum, colours } k = kind::sum;
  std::string name;     // the sum's name, or the count's
  int channel = 0;      // the channel summed, 0 to 2; every channel: all_channels
  bool in_set = false;  // the sum the one element of a set
};
constexpr int all_channels = -1;

// A plain upper-case name of a target's column that is no base type and
// no name of the picture's elements.
bool own_name(const std::string& n) {
  return !n.empty() && n != "TABMENT" && n != "X" && n != "Y" && n != "RGB" && !Value_util::is_value_name(n) &&
         !Tab_oper::name_has_lower(n) && n.find_first_of("/.") == std::string::npos;
}

// Whether the expression reads the picture's own column of that name,
// no value bound to it.
bool reads_own(const ex& x, const std::string& name) {
  return Row_condition::column_of(x) == name && x.as<v_r>().current.kind() == tbt_kind::Empty_t;
}

std::optional<channel_gib> plan_gib(const tc_stroke_r& g) {
  if (g.target.size() != 1 || g.target.front().first != "TABMENT" || g.parl.size() != 1) return std::nullopt;
  const scheme& root = g.target.front().second;
  const par& item = g.parl.front();
  channel_gib out;
  out.name = item.name;
  // gib S S := RGB nth k ! ++, gib S S := ZAHL ! ++, and into a set of S
  // (gib S m ...)
  out.in_set = root.kind() == scheme_kind::Coll_s && root.coll_sym() == Set &&
               root.coll_elem().kind() == scheme_kind::Inj;
  const scheme& sum = out.in_set ? root.coll_elem() : root;
  if (sum.kind() == scheme_kind::Inj) {
    if (sum.inj_name() != item.name || !own_name(item.name) || item.agg != Syntax_util::agg::Sum) return std::nullopt;
    if (reads_own(item.expr, channel_type)) {
      out.channel = all_channels;
      return out;
    }
    const std::optional<std::pair<std::string, int>> m = Row_condition::member_of(item.expr);
    if (!m || m->second > 3 || !reads_own(item.expr.as<generic2_r>().arg1, "RGB")) return std::nullopt;
    out.channel = m->second - 1;
    return out;
  }
  // gib (RGB, N) m N := X ! ++1
  if (root.kind() != scheme_kind::Coll_s || root.coll_sym() != Set || root.coll_elem().kind() != scheme_kind::Tuple_s)
    return std::nullopt;
  const std::vector<scheme>& cols = root.coll_elem().schemes();
  if (cols.size() != 2 || cols[0].kind() != scheme_kind::Inj || cols[0].inj_name() != "RGB" ||
      cols[1].kind() != scheme_kind::Inj || cols[1].inj_name() != item.name || !own_name(item.name) ||
      item.agg != Syntax_util::agg::Cnt || !(reads_own(item.expr, "X") || reads_own(item.expr, "Y")))
    return std::nullopt;
  out.k = channel_gib::kind::colours;
  return out;
}

// The colours of the elements, ascending: sorted by their values (two
// passes of twelve bits). The runs of one colour are its counts; they are
// read off as the rows are made, so that nothing of the size of the
// answer's rows is held beside them.
std::vector<uint32_t> sorted_colours(const Picture_columns::columns& px) {
  const std::size_t n = px.count();
  std::vector<uint32_t> a(n), b(n);
  for (std::size_t i = 0; i < n; ++i) a[i] = px.colour(i);
  Run_limits::safe_point();
  for (const int shift : {0, 12}) {
    std::vector<std::size_t> start(4097, 0);
    for (const uint32_t c : a) ++start[((c >> shift) & 4095) + 1];
    for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    for (const uint32_t c : a) b[start[(c >> shift) & 4095]++] = c;
    a.swap(b);
    Run_limits::safe_point();
  }
  return a;
}

Tabment int_tab(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }

// The rows of a gib of colours with their counts: (RGB: (r, g, b), N: k),
// ascending as the colours are.
class colour_rows {
 public:
  explicit colour_rows(const std::string& name) : rgb_("RGB"), count_(name) {
    for (int i = 0; i < 256; ++i) channel_[static_cast<std::size_t>(i)] = int_tab(i);
    names_[0] = rgb_.number();
    names_[1] = count_.number();
  }
  // Each row is made a row of tags at once where both names are numbered
  // (as a tuple of the two tags would be made), without the tags' nodes;
  // cells is the buffer of one row.
  Tabment row(uint32_t c, int64_t k, std::vector<Tabment>& cells) const {
    Tabment colour = Tuple_t({channel_[c >> 16], channel_[(c >> 8) & 255], channel_[c & 255]});
    if (names_[0] == 0 || names_[1] == 0)
      return Tuple_t({Tag0(rgb_, std::move(colour)), Tag0_el(count_, Int_v(Velk_int::big_int_of_int(k)))});
    cells.push_back(std::move(colour));
    cells.push_back(int_tab(k));
    return Tag_row_moved(names_, cells);
  }

 private:
  std::array<Tabment, 256> channel_;
  shared_name rgb_, count_;
  uint16_t names_[2] = {0, 0};
};

// The set of colours with their counts made on first use: the distinct
// colours ascending and the count of each, 8 bytes a colour instead of the
// rows and the tree's nodes.
class colour_set final : public Lazy_tree {
 public:
  colour_set(const std::string& name, std::vector<uint32_t> colours, std::vector<uint32_t> counts)
      : rows_(name), colours_(std::move(colours)), counts_(std::move(counts)) {}
  std::vector<Tabment> make(int64_t from, int64_t n) const override {
    std::vector<Tabment> out;
    const auto at = static_cast<std::size_t>(from);
    const std::size_t end = std::min(colours_.size(), at + static_cast<std::size_t>(n));
    if (at >= end) return out;
    out.reserve(end - at);
    std::vector<Tabment> cells;
    cells.reserve(2);
    for (std::size_t i = at; i < end; ++i) {
      if ((i & 0xFFF) == 0) Run_limits::safe_point();
      out.push_back(rows_.row(colours_[i], counts_[i], cells));
    }
    return out;
  }

 private:
  colour_rows rows_;
  std::vector<uint32_t> colours_, counts_;
};

// The gib's answer over the picture's channels.
Tabment gib_of(const channel_gib& g, const Picture_columns::columns& px) {
  if (g.k == channel_gib::kind::sum) {
    int64_t sum = 0;
    for (int c = 0; c < 3; ++c)
      if (g.channel == all_channels || g.channel == c)
        for (const uint8_t v : px.channel[static_cast<std::size_t>(c)]) sum += v;
    Tabment s = Tag0(g.name, int_tab(sum));
    return g.in_set ? Coll_t(Set, Inj(g.name), One_c(std::move(s))) : s;
  }
  std::vector<Tabment> cells;
  cells.reserve(2);
  std::vector<scheme> columns{Inj("RGB"), Inj(g.name)};
  tabc out;
  if (Fast_ways::on(Fast_ways::way::colours_on_demand)) {
    // The distinct colours and their counts, the pixels' sorted colours
    // overwritten by the distinct ones as they are counted.
    std::vector<uint32_t> colours = sorted_colours(px);
    std::vector<uint32_t> counts;
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < colours.size();) {
      std::size_t j = i + 1;
      while (j < colours.size() && colours[j] == colours[i]) ++j;
      colours[distinct++] = colours[i];
      counts.push_back(static_cast<uint32_t>(j - i));
      i = j;
    }
    colours.resize(distinct);
    colours.shrink_to_fit();
    counts.shrink_to_fit();
    if (distinct == 1) {
      out = One_c(colour_rows(g.name).row(colours[0], counts[0], cells));
    } else {
      out = lazy_tree(static_cast<int64_t>(distinct), Set,
                      std::make_shared<const colour_set>(g.name, std::move(colours), std::move(counts)));
    }
    return Coll_t(Set, Tuple_s(std::move(columns)), std::move(out));
  }
  const std::vector<uint32_t> colours = sorted_colours(px);
  const std::size_t n = colours.size();
  std::size_t distinct = 0;
  for (std::size_t j = 0; j < n; ++j) distinct += j == 0 || colours[j] != colours[j - 1];
  const colour_rows rows(g.name);
  std::size_t i = 0, made = 0;
  const auto next = [&]() {
    if ((made++ & 0xFFF) == 0) Run_limits::safe_point();
    const uint32_t c = colours[i];
    std::size_t j = i + 1;
    while (j < n && colours[j] == c) ++j;
    const auto k = static_cast<int64_t>(j - i);
    i = j;
    return rows.row(c, k, cells);
  };
  if (distinct == 1) {
    out = One_c(next());
  } else {
    Tab_tree::t t = Tab_tree::ascending_tree_made(distinct, next);
    out = Tree_c(ctree{static_cast<int64_t>(distinct), Set, std::move(t)});
  }
  return Coll_t(Set, Tuple_s(std::move(columns)), std::move(out));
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
  if (read + 1 >= block.size()) return std::nullopt;
  const bool places = Fast_ways::on(Fast_ways::way::picture_places);
  const bool channels = Fast_ways::on(Fast_ways::way::picture_pixels);
  std::shared_ptr<const Row_condition::node> test;
  std::optional<channel_gib> gib;
  const tree_com& next_statement = block[read + 1];
  if (next_statement.kind() == tc_kind::TCSelection3 && places) {
    const tc_selection3_r& sel = next_statement.as<tc_selection3_r>();
    if (!sel.keep || !sel.paths.empty() || !rules_unread(block, read + 2)) return std::nullopt;
    test = plan_places(sel.cond, channels);
    if (!test) return std::nullopt;
  } else if (next_statement.kind() == tc_kind::TCStroke && channels) {
    gib = plan_gib(next_statement.as<tc_stroke_r>());
    if (!gib) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Only a picture's elements follow from their places: its reader tells
  // its size, and its channels where they are read.
  const std::optional<std::string> file = file_read_alone(e, block, read);
  if (!file) return std::nullopt;
  const std::string& name = *file;
  const bool pixels = gib || reads_channels(*test);
  auto seen = std::make_shared<std::optional<told>>();
  streamed_read out;
  out.read = [name, seen, pixels](const Tabment&) {
    Formats::row_request request;
    request.count_only = true;
    request.pixels_asked = pixels;
    Tabment t = read_file(name, request);
    if (request.used && request.places && (!pixels || request.pixels))
      *seen = told{std::move(*request.places), std::move(request.pixels)};
    return t;
  };
  out.then = [seen, test, gib](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
    std::optional<Tabment> answer;
    if (*seen && test) answer = kept_of(cur, **seen, test);
    if (*seen && gib && is_picture(cur, **seen)) answer = gib_of(*gib, *(*seen)->pixels);
    seen->reset();
    return answer ? *answer : next(cur);
  };
  return out;
}

}  // namespace Runvelk::Streamed
