// The shared data types of the system: atomic values, Tabments, collection
// symbols, schemes, collection contents, rule lists and path expressions.
// All of them are immutable handles to shared nodes; nothing changes a node
// after it is built. Kind enums list the constructors in their defining
// order (constant constructors first), which generic comparison relies on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/util/base/rc.hpp"
#include "core/types/strint.hpp"
#include "core/util/depth_guard.hpp"

namespace Types {

using Velk::Rc;
using Velk::Rc_base;

// Failure kinds, shared with every unit.
using Velk::Assert_failure;
using Velk::Cant_determine_position;
using Velk::Div_avg_0;
using Velk::End_of_file;
using Velk::Exn;
using Velk::Failure;
using Velk::Fehler;
using Velk::Found_entry_exception;
using Velk::Invalid_argument;
using Velk::Never;
using Velk::Not_Coll;
using Velk::Not_found;
using Velk::Stack_overflow;
using Velk::Sys_error;
using Velk::Type_mis;
using Velk::Velk_parse_error;

// ---------------------------------------------------------------- values

enum class value_kind : uint8_t { Bar, Int_v, Float_v, Ratio_v, Bool_v, String_v, Stringi_v, Onr_v };

struct ratio {
  Strint::t num;
  Strint::t den;
};

// The shared records of the values that do not fit in a word: a value holds
// a handle to its record. A text's record says which of the three text kinds
// it is (beside the count, where it takes no room).
struct Ratio_box : Rc_base {
  explicit Ratio_box(ratio x) : r(std::move(x)) {}
  ratio r;
};
struct Text_box : Rc_base {
  Text_box(value_kind k, std::string x) : kind(k), s(std::move(x)) {}
  value_kind kind;
  std::string s;
};
struct Float_box : Rc_base {
  explicit Float_box(double x) : f(x) {}
  double f;
};

// The word of a value. Its low three bits tell what it holds:
//   xx1  an integer held in the word (the word is Strint's own word);
//   000  Bar when the word is 0, else an integer of a shared Strint::Big
//        (again Strint's own word);
//   010  a Text_box (String_v, Stringi_v or Onr_v, as the box says);
//   100  a Ratio_box;
//   110  a truth value when the word is below 16 (false_word, true_word),
//        else a Float_box.
// Records come from operator new and are at least 8-aligned.
namespace value_word {
inline constexpr uintptr_t tag_mask = 7;
inline constexpr uintptr_t text_tag = 2;
inline constexpr uintptr_t ratio_tag = 4;
inline constexpr uintptr_t float_tag = 6;
inline constexpr uintptr_t false_word = 6;
inline constexpr uintptr_t true_word = 14;
// An integer (inline or of a Big record).
constexpr bool is_int(uintptr_t w) { return (w & 1) != 0 || ((w & tag_mask) == 0 && w != 0); }
// A value whose word is all of it: Bar, an inline integer, a truth value.
constexpr bool is_plain(uintptr_t w) {
  return (w & 1) != 0 || w == 0 || w == false_word || w == true_word;
}
}  // namespace value_word

// An atomic value: one word, which holds an integer (Strint keeps small ones
// in the word itself) or a truth value, or points to the shared record of a
// large integer, a float, a ratio or a text. A copy raises one count at most;
// a moved-from float, ratio or text is Bar, a moved-from integer keeps its
// value when it is held in the word and is zero otherwise.
class value {
 public:
  constexpr value() noexcept : u_() {}  // Bar
  value(const value& o) noexcept : u_() { copy_from(o); }
  value(value&& o) noexcept : u_() { move_from(o); }
  // A value lives in no record that another value holds: the old payload
  // can go before the new one is taken.
  value& operator=(const value& o) noexcept {
    if (this != &o) {
      release();
      copy_from(o);
    }
    return *this;
  }
  value& operator=(value&& o) noexcept {
    if (this != &o) {
      release();
      move_from(o);
    }
    return *this;
  }
  ~value() { release(); }

  [[gnu::always_inline]] value_kind kind() const noexcept {
    const uintptr_t w = word();
    if (w & 1) return value_kind::Int_v;
    switch (w & value_word::tag_mask) {
      case 0: return w != 0 ? value_kind::Int_v : value_kind::Bar;
      case value_word::text_tag: return text_box()->kind;
      case value_word::ratio_tag: return value_kind::Ratio_v;
      default: return w < 16 ? value_kind::Bool_v : value_kind::Float_v;
    }
  }

  const Strint::t& as_int() const {
    if (!value_word::is_int(word())) wrong_kind();
    return u_.i;
  }
  double as_float() const {
    const uintptr_t w = word();
    if ((w & value_word::tag_mask) != value_word::float_tag || w < 16) wrong_kind();
    return reinterpret_cast<const Float_box*>(w - value_word::float_tag)->f;
  }
  const ratio& as_ratio() const {
    const uintptr_t w = word();
    if ((w & value_word::tag_mask) != value_word::ratio_tag) wrong_kind();
    return reinterpret_cast<const Ratio_box*>(w - value_word::ratio_tag)->r;
  }
  bool as_bool() const {
    const uintptr_t w = word();
    if (w != value_word::true_word && w != value_word::false_word) wrong_kind();
    return w == value_word::true_word;
  }
  // The text of a String_v, Stringi_v or Onr_v.
  const std::string& as_text() const {
    if ((word() & value_word::tag_mask) != value_word::text_tag) wrong_kind();
    return text_box()->s;
  }
  // The record of a ratio or a text (identity: values that share it are
  // equal).
  const Rc_base* box() const noexcept {
    const uintptr_t w = word();
    if (w & 1) return nullptr;
    if ((w & value_word::tag_mask) == value_word::text_tag) return text_box();
    if ((w & value_word::tag_mask) == value_word::ratio_tag)
      return reinterpret_cast<const Ratio_box*>(w - value_word::ratio_tag);
    return nullptr;
  }
  // The whole value as one word (see value_word); equal words are equal
  // values, unless they hold a float.
  uintptr_t word() const noexcept { return u_.raw.w; }

