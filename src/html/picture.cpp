// Point pictures: a Tabment of collections of rows (x, y values ...), with
// optional RGB tags for colours, becomes a list of series; the series are
// scaled into a raster of at most 800 x 801 pixels, one pixel per y value on
// a white ground, and the raster is embedded as a PNG data address.
//
// Shapes that cannot be drawn fail with FormatException; non-numeric y
// values end a row's values silently. Walks over the data keep their own
// stacks or check the depth limit, so deep data ends the request, not the
// process.
#include <cmath>
#include <deque>
#include <limits>
#include <ostream>

#include "core/tab_oper/tuplists.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "html/htmlprint.hpp"
#include "html/png.hpp"

namespace Htmlprint {

using namespace Types;

namespace {

// x truncated toward zero; a value that is not a finite number gives 0, and
// magnitudes beyond 2^62 are held there.
int64_t trunc_i(double x) {
  if (!std::isfinite(x)) return 0;
  // Casting a double outside the int64_t range is undefined, so such values are cut off before the
  // cast. 2^62 is exact as a double.
  constexpr double bound = 4611686018427387904.0;
  if (x >= bound) return static_cast<int64_t>(bound);
  if (x <= -bound) return -static_cast<int64_t>(bound);
  return static_cast<int64_t>(x);
}

bool is_rgb_tag(const Tabment& t) {
  return t.kind() == tbt_kind::Tag0 && t.tag_name().size() >= 3 &&
         t.tag_name().compare(0, 3, "RGB") == 0;
}

// The collection of x when x is one or a tag over one.
const Tabment* coll_of(const Tabment& x) {
  if (x.kind() == tbt_kind::Coll_t) return &x;
  // Just one tag is looked through, whatever its name; a collection under two tags gives nullptr
  // and is left to series_of.
  if (x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::Coll_t) return &x.tag_tbt();
  return nullptr;
}

double number_of(const value& v) {
  switch (v.kind()) {
    case value_kind::Int_v:
      return static_cast<double>(Velk_int::int_of_big_int(v.as_int()));
    case value_kind::Float_v:
      return v.as_float();
    case value_kind::Ratio_v:
      return static_cast<double>(Velk_int::int_of_big_int(v.as_ratio().num)) /
             static_cast<double>(Velk_int::int_of_big_int(v.as_ratio().den));
    default:
      break;
  }
  throw FormatException("nur ZAHL, PZAHL oder RATIO zugelassen");
}

// Has to accept the same kinds as number_of: tail_of asks here first, so that another value ends
// the row instead of raising FormatException.
bool is_number(const value& v) {
  return v.kind() == value_kind::Int_v || v.kind() == value_kind::Float_v ||
         v.kind() == value_kind::Ratio_v;
}

std::vector<point> points_of(const Tabment& coll) {
  return Types_util::tabc_map(handleline, coll.coll_contents());
}

// The components of a row's y part, spliced: tuples, collections,
// alternates and ordinary tags give way to what they hold. Yields values,
// empty parts and RGB tags, in order; the splicing keeps its own stack.
class Spliced {
 public:
  Spliced(const std::vector<Tabment>& l, size_t from) { frames_.push_back({&l, from}); }

  const Tabment* next() {
    while (!frames_.empty()) {
      frame& f = frames_.back();
      if (f.i >= f.l->size()) {
        frames_.pop_back();
        continue;
      }
      const Tabment* x = &(*f.l)[f.i++];
      // Alternates and ordinary tags can nest in any order. An RGB tag stays whole, because
      // tail_of needs its colour.
      for (;;) {
        if (x->kind() == tbt_kind::Alternate_t) {
          x = &x->alt_tbt();
        } else if (x->kind() == tbt_kind::Tag0 && !is_rgb_tag(*x)) {
          x = &x->tag_tbt();
        } else {
          break;
        }
      }
      if (x->kind() == tbt_kind::Tuple_t) {
        frames_.push_back({&owned_.emplace_back(x->tuple().vec()), 0});
      } else if (x->kind() == tbt_kind::Coll_t) {
        owned_.push_back(Types_util::tabc_to_list(x->coll_contents()));
        frames_.push_back({&owned_.back(), 0});
      } else {
        return x;
      }
    }
    return nullptr;
  }

