// Walks over sub-Tabments. Every walk counts the levels it descends and
// stops with Stack_overflow past Types::max_depth, since the Tabments come
// from tables and requests.
#include "core/types/subtab.hpp"

#include "core/types/contents.hpp"

namespace Types_util {

using Types::Tabment;
using Types::tbt_kind;

namespace {

using Iter_fn = std::function<void(const Tabment&)>;
using Exists_fn = std::function<bool(const Tabment&)>;
using Replace_fn = std::function<replace_instr(const Tabment&)>;

// The depth check comes before f, so f is not called on a Tabment past the limit; by then it has
// already run on those visited earlier, and what it did there stays.
void iter_at(const Iter_fn& f, const Tabment& t, int depth) {
  Types::check_depth(depth, "subtab_iter");
  f(t);
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return;
    case tbt_kind::Tuple_t:
      for (const Tabment& x : t.tuple()) iter_at(f, x, depth + 1);
      return;
    case tbt_kind::Coll_t:
      // Each element counts as one level below the collection, whatever way tabc_iter takes
      // through the contents; the lambda carries that level along.
      tabc_iter([&](const Tabment& x) { iter_at(f, x, depth + 1); }, t.coll_contents());
      return;
    case tbt_kind::Alternate_t: iter_at(f, t.alt_tbt(), depth + 1); return;
    case tbt_kind::Tag0: iter_at(f, t.tag_tbt(), depth + 1); return;
  }
}

bool exists_at(const Exists_fn& p, const Tabment& t, int depth) {
  Types::check_depth(depth, "subtab_exists");
  if (p(t)) return true;
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return false;
    case tbt_kind::Tuple_t:
      for (const Tabment& x : t.tuple())
        if (exists_at(p, x, depth + 1)) return true;
      return false;
    case tbt_kind::Coll_t:
      return tabc_exists([&](const Tabment& x) { return exists_at(p, x, depth + 1); },
                         t.coll_contents());
    case tbt_kind::Alternate_t: return exists_at(p, t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: return exists_at(p, t.tag_tbt(), depth + 1);
  }
  return false;
}

// Declared ahead because the two call each other: handle asks f and checks the depth,
// rebuild_parts goes one level down and leaves both to handle.
Tabment handle(const Replace_fn& f, const Tabment& t, int depth);

// The parts of x, each handled by asking f first.
Tabment rebuild_parts(const Replace_fn& f, const Tabment& x, int depth) {
  switch (x.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return x;
    case tbt_kind::Tuple_t: {
      if (x.tuple().empty()) return x;
      std::vector<Tabment> l;
      l.reserve(x.tuple().size());
      for (const Tabment& m : x.tuple()) l.push_back(handle(f, m, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      if (x.coll_contents().kind() == Types::tabc_kind::Empty_c) return x;
      // The scheme is not derived again from the new elements, so an f that changes their type
      // leaves the old scheme on the result.
      const Types::tabc c = tabc_map_cont(
          [&](const Tabment& e) { return handle(f, e, depth + 1); }, x.coll_sym(),
          x.coll_contents());
      return Types::Coll_t(x.coll_sym(), x.coll_scheme(), c);
    }
    case tbt_kind::Alternate_t:
      return Types::Alternate_t(x.alt_schemes(), handle(f, x.alt_tbt(), depth + 1));
    case tbt_kind::Tag0: return Types::Tag0(x.tag_name(), handle(f, x.tag_tbt(), depth + 1));
  }
  return x;
}

Tabment handle(const Replace_fn& f, const Tabment& t, int depth) {
  Types::check_depth(depth, "subtab_replace");
  // f is asked once about t and not about the Tabment it puts in place; Replace_descend goes on to
  // that one's parts. If f answers 1 with Replace_descend of the pair (1, 2), the 1 in the pair is
  // asked about one level deeper and grows again, until check_depth ends it.
  replace_instr r = f(t);
  switch (r.kind) {
    case replace_kind::Keep: return t;
    case replace_kind::Replace: return r.with;
    case replace_kind::Descend: return rebuild_parts(f, t, depth);
    case replace_kind::Replace_descend: return rebuild_parts(f, r.with, depth);
  }
  return t;
}

}  // namespace

void subtab_iter(const Iter_fn& f, const Tabment& t) { iter_at(f, t, 0); }

bool subtab_exists(const Exists_fn& p, const Tabment& t) { return exists_at(p, t, 0); }

Tabment subtab_replace(const Replace_fn& f, const Tabment& t) { return handle(f, t, 0); }

std::optional<Types::value> get_value(const Tabment& t) {
  // A pointer steps through the tags, so no Tabment is copied on the way and a long chain of tags
  // needs no recursion.
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  if (x->kind() == tbt_kind::El_tab) return x->el();
  return std::nullopt;
}

bool eq_cmp_fast(const Types::value& a, const Types::value& b) {
  using Types::value_kind;
  // Whole numbers may be kept as written, so 007 and 7 differ in structure though compare finds
  // them equal; structural equality would not do here.
  if (a.kind() == value_kind::Int_v) {
    return b.kind() == value_kind::Int_v && Strint::compare(a.as_int(), b.as_int()) == 0;
  }
  return Types::generic_equal(a, b);
}

value_type value_to_value_type(const Types::value& v) { return v.kind(); }

}  // namespace Types_util
