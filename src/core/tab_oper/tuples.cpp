// Comma text of tagged tuples, tally bars, aggregates by name, and the
// tag and empty-element removal walks.
#include "core/tab_oper/tuples.hpp"
#include "core/tab_oper/norm_map.hpp"

#include <algorithm>
#include <optional>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/aggregates.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/logic.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/tab_oper/seq_detail.hpp"
#include "core/tab_oper/stats.hpp"
#include "core/tab_oper/tagging.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/tab_oper/chart_meta.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/value/value_text.hpp"
#include "core/util/run_limits.hpp"

namespace Tab_oper {

using namespace Types;
using namespace Syntax;

namespace {

bool is_rgb_tag(const std::string& n) { return n.size() >= 3 && n.compare(0, 3, "RGB") == 0; }

bool is_value(const Tabment& t) { return t.kind() == tbt_kind::El_tab; }

// The walk shared by the comma conversions and the tally bars; at a tag
// at_tag decides (nullopt: keep the tag and go on below). what names the
// walk when it goes too deep.
template <class AtTag>
Tabment comma_walk(const Tabment& t, int depth, const AtTag& at_tag, const char* what = "tup2csv_t") {
  check_depth(depth, what);
  const auto again = [&](const Tabment& x) { return comma_walk(x, depth + 1, at_tag, what); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return t;
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, [&](const Tabment& c) { return again(c); });
    case tbt_kind::Coll_t:
      // Parts that nothing changes are kept, so that the output step does
      // not copy a table it leaves as it is.
      return detail::map_coll(t, t.coll_scheme(), again);
    case tbt_kind::Alternate_t:
      return detail::with_alt(t, again(t.alt_tbt()));
    case tbt_kind::Tag0: {
      if (auto r = at_tag(t)) return *r;
      return detail::with_tag(t, again(t.tag_tbt()));
    }
  }
  return t;
}

std::string csv_text(const Tabment& component) {
  const Tabment x = seq_detail::untagall(component);
  if (x.kind() == tbt_kind::Empty_t) return "0.";
  if (x.kind() == tbt_kind::El_tab) return Value_util::string_of_value(x.el());
  throw Fehler("tup2csv *");
}

// A colour: three components, each a value (or nothing) once its tags are
// gone. Other tuples under a name that merely begins with "RGB" (an object
// "RGBColor" of a JSON file) are no colours and keep their form.
bool is_colour(const Tabment& x) {
  if (x.tuple().size() != 3) return false;
  return std::all_of(x.tuple().begin(), x.tuple().end(), [](const Tabment& c) {
    const Tabment* y = &c;
    while (y->kind() == tbt_kind::Tag0) y = &y->tag_tbt();
    return y->kind() == tbt_kind::El_tab || y->kind() == tbt_kind::Empty_t;
  });
}

std::optional<Tabment> to_csv(const Tabment& t) {
  const std::string& n = t.tag_name();
  const Tabment& x = t.tag_tbt();
  if (x.kind() != tbt_kind::Tuple_t || !is_comma_tag(n)) return std::nullopt;
  if (is_rgb_tag(n) ? !is_colour(x) : !std::all_of(x.tuple().begin(), x.tuple().end(), is_value))
    return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < x.tuple().size(); ++i) {
    if (i) text += ',';
    text += csv_text(x.tuple()[i]);
  }
  return Tag0(n, El_tab(Stringi_v(std::move(text))));
}

std::optional<Tabment> from_csv(const Tabment& t) {
  const std::string& n = t.tag_name();
  const Tabment& x = t.tag_tbt();
  if (!is_comma_tag(n) || x.kind() != tbt_kind::El_tab || x.el().kind() != value_kind::Stringi_v)
    return std::nullopt;
  const std::string& w = x.el().as_text();
  if (is_rgb_tag(n) && w.find(',') == std::string::npos) {
    try {
      const auto [r, g, b] = Chart_meta::wort2rgb(w, Chart_meta::rgb_table());
      return Tag0(n, Tuple_t({El_tab(Float_v(r)), El_tab(Float_v(g)), El_tab(Float_v(b))}));
    } catch (const Not_found&) {
      return t;
    }
  }
  std::vector<Tabment> pieces;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = w.find(',', from);
    pieces.push_back(Value_util::suggest_El_tab(
        w.substr(from, at == std::string::npos ? std::string::npos : at - from)));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return Tag0(n, Tuple_t(std::move(pieces)));
}

Tabment bars(const Tabment& n) { return mal_t(El_tab(Bar), n); }

