// Selection by the equality of named components and by word lists, and the
// index that lets repeated selections from one collection look up their
// elements.
#include "core/tab_oper/seleq.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <ostream>
#include <charconv>
#include <string_view>
#include <utility>

#include "core/tab_oper/inclusion.hpp"
#include "core/tab_oper/names.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/untag_names.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/segments.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

bool has(const std::vector<std::string>& l, const std::string& n) {
  return std::find(l.begin(), l.end(), n) != l.end();
}

std::vector<std::string> names_of(const Tabment& t) {
  return Scheme_util::names_s(Tab_tree::type_t(t));
}

// The names of the own components of the elements of a collection of
// element scheme s.
std::vector<std::string> element_names(const scheme& s) {
  return Scheme_util::names_s(Tuple_s(Scheme_util::ele_comps_s(s)));
}

// Whether a tag of the name over a value equal to v lies inside t.
bool meets(const Tabment& t, const std::string& name, const value& v, int depth) {
  check_depth(depth, "value_helper_n");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return false;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple())
        if (meets(c, name, v, depth + 1)) return true;
      return false;
    case tbt_kind::Coll_t:
      return Types_util::tabc_exists([&](const Tabment& x) { return meets(x, name, v, depth + 1); },
                                     t.coll_contents());
    case tbt_kind::Alternate_t:
      return meets(t.alt_tbt(), name, v, depth + 1);
    case tbt_kind::Tag0: {
      const Tabment& x = t.tag_tbt();
      if (x.kind() == tbt_kind::El_tab) return t.tag_name() == name && generic_equal(x.el(), v);
      return meets(x, name, v, depth + 1);
    }
  }
  return false;
}

// Calls f on the value of every tag of the name over a value inside t.
template <class F>
void each_named_value(const Tabment& t, const std::string& name, int depth, const F& f) {
  check_depth(depth, "value_helper_n");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) each_named_value(c, name, depth + 1, f);
      return;
    case tbt_kind::Coll_t:
      Types_util::tabc_iter([&](const Tabment& x) { each_named_value(x, name, depth + 1, f); },
                            t.coll_contents());
      return;
    case tbt_kind::Alternate_t:
      each_named_value(t.alt_tbt(), name, depth + 1, f);
      return;
    case tbt_kind::Tag0: {
      const Tabment& x = t.tag_tbt();
      if (x.kind() == tbt_kind::El_tab) {
        if (t.tag_name() == name) f(x.el());
        return;
      }
      each_named_value(x, name, depth + 1, f);
      return;
    }
  }
}

// A text that two values share exactly when they are structurally equal;
// none for NaN, which equals nothing.
std::optional<std::string> value_key(const value& v) {
  std::string k(1, static_cast<char>(v.kind()));
  const auto add_int = [&k](const Strint::t& n) { k += Strint::string_of_strint(n); };
  switch (v.kind()) {
    case value_kind::Bar:
      break;
    case value_kind::Int_v:
      add_int(v.as_int());
      break;
    case value_kind::Float_v: {
      double f = v.as_float();
      if (std::isnan(f)) return std::nullopt;
      if (f == 0) f = 0;  // 0.0 and -0.0 are equal
      char bytes[sizeof f];
      std::memcpy(bytes, &f, sizeof f);
      k.append(bytes, sizeof f);
      break;
    }
    case value_kind::Ratio_v:
      add_int(v.as_ratio().num);
      k += '/';
      add_int(v.as_ratio().den);
      break;
    case value_kind::Bool_v:
      k += v.as_bool() ? '1' : '0';
      break;
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v:
      k += v.as_text();
      break;
  }
  return k;
}