 private:
  const Text_box* text_box() const noexcept {
    return reinterpret_cast<const Text_box*>(word() - value_word::text_tag);
  }
  // The count of the record of a word that has one (not an integer).
  static const Rc_base* record(uintptr_t w) noexcept {
    const uintptr_t p = w & ~value_word::tag_mask;
    switch (w & value_word::tag_mask) {
      case value_word::text_tag: return reinterpret_cast<const Text_box*>(p);
      case value_word::ratio_tag: return reinterpret_cast<const Ratio_box*>(p);
      default: return reinterpret_cast<const Float_box*>(p);
    }
  }
  void copy_from(const value& o) noexcept {
    const uintptr_t w = o.word();
    if (value_word::is_int(w)) {
      ::new (&u_.i) Strint::t(o.u_.i);
    } else {
      u_.raw.w = w;
      if (!value_word::is_plain(w)) record(w)->rc_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  void move_from(value& o) noexcept {
    const uintptr_t w = o.word();
    if (value_word::is_int(w)) {
      ::new (&u_.i) Strint::t(std::move(o.u_.i));
    } else {
      u_.raw.w = w;
      if (!value_word::is_plain(w)) o.u_.raw.w = 0;
    }
  }
  void release() noexcept {
    const uintptr_t w = word();
    if (value_word::is_plain(w)) return;
    if (value_word::is_int(w)) {
      u_.i.~t();
    } else if (record(w)->rc_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      free_box(w);
    }
  }
  static void free_box(uintptr_t w) noexcept;
  [[noreturn]] static void wrong_kind();

  // The word as such, or the integer it holds. Strint::t is one word too, so
  // the word is read through raw whichever of the two was made (the common
  // start of the two).
  struct Raw {
    uintptr_t w;
  };
  union Payload {
    constexpr Payload() noexcept : raw{0} {}
    ~Payload() {}
    Raw raw;
    Strint::t i;
  } u_;

  friend value Int_v(Strint::t n);
  friend value Float_v(double f);
  friend value Ratio_v(Strint::t num, Strint::t den);
  friend value Bool_v(bool b);
  friend value String_v(std::string s);
  friend value Stringi_v(std::string s);
  friend value Onr_v(std::string s);
  friend class Tabment;
  // A value of the text kind k holding s in its box.
  static value boxed_text(value_kind k, std::string s);
  // A value whose record is r (its first count taken), under the tag.
  static value of_record(const Rc_base* r, uintptr_t tag) noexcept {
    value v;
    v.u_.raw.w = reinterpret_cast<uintptr_t>(r) | tag;
    return v;
  }
};
static_assert(sizeof(value) == 8 && std::is_standard_layout_v<Strint::t>);

inline const value Bar{};
value Int_v(Strint::t n);
value Float_v(double f);
value Ratio_v(Strint::t num, Strint::t den);
value Bool_v(bool b);
value String_v(std::string s);
value Stringi_v(std::string s);
value Onr_v(std::string s);

// ------------------------------------------------------ collection symbols

enum class collsym : uint8_t { Set, Bag, List, S1, Any, AnySet, Set_minus, Bag_minus, List_minus };
inline constexpr collsym Set = collsym::Set;
inline constexpr collsym Bag = collsym::Bag;
inline constexpr collsym List = collsym::List;
inline constexpr collsym S1 = collsym::S1;
inline constexpr collsym Any = collsym::Any;
inline constexpr collsym AnySet = collsym::AnySet;
inline constexpr collsym Set_minus = collsym::Set_minus;
inline constexpr collsym Bag_minus = collsym::Bag_minus;
inline constexpr collsym List_minus = collsym::List_minus;

// ---------------------------------------------------------------- schemes

enum class scheme_kind : uint8_t { Empty_s, Mixe_s, Mix_s, Inj, Coll_s, Tuple_s, Alternate_s };

struct Scheme_node;

class scheme {
 public:
  scheme() = default;  // Empty_s
  explicit scheme(Rc<const Scheme_node> n) : n_(std::move(n)) {}
  scheme_kind kind() const;

  const std::string& inj_name() const;              // Inj
  collsym coll_sym() const;                         // Coll_s
  const scheme& coll_elem() const;                  // Coll_s
  const std::vector<scheme>& schemes() const;       // Tuple_s, Alternate_s
  const Scheme_node* node() const { return n_.get(); }  // identity

 private:
  Rc<const Scheme_node> n_;
};

inline const scheme Empty_s{};
extern const scheme Mixe_s;
extern const scheme Mix_s;
scheme Inj(std::string name);
scheme Coll_s(collsym c, scheme elem);
scheme Tuple_s(std::vector<scheme> l);
scheme Alternate_s(std::vector<scheme> l);

// A rule list: the first rule is the root (usually TABMENT).
using rule = std::pair<std::string, scheme>;
using dtd = std::vector<rule>;

// --------------------------------------------------------------- Tabments

enum class tbt_kind : uint8_t { Empty_t, El_tab, Tuple_t, Coll_t, Alternate_t, Tag0 };

struct Tbt_node;
class tabc;
class tuple_members;

// A Tabment is one word: 0 (Empty_t), a pointer to its node, for an
// element whose value needs no record (an integer held in the word, a truth
// value) the value's word itself, or a member of a row of tags (below).
// Such an element takes no node, and its handles count nothing. Node
// pointers are 8-aligned and above 15, so they are told from those words
// (low bit set, or 6 and 14).
//
// A row of tags (Tag_row_moved: a tuple whose members are all tags of
// numbered names, the common row of a table) keeps its members' elements
// and names in its own node, behind the members. Each member's word is the
// address of its element in that node with the low bits 010 and, in the
// top 16 bits, the element's distance from the node's head in words: a
// handle of the member counts the row's node.
namespace tbt_word {
inline constexpr uintptr_t low_bits = 7;
inline constexpr uintptr_t member_tag = 2;
inline constexpr uintptr_t address_bits = 0x0000FFFFFFFFFFF8ULL;
inline constexpr unsigned distance_shift = 48;
// A member tag's word.
constexpr bool is_member_tag(uintptr_t w) { return (w & low_bits) == member_tag; }
// A node's word or a member tag's: the words that count a node.
constexpr bool is_counted(uintptr_t w) { return (w & 5) == 0 && w != 0; }
}  // namespace tbt_word

class Tabment {
 public:
  Tabment() noexcept : w_(0) {}  // Empty_t
  explicit Tabment(Rc<const Tbt_node> n) noexcept : w_(reinterpret_cast<uintptr_t>(n.release())) {}
  [[gnu::always_inline]] Tabment(const Tabment& o) noexcept : w_(o.w_) { add_counts(w_, 1); }
  Tabment(Tabment&& o) noexcept : w_(o.w_) { o.w_ = 0; }
  // Both assignments take the new word before letting go of the old node:
  // the source may live inside that node (t = t.tag_tbt()).
  [[gnu::always_inline]] Tabment& operator=(const Tabment& o) noexcept {
    const uintptr_t nw = o.w_;
    if (nw != w_) {
      add_counts(nw, 1);
      const uintptr_t old = w_;
      w_ = nw;
      drop_counts(old, 1);
    }
    return *this;
  }
  [[gnu::always_inline]] Tabment& operator=(Tabment&& o) noexcept {
    if (this != &o) {
      const uintptr_t nw = o.w_;
      o.w_ = 0;
      const uintptr_t old = w_;
      w_ = nw;
      drop_counts(old, 1);
    }
    return *this;
  }
  [[gnu::always_inline]] ~Tabment() { drop_counts(w_, 1); }

  // The small accessors are inlined into every caller: they run on every
  // node that a walk passes.
  [[gnu::always_inline]] tbt_kind kind() const;

  [[gnu::always_inline]] const value& el() const;    // El_tab
  [[gnu::always_inline]] const tuple_members& tuple() const;  // Tuple_t
  collsym coll_sym() const;                          // Coll_t
  const scheme& coll_scheme() const;                 // Coll_t
  const tabc& coll_contents() const;                 // Coll_t
  const std::vector<scheme>& alt_schemes() const;    // Alternate_t
  const Tabment& alt_tbt() const;                    // Alternate_t
  [[gnu::always_inline]] const std::string& tag_name() const;  // Tag0
  // Tag0: the number of its name (see shared_name), 0 when it holds none.
  // Two tags whose numbers are not 0 have one name exactly when the numbers
  // are equal; a 0 says nothing, compare tag_name() then.
  [[gnu::always_inline]] uint16_t tag_name_no() const;
  [[gnu::always_inline]] const Tabment& tag_tbt() const;  // Tag0

  // Coll_t: what its builder knew of its contents (coll_facts).
  bool coll_knows(uint8_t fact) const;

  // Identity: the same object, not the same content; two handles of one
  // element held in the handle are the same (they are the same value). Never
  // to be read through: a held element has no node (see word()).
  const Tbt_node* node() const { return reinterpret_cast<const Tbt_node*>(w_); }

  // ---- counts taken by hand
  //
  // A builder that hands out one Tabment many times may count it once for
  // all its uses and keep its word instead of a handle. These work on any
  // word a handle had: for Empty_t and held elements they count nothing.

  // The handle's word: its identity, as node() is.
  uintptr_t word() const noexcept { return w_; }
  // Whether the word is a node's.
  static bool is_node(uintptr_t w) noexcept { return (w & tbt_word::low_bits) == 0 && w != 0; }
  // Whether the word counts a node: a node's or a member tag's (the other
  // words need no counts).
  static bool needs_counts(uintptr_t w) noexcept { return tbt_word::is_counted(w); }
  // Whether the element is held in the handle itself, without a node.
  bool is_held() const noexcept { return w_ != 0 && (w_ & 5) != 0; }
  // Whether this is a member of a row of tags (a Tag0 without a node).
  bool is_member_tag() const noexcept { return tbt_word::is_member_tag(w_); }
  // A row of tags (Tag_row_moved): its members' elements and their names'
  // numbers (shared_name::number), in the order of the members, read in
  // place; false, and nothing set, for any other Tabment.
  bool tag_row_parts(const Tabment*& elems, const uint16_t*& names) const noexcept;
  // The number of the name of the member of a row of tags whose word is w.
  static uint16_t member_name_no(uintptr_t w) noexcept;
  // n counts more of the word's node.
  [[gnu::always_inline]] static void add_counts(uintptr_t w, uint32_t n) noexcept {
    if (tbt_word::is_counted(w)) counted(w)->rc_.fetch_add(n, std::memory_order_relaxed);
  }
  // Gives back n counts of the word's node; the last one frees it.
  [[gnu::always_inline]] static void drop_counts(uintptr_t w, uint32_t n) noexcept;
  // A handle taking over one count of the word that its caller took.
  static Tabment adopt(uintptr_t w) noexcept {
    Tabment t;
    t.w_ = w;
    return t;
  }
  // The word, whose count the caller now holds; the handle is left empty.
  uintptr_t release() noexcept {
    const uintptr_t w = w_;
    w_ = 0;
    return w;
  }
  // Whether this handle alone holds its node (false for Empty_t and held
  // elements).
  bool sole_handle() const noexcept {
    return is_node(w_) && counted(w_)->rc_.load(std::memory_order_acquire) == 1;
  }
  // The number of handles of the node (0 for Empty_t and held elements).
  uint32_t handles() const noexcept {
    return is_node(w_) ? counted(w_)->rc_.load(std::memory_order_acquire) : 0;
  }
  // Asks the processor early for the node, if there is one.
  void prefetch() const noexcept { prefetch(w_); }
  // The same for a word kept by hand.
  static void prefetch(uintptr_t w, bool for_write = false) noexcept {
    if (!tbt_word::is_counted(w)) return;
    const auto* const p = reinterpret_cast<const void*>(w & tbt_word::address_bits);
    if (for_write)
      __builtin_prefetch(p, 1);
    else
      __builtin_prefetch(p);
  }

 private:
  [[noreturn]] static void wrong_constructor();
  // The node a counted word counts: the node itself, or a member tag's row.
  static const Rc_base* counted(uintptr_t w) noexcept;
  // tag_name_no where the name is no numbered one.
  uint16_t node_tag_name_no() const;
  // The node, or nullptr for Empty_t and a held element.
  const Tbt_node* np() const noexcept { return is_node(w_) ? reinterpret_cast<const Tbt_node*>(w_) : nullptr; }
  friend Tabment El_tab(value v);

  // The word; for a held element it is its value's word, read as the value
  // (the one member of value is that word).
  union {
    uintptr_t w_;
    value v_;
  };
};
static_assert(sizeof(Tabment) == 8);

// The members of a tuple, read in place: the count at the head of the
// tuple's node, the members right behind it. Tabment::tuple() hands out a
// reference to it, good as long as a handle keeps the node alive (as the
// node's list was before). It reads like a constant std::vector<Tabment>;
// a list of its own is a copy, made only when asked for (vec(), or an
// explicit conversion), so that binding it to a list reference cannot copy
// the members unseen. It is never copied itself, as its members stay
// behind in the node.
class tuple_members {
 public:
  using value_type = Tabment;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using const_reference = const Tabment&;
  using reference = const Tabment&;
  using const_iterator = const Tabment*;
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using reverse_iterator = const_reverse_iterator;

  tuple_members(const tuple_members&) = delete;
  tuple_members& operator=(const tuple_members&) = delete;

  const Tabment* data() const noexcept { return reinterpret_cast<const Tabment*>(this + 1); }
  std::size_t size() const noexcept { return n_; }
  bool empty() const noexcept { return n_ == 0; }
  const Tabment* begin() const noexcept { return data(); }
  const Tabment* end() const noexcept { return data() + n_; }
  const Tabment* cbegin() const noexcept { return begin(); }
  const Tabment* cend() const noexcept { return end(); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }
  const Tabment& operator[](std::size_t i) const noexcept { return data()[i]; }
  const Tabment& front() const noexcept { return data()[0]; }
  const Tabment& back() const noexcept { return data()[n_ - 1]; }

  // A copy of the members as a list of their own.
  std::vector<Tabment> vec() const { return std::vector<Tabment>(begin(), end()); }
  explicit operator std::vector<Tabment>() const { return vec(); }

 private:
  explicit tuple_members(uint32_t n) : n_(n) {}
  alignas(void*) uint32_t n_;
  // The names' numbers of a row of tags of two members (in the room the
  // count leaves before the members).
  uint16_t pair_names_[2] = {0, 0};
  friend struct Tuple_node;
};

struct Name_node;

// A tag name that many tags share (the name of a column of a large table):
// a tag made with it holds a handle to the one text instead of a copy. A
// short name is also numbered, once, when a tag of it first holds an
// element that needs no node: such tags hold the name's number in their
// head and take 16 bytes. Numbered names are kept for the life of the
// process (each text once, up to 65535 of them, none longer than
// numbered_name_bytes).
class shared_name {
 public:
  explicit shared_name(std::string s);
  // The name's number, given on first asking; 0 when it has none (too
  // long, or every number taken).
  uint16_t number() const;

 private:
  Rc<const Name_node> n_;
  friend Tabment Tag0(const shared_name& name, Tabment t);
  friend Tabment Tag0_el(const shared_name& name, value v);
};
inline constexpr std::size_t numbered_name_bytes = 64;

inline const Tabment Empty_t{};
Tabment El_tab(value v);
// El_tab(Bool_v(b)), which is held in the handle and counts nothing: a
// selection answers one for every row.
const Tabment& truth_el(bool b);
// A tuple of the given members, in one node with the members inside it.
Tabment Tuple_t(std::vector<Tabment> l);
Tabment Tuple_t(std::initializer_list<Tabment> l);
Tabment Tuple_t(const tuple_members& l);
// A tuple of the members moved out of l, which is left empty with its room:
// a reader's buffer of one row, used again for the next.
Tabment Tuple_t_moved(std::vector<Tabment>& l);
Tabment Coll_t(collsym c, scheme s, tabc contents);
// What the builder of a collection may know of its contents, so that walks
// over a large table need not look.
namespace coll_facts {
// Every name in the contents (tags, and the names of their schemes) is upper
// case: upper-casing a table need not look into them.
inline constexpr uint8_t names_upper = 1;
// The elements are rows of single values, each column of one kind under one
// name (what Tabment2table::rows_of_single_values tells by a walk).
inline constexpr uint8_t value_rows = 2;
// Every element has the form of the first: the same tags in the same
// places over values of the same kinds (a picture's pixels, whose colour
// is a tuple of values), so the rules read off the elements are those of
// the first.
inline constexpr uint8_t one_form = 4;
// A set's or bag's elements, in the order of its tree, ascend in the Tabment
// order, strictly in a set (a bag's equal elements side by side): inserted
// anew one by one, they give a tree of the same order, so a walk that gives
// every element back keeps the tree without comparing them again. Set only
// by a builder that ordered them by that order itself.
inline constexpr uint8_t ascending = 8;
}  // namespace coll_facts
// Coll_t with what its builder knows of the contents (coll_facts bits).
Tabment Coll_t_known(collsym c, scheme s, tabc contents, uint8_t facts);
Tabment Alternate_t(std::vector<scheme> l, Tabment t);
Tabment Tag0(std::string name, Tabment t);
Tabment Tag0(const shared_name& name, Tabment t);
// The most members a row of tags holds.
inline constexpr std::size_t max_tag_row = 64;
// Tuple_t of the tags Tag0(name i, elems[i]), made as a row of tags (see
// Tabment): one node for the row, its members' names and elements. names
// holds the numbers of shared names (shared_name::number, none 0), one per
// element; there are 2 to max_tag_row elements. The elements are moved out
// of elems, which is left empty with its room (a reader's buffer of one
// row).
Tabment Tag_row_moved(const uint16_t* names, std::vector<Tabment>& elems);
// The same row of tags with its elements made in their places in the row's
// node, for a reader that makes one row after another of the same names:
// no buffer of elements between the cells and the row, no moving. For each
// row, begin() gives the n places, the caller makes the elements in them in
// order (placement new, or std::construct_at), then seal() makes the row
// (all n made), or drop(k) lets go of the first k made where the row is
// given up (its block is kept for the next row). A maker holds no element
// of its own: a caller that may leave between begin() and seal() drops what
// it made first.
class Tag_row_maker {
 public:
  // names: the numbers of shared names, as Tag_row_moved takes them (kept
  // by the caller as long as the maker); 2 to max_tag_row of them.
  Tag_row_maker(std::size_t n, const uint16_t* names);
  Tag_row_maker(const Tag_row_maker&) = delete;
  Tag_row_maker& operator=(const Tag_row_maker&) = delete;
  ~Tag_row_maker();
  // The places of the next row's elements (raw memory).
  Tabment* begin();
  // The row of the n elements made in their places.
  Tabment seal();
  // Lets go of the first k elements made (the row is given up).
  void drop(std::size_t k) noexcept;

 private:
  Tabment* places() const noexcept;
  std::size_t n_;
  const uint16_t* names_;
  void* block_ = nullptr;  // the next row's node, not yet made
};
// Tag0(name, El_tab(v)), what a reader makes of each cell of a column: a tag
// node holding the element when that is held in its handle, else the tag and
// the element's node in one block instead of two.
Tabment Tag0_el(const shared_name& name, value v);

// ------------------------------------------------------ collection contents

namespace tree_detail {
struct Node;
}

// The balanced tree of tree-form contents; an empty handle is the leaf.
using tab_tree = Rc<const tree_detail::Node>;

namespace tree_detail {
// The height comes first, beside the count of references, so that a node
// takes 32 bytes: a set of a million rows holds a million of them.
struct Node : Rc_base {
  Node(tab_tree l, Tabment e, tab_tree r, int h)
      : height(h), left(std::move(l)), elem(std::move(e)), right(std::move(r)) {}
  int height;
  tab_tree left;
  Tabment elem;
  tab_tree right;
};
static_assert(sizeof(Node) == 32);
}  // namespace tree_detail

struct clist {
  int64_t count = 0;
  std::vector<Tabment> elems;  // in contents: element order
};

struct ctree {
  int64_t count = 0;
  collsym cs = Set;
  tab_tree tree;
};

enum class tabc_kind : uint8_t { Empty_c, One_c, List_c, Tree_c };

struct Clist_node;
struct Ctree_node;

class tabc {
 public:
  tabc() = default;  // Empty_c
  // A tree made on first use (lazy_tree.hpp) is a Tree_c as well.
  tabc_kind kind() const {
    const std::size_t i = v_.index();
    return static_cast<tabc_kind>(i == 4 ? 3 : i);
  }

  const Tabment& one() const { return std::get<1>(v_); }
  // The elements of a list; a list made on first use (lazy_list.hpp) is
  // made here, once.
  const clist& list() const;
  // The number of elements of a list, without making them.
  int64_t list_count() const;
  // The node that holds a list, made or not, without making it: whoever
  // holds it alone may know that no other contents read it (grow_in_place.hpp).
  const Clist_node* list_node() const { return std::get<2>(v_).get(); }
  // Of a list made on first use and not made yet, an element whose form
  // every element has (Lazy_list::form_sample), the elements left unmade;
  // none for any other contents (lazy_list.cpp).
  std::optional<Tabment> list_form_sample() const;
  static tabc make_lazy_list(Rc<const Clist_node> n);  // lazy_list.cpp
  // The tree of tree-form contents; a tree made on first use
  // (lazy_tree.hpp) is made here, once.
  const ctree& tree() const {
    if (const ctree* t = std::get_if<3>(&v_)) [[likely]]
      return *t;
    return lazy_tree_made();
  }
  // The count and the symbol of tree-form contents, without making a tree
  // made on first use (lazy_tree.cpp).
  int64_t tree_count() const;
  collsym tree_sym() const;
  // Whether these are the contents of a tree made on first use that no
  // reader has made yet (lazy_tree.cpp).
  bool tree_unmade() const;
  // The elements of tree-form contents in ascending order, handed to f a
  // run of at most n at a time (each run alive during its call only): a
  // tree made on first use and not made yet is walked through its maker,
  // leaving it unmade; any other tree through its nodes (lazy_tree.cpp).
  template <class F>
  void tree_runs(std::size_t n, F&& f) const {
    tree_runs_by(n, [](void* g, const std::vector<Tabment>& run) { (*static_cast<std::remove_reference_t<F>*>(g))(run); },
                 const_cast<void*>(static_cast<const void*>(&f)));
  }
  // Of a tree made on first use and not made yet, its smallest element,
  // made alone; none for any other contents (lazy_tree.cpp).
  std::optional<Tabment> lazy_tree_first() const;
  static tabc make_lazy_tree(Rc<const Ctree_node> n);  // lazy_tree.cpp

  static tabc make_one(Tabment t);
  static tabc make_list(clist l);  // the caller keeps the invariant count >= 2
  static tabc make_tree(ctree t);  // likewise

 private:
  const ctree& lazy_tree_made() const;  // lazy_tree.cpp
  void tree_runs_by(std::size_t n, void (*f)(void*, const std::vector<Tabment>&), void* g) const;
  std::variant<std::monostate, Tabment, Rc<const Clist_node>, ctree, Rc<const Ctree_node>> v_;
};

inline const tabc Empty_c{};
inline tabc One_c(Tabment t) { return tabc::make_one(std::move(t)); }
inline tabc List_c(clist l) { return tabc::make_list(std::move(l)); }
inline tabc Tree_c(ctree t) { return tabc::make_tree(std::move(t)); }

// --------------------------------------------------------- path expressions

enum class mstep_kind : uint8_t { Mempty, Mslash, Mdot, Mdotdesc, Mchild, Mdesc, Mleaf };

struct mstep {
  mstep_kind kind = mstep_kind::Mempty;
  std::string name;  // Mchild, Mdesc, Mleaf
};

// A path is an array of steps, shared by handle; its identity is observable
// (the runner compares against Types::empty_mpath() by identity).
using mpath = std::shared_ptr<std::vector<mstep>>;

// ------------------------------------------------------- shared constants

// The ordered map keyed by texts compared byte by byte (a prefix first), for
// the runner's variables and functions and other name tables.
template <class V>
using text_map = std::map<std::string, V>;

inline constexpr double pi = 3.141592653589793;
inline constexpr double e = 2.718281828459045;

// The integer of 99 nines and its negative: larger (smaller) than any other
// integer, the neutral elements of minimum and maximum searches.
const Strint::t& zahl_max();
const Strint::t& zahl_min();

// The lists below are built when first asked for, each once.

// The eight base type names, in this order.
const std::vector<std::string>& base_types();
// Inj of each base type name, in the same order.
const std::vector<scheme>& base_schemes();
// "MIXE" followed by the base type names.
const std::vector<std::string>& mixe_base_types();
// A one-step path (the leaf with the empty name). The runner recognises it by
// identity, so a path read from text with the same content is not this one.
const mpath& empty_mpath();

// ------------------------------------------------------------ deep data

// Walks over nested Tabments and schemes count the levels they descend and
// give up with Stack_overflow beyond max_depth levels, or earlier when the
// thread's stack is nearly used up, so that deep outside data ends a request
// instead of the process.
inline constexpr int max_depth = Depth_guard::max_depth;
[[noreturn]] void too_deep(const char* walk);
// The limits, checked once a walk is deeper than a few hundred levels.
void check_deep(int depth, const char* walk);
inline void check_depth(int depth, const char* walk) {
  if (depth > 256) check_deep(depth, walk);
}

// Raises Assert_failure naming the source (for example "core/types/tab_tree")
// and the line and column of the broken precondition.
// Where in our sources a check sits; filled in at the call site. (The
// standard source_location is not available to every compiler we build with,
// the fuzzing build among them.)
#if defined(__clang__)
#define VELK_BUILTIN_COLUMN __builtin_COLUMN()
#else
#define VELK_BUILTIN_COLUMN 0
#endif
struct src_loc {
  static constexpr src_loc current(int line = __builtin_LINE(), int column = VELK_BUILTIN_COLUMN) {
    return src_loc{line, column};
  }
  int line;
  int column;
};
[[noreturn]] void assert_failure(const char* source, src_loc loc = src_loc::current());
#undef VELK_BUILTIN_COLUMN

// --------------------------------------------- generic structural order
//
// generic_compare orders two values of the model's types structurally, as a
// generic comparison of their constructors would: a constructor without
// payload before every constructor with payload, constructors by their
// position, then the fields from first to last; lists element by element
// (a prefix first), path arrays by length first. It answers -1, 0 or 1; NaN
// equals NaN and sorts before every other float. generic_equal is structural
// equality; NaN equals nothing, so a value holding NaN is not equal even to
// itself. Integers compare by their sign (negative first) and then their
// digits from the least significant one, as they are held, so "-0042" and
// "-42" differ. Both are found by argument lookup from Util's list functions.

int generic_compare(const Strint::t& a, const Strint::t& b);  // call qualified
int generic_compare(const ratio& a, const ratio& b);
bool generic_equal(const ratio& a, const ratio& b);
int generic_compare(const value& a, const value& b);
bool generic_equal(const value& a, const value& b);
int generic_compare(collsym a, collsym b);
bool generic_equal(collsym a, collsym b);
int generic_compare(const scheme& a, const scheme& b);
bool generic_equal(const scheme& a, const scheme& b);
int generic_compare(const Tabment& a, const Tabment& b);
bool generic_equal(const Tabment& a, const Tabment& b);
int generic_compare(const tabc& a, const tabc& b);
bool generic_equal(const tabc& a, const tabc& b);
int generic_compare(const clist& a, const clist& b);
bool generic_equal(const clist& a, const clist& b);
int generic_compare(const ctree& a, const ctree& b);
bool generic_equal(const ctree& a, const ctree& b);
int generic_compare(const mstep& a, const mstep& b);
bool generic_equal(const mstep& a, const mstep& b);
int generic_compare(const mpath& a, const mpath& b);
bool generic_equal(const mpath& a, const mpath& b);

namespace tree_detail {
// Trees: the leaf before every node; nodes by left, elem, right, height.
int generic_compare(const tab_tree& a, const tab_tree& b);
bool generic_equal(const tab_tree& a, const tab_tree& b);
}  // namespace tree_detail

// ------------------------------------------------------------------ nodes

struct Scheme_node : Rc_base {
  explicit Scheme_node(scheme_kind k) : kind(k) {}
  virtual ~Scheme_node() = default;
  scheme_kind kind;
};

// The head of every Tabment node. Nodes carry no table of virtual functions:
// the last handle's delete goes to the destroying delete below, which tells
// the node's type by its kind (and its layout), so that a node is only as
// large as its fields (an element takes 16 bytes, a tuple of two members
// 32).
struct Tbt_node : Rc_base {
  explicit Tbt_node(tbt_kind k) : kind(k) {}
  tbt_kind kind;
  // A collection: what its builder knew of its contents (coll_facts); no
  // bit says nothing. A tag or an element: how it is laid out (layout).
  uint8_t bits = 0;
  // A tag of a numbered name and an element held in its handle: the number
  // of the name (shared_name), 0 for every other node. Such a tag is the
  // head and the handle alone.
  uint16_t name_no = 0;
  struct layout {
    // A tag whose name is a shared_name.
    static constexpr uint8_t name_shared = 1;
    // A tag of a shared name and its one element made in one block
    // (Tag0_el): set on both. The element is at the start of the block,
    // the tag right behind it; the block is freed when the last of the two
    // goes.
    static constexpr uint8_t one_block = 2;
    // A tuple that is a row of tags: behind its members come their
    // elements and then their names' numbers (Tag_row_moved).
    static constexpr uint8_t tag_row = 4;
  };
  bool has(uint8_t layout_bit) const { return (bits & layout_bit) != 0; }

  static void* operator new(std::size_t bytes) { return ::operator new(bytes); }
  // Destroys the node as the type its kind names and frees it.
  static void operator delete(Tbt_node* n, std::destroying_delete_t);
  // Frees the memory of a node whose construction failed.
  static void operator delete(void* p, std::size_t bytes) { ::operator delete(p, bytes); }
};

struct Name_node : Rc_base {
  explicit Name_node(std::string x) : s(std::move(x)) {}
  std::string s;
  // Its number among the numbered names (see shared_name): 0 while not
  // asked for, no_number when it has none.
  mutable std::atomic<uint32_t> no{0};
  static constexpr uint32_t no_number = 1u << 16;
};

// The tags. A tag of a numbered name holding an element that needs no node
// is the head (with the name's number) and the handle alone.
struct Tag_base : Tbt_node {
  explicit Tag_base(Tabment x) : Tbt_node(tbt_kind::Tag0), t(std::move(x)) {}
  ~Tag_base();
  Tabment t;
};
struct Tag_node : Tag_base {
  Tag_node(std::string n, Tabment t) : Tag_base(std::move(t)), name(std::move(n)) {}
  std::string name;
};
// A tag of a shared name: two thirds of the size.
struct Tag_shared_node : Tag_base {
  Tag_shared_node(Rc<const Name_node> n, Tabment t) : Tag_base(std::move(t)), name(std::move(n)) {
    bits = layout::name_shared;
  }
  Rc<const Name_node> name;
};

namespace tag_names {
// The texts of the numbered names by their numbers (see shared_name): a
// number is published (release) before any tag holds it, and its text is
// kept for the life of the process.
extern std::atomic<const std::string*> texts[Name_node::no_number];
inline const std::string& text(uint16_t no) { return *texts[no].load(std::memory_order_acquire); }
}  // namespace tag_names

// A list's elements. A list made on first use (lazy_list.hpp) starts with
// its count and a maker; the first reader makes the elements, and `made`
// tells every later one that they are there (and stay where they are).
class Lazy_list;
struct Lazy_list_free {
  void operator()(Lazy_list* m) const noexcept;
};
struct Clist_node : Rc_base {
  explicit Clist_node(clist l) : l(std::move(l)) {}
  Clist_node(int64_t count, std::unique_ptr<Lazy_list, Lazy_list_free> m)
      : l{count, {}}, maker(std::move(m)), made(false) {}
  mutable clist l;
  mutable std::unique_ptr<Lazy_list, Lazy_list_free> maker;
  mutable std::atomic<bool> made{true};
  // Makes the elements unless another reader already has (lazy_list.cpp).
  void make() const;
  // The maker's form sample while no reader makes the elements (lazy_list.cpp).
  std::optional<Tabment> form_sample() const;
};

// A tree made on first use (lazy_tree.hpp): its count and symbol, and a
// maker until the first reader makes the tree; `made` tells every later
// reader that the tree is there (and stays where it is). The maker is
// shared with the readers that walk the elements through it meanwhile.
class Lazy_tree;
struct Ctree_node : Rc_base {
  Ctree_node(int64_t count, collsym cs, std::shared_ptr<const Lazy_tree> m)
      : t{count, cs, {}}, maker(std::move(m)) {}
  mutable ctree t;
  mutable std::shared_ptr<const Lazy_tree> maker;
  mutable std::atomic<bool> made{false};
  // Makes the tree unless another reader already has (lazy_tree.cpp).
  void make() const;
};

// The node of an El_tab; its value is read on every comparison of elements.
struct El_node : Tbt_node {
  explicit El_node(value x) : Tbt_node(tbt_kind::El_tab), v(std::move(x)) {}
  value v;
};
static_assert(sizeof(El_node) == 16);

// The node of a Tuple_t: the head, the count and then the members, in one
// block (Tuple_t allocates it for the count it is given).
struct Tuple_node : Tbt_node {
  tuple_members m;
  Tabment* members() { return const_cast<Tabment*>(m.data()); }
  // A row of tags: its members' elements and their names' numbers (behind
  // the elements, or beside the count for a pair).
  const Tabment* tag_elems() const { return m.data() + m.size(); }
  const uint16_t* tag_names() const {
    return m.size() <= 2 ? m.pair_names_ : reinterpret_cast<const uint16_t*>(tag_elems() + m.size());
  }
  uint16_t* tag_names() { return const_cast<uint16_t*>(static_cast<const Tuple_node*>(this)->tag_names()); }

 private:
  explicit Tuple_node(uint32_t count) : Tbt_node(tbt_kind::Tuple_t), m(count) {}
  ~Tuple_node();
  friend struct Tuple_build;
  friend struct Tbt_node;
};
static_assert(sizeof(tuple_members) == 8 && sizeof(Tuple_node) == sizeof(Tbt_node) + sizeof(tuple_members) &&
              sizeof(tuple_members) % alignof(Tabment) == 0);

inline const clist& tabc::list() const {
  const Clist_node& n = *std::get<2>(v_);
  if (!n.made.load(std::memory_order_acquire)) n.make();
  return n.l;
}
inline int64_t tabc::list_count() const { return std::get<2>(v_)->l.count; }
// A node's word is its address (top bits 0); a member tag's is its element's
// address with its distance from the row's head above.
inline const Rc_base* Tabment::counted(uintptr_t w) noexcept {
  return reinterpret_cast<const Tbt_node*>((w & tbt_word::address_bits) -
                                           ((w >> tbt_word::distance_shift) << 3));
}
inline void Tabment::drop_counts(uintptr_t w, uint32_t n) noexcept {
  if (!tbt_word::is_counted(w)) return;
  const Tbt_node* const p = static_cast<const Tbt_node*>(counted(w));
  if (p->rc_.fetch_sub(n, std::memory_order_acq_rel) == n) delete p;
}
inline const value& Tabment::el() const {
  if (!is_node(w_)) {
    if (w_ == 0 || tbt_word::is_member_tag(w_)) wrong_constructor();
    return v_;
  }
  const Tbt_node* const p = reinterpret_cast<const Tbt_node*>(w_);
  if (p->kind != tbt_kind::El_tab) wrong_constructor();
  return static_cast<const El_node*>(p)->v;
}
inline const tuple_members& Tabment::tuple() const {
  if (kind() != tbt_kind::Tuple_t) wrong_constructor();
  return static_cast<const Tuple_node*>(np())->m;
}
inline tbt_kind Tabment::kind() const {
  if (is_node(w_)) return reinterpret_cast<const Tbt_node*>(w_)->kind;
  if (w_ == 0) return tbt_kind::Empty_t;
  return tbt_word::is_member_tag(w_) ? tbt_kind::Tag0 : tbt_kind::El_tab;
}
inline const Tabment& Tabment::tag_tbt() const {
  if (tbt_word::is_member_tag(w_)) return *reinterpret_cast<const Tabment*>(w_ & tbt_word::address_bits);
  if (!is_node(w_) || reinterpret_cast<const Tbt_node*>(w_)->kind != tbt_kind::Tag0) wrong_constructor();
  return static_cast<const Tag_base*>(reinterpret_cast<const Tbt_node*>(w_))->t;
}
// The number of the name of the member of a row of tags whose word is w:
// the row's head lies the distance that w holds before the element, the
// names behind the row's elements.
inline uint16_t Tabment::member_name_no(uintptr_t w) noexcept {
  const uintptr_t distance = w >> tbt_word::distance_shift;
  const auto* const row = reinterpret_cast<const Tuple_node*>((w & tbt_word::address_bits) - distance * sizeof(Tabment));
  return row->tag_names()[distance - sizeof(Tuple_node) / sizeof(Tabment) - row->m.size()];
}
inline const std::string& Tabment::tag_name() const {
  if (tbt_word::is_member_tag(w_)) return tag_names::text(member_name_no(w_));
  if (!is_node(w_) || reinterpret_cast<const Tbt_node*>(w_)->kind != tbt_kind::Tag0) wrong_constructor();
  const Tbt_node* const p = reinterpret_cast<const Tbt_node*>(w_);
  if (p->name_no != 0) return tag_names::text(p->name_no);
  return p->has(Tbt_node::layout::name_shared) ? static_cast<const Tag_shared_node*>(p)->name->s
                                               : static_cast<const Tag_node*>(p)->name;
}
inline uint16_t Tabment::tag_name_no() const {
  if (tbt_word::is_member_tag(w_)) return member_name_no(w_);
  if (!is_node(w_)) return 0;
  const Tbt_node* const p = reinterpret_cast<const Tbt_node*>(w_);
  if (p->kind != tbt_kind::Tag0) return 0;
  if (p->name_no != 0) return p->name_no;
  return node_tag_name_no();
}
inline bool Tabment::tag_row_parts(const Tabment*& elems, const uint16_t*& names) const noexcept {
  if (!is_node(w_)) return false;
  const Tbt_node* const p = reinterpret_cast<const Tbt_node*>(w_);
  if (p->kind != tbt_kind::Tuple_t || !p->has(Tbt_node::layout::tag_row)) return false;
  const Tuple_node* const t = static_cast<const Tuple_node*>(p);
  elems = t->tag_elems();
  names = t->tag_names();
  return true;
}
inline bool Tabment::coll_knows(uint8_t fact) const {
  const Tbt_node* const p = np();
  return p != nullptr && p->kind == tbt_kind::Coll_t && (p->bits & fact) == fact;
}
inline scheme_kind scheme::kind() const { return n_ ? n_->kind : scheme_kind::Empty_s; }

}  // namespace Types
