// The node types behind the handles of values, schemes and Tabments, their
// constructors and accessors, the shared constants, the depth check of
// recursive walks, and the generic structural order.
//
// Invariants: nodes never change after construction; releasing a deeply
// nested Tabment runs in bounded stack (children go to a per-thread reclaim
// loop instead of being freed inside their parent's destructor); an accessor
// used on the wrong kind fails with Assert_failure.
#include "core/types/types.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "core/types/lazy_list.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/depth_guard.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/run_limits.hpp"

namespace Types {

namespace {

struct Inj_node : Scheme_node {
  explicit Inj_node(std::string n) : Scheme_node(scheme_kind::Inj), name(std::move(n)) {}
  std::string name;
};
struct Coll_s_node : Scheme_node {
  Coll_s_node(collsym c, scheme e) : Scheme_node(scheme_kind::Coll_s), cs(c), elem(std::move(e)) {}
  collsym cs;
  scheme elem;
};
struct List_s_node : Scheme_node {
  List_s_node(scheme_kind k, std::vector<scheme> l) : Scheme_node(k), l(std::move(l)) {}
  std::vector<scheme> l;
};

// Releasing a Tabment may release a long chain of nested nodes. A node
// freed within a few levels of the first one frees its children in place,
// as their handles go; deeper down, node destructors hand the children that
// they alone hold to the reclaim loop of their thread instead of releasing
// them in place, so that freeing deep data runs in bounded stack.
struct Reclaim {
  std::vector<Tabment> tbts;
  std::vector<tabc> conts;
};
thread_local Reclaim* reclaim_ = nullptr;
// The nodes being freed one inside another on this thread (the reclaim loop
// counts again from none).
thread_local int freeing_ = 0;
// The levels of nodes freed in place, and of those the levels whose
// contents are (a tree of contents nests as deep as it is high).
constexpr int freed_in_place = 32;
constexpr int contents_in_place = 4;

void drain(Reclaim& r) {
  while (!r.tbts.empty() || !r.conts.empty()) {
    if (!r.tbts.empty()) {
      const Tabment t = std::move(r.tbts.back());
      r.tbts.pop_back();
    } else {
      const tabc c = std::move(r.conts.back());
      r.conts.pop_back();
    }
  }
}

template <class T>
void defer(std::vector<T> Reclaim::*list, T&& x) {
  if (reclaim_ != nullptr) {
    (reclaim_->*list).push_back(std::move(x));
    return;
  }
  // Freeing runs in destructors: its own allocations must never fail a run.
  const Run_limits::No_throw quiet;
  Reclaim r;
  reclaim_ = &r;
  const int outer = freeing_;
  freeing_ = 0;
  (r.*list).push_back(std::move(x));
  drain(r);
  freeing_ = outer;
  reclaim_ = nullptr;
}

// A child whose node this handle alone keeps alive is released by the loop
// once the freeing is deep; above that its handle frees it in place.
void release_child(Tabment& t) {
  if (freeing_ < freed_in_place || !t.sole_handle()) return;
  defer(&Reclaim::tbts, std::move(t));
}

void release_contents(tabc& c) {
  if (c.kind() == tabc_kind::Empty_c || freeing_ < contents_in_place) return;
  defer(&Reclaim::conts, std::move(c));
}

struct Coll_node : Tbt_node {
  Coll_node(collsym c, scheme s, tabc x)
      : Tbt_node(tbt_kind::Coll_t), cs(c), s(std::move(s)), contents(std::move(x)) {}
  ~Coll_node() { release_contents(contents); }
  collsym cs;
  scheme s;
  tabc contents;
};
struct Alt_node : Tbt_node {
  Alt_node(std::vector<scheme> l, Tabment t)
      : Tbt_node(tbt_kind::Alternate_t), l(std::move(l)), t(std::move(t)) {}
  ~Alt_node() { release_child(t); }
  std::vector<scheme> l;
  Tabment t;
};
}  // namespace

Tag_base::~Tag_base() { release_child(t); }

namespace {
// A tag of a numbered name holding an element that needs no node: the head
// (with the name's number) and the handle.
static_assert(sizeof(Tag_base) == 16);

}  // namespace

std::atomic<const std::string*> tag_names::texts[Name_node::no_number] = {};

namespace {
// The numbered names: each text once, numbers 1 .. 65535 in the order they
// were first asked for, kept for the life of the process. A number is
// published (release) before any tag holds it, so a reader on any thread
// that has the tag finds its text.
// (The texts by number are in tag_names::texts, which needs no construction
// and no destruction, so that tags may outlive every other static.)
struct Numbered_names {
  std::mutex lock;
  std::unordered_map<std::string, uint16_t> by_text;
};
Numbered_names& numbered() {
  static Numbered_names* const n = new Numbered_names;  // never freed: tags may outlive statics
  return *n;
}

// The number first given to the name, or no_number when it gets none: too
// long, or every number taken.
[[gnu::noinline]] uint32_t number_given(const Name_node& name) {
  uint32_t no = Name_node::no_number;
  if (name.s.size() <= numbered_name_bytes) {
    Numbered_names& all = numbered();
    const std::lock_guard<std::mutex> hold(all.lock);
    const auto found = all.by_text.find(name.s);
    if (found != all.by_text.end()) {
      no = found->second;
    } else if (all.by_text.size() + 1 < Name_node::no_number) {
      no = static_cast<uint32_t>(all.by_text.size() + 1);
      const auto it = all.by_text.emplace(name.s, static_cast<uint16_t>(no)).first;
      tag_names::texts[no].store(&it->first, std::memory_order_release);
    }
  }
  name.no.store(no, std::memory_order_release);
  return no;
}

// The number of the name (asked for once per shared_name), 0 when it has
// none: too long, or every number taken.
inline uint16_t number_of(const Name_node& name) {
  uint32_t no = name.no.load(std::memory_order_acquire);
  if (no == 0) [[unlikely]]
    no = number_given(name);
  return no == Name_node::no_number ? 0 : static_cast<uint16_t>(no);
}


// The block of Tag0_el: the element first, its tag right behind it.
constexpr std::size_t tag_el_bytes = sizeof(El_node) + sizeof(Tag_shared_node);
static_assert(sizeof(El_node) % alignof(Tag_shared_node) == 0 && sizeof(Tbt_node) == 8);
// A reader's cell: 40 bytes, the value's word inside.
static_assert(tag_el_bytes == 40);

// Frees the block of an element and its tag, both gone.
void free_tag_el(El_node* e) {
  e->~El_node();
  ::operator delete(static_cast<void*>(e), tag_el_bytes);
}

// The tag of such a block is gone: its name is let go and its reference to
// the element given back; the block stays while a handle holds the element.
// (The tag's handle of its element is not destroyed: it is the reference
// given back here.)
void drop_tag_el(Tbt_node* n) {
  auto* const t = static_cast<Tag_shared_node*>(n);
  auto* const e = reinterpret_cast<El_node*>(reinterpret_cast<char*>(t) - sizeof(El_node));
  t->name.~Rc();
  if (e->rc_.fetch_sub(1, std::memory_order_acq_rel) == 1) free_tag_el(e);
}

// Destroys a node of type N and frees its block of the given size.
template <class N>
void destroy(Tbt_node* n, std::size_t bytes = sizeof(N)) {
  static_cast<N*>(n)->~N();
  ::operator delete(static_cast<void*>(n), bytes);
}

template <class N>
const N& as(const Tbt_node* n, tbt_kind k) {
  if (n == nullptr || n->kind != k) throw Never("Types: Tabment accessor on wrong constructor");
  return static_cast<const N&>(*n);
}

template <class N>
const N& as_s(const Scheme_node* n, scheme_kind k) {
  if (n == nullptr || n->kind != k) throw Never("Types: scheme accessor on wrong constructor");
  return static_cast<const N&>(*n);
}

}  // namespace

// ---------------------------------------------------------------- values

void value::wrong_kind() { throw Never("Types: value accessor on the wrong kind"); }

void value::free_box(uintptr_t w) noexcept {
  const uintptr_t p = w & ~value_word::tag_mask;
  switch (w & value_word::tag_mask) {
    case value_word::text_tag: delete reinterpret_cast<const Text_box*>(p); return;
    case value_word::ratio_tag: delete reinterpret_cast<const Ratio_box*>(p); return;
    default: delete reinterpret_cast<const Float_box*>(p); return;
  }
}

namespace {
// A fresh record with its first count taken.
template <class B, class... A>
const B* first_count(A&&... a) {
  const B* const b = new B(std::forward<A>(a)...);
  b->rc_.store(1, std::memory_order_relaxed);
  return b;
}
}  // namespace

value Int_v(Strint::t n) {
  value v;
  ::new (&v.u_.i) Strint::t(std::move(n));
  return v;
}
value Float_v(double f) { return value::of_record(first_count<Float_box>(f), value_word::float_tag); }
value Ratio_v(Strint::t num, Strint::t den) {
  return value::of_record(first_count<Ratio_box>(ratio{std::move(num), std::move(den)}), value_word::ratio_tag);
}
value Bool_v(bool b) {
  value v;
  v.u_.raw.w = b ? value_word::true_word : value_word::false_word;
  return v;
}

value value::boxed_text(value_kind k, std::string s) {
  return of_record(first_count<Text_box>(k, std::move(s)), value_word::text_tag);
}
value String_v(std::string s) { return value::boxed_text(value_kind::String_v, std::move(s)); }
value Stringi_v(std::string s) { return value::boxed_text(value_kind::Stringi_v, std::move(s)); }
value Onr_v(std::string s) { return value::boxed_text(value_kind::Onr_v, std::move(s)); }

// ---------------------------------------------------------------- schemes

const scheme Mixe_s{Velk::make_rc<const Scheme_node>(scheme_kind::Mixe_s)};
const scheme Mix_s{Velk::make_rc<const Scheme_node>(scheme_kind::Mix_s)};

const std::string& scheme::inj_name() const { return as_s<Inj_node>(n_.get(), scheme_kind::Inj).name; }
collsym scheme::coll_sym() const { return as_s<Coll_s_node>(n_.get(), scheme_kind::Coll_s).cs; }
const scheme& scheme::coll_elem() const {
  return as_s<Coll_s_node>(n_.get(), scheme_kind::Coll_s).elem;
}
const std::vector<scheme>& scheme::schemes() const {
  if (n_ && (n_->kind == scheme_kind::Tuple_s || n_->kind == scheme_kind::Alternate_s))
    return static_cast<const List_s_node&>(*n_).l;
  throw Never("Types: scheme list accessor on wrong constructor");
}

scheme Inj(std::string name) { return scheme(Velk::make_rc<const Inj_node>(std::move(name))); }
scheme Coll_s(collsym c, scheme elem) {
  return scheme(Velk::make_rc<const Coll_s_node>(c, std::move(elem)));
}
scheme Tuple_s(std::vector<scheme> l) {
  return scheme(Velk::make_rc<const List_s_node>(scheme_kind::Tuple_s, std::move(l)));
}
scheme Alternate_s(std::vector<scheme> l) {
  return scheme(Velk::make_rc<const List_s_node>(scheme_kind::Alternate_s, std::move(l)));
}

// --------------------------------------------------------------- Tabments

Tabment numbered_tag_node(uint16_t no, Tabment t);

// Builds a tuple node: one block for the head and n members, the members
// made by the caller's filler in order. A filler that throws leaves no node
// behind (the members made so far are destroyed and the block freed).
struct Tuple_build {
  static std::size_t bytes(std::size_t n) { return sizeof(Tuple_node) + n * sizeof(Tabment); }
  // A row of tags: its elements and names behind the members.
  static std::size_t tag_row_bytes(std::size_t n) {
    if (n <= 2) return bytes(2 * n);  // the names beside the count
    return bytes(2 * n) + (n * sizeof(uint16_t) + sizeof(Tabment) - 1) / sizeof(Tabment) * sizeof(Tabment);
  }