Tabment int2bars(const Tabment& t, const std::vector<std::string>& names, int depth) {
  const auto at_tag = [&names](const Tabment& x) -> std::optional<Tabment> {
    if (std::find(names.begin(), names.end(), x.tag_name()) == names.end()) return std::nullopt;
    return Tag0(x.tag_name(), bars(x.tag_tbt()));
  };
  return comma_walk(t, depth, at_tag, "int2bars_t");
}

struct agg_entry {
  const char* name;
  agg_fun f;
};

const agg_entry agg_table[] = {
    {"Op1_sum", sum_t},
    {"Op1_prod", prod_t},
    {"Op1_min", min_t},
    {"Op1_max", max_t},
    {"Op1_avg", avg_t},
    {"Op1_median", median_t},
    {"Op1_variance", varianz_t},
    {"Op1_mad", streuung_t},
    {"Op1_cnt", cnt_t},
    {"Op1_all", all_t},
    {"Op1_ex", ex_t},
    {"Op1_divdiv", divdiv_t},
    {"Op1_minusminus", minusminus_t},
};

// Whether the type of x (Tab_tree::type_t) equals s, asked without
// building the type: the rows of a collection mostly carry the element
// scheme it already has. Tuples are descended as the type's walk descends
// them, so that a nesting too deep fails there as it does here.
bool typed_as(const Tabment& x, const scheme& s, int depth) {
  switch (x.kind()) {
    case tbt_kind::Empty_t:
      return s.kind() == scheme_kind::Empty_s;
    case tbt_kind::Tuple_t: {
      check_depth(depth, "type_t");
      if (s.kind() != scheme_kind::Tuple_s || s.schemes().size() != x.tuple().size()) return false;
      for (size_t i = 0; i < x.tuple().size(); ++i)
        if (!typed_as(x.tuple()[i], s.schemes()[i], depth + 1)) return false;
      return true;
    }
    case tbt_kind::Coll_t:
      return s.kind() == scheme_kind::Coll_s && s.coll_sym() == x.coll_sym() &&
             generic_equal(s.coll_elem(), x.coll_scheme());
    case tbt_kind::Tag0:
      return s.kind() == scheme_kind::Inj && s.inj_name() == x.tag_name();
    case tbt_kind::El_tab:
    case tbt_kind::Alternate_t:
      return generic_equal(Tab_tree::type_t(x), s);
  }
  return generic_equal(Tab_tree::type_t(x), s);
}

// The element scheme the walked elements give: that of the first one that
// is not empty. An element without contents (such as the one that the
// number readers leave for texts without a number) tells nothing of the
// other elements' type; only a collection of such elements has none. Where
// the first element's type is the scheme the collection had (known), that
// scheme is given back itself.
scheme element_scheme(const tabc& c, const scheme& known) {
  const Tabment& first = Types_util::tabc_first(c);
  if (first.kind() != tbt_kind::Empty_t) return typed_as(first, known, 0) ? known : Tab_tree::type_t(first);
  std::optional<scheme> found;
  Types_util::tabc_iter(
      [&](const Tabment& x) {
        if (!found && x.kind() != tbt_kind::Empty_t) found = Tab_tree::type_t(x);
      },
      c);
  return found ? *found : Empty_s;
}

// The tag walks that rebuild collection schemes; at_tag decides at every
// tag: the Tabment it gives, or the walk below it (again). The replacement
// list is looked up by structural hash, so that a list nested n deep costs
// about n steps, not n^3; the walk checks the run's limits every few
// thousand steps.
template <class AtTag>
struct Tag_walk {
  oper_ctx& ctx;
  const AtTag& at_tag;
  uint32_t steps = 0;
  bool replaced = false;  // a collection took an element scheme unlike its own
  bool unwalked = false;  // a part was kept without a look inside
  bool rebuilt = false;   // a collection's contents were built anew
  bool empty_met = false; // an empty collection was met (its scheme kept)
  bool rows_renamed = false;  // rows kept unseen under a scheme unlike their own
  // The walk leaves a tag over a value as it is, so a collection whose
  // builder knows its elements as rows of single values comes back alike
  // without a look at each row (omit_inner_tags_t; not where format tags go).
  bool cells_stay = false;
  bool tree_rebuilt = false;  // contents built anew as a tree
  // The schemes of the empty collections met (each node once in a row), and
  // whether there were too many to keep.
  std::vector<scheme> empty_schemes = {};
  bool many_empty = false;
  // The former scheme last handed to the replacement list: the list keeps
  // the first pair of a scheme, so handing the same node again adds nothing.
  std::optional<scheme> last_added = {};

  void replacement(const scheme& old, const scheme& now) {
    if (last_added && detail::same(*last_added, old)) return;
    minibibo_add(ctx, old, now);
    last_added = old;
  }