// The hash of value_key(v), computed without making the key for the common
// kinds: two values of one key hash alike. False for NaN (no key).
bool key_hash(const value& v, uint64_t& h) {
  const auto mix = [](uint64_t kind, uint64_t x) {
    x ^= kind * 0x9E3779B97F4A7C15ull;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return x;
  };
  const auto kind = static_cast<uint64_t>(v.kind()) + 1;
  switch (v.kind()) {
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v:
      h = mix(kind, std::hash<std::string_view>{}(v.as_text()));
      return true;
    case value_kind::Int_v: {
      // An integer held inline writes its value; any other is hashed by
      // its text, which an inline value of that text hashes alike.
      int64_t n = 0;
      if (Strint::inline_value(v.as_int(), n)) {
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, n);
        h = mix(kind, std::hash<std::string_view>{}(std::string_view(buf, static_cast<size_t>(res.ptr - buf))));
        return true;
      }
      h = mix(kind, std::hash<std::string>{}(Strint::string_of_strint(v.as_int())));
      return true;
    }
    default: {
      const std::optional<std::string> k = value_key(v);
      if (!k) return false;
      h = mix(kind, std::hash<std::string>{}(*k));
      return true;
    }
  }
}

// Whether a and b have one key (value_key(a) == value_key(b)); neither is NaN.
bool same_key(const value& a, const value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v:
      return a.as_text() == b.as_text();
    case value_kind::Int_v: {
      int64_t x = 0, y = 0;
      if (Strint::inline_value(a.as_int(), x) && Strint::inline_value(b.as_int(), y)) return x == y;
      break;
    }
    default:
      break;
  }
  return value_key(a) == value_key(b);
}

// The elements of a tree in pre-order (node, left, right), the order in
// which the element filter visits them, and per element its place in
// ascending (in-order) order.
void preorder(const tree_detail::Node* n, std::vector<const Tabment*>& out, std::vector<uint32_t>& rank,
              uint32_t& next) {
  // The tree is balanced: its height bounds the recursion.
  while (n != nullptr) {
    const std::size_t at = out.size();
    out.push_back(&n->elem);
    rank.push_back(0);
    preorder(n->left.get(), out, rank, next);
    rank[at] = next++;
    n = n->right.get();
  }
}

// The kept elements as contents, in the form the element filter gives.
tabc contents_of_kept(const tabc& k, std::vector<Tabment> kept) {
  if (k.kind() != tabc_kind::Tree_c) return Types_util::tablist_to_tabcontainer(std::move(kept));
  const collsym cs = k.tree().cs;
  const ctree r =
      cs == Set ? Tab_tree::list_to_ctree(kept, Set) : Tab_tree::list_to_ctree_bag(kept, cs);
  return Types_util::ctree_to_tabcont(r);
}

}  // namespace

// ------------------------------------------------------------ the index

struct sel_index::impl {
  // The elements of an indexed collection by the keys of the values they
  // hold under the name: one table of open addressing over the keys, each
  // key's elements chained in the order the element filter visits them
  // (an element once per key).
  struct entry {
    Tabment coll;  // keeps the indexed node alive
    bool built = false;
    std::vector<Tabment> listed;  // the elements of list contents
    std::vector<const Tabment*> elems;  // in the order the element filter visits them
    std::vector<uint32_t> rank;  // a set tree's: each element's place in ascending order
    static constexpr uint32_t none = UINT32_MAX;
    std::vector<uint32_t> slots;  // per slot: a key's first link, or none
    std::vector<uint64_t> hashes;  // per link: its key's hash
    std::vector<const value*> values;  // per link: a value of its key (alive in elems)
    std::vector<uint32_t> elem_of;  // per link: the element
    std::vector<uint32_t> next;  // per link: the key's next link, or none
    std::vector<uint32_t> last;  // per first link: its key's last link

    // The first link of the key of v with its hash h, or none.
    uint32_t first_link(const value& v, uint64_t h) const {
      const std::size_t mask = slots.size() - 1;
      for (std::size_t s = h & mask;; s = (s + 1) & mask) {
        const uint32_t l = slots[s];
        if (l == none) return none;
        if (hashes[l] == h && same_key(*values[l], v)) return l;
      }
    }