  // Whether every member's word can hold its element's address in the
  // block of a row of n tags.
  static bool fits_member_words(const void* block, std::size_t n) {
    return reinterpret_cast<uintptr_t>(block) + tag_row_bytes(n) <= tbt_word::address_bits;
  }

  // A row of n tags: the names' numbers and the elements, made by the
  // caller's filler in order. Each member's word is its element's address
  // and distance (see Tabment); the members count nothing, as the row's
  // own count keeps them.
  template <class Fill>
  static Tabment make_tag_row(std::size_t n, const uint16_t* names, Fill&& fill) {
    void* const block = ::operator new(tag_row_bytes(n));
    if (!fits_member_words(block, n)) {
      // An address beyond what a member's word holds: tag nodes instead.
      ::operator delete(block, tag_row_bytes(n));
      return make(n, [&](std::size_t i) { return numbered_tag_node(names[i], fill(i)); });
    }
    Tabment* const e = reinterpret_cast<Tabment*>(static_cast<char*>(block) + bytes(n));
    std::size_t made = 0;
    try {
      for (; made < n; ++made) ::new (static_cast<void*>(e + made)) Tabment(fill(made));
    } catch (...) {
      while (made > 0) e[--made].~Tabment();
      ::operator delete(block, tag_row_bytes(n));
      throw;
    }
    return seal_tag_row(block, n, names);
  }

