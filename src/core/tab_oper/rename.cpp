// Renaming along a path. The data are renamed where the path leads; the
// element scheme of a collection is renamed as a whole when the path leads
// to one of its leaf names from the names open around the collection, and
// the alternatives of an alternate when the path without its leaf leads to
// the names open around it.
#include "core/tab_oper/rename.hpp"

#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/path_expr.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

// A name pushed for the life of the object.
class Open {
 public:
  // The stack is held by reference and must outlive the guard. Guards have to end in the reverse
  // order of their creation, which block scope gives, because the destructor pops whatever name is
  // on top.
  Open(std::vector<std::string>& stack, std::string name) : stack_(stack) {
    stack_.push_back(std::move(name));
  }
  ~Open() { stack_.pop_back(); }
  // A copy would pop a second name for a single push, so copying is ruled out.
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;

 private:
  std::vector<std::string>& stack_;
};

// Rebuilds the scheme from below and compares exact names only. Collection symbols and the order
// of the members stay, and the kinds without an inner name to change come back as they are.
scheme rename_scheme(const std::string& n, const std::string& old, const scheme& s, int depth) {
  check_depth(depth, "rename_s");
  switch (s.kind()) {
    case scheme_kind::Inj:
      return s.inj_name() == old ? Inj(n) : s;
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), rename_scheme(n, old, s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (const scheme& c : s.schemes()) l.push_back(rename_scheme(n, old, c, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
      return s;
  }
  return s;
}

// Between calls of walk the stack holds the names around the current part, as they were before any
// renaming. The leaf and the path without it are worked out in the constructor, so a path without
// a leaf fails before the walk starts.
class Renamer {
 public:
  Renamer(const std::string& n, const mpath& p)
      : n_(n),
        p_(p),
        leaf_(Scheme_util::get_leaf_from_mpath(p)),
        parent_(Scheme_util::new_mpath_from_mpath_without_leaf(p)) {}

  Tabment walk(const Tabment& t, int depth) {
    check_depth(depth, "rename_t");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        return t;
      // An untagged value has no tag to replace, so a hit wraps it in a new tag and leaves the
      // value alone.
      case tbt_kind::El_tab: {
        Open o(stack_, Types_util::type_v(t.el()));
        return matches() ? Tag0(n_, t) : t;
      }
      case tbt_kind::Tag0: {
        Open o(stack_, t.tag_name());
        // The content is walked first, but the match below still sees this tag's old name on top.
        // New names never enter the stack, so one renaming cannot make the path match further
        // down.
        Tabment inner = walk(t.tag_tbt(), depth + 1);
        return Tag0(matches() ? n_ : t.tag_name(), std::move(inner));
      }
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        l.reserve(t.tuple().size());
        for (const Tabment& c : t.tuple()) l.push_back(walk(c, depth + 1));
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Coll_t: {
        const tabc contents = Types_util::tabc_map_cont(
            [this, depth](const Tabment& x) { return walk(x, depth + 1); }, t.coll_sym(),
            t.coll_contents());
        const scheme& s = t.coll_scheme();
        // One hit among the names of the scheme is enough, and then each Inj equal to the leaf is
        // renamed at any depth. The elements were walked separately above, and a collection itself
        // puts no name on the stack.
        const bool hit = test_mpath_opentags2(p_, stack_, Scheme_util::names_s(s));
        return Coll_t(t.coll_sym(), hit ? rename_scheme(n_, leaf_, s, 0) : s, contents);
      }
      case tbt_kind::Alternate_t: {
        Tabment inner = walk(t.alt_tbt(), depth + 1);
        // No name of the alternatives is pushed here, so the path without its leaf is tested
        // against the surrounding names alone.
        if (!Scheme_util::test_mpath_opentags(parent_, stack_))
          return Alternate_t(t.alt_schemes(), inner);
        std::vector<scheme> l;
        for (const scheme& s : t.alt_schemes()) l.push_back(rename_scheme(n_, leaf_, s, 0));
        return Alternate_t(std::move(l), std::move(inner));
      }
    }
    return t;
  }

 private:
  bool matches() const { return Scheme_util::test_mpath_opentags(p_, stack_); }

  // Both are references to the caller's objects and must live as long as the Renamer.
  const std::string& n_;
  const mpath& p_;
  const std::string leaf_;
  const mpath parent_;
  std::vector<std::string> stack_;
};

}  // namespace

Tabment rename_t_def1(const std::string& n, const mpath& p, const Tabment& t) {
  Renamer r(n, p);
  return r.walk(t, 0);
}

Tabment rename_t(const Tabment& t, const Tabment& names) {
  const auto bare = [](const Tabment& x) {
    return x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::Empty_t;
  };
  // Kind and size are tested before the components are read, so the indexing stays in range.
  if (names.kind() != tbt_kind::Tuple_t || names.tuple().size() != 2 || !bare(names.tuple()[0]) ||
      !bare(names.tuple()[1]))
    throw Fehler("rename_t *");
  // The first component is the path and the second the new name. The temporary path lives until
  // the call returns, which the Renamer's reference relies on.
  return rename_t_def1(names.tuple()[1].tag_name(),
                       Scheme_util::mpath_from_string(names.tuple()[0].tag_name()), t);
}

scheme rename_s(const std::string& n, const std::string& old, const scheme& s) {
  return rename_scheme(n, old, s, 0);
}

bool test_mpath_opentags2(const mpath& p, std::vector<std::string>& stack,
                          const std::vector<std::string>& names) {
  bool any = false;
  for (const std::string& name : names) {
    // The guard takes the name off again at the end of each round, also when the test throws.
    Open o(stack, name);
    if (Scheme_util::test_mpath_opentags(p, stack)) any = true;
  }
  return any;
}

}  // namespace Tab_oper