    void add(uint32_t i, const value& v) {
      uint64_t h = 0;
      if (!key_hash(v, h)) return;
      const std::size_t mask = slots.size() - 1;
      std::size_t s = h & mask;
      for (; slots[s] != none; s = (s + 1) & mask) {
        const uint32_t l = slots[s];
        if (hashes[l] != h || !same_key(*values[l], v)) continue;
        const uint32_t tail = last[l];
        if (elem_of[tail] == i) return;  // the element is chained already
        const auto link = static_cast<uint32_t>(elem_of.size());
        push(h, v, i);
        next[tail] = link;
        last[l] = link;
        return;
      }
      const auto link = static_cast<uint32_t>(elem_of.size());
      push(h, v, i);
      last[link] = link;
      slots[s] = link;
      if (2 * (link + 1) > slots.size()) grow();
    }

   private:
    void push(uint64_t h, const value& v, uint32_t i) {
      hashes.push_back(h);
      values.push_back(&v);
      elem_of.push_back(i);
      next.push_back(none);
      last.push_back(none);
    }
    // Twice the slots, the keys' first links placed anew.
    void grow() {
      std::vector<uint32_t> more(slots.size() * 2, none);
      const std::size_t mask = more.size() - 1;
      for (const uint32_t l : slots) {
        if (l == none) continue;
        std::size_t s = hashes[l] & mask;
        while (more[s] != none) s = (s + 1) & mask;
        more[s] = l;
      }
      slots = std::move(more);
    }
  };
  std::map<std::pair<const Tbt_node*, std::string>, entry> entries;
  // The entry asked for last (a join asks for one again and again).
  const Tbt_node* last_node = nullptr;
  const std::string* last_name = nullptr;
  entry* last = nullptr;
  int64_t min_count;
  int64_t built = 0;
  std::vector<uint32_t> places;  // kept_list's scratch

  explicit impl(int64_t m) : min_count(m) {}

  // The places in elems of the elements of the indexed entry e that hold
  // the value v, in the order the element filter visits them.
  static void places_of(const entry& e, const value& v, std::vector<uint32_t>& out) {
    out.clear();
    uint64_t h = 0;
    if (!key_hash(v, h)) return;
    for (uint32_t l = e.first_link(v, h); l != entry::none; l = e.next[l]) out.push_back(e.elem_of[l]);
  }

  // The elements of the indexed entry e that hold the value v, as contents
  // of the form of k, its collection's contents.
  static tabc kept_of(const entry& e, const tabc& k, const value& v);

  static void build(entry& e, const std::string& name) {
    const tabc& k = e.coll.coll_contents();
    if (k.kind() == tabc_kind::Tree_c) {
      uint32_t next = 0;
      preorder(k.tree().tree.get(), e.elems, e.rank, next);
      if (k.tree().cs != Set) std::vector<uint32_t>().swap(e.rank);
    } else {
      e.listed = Types_util::tabc_to_list(k);
      for (const Tabment& x : e.listed) e.elems.push_back(&x);
    }
    std::size_t size = 16;
    while (size < 2 * e.elems.size()) size *= 2;
    e.slots.assign(size, entry::none);
    e.hashes.reserve(e.elems.size());
    e.values.reserve(e.elems.size());
    e.elem_of.reserve(e.elems.size());
    e.next.reserve(e.elems.size());
    e.last.reserve(e.elems.size());
    // A row of tags names its members by numbers: each number's text is
    // compared with the name once, and the row's elements read in place.
    std::vector<std::pair<uint16_t, bool>> numbers;
    const auto named = [&](uint16_t no, const Tabment& member) {
      for (const auto& [n, is] : numbers)
        if (n == no) return is;
      const bool is = member.tag_name() == name;
      if (numbers.size() < 64) numbers.emplace_back(no, is);
      return is;
    };
    for (uint32_t i = 0; i < e.elems.size(); ++i) {
      const auto add = [&](const value& v) { e.add(i, v); };
      const Tabment& x = *e.elems[i];
      const Tabment* cells = nullptr;
      const uint16_t* nos = nullptr;
      if (!x.tag_row_parts(cells, nos)) {
        each_named_value(x, name, 0, add);
        continue;
      }
      const std::size_t n = x.tuple().size();
      for (std::size_t k = 0; k < n; ++k) {
        if (cells[k].kind() != tbt_kind::El_tab)
          each_named_value(cells[k], name, 2, add);
        else if (named(nos[k], x.tuple()[k]))
          add(cells[k].el());
      }
    }
    e.built = true;
  }