  // The row of tags in the block (which fits_member_words) whose n
  // elements are made in their places: the head, the names' numbers and
  // the members' words.
  static Tabment seal_tag_row(void* block, std::size_t n, const uint16_t* names) {
    auto* const t = ::new (block) Tuple_node(static_cast<uint32_t>(n));
    t->bits = Tbt_node::layout::tag_row;
    Tabment* const e = t->members() + n;
    std::memcpy(t->tag_names(), names, n * sizeof(uint16_t));
    Tabment* const m = t->members();
    // The first element's word; each next one lies a word further on, both
    // in its address and in its distance from the head (the address stays
    // below the distance's bits: fits_member_words).
    uintptr_t w = reinterpret_cast<uintptr_t>(e) | tbt_word::member_tag |
                  (uintptr_t{bytes(n) / sizeof(Tabment)} << tbt_word::distance_shift);
    constexpr uintptr_t next = sizeof(Tabment) | (uintptr_t{1} << tbt_word::distance_shift);
    for (std::size_t i = 0; i < n; ++i, w += next) ::new (static_cast<void*>(m + i)) Tabment(Tabment::adopt(w));
    return Tabment(Rc<const Tbt_node>(t));
  }

  template <class Fill>
  static Tabment make(std::size_t n, Fill&& fill) {
    if (n > UINT32_MAX) throw Invalid_argument("Types.Tuple_t: too many members");
    void* const block = ::operator new(bytes(n));
    auto* const t = ::new (block) Tuple_node(static_cast<uint32_t>(n));
    Tabment* const m = t->members();
    std::size_t made = 0;
    try {
      for (; made < n; ++made) ::new (static_cast<void*>(m + made)) Tabment(fill(made));
    } catch (...) {
      while (made > 0) m[--made].~Tabment();
      ::operator delete(block, bytes(n));
      throw;
    }
    return Tabment(Rc<const Tbt_node>(t));
  }