 private:
  struct frame {
    const std::vector<Tabment>* l;
    size_t i;
  };
  std::vector<frame> frames_;
  // Frames point to these vectors, and next returns pointers to their elements. A deque leaves its
  // elements in place when it grows at the end; a std::vector could move them and leave the frames
  // dangling. Nothing is removed before the object dies.
  std::deque<std::vector<Tabment>> owned_;
};

// Reads values up to the first RGB tag; the recursion then goes on with the same cursor and puts
// the later values under that colour. The parts 1, RGB a, 2, RGB b, 3 become 1, a:[2, b:[3]], so
// depth grows with each RGB tag of a row.
std::vector<ctree> tail_of(Spliced& c, int depth) {
  check_depth(depth, "handle_tail");
  std::vector<ctree> out;
  while (const Tabment* x = c.next()) {
    if (x->kind() == tbt_kind::El_tab) {
      if (!is_number(x->el())) break;
      out.push_back(Val_ct(number_of(x->el())));
      continue;
    }
    if (is_rgb_tag(*x)) {
      const rgb c0 = getcolor(x->tag_tbt());
      out.push_back(Color_ct(c0, List_ct(tail_of(c, depth + 1))));
    }
    break;  // an empty part, or the values after an RGB tag, end the row
  }
  return out;
}

void coll_series(const Tabment& coll, std::vector<yline>& out);

// The series of x, appended to out.
void series_of(const Tabment& x, std::vector<yline>& out, int depth);

// Take RGB a, coll 1, coll 2, RGB b, coll 3: a is paired with coll 1 and, since no RGB tag
// follows, carried on to coll 2; before b the carry is dropped, and b colours coll 3. Collections
// ahead of the first RGB tag get No_color.
void tuple_series(const std::vector<Tabment>& l, std::vector<yline>& out, int depth) {
  // The sequence is [carry] followed by l[i..]; carry is the RGB tag whose
  // colour goes on to the next collection.
  size_t i = 0;
  const Tabment* carry = nullptr;
  for (;;) {
    const size_t len = (carry ? 1 : 0) + (l.size() - i);
    if (len == 0) return;
    const Tabment& a = carry ? *carry : l[i];
    const Tabment* second = len >= 2 ? (carry ? &l[i] : &l[i + 1]) : nullptr;
    const Tabment* g = second ? coll_of(*second) : nullptr;
    if (is_rgb_tag(a) && g) {
      out.push_back({getcolor(a.tag_tbt()), points_of(*g)});
      i += carry ? 1 : 2;
      if (i >= l.size()) return;
      // a refers to an element of l even when it came from carry, so its address stays good for
      // the next round.
      carry = is_rgb_tag(l[i]) ? nullptr : &a;
      continue;
    }
    if (const Tabment* first = coll_of(a)) {
      out.push_back({No_color, points_of(*first)});
    } else {
      // An RGB tag with no collection right behind it lands here too; its plain colour values then
      // raise FormatException in series_of.
      series_of(a, out, depth + 1);
    }
    if (carry) {
      carry = nullptr;
    } else {
      ++i;
    }
  }
}

void series_of(const Tabment& x, std::vector<yline>& out, int depth) {
  check_depth(depth, "tbt2ylinelist");
  switch (x.kind()) {
    case tbt_kind::Empty_t:
      return;
    case tbt_kind::El_tab:
    case tbt_kind::Alternate_t:
      throw FormatException(
          "Ein Bild erfordert ein Tupel von Kollektionen eventuell mit RGB-Werten");
    case tbt_kind::Tag0:
      series_of(x.tag_tbt(), out, depth + 1);
      return;
    case tbt_kind::Coll_t:
      coll_series(x, out);
      return;
    case tbt_kind::Tuple_t:
      tuple_series(x.tuple().vec(), out, depth);
      return;
  }
}

// One row that begins with an RGB tag: its series, or false.
bool rgb_row(const Tabment& f, std::vector<yline>& out) {
  if (f.kind() != tbt_kind::Tuple_t || f.tuple().empty() || !is_rgb_tag(f.tuple()[0])) return false;
  const auto& c = f.tuple();
  const color col = getcolor(c[0].tag_tbt());
  // There are two shapes. An RGB tag plus one collection colours all rows of that collection;
  // otherwise what follows the tag is a single row, so (RGB, 3, 4, 5) gives one point with x 3 and
  // y values 4 and 5.
  if (c.size() == 2) {
    if (const Tabment* g = coll_of(c[1])) {
      out.push_back({col, points_of(*g)});
      return true;
    }
  }
  out.push_back({col, {handleline(Tuple_t(std::vector<Tabment>(c.begin() + 1, c.end())))}});
  return true;
}

// Leading rows that start with an RGB tag each become a series. The first other row ends that run,
// and the rows from there on share one No_color series, which is appended even when it is empty.
void coll_series(const Tabment& coll, std::vector<yline>& out) {
  const tabc& k0 = coll.coll_contents();
  if (k0.kind() == tabc_kind::List_c) {
    // Lists are walked by position: first and rest follow the list order.
    const std::vector<Tabment>& l = k0.list().elems;
    size_t i = 0;
    while (i < l.size() && rgb_row(l[i], out)) ++i;
    std::vector<point> pts;
    pts.reserve(l.size() - i);
    for (; i < l.size(); ++i) pts.push_back(handleline(l[i]));
    out.push_back({No_color, std::move(pts)});
    return;
  }
  tabc k = k0;
  for (;;) {
    if (k.kind() == tabc_kind::Empty_c) {
      out.push_back({No_color, {}});
      return;
    }
    if (!rgb_row(Types_util::tabc_first(k), out)) {
      out.push_back({No_color, Types_util::tabc_map(handleline, k)});
      return;
    }
    k = Types_util::tabc_rest(k);
  }
}

// The two tests are separate because, with the inverted start of mmxy, the first value has to set
// both bounds. NaN fails both comparisons and changes nothing.
void widen(double v, double& least, double& greatest) {
  if (v < least) least = v;
  if (v > greatest) greatest = v;
}

void widen_y(const ctree& t, double& least, double& greatest, int depth) {
  check_depth(depth, "minmaxctree");
  switch (t.kind) {
    case ctree_kind::Empty_ct:
      return;
    case ctree_kind::Val_ct:
      widen(t.val, least, greatest);
      return;
    case ctree_kind::Color_ct:
    case ctree_kind::List_ct:
      for (const ctree& c : t.list) widen_y(c, least, greatest, depth + 1);
      return;
  }
}

void paint(raster& r, double x, const ctree& t, int64_t colour, int depth) {
  check_depth(depth, "handle1xy");
  switch (t.kind) {
    case ctree_kind::Empty_ct:
      return;
    case ctree_kind::Val_ct: {
      // When all points coincide, dx and dy are 0 and the quotient is NaN, which trunc_i turns
      // into 0: the point lands at the left of the bottom row.
      const int64_t px = trunc_i((x - r.e.minx) / r.dx * static_cast<double>(r.w));
      const int64_t py = trunc_i((t.val - r.e.miny) / r.dy * static_cast<double>(r.h));
      // The y axis points up while raster rows run down, hence r.h - py. With x 0..10, y 0..5, w
      // 800 and h 400 the point (10, 5) gives px 792 and py 396, so cell 800 * 4 + 792 = 3992; (0,
      // 0) gives 320000, the start of the bottom row.
      const int64_t cell = r.w * (r.h - py) + px;
      if (cell > 0 && cell < r.w * (r.h + 1)) r.cells[static_cast<size_t>(cell)] = colour;
      return;
    }
    case ctree_kind::Color_ct:
      // A colour replaces the one handed down, so the innermost RGB tag in front of a value
      // decides.
      for (const ctree& c : t.list) paint(r, x, c, int_of_color(t.col), depth + 1);
      return;
    case ctree_kind::List_ct:
      for (const ctree& c : t.list) paint(r, x, c, colour, depth + 1);
      return;
  }
}

std::string pp(const ctree& t, int depth) {
  check_depth(depth, "ppctree");
  switch (t.kind) {
    case ctree_kind::Empty_ct:
      return "e";
    case ctree_kind::Val_ct:
      return Util::str_of_f(t.val);
    case ctree_kind::Color_ct:
      return "{" + str_of_color(t.col) + ":" + (t.list.empty() ? "" : pp(t.list[0], depth + 1)) +
             "}";
    case ctree_kind::List_ct: {
      std::string out = "[";
      for (size_t i = 0; i < t.list.size(); ++i) {
        if (i > 0) out += ";";
        out += pp(t.list[i], depth + 1);
      }
      return out + "]";
    }
  }
  return "";
}

}  // namespace

// ------------------------------------------------------------ value trees

ctree Empty_ct() { return {}; }
ctree Val_ct(double y) { return {ctree_kind::Val_ct, y, No_color, {}}; }
ctree Color_ct(color c, ctree t) { return {ctree_kind::Color_ct, 0, c, {std::move(t)}}; }
ctree List_ct(std::vector<ctree> l) { return {ctree_kind::List_ct, 0, No_color, std::move(l)}; }

// ------------------------------------------------------------ series

std::vector<yline> tbt2ylinelist(const Tabment& t) {
  std::vector<yline> out;
  series_of(Tab_oper::untagtup_ohne_rgb_t(t), out, 0);
  return out;
}

point handleline(const Tabment& row) {
  const Tabment* e = &row;
  // Tags are peeled whatever their name, so an RGB tag around a whole row has no effect here.
  // Below them there has to be a tuple or a collection; a lone number fails.
  while (e->kind() == tbt_kind::Alternate_t || e->kind() == tbt_kind::Tag0)
    e = e->kind() == tbt_kind::Tag0 ? &e->tag_tbt() : &e->alt_tbt();
  std::vector<Tabment> comps;
  if (e->kind() == tbt_kind::Tuple_t) {
    comps = e->tuple().vec();
  } else if (e->kind() == tbt_kind::Coll_t) {
    comps = Types_util::tabc_to_list(e->coll_contents());
  } else {
    throw FormatException("expected coll");
  }
  if (comps.empty()) return {0.0, Empty_ct()};
  const double x = handle_head(comps[0]);
  Spliced rest(comps, 1);
  return {x, List_ct(tail_of(rest, 0))};
}

double handle_head(const Tabment& h) {
  const Tabment* x = &h;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  if (x->kind() != tbt_kind::El_tab) throw FormatException("nur ZAHL, PZAHL oder RATIO zugelassen");
  return number_of(x->el());
}

std::vector<ctree> handle_tail(const std::vector<Tabment>& l) {
  Spliced c(l, 0);
  return tail_of(c, 0);
}

std::vector<ctree> handle_color(const Tabment& desc, const std::vector<Tabment>& rest) {
  const rgb c = getcolor(desc);
  return {Color_ct(c, List_ct(handle_tail(rest)))};
}

rgb getcolor(const Tabment& desc) {
  Tabment d = desc;
  if (d.kind() == tbt_kind::El_tab && d.el().kind() == value_kind::Stringi_v) {
    std::vector<Tabment> pieces;
    const std::string& w = d.el().as_text();
    size_t from = 0;
    // The text 255,0,0 gives the pieces 255, 0 and 0; a text without a comma gives one piece and
    // fails the size test below. w can refer into d, so d is replaced only after the loop.
    for (;;) {
      const size_t comma = w.find(',', from);
      pieces.push_back(Value_util::suggest_El_tab(
          w.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    d = Tuple_t(std::move(pieces));
  }
  if (d.kind() == tbt_kind::Tuple_t && d.tuple().size() == 3)
    return rgb{getFloat(d.tuple()[0]), getFloat(d.tuple()[1]), getFloat(d.tuple()[2])};
  Trace::out_text() << "color?\n" << Types_print::pptbt(d) << '\n' << std::flush;
  throw FormatException("expected color tuple");
}

// The kind of number picks the scale: an integer counts in 255ths and a float is taken as it is,
// so 1 is nearly dark and 1.0 is full strength. An empty part counts as 0.
double getFloat(const Tabment& c) {
  const Tabment* x = &c;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  if (x->kind() == tbt_kind::Empty_t) return 0.0;
  if (x->kind() == tbt_kind::El_tab) {
    const value& v = x->el();
    if (v.kind() == value_kind::Float_v) return v.as_float();
    if (v.kind() == value_kind::Int_v) return Velk_int::float_of_big_int(v.as_int()) / 255.0;
  }
  throw FormatException(
      "Farben muessen Tripel von Zahlen (0 ..255) oder Zahlen mit Punkt (0.  bis 1.) sein ");
}

int64_t int_of_color(const color& c) {
  if (!c) return 0;
  // Channels are expected in 0..1, as one above 1 would spill into its neighbour. The colour 1.0,
  // 0.5, 0.0 gives 255, 127, 0 and so 0xFF7F00.
  return trunc_i(255 * c->r) * 65536 + trunc_i(255 * c->g) * 256 + trunc_i(255 * c->b);
}

std::string str_of_color(const color& c) {
  if (!c) return "#";
  return "rgb(" + std::to_string(trunc_i(255 * c->r)) + "," + std::to_string(trunc_i(255 * c->g)) +
         "," + std::to_string(trunc_i(255 * c->b)) + ")";
}

std::string ppctree(const ctree& t) { return pp(t, 0); }

std::string ppctreelist(const std::vector<point>& l) {
  std::string out;
  for (size_t i = 0; i < l.size(); ++i) {
    if (i > 0) out += "\n";
    out += Util::str_of_f(l[i].first) + "-> " + ppctree(l[i].second);
  }
  return out;
}

std::pair<double, double> minmax(const std::vector<std::pair<double, double>>& l, double least,
                                 double greatest) {
  for (const auto& p : l) widen(p.first, least, greatest);
  return {least, greatest};
}

// ------------------------------------------------------------ raster

extent minmax_xy(const std::vector<point>& l, extent e) {
  for (const point& p : l) {
    widen(p.first, e.minx, e.maxx);
    widen_y(p.second, e.miny, e.maxy, 0);
  }
  return e;
}

extent mmxy(const std::vector<yline>& l) {
  constexpr double big = std::numeric_limits<double>::max();
  extent e{big, -big, big, -big};
  for (const yline& s : l) e = minmax_xy(s.second, e);
  return e;
}

std::pair<double, double> minmaxctree(const std::vector<ctree>& l, double least, double greatest) {
  for (const ctree& t : l) widen_y(t, least, greatest, 0);
  return {least, greatest};
}

void handle1xy(raster& r, const yline& l) {
  const int64_t colour = int_of_color(l.first);
  for (const point& p : l.second) paint(r, p.first, p.second, colour, 0);
}

xml_tree tbt2svg(const Tabment& t) {
  const std::vector<yline> series = tbt2ylinelist(t);
  const extent e = mmxy(series);
  // The extra hundredth keeps the greatest value inside the raster: it maps to about 99 percent of
  // the width or height, not to w or h itself.
  double dx = 1.01 * (e.maxx - e.minx);
  double dy = 1.01 * (e.maxy - e.miny);
  // If all x values are equal, dx borrows dy, and the other way round; this avoids a division by 0
  // and makes the picture 800 x 801.
  if (dx == 0) dx = dy;
  if (dy == 0) dy = dx;
  int64_t w = 800;
  int64_t h = 400;
  // The longer side sets the scale: dx 10.1 and dy 5.05 give w 800 and h 400, dx 1.01 and dy 2.02
  // give w 200 and h 400.
  if (dy > dx) {
    w = trunc_i(400 * dx / dy);
  } else {
    h = trunc_i(800 * dy / dx);
  }
  // Very flat or narrow data can truncate a side to 0. Without any points the extent stays
  // inverted, h comes out as 0 and is raised to 1, and the result is a white picture of 800 x 2.
  if (w <= 0) w = 1;
  if (h <= 0) h = 1;
  // One row more than h is needed, because py starts at 0 and py 0 falls into row h.
  raster r{w, h, e, dx, dy, std::vector<int64_t>(static_cast<size_t>(w * (h + 1)), 0xFFFFFF)};
  // Series are painted in order and a cell keeps the last colour written, so later series cover
  // earlier ones.
  for (const yline& s : series) handle1xy(r, s);
  return Element("img",
                 {{"src", "data:image/png;base64," + Png::encodeb64(Png::png(r.cells, w, h + 1))}},
                 Empty);
}

}  // namespace Htmlprint