  // The built entry of the collection under the name: made at the first
  // ask when eager, else at the second (the first selection scans).
  entry* served(const Tabment& coll, const std::string& name, bool eager) {
    if (last != nullptr && last_node == coll.node() && *last_name == name) return last;
    auto [it, fresh] = entries.try_emplace({coll.node(), name});
    entry& e = it->second;
    if (fresh) {
      e.coll = coll;
      if (!eager) return nullptr;
    }
    if (!e.built) {
      build(e, name);
      ++built;
    }
    last_node = coll.node();
    last_name = &it->first.second;
    last = &e;
    return &e;
  }
};

sel_index::sel_index(int64_t min_count) : p_(std::make_unique<impl>(min_count)) {}
sel_index::~sel_index() = default;

int64_t sel_index::built() const { return p_->built; }

std::optional<tabc> sel_index::filter(const Tabment& coll, const std::string& name,
                                      const value& v) {
  const tabc& k = coll.coll_contents();
  if (k.kind() == tabc_kind::Empty_c || k.kind() == tabc_kind::One_c) return std::nullopt;
  if (Cmp_tab::tabc_len(k) < p_->min_count) return std::nullopt;
  const impl::entry* e = p_->served(coll, name, false);
  if (e == nullptr) return std::nullopt;
  return impl::kept_of(*e, k, v);
}

bool sel_index::kept_list(const Tabment& coll, const std::string& name, const value& v,
                          std::vector<Tabment>& out) {
  const tabc& k = coll.coll_contents();
  const bool list = k.kind() == tabc_kind::List_c;
  const bool set = k.kind() == tabc_kind::Tree_c && k.tree().cs == Set;
  if (!list && !set) return false;
  if (Cmp_tab::tabc_len(k) < p_->min_count) return false;
  const impl::entry* e = p_->served(coll, name, true);
  std::vector<uint32_t>& at = p_->places;
  impl::places_of(*e, v, at);
  out.clear();
  if (list) {
    for (const uint32_t i : at) out.push_back(*e->elems[i]);
    return true;
  }
  // The set built of the kept elements holds them in ascending order, one
  // of equal ones: where two are equal, the builder decides.
  if (at.size() > 1)
    std::sort(at.begin(), at.end(), [e](uint32_t x, uint32_t y) { return e->rank[x] < e->rank[y]; });
  for (const uint32_t i : at) out.push_back(*e->elems[i]);
  for (std::size_t i = 1; i < out.size(); ++i)
    if (Cmp_tab::cmp_tabment(out[i - 1], out[i]) >= 0) {
      out = Types_util::tabc_to_list(impl::kept_of(*e, k, v));
      return true;
    }
  return true;
}

tabc sel_index::impl::kept_of(const entry& e, const tabc& k, const value& v) {
  std::vector<uint32_t> at;
  places_of(e, v, at);
  std::vector<Tabment> kept;
  kept.reserve(at.size());
  for (const uint32_t i : at) kept.push_back(*e.elems[i]);
  return contents_of_kept(k, std::move(kept));
}

// ------------------------------------------------------------ one condition

std::vector<value> value_helper_n(std::vector<value> found, const std::string& name,
                                  const Tabment& t) {
  std::vector<value> met;
  each_named_value(t, name, 0, [&met](const value& v) { met.push_back(v); });
  std::vector<value> out(met.rbegin(), met.rend());
  out.insert(out.end(), std::make_move_iterator(found.begin()),
             std::make_move_iterator(found.end()));
  return out;
}

bool holds_value_n(const Tabment& t, const std::string& name, const value& v) {
  return meets(t, name, v, 0);
}