  static void free(Tuple_node* t) {
    const std::size_t b = t->has(Tbt_node::layout::tag_row) ? tag_row_bytes(t->m.size()) : bytes(t->m.size());
    t->~Tuple_node();
    ::operator delete(static_cast<void*>(t), b);
  }
};

namespace {
// Lets go of a row's handle of one of its cells (the handle is not used
// again). A cell whose last handle this was and that holds no handle of
// its own (an element; a tag of a numbered name over an element held in
// its handle; a tag and its element made in one block) is freed here, as
// free_node would free it, without the general freeing's dispatch; any
// other node goes there.
inline void release_cell(Tabment& x) {
  const uintptr_t w = x.word();
  if (!Tabment::is_node(w)) {
    x.~Tabment();
    return;
  }
  auto* const n = reinterpret_cast<Tbt_node*>(w);
  if (n->rc_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (n->kind == tbt_kind::Tag0) {
    if (n->has(Tbt_node::layout::one_block)) return drop_tag_el(n);
    // Its element is held in its handle: nothing to destroy.
    if (n->name_no != 0) return ::operator delete(static_cast<void*>(n), sizeof(Tag_base));
  } else if (n->kind == tbt_kind::El_tab) {
    if (n->has(Tbt_node::layout::one_block)) return free_tag_el(static_cast<El_node*>(n));
    return destroy<El_node>(n);
  }
  delete n;
}
}  // namespace

// Members that their tuple alone holds go to the reclaim loop first where
// the freeing is deep, so that a deep chain of tuples is freed in bounded
// stack.
Tuple_node::~Tuple_node() {
  const std::size_t n = m.size();
  // A row of tags: the members are the row's own words and count nothing
  // (they are left as they are); only the elements behind them are released.
  Tabment* const x = has(layout::tag_row) ? members() + n : members();
  if (freeing_ >= freed_in_place)
    for (std::size_t i = 0; i < n; ++i) release_child(x[i]);
  for (std::size_t i = n; i > 0; --i) release_cell(x[i - 1]);
}

namespace {
void free_node(Tbt_node* n) {
  switch (n->kind) {
    case tbt_kind::El_tab:
      // An element of a Tag0_el block outlived its tag.
      if (n->has(Tbt_node::layout::one_block)) return free_tag_el(static_cast<El_node*>(n));
      return destroy<El_node>(n);
    case tbt_kind::Tuple_t: return Tuple_build::free(static_cast<Tuple_node*>(n));
    case tbt_kind::Coll_t: return destroy<Coll_node>(n);
    case tbt_kind::Alternate_t: return destroy<Alt_node>(n);
    case tbt_kind::Tag0:
      if (n->has(Tbt_node::layout::one_block)) return drop_tag_el(n);
      // A tag of a numbered name holds an element held in its handle:
      // nothing to destroy.
      if (n->name_no != 0) return ::operator delete(static_cast<void*>(n), sizeof(Tag_base));
      if (n->has(Tbt_node::layout::name_shared)) return destroy<Tag_shared_node>(n);
      return destroy<Tag_node>(n);
    case tbt_kind::Empty_t: break;
  }
  // No node has the kind Empty_t: the empty Tabment is the empty handle.
  ::operator delete(static_cast<void*>(n));
}
}  // namespace

void Tbt_node::operator delete(Tbt_node* n, std::destroying_delete_t) {
  ++freeing_;
  free_node(n);
  --freeing_;
}

void Tabment::wrong_constructor() { throw Never("Types: Tabment accessor on wrong constructor"); }
collsym Tabment::coll_sym() const { return as<Coll_node>(np(), tbt_kind::Coll_t).cs; }
const scheme& Tabment::coll_scheme() const { return as<Coll_node>(np(), tbt_kind::Coll_t).s; }
const tabc& Tabment::coll_contents() const {
  return as<Coll_node>(np(), tbt_kind::Coll_t).contents;
}
const std::vector<scheme>& Tabment::alt_schemes() const {
  return as<Alt_node>(np(), tbt_kind::Alternate_t).l;
}
const Tabment& Tabment::alt_tbt() const { return as<Alt_node>(np(), tbt_kind::Alternate_t).t; }

namespace {
// A Tabment of a fresh node of type N, held by its first handle.
template <class N, class... A>
Tabment made(A&&... a) {
  return Tabment(Rc<const Tbt_node>(new N(std::forward<A>(a)...)));
}
}  // namespace

namespace {
// Whether an element of v is held in its handle: Bar is not (its word is
// the empty Tabment's).
bool held(const value& v) { return v.word() != 0 && value_word::is_plain(v.word()); }
}  // namespace

Tabment El_tab(value v) {
  if (!held(v)) return made<El_node>(std::move(v));
  Tabment t;
  ::new (&t.v_) value(std::move(v));
  return t;
}

const Tabment& truth_el(bool b) {
  static const Tabment yes = El_tab(Bool_v(true));
  static const Tabment no = El_tab(Bool_v(false));
  return b ? yes : no;
}
namespace {
// The number of the name of a tag that a row of tags can hold (a member of
// one, a tag of a numbered name), else 0.
uint16_t numbered_tag(const Tabment& t) {
  const uintptr_t w = t.word();
  if (tbt_word::is_member_tag(w)) {
    return Tabment::member_name_no(w);
  }
  if (!Tabment::is_node(w)) return 0;
  const auto* const n = reinterpret_cast<const Tbt_node*>(w);
  if (n->kind != tbt_kind::Tag0) return 0;
  if (n->name_no != 0) return n->name_no;
  if (n->has(Tbt_node::layout::name_shared)) return number_of(*static_cast<const Tag_shared_node*>(n)->name);
  return 0;
}
}  // namespace

uint16_t Tabment::node_tag_name_no() const { return numbered_tag(*this); }

namespace {
// The tuple of the members p[0 .. n): a pair of tags of numbered names is
// made a row of tags, so that rows made from rows keep the lean layout. (A
// longer row of tags keeps a copy of every element where tags of repeated
// values would share their nodes: it is made only where asked for.)
// Members handed over (a list of the caller's) are moved into the tuple.
template <bool move, class Members>
Tabment tuple_of(std::size_t n, Members& p) {
  if (n == 2) {
    uint16_t names[2];
    std::size_t i = 0;
    for (; i < n; ++i)
      if ((names[i] = numbered_tag(p[i])) == 0) break;
    if (i == n) return Tuple_build::make_tag_row(n, names, [&p](std::size_t k) -> const Tabment& { return p[k].tag_tbt(); });
  }
  if constexpr (move)
    return Tuple_build::make(n, [&p](std::size_t i) { return std::move(p[i]); });
  else
    return Tuple_build::make(n, [&p](std::size_t i) -> const Tabment& { return p[i]; });
}
}  // namespace

Tabment Tuple_t(std::vector<Tabment> l) { return tuple_of<true>(l.size(), l); }
Tabment Tuple_t(std::initializer_list<Tabment> l) {
  const Tabment* const p = l.begin();
  return tuple_of<false>(l.size(), p);
}
Tabment Tuple_t_moved(std::vector<Tabment>& l) {
  Tabment t = tuple_of<true>(l.size(), l);
  l.clear();
  return t;
}
Tabment Tuple_t(const tuple_members& l) { return tuple_of<false>(l.size(), l); }
Tabment Tuple_t_adopted(std::size_t n, const uintptr_t* words) {
  if (n == 2) {
    // A pair may be a row of tags: the general maker tells.
    std::vector<Tabment> l;
    try {
      l.reserve(2);
    } catch (...) {
      Tabment::drop_counts(words[0], 1);
      Tabment::drop_counts(words[1], 1);
      throw;
    }
    l.push_back(Tabment::adopt(words[0]));
    l.push_back(Tabment::adopt(words[1]));
    return tuple_of<true>(2, l);
  }
  try {
    return Tuple_build::make(n, [words](std::size_t i) { return Tabment::adopt(words[i]); });
  } catch (...) {
    // The block was not had (the members are made after it, and adopting
    // fails not): every count is still the caller's.
    for (std::size_t i = 0; i < n; ++i) Tabment::drop_counts(words[i], 1);
    throw;
  }
}

Tabment Tag_row_moved(const uint16_t* names, std::vector<Tabment>& elems) {
  const std::size_t n = elems.size();
  if (n < 2 || n > max_tag_row) throw Invalid_argument("Types.Tag_row_moved: row size");
  Tabment t = Tuple_build::make_tag_row(n, names, [&elems](std::size_t i) { return std::move(elems[i]); });
  elems.clear();
  return t;
}

Tag_row_maker::Tag_row_maker(std::size_t n, const uint16_t* names) : n_(n), names_(names) {
  if (n < 2 || n > max_tag_row) throw Invalid_argument("Types.Tag_row_moved: row size");
}

Tag_row_maker::~Tag_row_maker() {
  if (block_ != nullptr) ::operator delete(block_, Tuple_build::tag_row_bytes(n_));
}

// The elements lie behind the head and the members (see Tuple_build).
Tabment* Tag_row_maker::places() const noexcept {
  return reinterpret_cast<Tabment*>(static_cast<char*>(block_) + Tuple_build::bytes(n_));
}

Tabment* Tag_row_maker::begin() {
  if (block_ == nullptr) block_ = ::operator new(Tuple_build::tag_row_bytes(n_));
  return places();
}

void Tag_row_maker::drop(std::size_t k) noexcept {
  Tabment* const e = places();
  while (k > 0) e[--k].~Tabment();
}

namespace {
// The row of the n elements made in the block of a row of tags whose
// address a member's word cannot hold: tag nodes instead, as Tag_row_moved
// makes them; the block is given back either way.
[[gnu::noinline]] Tabment tag_row_of_tag_nodes(void* block, std::size_t n, const uint16_t* names) {
  Tabment* const e = reinterpret_cast<Tabment*>(static_cast<char*>(block) + Tuple_build::bytes(n));
  const auto give_back = [&] {
    for (std::size_t i = n; i > 0; --i) e[i - 1].~Tabment();
    ::operator delete(block, Tuple_build::tag_row_bytes(n));
  };
  try {
    Tabment t = Tuple_build::make(n, [&](std::size_t i) { return numbered_tag_node(names[i], std::move(e[i])); });
    give_back();
    return t;
  } catch (...) {
    give_back();
    throw;
  }
}
}  // namespace

Tabment Tag_row_maker::seal() {
  void* const block = block_;
  block_ = nullptr;
  if (Tuple_build::fits_member_words(block, n_)) [[likely]]
    return Tuple_build::seal_tag_row(block, n_, names_);
  return tag_row_of_tag_nodes(block, n_, names_);
}

uint16_t shared_name::number() const { return number_of(*n_); }

// A tag node of the numbered name no.
Tabment numbered_tag_node(uint16_t no, Tabment t) {
  if (t.is_held()) {
    auto* const n = new Tag_base(std::move(t));
    n->name_no = no;
    return Tabment(Rc<const Tbt_node>(n));
  }
  return made<Tag_node>(tag_names::text(no), std::move(t));
}
Tabment Coll_t(collsym c, scheme s, tabc contents) {
  return made<Coll_node>(c, std::move(s), std::move(contents));
}
Tabment Coll_t_known(collsym c, scheme s, tabc contents, uint8_t facts) {
  // Without its way, no collection says that it holds rows of single
  // values or that its elements ascend, and every walk that would stop on
  // it looks at the rows.
  constexpr uint8_t noted = coll_facts::value_rows | coll_facts::ascending;
  if ((facts & noted) != 0 && !Fast_ways::on(Fast_ways::way::value_rows_known))
    facts &= static_cast<uint8_t>(~noted);
  auto* const n = new Coll_node(c, std::move(s), std::move(contents));
  n->bits = facts;
  return Tabment(Rc<const Tbt_node>(n));
}
Tabment Alternate_t(std::vector<scheme> l, Tabment t) {
  return made<Alt_node>(std::move(l), std::move(t));
}
Tabment Tag0(std::string name, Tabment t) {
  return made<Tag_node>(std::move(name), std::move(t));
}
Tabment Tag0(const shared_name& name, Tabment t) {
  if (t.is_held()) {
    if (const uint16_t no = number_of(*name.n_)) {
      auto* const n = new Tag_base(std::move(t));
      n->name_no = no;
      return Tabment(Rc<const Tbt_node>(n));
    }
  }
  return made<Tag_shared_node>(name.n_, std::move(t));
}

Tabment Tag0_el(const shared_name& name, value v) {
  if (held(v)) return Tag0(name, El_tab(std::move(v)));
  void* const block = ::operator new(tag_el_bytes);
  El_node* e;
  try {
    e = ::new (block) El_node(std::move(v));
  } catch (...) {
    ::operator delete(block, tag_el_bytes);
    throw;
  }
  e->bits = Tbt_node::layout::one_block;
  // The tag's handle holds the element's first reference; nothing below
  // throws.
  auto* const t = ::new (static_cast<char*>(block) + sizeof(El_node))
      Tag_shared_node(name.n_, Tabment(Rc<const Tbt_node>(e)));
  t->bits |= Tbt_node::layout::one_block;
  return Tabment(Rc<const Tbt_node>(t));
}

shared_name::shared_name(std::string s) : n_(Velk::make_rc<const Name_node>(std::move(s))) {}

// ------------------------------------------------------ collection contents

tabc tabc::make_one(Tabment t) {
  tabc c;
  c.v_.emplace<1>(std::move(t));
  return c;
}
tabc tabc::make_list(clist l) {
  tabc c;
  c.v_.emplace<2>(Velk::make_rc<const Clist_node>(std::move(l)));
  return c;
}
tabc tabc::make_tree(ctree t) {
  tabc c;
  c.v_.emplace<3>(std::move(t));
  return c;
}

}  // namespace Types

namespace Types {

// ------------------------------------------------------- shared constants

const Strint::t& zahl_max() { return Velk_int::greatest_big_int(); }
const Strint::t& zahl_min() { return Velk_int::least_big_int(); }

const std::vector<std::string>& base_types() {
  static const std::vector<std::string> names{"TEXT", "WORT", "ZAHL", "PZAHL", "RATIO", "BOOL", "BAR", "ONR"};
  return names;
}

const std::vector<scheme>& base_schemes() {
  static const std::vector<scheme> schemes = [] {
    std::vector<scheme> l;
    for (const std::string& n : base_types()) l.push_back(Inj(n));
    return l;
  }();
  return schemes;
}

const std::vector<std::string>& mixe_base_types() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> l{"MIXE"};
    l.insert(l.end(), base_types().begin(), base_types().end());
    return l;
  }();
  return names;
}