  void empty_seen(const scheme& s) {
    empty_met = true;
    if (many_empty || (!empty_schemes.empty() && detail::same(empty_schemes.back(), s))) return;
    if (empty_schemes.size() >= 64) {
      many_empty = true;
      empty_schemes.clear();
      return;
    }
    empty_schemes.push_back(s);
  }

  // Whether the replacement walk would give the walked Tabment back as it
  // is: the walk looked inside every part, built no tree anew and kept no
  // rows unseen under a new scheme (so every tree in its result comes back
  // alike from its element mapping), and no empty collection met has a
  // scheme that the replacement list replaces. Lists rebuilt with other
  // elements need nothing of that walk.
  bool replacement_keeps(const oper_ctx& c) const {
    if (unwalked || tree_rebuilt || rows_renamed || many_empty) return false;
    return std::all_of(empty_schemes.begin(), empty_schemes.end(),
                       [&c](const scheme& s) { return detail::same(filt(c, s), s); });
  }

  // Whether the elements of t are known to come back alike from the walk:
  // rows of single values, the first a cell or a tuple of cells, in
  // contents that keep their form (a tree that inserts alike: its builder
  // may know that its elements ascend, else they are compared).
  bool rows_stay(const Tabment& t) const {
    if (!cells_stay || !t.coll_knows(coll_facts::value_rows)) return false;
    const tabc& c = t.coll_contents();
    if (!detail::keeps_form(t.coll_sym(), c)) return false;
    if (!t.coll_knows(coll_facts::ascending) && !detail::inserts_alike(t.coll_sym(), c)) return false;
    const Tabment& first = Types_util::tabc_first(c);
    const auto cell = [](const Tabment& x) {
      return x.kind() == tbt_kind::El_tab ||
             (x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab);
    };
    if (first.kind() != tbt_kind::Tuple_t) return cell(first);
    return std::all_of(first.tuple().begin(), first.tuple().end(), cell);
  }

  // Whether every element of the list or tree t is a cell or a tuple of
  // cells, which the walk gives back as they are (where cells stay), so that
  // mapping the contents would give nothing new: a look at each row's parts
  // instead of a walk through them. A tree comes back as it is where its
  // elements would be inserted alike (as detail::map_contents tells); one
  // made on first use and not made yet is left to the walk.
  bool cells_come_back(const Tabment& t) const {
    if (!cells_stay) return false;
    const tabc& c = t.coll_contents();
    const bool tree = c.kind() == tabc_kind::Tree_c;
    if ((!tree && c.kind() != tabc_kind::List_c) || !detail::keeps_form(t.coll_sym(), c)) return false;
    if (tree && c.tree_unmade()) return false;
    const auto cell = [](const Tabment& x) {
      return x.kind() == tbt_kind::El_tab ||
             (x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab);
    };
    const auto row = [&cell](const Tabment& e) {
      if (e.kind() != tbt_kind::Tuple_t) return cell(e);
      for (const Tabment& x : e.tuple())
        if (!cell(x)) return false;
      return true;
    };
    if (!tree) return std::all_of(c.list().elems.begin(), c.list().elems.end(), row);
    bool all = true;
    Tab_tree::iter([&](const Tabment& e) { all = all && row(e); }, c.tree().tree);
    return all && detail::inserts_alike(t.coll_sym(), c);
  }

  Tabment walk(const Tabment& t, int depth) {
    check_depth(depth, "omit_inner_tags_t");
    if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
    const auto again = [this, depth](const Tabment& x) { return walk(x, depth + 1); };
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        return t;
      case tbt_kind::Tuple_t:
        return detail::map_tuple(t, [&](const Tabment& c) { return again(c); });
      case tbt_kind::Coll_t: {
        if (t.coll_contents().kind() == tabc_kind::Empty_c) {
          empty_seen(t.coll_scheme());
          return t;
        }
        std::optional<tabc> changed;
        const bool stay = rows_stay(t);
        if (!stay && !cells_come_back(t)) changed = detail::map_contents(again, t.coll_sym(), t.coll_contents());
        if (changed) {
          rebuilt = true;
          if (changed->kind() == tabc_kind::Tree_c) tree_rebuilt = true;
        }
        const tabc& walked = changed ? *changed : t.coll_contents();
        // A collection of mixed values keeps its scheme: the type of one
        // element does not name the others.
        const scheme now = t.coll_scheme().kind() == scheme_kind::Mixe_s ? t.coll_scheme()
                                                                          : element_scheme(walked, t.coll_scheme());
        replacement(t.coll_scheme(), now);
        const bool alike = generic_equal(now, t.coll_scheme());
        if (!alike) replaced = true;
        // A collection that keeps its elements and its element scheme is kept.
        if (!changed && alike) return t;
        if (stay) rows_renamed = true;
        return Coll_t(t.coll_sym(), now, walked);
      }
      case tbt_kind::Alternate_t:
        return detail::with_alt(t, again(t.alt_tbt()));
      case tbt_kind::Tag0: {
        Tabment r = at_tag(t, again);
        // A tag kept whole over more than a value may hide collections the
        // walk did not map (a format tag's).
        if (detail::same(r, t) && t.tag_tbt().kind() != tbt_kind::El_tab) unwalked = true;
        return r;
      }
    }
    return t;
  }
};