namespace {

struct condition {
  const std::string& name;
  const value& v;
  sel_index* index;
};

tabc kept_elements(const Tabment& coll, const condition& c) {
  if (c.index != nullptr)
    if (std::optional<tabc> r = c.index->filter(coll, c.name, c.v)) return *std::move(r);
  return Types_util::tabc_filter([&c](const Tabment& x) { return meets(x, c.name, c.v, 0); },
                                 coll.coll_contents());
}

Tabment hsel(const Tabment& t, const condition& c, int depth) {
  check_depth(depth, "hsel0");
  if (!has(names_of(t), c.name)) return t;
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Alternate_t:
      throw Fehler("hsel0 nicht definiert");
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      for (const Tabment& x : t.tuple()) l.push_back(hsel(x, c, depth + 1));
      for (const Tabment& x : l)
        if (x.kind() == tbt_kind::Empty_t) return Empty_t;
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return t;
      const scheme& s = t.coll_scheme();
      const bool own = has(element_names(s), c.name);
      if (!own && !has(Scheme_util::names_s(s), c.name)) throw Fehler("hsel0 nicht definiert");
      const tabc kept = kept_elements(t, c);
      if (own) return Coll_t(t.coll_sym(), s, kept);
      const tabc selected = Types_util::tabc_map_cont(
          [&](const Tabment& x) { return hsel(x, c, depth + 1); }, t.coll_sym(), kept);
      return Coll_t(t.coll_sym(), s,
                    Types_util::tabc_filter(
                        [](const Tabment& x) { return x.kind() != tbt_kind::Empty_t; }, selected));
    }
    case tbt_kind::Tag0:
      if (t.tag_tbt().kind() == tbt_kind::El_tab)
        throw Fehler(" nur in Kollektionen kann man selektieren");
      return Tag0(t.tag_name(), hsel(t.tag_tbt(), c, depth + 1));
  }
  return t;
}

bool tagged_value(const Tabment& t) {
  return t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::El_tab;
}

Tabment seleq_at(const Tabment& data, const Tabment& sel, sel_index* index, int depth) {
  check_depth(depth, "seleq");
  if (data.kind() == tbt_kind::Tag0)
    return Tag0(data.tag_name(), seleq_at(data.tag_tbt(), sel, index, depth + 1));
  if (tagged_value(sel)) return hsel(data, {sel.tag_name(), sel.tag_tbt().el(), index}, 0);
  if (sel.kind() == tbt_kind::Coll_t && sel.coll_sym() == S1) {
    const tabc& k = sel.coll_contents();
    if (k.kind() == tabc_kind::Empty_c) return data;
    if (k.kind() == tabc_kind::One_c && tagged_value(k.one()))
      return hsel(data, {k.one().tag_name(), k.one().tag_tbt().el(), index}, 0);
  }
  if (sel.kind() == tbt_kind::Tuple_t) {
    Tabment r = data;
    for (const Tabment& part : sel.tuple()) r = seleq_at(r, part, index, depth + 1);
    return r;
  }
  const std::vector<std::string> in_data = names_of(Scheme_util::ele_comps_deep_t(data));
  const std::vector<std::string> in_sel = names_of(Scheme_util::ele_comps_deep_t(sel));
  const bool shared = std::any_of(in_data.begin(), in_data.end(),
                                  [&in_sel](const std::string& n) { return has(in_sel, n); });
  if (!shared) return data;
  Trace::out_text() << Types_print::ppflat(data) << "\n" << Types_print::ppflat(sel) << std::endl;
  throw Fehler("seleq nicht definiert");
}

}  // namespace

Tabment hsel0(const Tabment& t, const std::string& name, const value& v, sel_index* index) {
  return hsel(t, {name, v, index}, 0);
}

Tabment seleq(const Tabment& data, const Tabment& sel, sel_index* index) {
  return seleq_at(data, sel, index, 0);
}