const mpath& empty_mpath() {
  static const mpath path = std::make_shared<std::vector<mstep>>(1, mstep{mstep_kind::Mleaf, ""});
  return path;
}

void too_deep(const char* walk) { Depth_guard::overflow(walk); }

void check_deep(int depth, const char* walk) { Depth_guard::check(depth, walk); }

void assert_failure(const char* source, src_loc loc) {
  throw Assert_failure("\"" + std::string(source) + "\", line " + std::to_string(loc.line) +
                       ", column " + std::to_string(loc.column));
}

// --------------------------------------------- generic structural order

namespace {

int sign3(int c) { return (c > 0) - (c < 0); }

template <class T>
int cmp_plain(const T& a, const T& b) {
  return (a > b) - (a < b);
}

int cmp_text(const std::string& a, const std::string& b) { return sign3(a.compare(b)); }

// One structural walk. In total mode it orders (NaN equals NaN, shared nodes
// are equal at once); otherwise it only tells equal (0) from unequal (not 0),
// and NaN equals nothing.
struct Structural {
  bool total;
  int depth = 0;

  int flt(double a, double b) const {
    if (a < b) return -1;
    if (a > b) return 1;
    if (a == b) return 0;
    if (!total) return 1;
    const bool na = std::isnan(a);
    const bool nb = std::isnan(b);
    if (na && nb) return 0;
    return na ? -1 : 1;
  }