// The tag walk of t, then the replacement of the schemes of its empty
// collections. A walk that looked inside every part and kept every
// collection's contents (taking tags off and rebuilding tuples only) leaves
// nothing to replace where it replaced no element scheme by another or met
// no empty collection (nor kept rows unseen under a new scheme): every tree
// in its result came back alike from its element mapping, so the
// replacement walk would give the result back as it is.
template <class AtTag>
Tabment tag_walk(oper_ctx& ctx, const Tabment& t, const AtTag& at_tag, bool cells_stay = false) {
  Tag_walk<AtTag> w{ctx, at_tag};
  w.cells_stay = cells_stay;
  Tabment walked = w.walk(t, 0);
  if (!w.unwalked && !w.rebuilt && (!w.replaced || (!w.empty_met && !w.rows_renamed))) return walked;
  if (w.replacement_keeps(ctx)) return walked;
  return replace_empty_c_s(ctx, walked);
}

Tabment elim_empty(const Tabment& t, int depth) {
  check_depth(depth, "elim_empty_t_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Alternate_t:
      return t;
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, [&](const Tabment& c) { return elim_empty(c, depth + 1); });
    case tbt_kind::Coll_t: {
      const tabc walked =
          Types_util::tabc_map_cont([depth](const Tabment& x) { return elim_empty(x, depth + 1); },
                                    t.coll_sym(), t.coll_contents());
      return Coll_t(t.coll_sym(), t.coll_scheme(),
                    Types_util::tabc_filter(
                        [](const Tabment& x) { return x.kind() != tbt_kind::Empty_t; }, walked));
    }
    case tbt_kind::Tag0:
      if (t.tag_tbt().kind() == tbt_kind::El_tab) return t;
      return Tag0(t.tag_name(), elim_empty(t.tag_tbt(), depth + 1));
  }
  return t;
}

}  // namespace

bool is_comma_tag(const std::string& n) {
  return n.size() >= 3 && (n.compare(0, 3, "RGB") == 0 || n.compare(n.size() - 3, 3, "TUP") == 0);
}

Tabment tup2csv_t(const Tabment& t) { return comma_walk(t, 0, to_csv); }

Tabment csv2tup_t(const Tabment& t) { return comma_walk(t, 0, from_csv); }

Tabment cntstrich_t(const Tabment& t) {
  const Tabment n = cnt_t(t);
  if (n.kind() == tbt_kind::Empty_t) return Empty_t;
  return bars(n);
}

Tabment int2bars_t(const Tabment& t, const std::vector<std::string>& names) {
  return int2bars(t, names, 0);
}

agg_fun agg_t(const std::string& name) {
  for (const agg_entry& e : agg_table)
    if (name == e.name) return e.f;
  throw Fehler(name + " ist keine zulaessige Aggregation");
}

agg_fun agg_cnt2_t(const std::string& name) {
  if (name == "Op1_cnt") return cnt2_t;
  return agg_t(name);
}

Tabment omit_inner_tags_t(oper_ctx& ctx, const Tabment& t) {
  ctx.minibibo.clear();
  const auto at_tag = [](const Tabment& x, const auto& again) -> Tabment {
    const Tabment& in = x.tag_tbt();
    switch (in.kind()) {
      case tbt_kind::Empty_t:
        return Empty_t;
      case tbt_kind::El_tab:
        return x;
      case tbt_kind::Tag0:
        return Types_util::is_format_tag(in.tag_name()) ? x : again(in);
      default:
        return again(in);
    }
  };
  return tag_walk(ctx, t, at_tag, true);
}

Tabment omit_format_tags_t(oper_ctx& ctx, const Tabment& t) {
  ctx.minibibo.clear();
  const auto at_tag = [](const Tabment& x, const auto& again) -> Tabment {
    if (Types_util::is_format_tag(x.tag_name())) return again(x.tag_tbt());
    return detail::with_tag(x, again(x.tag_tbt()));
  };
  return tag_walk(ctx, t, at_tag);
}

Tabment elim_empty_t_t(const Tabment& t) { return elim_empty(t, 0); }

}  // namespace Tab_oper