Tabment seleq_t(const Tabment& data, const Tabment& arg) {
  if (arg.kind() != tbt_kind::Tuple_t || arg.tuple().empty()) throw Fehler("seleq_t");
  const std::vector<std::string> names = Scheme_util::names_s(scheme_of_tbt(arg.tuple().front()));
  const std::size_t nvalues = arg.tuple().size() - 1;
  if (names.size() != nvalues) Raise::list_map2();
  std::vector<Tabment> tags;
  tags.reserve(nvalues);
  for (std::size_t i = 0; i < nvalues; ++i) tags.push_back(Tag0(names[i], arg.tuple()[i + 1]));
  const Tabment sel = tags.size() == 1 ? tags.front() : Tuple_t(std::move(tags));
  return seleq(data, sel);
}

Tabment selprojeq(const Tabment& data, const Tabment& sel, sel_index* index) {
  const std::vector<std::string> names =
      Scheme_util::names_dtd_s(Scheme_util::dtd_t(sel), Tab_tree::type_t(sel));
  return proj_n_minus_t(seleq(data, sel, index), names);
}

// ------------------------------------------------------- by word lists

namespace {

bool is_true(const Tabment& t) {
  return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Bool_v && t.el().as_bool();
}
bool is_false(const Tabment& t) {
  return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Bool_v && !t.el().as_bool();
}

struct word_sel {
  bool keep;  // sel keeps the elements holding the entry, sel_minus drops them
  const dtd& d;
  const Tabment& entry;

  bool contains(const Tabment& x) const { return is_true(in_t(entry, x)); }
  bool lacks(const Tabment& x) const { return is_false(in_t(entry, x)); }

  Tabment walk(const Tabment& t, int depth) const {
    check_depth(depth, keep ? "sel_t" : "sel_minus_t");
    const auto again = [&](const Tabment& x) { return walk(x, depth + 1); };
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        return t;
      case tbt_kind::Tuple_t:
        return detail::map_tuple(t, again);
      case tbt_kind::Alternate_t:
        return Alternate_t(t.alt_schemes(), again(t.alt_tbt()));
      case tbt_kind::Tag0:
        return Tag0(t.tag_name(), again(t.tag_tbt()));
      case tbt_kind::Coll_t:
        return Coll_t(t.coll_sym(), t.coll_scheme(), filter(t, depth));
    }
    return t;
  }

  tabc filter(const Tabment& t, int depth) const {
    const tabc& k = t.coll_contents();
    if (Scheme_util::flat_s(t.coll_scheme(), d)) {
      if (keep) return Types_util::tabc_filter([this](const Tabment& x) { return contains(x); }, k);
      return Types_util::tabc_filter([this](const Tabment& x) { return lacks(x); }, k);
    }
    const tabc decided = Types_util::tabc_map_cont(
        [&](const Tabment& x) -> Tabment {
          const bool own = contains(Scheme_util::ele_comps_t(x));
          if (keep) {
            if (own) return x;
            if (lacks(x)) return Empty_t;
            return walk(x, depth + 1);
          }
          if (own) return Empty_t;
          return walk(x, depth + 1);
        },
        t.coll_sym(), k);
    return Types_util::tabc_filter([](const Tabment& x) { return x.kind() != tbt_kind::Empty_t; },
                                   decided);
  }
};

Tabment select_words(bool keep, const Tabment& t, const Tabment& w, const char* refused) {
  const dtd d = Scheme_util::dtd_t(t);
  std::vector<Tabment> entries;
  if (w.kind() == tbt_kind::El_tab) {
    entries.push_back(w);
  } else if (w.kind() == tbt_kind::Coll_t) {
    entries = Types_util::tabc_to_list(w.coll_contents());
  } else {
    throw Fehler(refused);
  }
  Tabment r = t;
  for (const Tabment& e : entries) r = word_sel{keep, d, e}.walk(r, 0);
  return r;
}

}  // namespace

Tabment sel_t(const Tabment& t, const Tabment& w) {
  return select_words(true, t, w, "sel_t Keine Liste von Worten");
}

Tabment sel_minus_t(const Tabment& t, const Tabment& w) {
  return select_words(false, t, w, "sel_minus_t Keine Liste von Worten");
}

}  // namespace Tab_oper