  int strint(const Strint::t& a, const Strint::t& b) const {
    const bool sa = Strint::sign(a);
    const bool sb = Strint::sign(b);
    if (sa != sb) return sa ? 1 : -1;
    const Strint::dlist da = Strint::digit_list(a);
    const Strint::dlist db = Strint::digit_list(b);
    const std::size_t n = std::min(da.size(), db.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (da[i] != db[i]) return static_cast<unsigned char>(da[i]) < static_cast<unsigned char>(db[i]) ? -1 : 1;
    }
    return cmp_plain(da.size(), db.size());
  }

  int rat(const ratio& a, const ratio& b) const {
    const int c = strint(a.num, b.num);
    return c != 0 ? c : strint(a.den, b.den);
  }

  int val(const value& a, const value& b) const {
    if (a.kind() != b.kind()) return cmp_plain(a.kind(), b.kind());
    // A shared record of a ratio or a text holds no float.
    if (a.box() != nullptr && a.box() == b.box()) return 0;
    switch (a.kind()) {
      case value_kind::Bar: return 0;
      case value_kind::Int_v: return strint(a.as_int(), b.as_int());
      case value_kind::Float_v: return flt(a.as_float(), b.as_float());
      case value_kind::Ratio_v: return rat(a.as_ratio(), b.as_ratio());
      case value_kind::Bool_v: return cmp_plain(a.as_bool(), b.as_bool());
      case value_kind::String_v:
      case value_kind::Stringi_v:
      case value_kind::Onr_v: return cmp_text(a.as_text(), b.as_text());
    }
    return 0;
  }

