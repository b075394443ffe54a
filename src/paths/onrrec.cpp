// Paths: accumulation of a value along order numbers (onrrec_t). In every
// order-number set among the components of the data's tuples, each element
// gets a new component: its own value combined by "+" or "*" with the
// value that the element of the level above, visited last, accumulated.
// The set is visited in the Tabment order, in which a number comes before
// the numbers that extend it, so the new component holds the sum or
// product along the number from level 1 down to the element.
//
// The level table keeps one running value per level (cells 0 to 39), made
// anew for every order-number set.
#include <array>
#include <string>
#include <vector>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "paths/paths.hpp"

namespace Paths {

using namespace Types;

namespace {

// The word of an El_tab holding one, or null.
const std::string* word_of(const Tabment& t) {
  if (t.kind() != tbt_kind::El_tab || t.el().kind() != value_kind::Stringi_v) return nullptr;
  return &t.el().as_text();
}

std::string word_or_fail(const Tabment& t, const char* fail_text) {
  const std::string* w = word_of(t);
  if (w == nullptr) throw Fehler(fail_text);
  return *w;
}

// The level of an element: the number of "."-separated parts of its order
// number (its first component).
std::size_t level_of(const Tabment& x) {
  if (x.kind() != tbt_kind::Tuple_t || x.tuple().empty()) throw Fehler("nats");
  const Tabment& h = x.tuple().front();
  if (h.kind() != tbt_kind::Tag0 || h.tag_tbt().kind() != tbt_kind::El_tab ||
      h.tag_tbt().el().kind() != value_kind::Onr_v)
    throw Fehler("nats");
  const std::string& text = h.tag_tbt().el().as_text();
  std::size_t parts = 1;
  for (const char c : text)
    if (c == '.') ++parts;
  return parts;
}

// The own value: the content of the first component tagged with the old
// name; every component must be tagged.
Tabment own_value(const Tabment& x, const std::string& old_name) {
  const Tabment* found = nullptr;
  for (const Tabment& c : x.tuple()) {
    if (c.kind() != tbt_kind::Tag0) throw Fehler(":anz0:");
    if (found == nullptr && c.tag_name() == old_name) found = &c.tag_tbt();
  }
  if (found == nullptr) throw Fehler("name nicht vorhanden");
  return *found;
}

bool is_number(const Tabment& r) {
  return r.kind() == tbt_kind::El_tab &&
         (r.el().kind() == value_kind::Int_v || r.el().kind() == value_kind::Float_v);
}

}  // namespace

Tabment onrrec(const Tabment& set, const Tabment& new_name, const Tabment&,
               const Tabment& operation, const Tabment& old_name) {
  const std::string n = word_or_fail(new_name, "falsche Eingabe für neuen Name");
  const std::string op = word_or_fail(operation, "falsche Eingabe für Operation");
  const std::string a = word_or_fail(old_name, "falsche Eingabe für alten Namen");
  std::array<value, level_cells> levels;
  levels.fill(Int_v(Velk_int::big_int_of_int(1)));
  if (set.kind() != tbt_kind::Coll_t || set.coll_sym() != Set) throw Fehler("onrrec 0");

  std::vector<Tabment> out;
  for (const Tabment& x : Types_util::tabc_to_list(set.coll_contents())) {
    const std::size_t level = level_of(x);
    const Tabment y = own_value(x, a);
    if (level - 1 >= levels.size()) Raise::index_out_of_bounds();
    const Tabment prev = El_tab(levels[level - 1]);
    Tabment r;
    if (level == 1) {
      r = y;
    } else if (op == "+") {
      r = Tab_oper::plus_t(prev, y);
    } else if (op == "*") {
      r = Tab_oper::mult_t(prev, y);
    } else {
      throw Fehler("nur + und * sinnvoll");
    }
    out.push_back(Scheme_util::pair_t(x, Tag0(n, r)));
    if (!is_number(r)) throw Fehler("Wieso");
    if (level >= levels.size()) Raise::index_out_of_bounds();
    levels[level] = r.el();
  }
  if (out.empty()) return Coll_t(Set, Empty_s, Empty_c);
  const scheme s = Tab_tree::type_t(out.front());
  if (out.size() == 1) return Coll_t(Set, s, One_c(out.front()));
  return Coll_t(Set, s, Types_util::ctree_to_tabcont(Tab_tree::list_to_ctree(out, Set)));
}

Tabment onrrec_t(const Tabment& data0, const Tabment& params) {
  const Tabment& data = data0.kind() == tbt_kind::Tag0 ? data0.tag_tbt() : data0;
  const Tabment p = Tab_oper::norm_t(params);
  if (p.kind() != tbt_kind::Tuple_t || p.tuple().size() != 4)
    throw Fehler("Input muss insgesamt 5 Objekte beinhalten");
  const auto& c = p.tuple();
  const std::string a = word_or_fail(c[3], "falsche Eingabe für alten Namen");
  const std::string n = word_or_fail(c[0], "falsche Eingabe für neuen Name");
  if (data.kind() != tbt_kind::Coll_t) throw Fehler(":onrrec_t :");
  const collsym sym = data.coll_sym();
  const scheme s = Scheme_util::normal_s(
      Scheme_util::replace3_s(data.coll_scheme(), a, Scheme_util::pair_s(Inj(a), Inj(n))));
  const auto extend = [&c](const Tabment& x) {
    if (x.kind() != tbt_kind::Tuple_t) throw Fehler(":onrrec_t:");
    std::vector<Tabment> cs;
    cs.reserve(x.tuple().size());
    for (const Tabment& comp : x.tuple())
      cs.push_back(Scheme_util::is_true_coll(Tab_tree::type_t(comp))
                       ? onrrec(comp, c[0], c[1], c[2], c[3])
                       : comp);
    return Tuple_t(std::move(cs));
  };
  return Coll_t(sym, s, Types_util::tabc_map_cont(extend, sym, data.coll_contents()));
}

}  // namespace Paths