  template <class L, class F>
  int seq(const L& a, const L& b, F&& f) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      const int c = f(a[i], b[i]);
      if (c != 0) return c;
    }
    return cmp_plain(a.size(), b.size());
  }

  struct Level {
    int& d;
    Level(int& depth, const char* walk) : d(depth) { check_depth(++d, walk); }
    ~Level() { --d; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
  };

  // Schemes hold no floats, so a shared node is equal in both modes.
  int sch(const scheme& a, const scheme& b) {
    if (a.node() == b.node()) return 0;
    if (a.kind() != b.kind()) return cmp_plain(a.kind(), b.kind());
    const Level level(depth, "generic_compare");
    switch (a.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s: return 0;
      case scheme_kind::Inj: return cmp_text(a.inj_name(), b.inj_name());
      case scheme_kind::Coll_s: {
        const int c = cmp_plain(a.coll_sym(), b.coll_sym());
        return c != 0 ? c : sch(a.coll_elem(), b.coll_elem());
      }
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        return seq(a.schemes(), b.schemes(), [this](const scheme& x, const scheme& y) { return sch(x, y); });
    }
    return 0;
  }

  int schemes(const std::vector<scheme>& a, const std::vector<scheme>& b) {
    return seq(a, b, [this](const scheme& x, const scheme& y) { return sch(x, y); });
  }

  template <class L>
  int tbts(const L& a, const L& b) {
    return seq(a, b, [this](const Tabment& x, const Tabment& y) { return tbt(x, y); });
  }

  int tbt(const Tabment& a, const Tabment& b) {
    if (total && a.node() == b.node()) return 0;
    if (a.kind() != b.kind()) return cmp_plain(a.kind(), b.kind());
    const Level level(depth, "generic_compare");
    switch (a.kind()) {
      case tbt_kind::Empty_t: return 0;
      case tbt_kind::El_tab: return val(a.el(), b.el());
      case tbt_kind::Tuple_t: return tbts(a.tuple(), b.tuple());
      case tbt_kind::Coll_t: {
        int c = cmp_plain(a.coll_sym(), b.coll_sym());
        if (c == 0) c = sch(a.coll_scheme(), b.coll_scheme());
        return c != 0 ? c : cont(a.coll_contents(), b.coll_contents());
      }
      case tbt_kind::Alternate_t: {
        const int c = schemes(a.alt_schemes(), b.alt_schemes());
        return c != 0 ? c : tbt(a.alt_tbt(), b.alt_tbt());
      }
      case tbt_kind::Tag0: {
        const int c = cmp_text(a.tag_name(), b.tag_name());
        return c != 0 ? c : tbt(a.tag_tbt(), b.tag_tbt());
      }
    }
    return 0;
  }

  int clst(const clist& a, const clist& b) {
    const int c = cmp_plain(a.count, b.count);
    return c != 0 ? c : tbts(a.elems, b.elems);
  }

  int tree(const tab_tree& a, const tab_tree& b) {
    if (total && a.get() == b.get()) return 0;
    if (!a || !b) return cmp_plain(static_cast<bool>(a), static_cast<bool>(b));
    int c = tree(a->left, b->left);
    if (c == 0) c = tbt(a->elem, b->elem);
    if (c == 0) c = tree(a->right, b->right);
    return c != 0 ? c : cmp_plain(a->height, b->height);
  }

  int ctr(const ctree& a, const ctree& b) {
    int c = cmp_plain(a.count, b.count);
    if (c == 0) c = cmp_plain(a.cs, b.cs);
    return c != 0 ? c : tree(a.tree, b.tree);
  }

  int cont(const tabc& a, const tabc& b) {
    if (a.kind() != b.kind()) return cmp_plain(a.kind(), b.kind());
    switch (a.kind()) {
      case tabc_kind::Empty_c: return 0;
      case tabc_kind::One_c: return tbt(a.one(), b.one());
      case tabc_kind::List_c: return clst(a.list(), b.list());
      case tabc_kind::Tree_c: return ctr(a.tree(), b.tree());
    }
    return 0;
  }

  static int step(const mstep& a, const mstep& b) {
    const int c = cmp_plain(a.kind, b.kind);
    return c != 0 ? c : cmp_text(a.name, b.name);
  }

  // Paths are arrays: the shorter one first, then step by step.
  static int path(const mpath& a, const mpath& b) {
    const std::size_t na = a ? a->size() : 0;
    const std::size_t nb = b ? b->size() : 0;
    if (na != nb) return cmp_plain(na, nb);
    for (std::size_t i = 0; i < na; ++i) {
      const int c = step((*a)[i], (*b)[i]);
      if (c != 0) return c;
    }
    return 0;
  }
};

Structural ordering() { return Structural{true}; }
Structural equality() { return Structural{false}; }

}  // namespace

int generic_compare(const Strint::t& a, const Strint::t& b) { return ordering().strint(a, b); }
int generic_compare(const ratio& a, const ratio& b) { return ordering().rat(a, b); }
bool generic_equal(const ratio& a, const ratio& b) { return equality().rat(a, b) == 0; }
int generic_compare(const value& a, const value& b) { return ordering().val(a, b); }
bool generic_equal(const value& a, const value& b) { return equality().val(a, b) == 0; }
int generic_compare(collsym a, collsym b) { return cmp_plain(a, b); }
bool generic_equal(collsym a, collsym b) { return a == b; }
int generic_compare(const scheme& a, const scheme& b) { return ordering().sch(a, b); }
bool generic_equal(const scheme& a, const scheme& b) { return equality().sch(a, b) == 0; }
int generic_compare(const Tabment& a, const Tabment& b) { return ordering().tbt(a, b); }
bool generic_equal(const Tabment& a, const Tabment& b) { return equality().tbt(a, b) == 0; }
int generic_compare(const tabc& a, const tabc& b) { return ordering().cont(a, b); }
bool generic_equal(const tabc& a, const tabc& b) { return equality().cont(a, b) == 0; }
int generic_compare(const clist& a, const clist& b) { return ordering().clst(a, b); }
bool generic_equal(const clist& a, const clist& b) { return equality().clst(a, b) == 0; }
int generic_compare(const ctree& a, const ctree& b) { return ordering().ctr(a, b); }
bool generic_equal(const ctree& a, const ctree& b) { return equality().ctr(a, b) == 0; }
int generic_compare(const mstep& a, const mstep& b) { return Structural::step(a, b); }
bool generic_equal(const mstep& a, const mstep& b) { return Structural::step(a, b) == 0; }
int generic_compare(const mpath& a, const mpath& b) { return Structural::path(a, b); }
bool generic_equal(const mpath& a, const mpath& b) { return Structural::path(a, b) == 0; }

namespace tree_detail {
int generic_compare(const tab_tree& a, const tab_tree& b) { return ordering().tree(a, b); }
bool generic_equal(const tab_tree& a, const tab_tree& b) { return equality().tree(a, b) == 0; }
}  // namespace tree_detail

}  // namespace Types
