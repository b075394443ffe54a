// Copies and reshapes of a scheme tree: a tree under a new tag or as the
// members of one tuple, the adoption of another tree's annotations, the
// removal of a temporal tag and the forgetting of paths. Each makes a new
// tree and leaves the one it reads as it was.
#include <algorithm>
#include <unordered_map>

#include "core/tab_oper/map_scheme.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "syntree/syn_tree.hpp"
#include "syntree/syn_tree_arena.hpp"

namespace Syn_tree {

using namespace Types;
using namespace arena;

// ------------------------------------------------------------ reparenting

namespace Reparent {

namespace {
// Copies the subtree at n, adding offset to the number and parent number of each node. Children
// are pushed before their parent, so arena order differs from node order, and nodes is what finds
// an element by its number. The top node ends with a shifted parentid that the callers then
// overwrite.
nref copy_shifted(stree& out, const stree& in, int64_t offset, nref n, int depth) {
  check_depth(depth, "Syn_tree.reparent");
  const stree_element& s = in[n];
  if (s.com.rec_target != -1) assert_failure(source);
  stree_element c = shell_of(s);
  c.com = Syn_tree::common{s.com.id + offset, s.com.parentid + offset, -1};
  c.annot = s.annot;
  for (nref child : s.children) c.children.push_back(copy_shifted(out, in, offset, child, depth + 1));
  const int64_t id = c.com.id;
  if (id < 0 || static_cast<size_t>(id) >= out.nodes.size()) index_error();
  out.arena.push_back(std::move(c));
  const nref r = static_cast<nref>(out.arena.size() - 1);
  out.nodes[static_cast<size_t>(id)] = r;
  return r;
}
}  // namespace

nref common(stree& out, const stree& in, int64_t offset, nref n) {
  // copy_shifted holds references into in.arena while it pushes into out.arena, which may move its
  // elements, so the two trees must be distinct.
  if (&out == &in) assert_failure(source);
  return copy_shifted(out, in, offset, n, 0);
}

}  // namespace Reparent

namespace {
// Unlike Tree_builder, which hands out numbers one by one, this fixes the number of slots up
// front, because shifted copies bring their numbers with them. A slot points at the placeholder
// until it is filled.
stree fresh_array(size_t slots, annot_ptr a) {
  stree out;
  out.arena.push_back(placeholder_element(std::move(a)));
  out.nodes.assign(slots, placeholder);
  return out;
}
// Puts root at number 0, so the copies must have left that slot free.
nref store_root(stree& out, stree_element root) {
  out.arena.push_back(std::move(root));
  const nref r = static_cast<nref>(out.arena.size() - 1);
  out.nodes.at(0) = r;
  out.root = r;
  return r;
}
}  // namespace

stree reparent_tag0(const stree& t, const std::string& name, annot_ptr a) {
  // One slot more for the new tag: a tree numbered 0, 1, 2 is copied to 1, 2, 3 and the tag takes
  // 0.
  stree out = fresh_array(t.nodes.size() + 1, a);
  const nref copy = Reparent::common(out, t, 1, t.root);
  // The shift also moved the old root's parentid; its parent is now the tag at 0.
  out.arena[copy].com.parentid = 0;
  stree_element root;
  root.kind = st_kind::Tag_st;
  root.name = name;
  root.children.push_back(copy);
  root.com = common{0, 0, -1};
  root.annot = std::move(a);
  store_root(out, std::move(root));
  out.recursive = t.recursive;
  return out;
}

stree reparent_tuples(const stree& first, const stree& second, annot_ptr a) {
  const bool first_tuple = first[first.root].kind == st_kind::Tuple_st;
  const bool second_tuple = second[second.root].kind == st_kind::Tuple_st;
  // The offset of the second tree. A first tree that is a tuple gives up its root's number 0 to
  // the new root and keeps its other numbers; any other tree moves up by one. With 3 nodes in
  // first, next is 3 for a tuple and 4 otherwise.
  const int64_t next = static_cast<int64_t>(first.nodes.size()) + (first_tuple ? 0 : 1);
  stree out = fresh_array(static_cast<size_t>(next) + second.nodes.size(), a);
  std::vector<nref> members;
  const auto take = [&](const stree& t, bool tuple, int64_t offset) {
    if (!tuple) {
      members.push_back(Reparent::common(out, t, offset, t.root));
      return;
    }
    // The old tuple root is not copied, only its members. For second this leaves slot next at the
    // placeholder: with offset 3, members numbered 1 and 2 become 4 and 5.
    for (nref c : t[t.root].children) members.push_back(Reparent::common(out, t, offset, c));
  };
  take(first, first_tuple, first_tuple ? 0 : 1);
  take(second, second_tuple, next);
  for (nref m : members) out.arena[m].com.parentid = 0;
  stree_element root;
  root.kind = st_kind::Tuple_st;
  root.children = std::move(members);
  root.com = common{0, 0, -1};
  root.annot = std::move(a);
  store_root(out, std::move(root));
  out.recursive = first.recursive || second.recursive;
  return out;
}

// ---------------------------------------------------- annotation adoption

namespace {

// Walks the new tree in pre-order while old_pos_ marks the next unmatched node of the old one. A
// match takes the old annotation and advances the mark; a node found only in the new tree leaves
// it, so the same old node is tried again later. The inputs are held by reference and must outlive
// the object.
class Adopter {
 public:
  Adopter(const stree& old_tree, const stree& new_tree, const annot_maker& mk, const std::string& added)
      : old_(old_tree), new_(new_tree), mk_(mk), added_(added), b_(old_tree[old_tree.root].annot) {}

  stree run() {
    const nref root = copy(new_.root, 0, 0);
    return b_.finish(root, false);
  }

 private:
  scheme forget(const scheme& s) const { return Scheme_util::forget_s(s, {added_}); }

  // Members of the new side with the added name forgotten and the empty
  // ones removed.
  std::vector<scheme> forget_members(const std::vector<scheme>& l) const {
    std::vector<scheme> out;
    for (const scheme& m : l) {
      scheme f = forget(m);
      if (f.kind() != scheme_kind::Empty_s) out.push_back(std::move(f));
    }
    return out;
  }

  // The sides are not interchangeable: a is the old scheme as it stands, b the new one, whose
  // parts are compared with the added name forgotten. With X added, old (A, B) equals new (A, X,
  // B). Old A against new (A, X) differs in kind, so the tuple stays unmatched and A is tried
  // against its members.
  bool scheme_equal_special(const scheme& a, const scheme& b) const {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
      case scheme_kind::Empty_s: return true;
      case scheme_kind::Inj: return a.inj_name() == b.inj_name();
      case scheme_kind::Coll_s: return a.coll_sym() == b.coll_sym() && generic_equal(a.coll_elem(), forget(b.coll_elem()));
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s: {
        const std::vector<scheme> f = forget_members(b.schemes());
        if (f.size() != a.schemes().size()) return false;
        for (size_t i = 0; i < f.size(); ++i)
          if (!generic_equal(a.schemes()[i], f[i])) return false;
        return true;
      }
      default: return false;
    }
  }

  // The lock-step copy: the node of the new tree matched against the old
  // node at the old position. The empty child of an undefined tag has no
  // slot on either side and takes no part in the matching.
  nref copy(nref nb, int64_t parent, int depth) {
    check_depth(depth, "Syn_tree.adopt_comment");
    const stree_element& e = new_[nb];
    if (!is_slotted(new_, nb)) return fresh(nb, parent, depth, e.annot);
    const int64_t id = b_.claim();
    bool matched = false;
    annot_ptr a = e.annot;
    if (old_pos_ < old_.nodes.size()) {
      const nref na = old_.nodes[old_pos_];
      matched = scheme_equal_special(scheme_from_stree_element(old_, na), scheme_from_stree_element(new_, nb));
      if (matched) a = old_[na].annot;
    }
    if (e.com.rec_target != -1) assert_failure(source);
    // The mark must move before the children are copied, since they are compared from the next old
    // node on.
    if (matched) ++old_pos_;
    stree_element c = shell_of(e);
    c.com = common{id, parent, -1};
    c.annot = std::move(a);
    // A tag, or an S1 collection of a single name, that is the added one or has no old counterpart
    // passes its children to fresh. That leaves old_pos_ alone, so the waiting old node is still
    // there for the next node copied in lock-step.
    const bool own_kind =
        (e.kind == st_kind::Tag_st && (e.name == added_ || !matched)) ||
        (e.kind == st_kind::Coll_st && e.collsym == S1 && e.elem_scheme.kind() == scheme_kind::Inj &&
         (e.elem_scheme.inj_name() == added_ || !matched));
    for (nref child : e.children)
      c.children.push_back(own_kind ? fresh(child, id, depth + 1, nullptr) : copy(child, id, depth + 1));
    return b_.store(id, std::move(c));
  }

  // A copy with fresh annotations from the maker (the given one for a node
  // without a slot, which keeps its own).
  nref fresh(nref nb, int64_t parent, int depth, const annot_ptr& own) {
    check_depth(depth, "Syn_tree.adopt_comment");
    const stree_element& e = new_[nb];
    if (e.com.rec_target != -1) assert_failure(source);
    // Even a node that had no slot in the new tree gets a number and a slot in the copy.
    const int64_t id = b_.claim();
    stree_element c = shell_of(e);
    c.com = common{id, parent, -1};
    c.annot = own != nullptr ? own : mk_();
    for (nref child : e.children) c.children.push_back(fresh(child, id, depth + 1, nullptr));
    return b_.store(id, std::move(c));
  }

  const stree& old_;
  const stree& new_;
  const annot_maker& mk_;
  const std::string& added_;
  Tree_builder b_;
  size_t old_pos_ = 0;
};

}  // namespace

stree adopt_comment(const stree& old_tree, const stree& new_tree, const annot_maker& mk,
                    const std::string& added) {
  return Adopter(old_tree, new_tree, mk, added).run();
}

// ------------------------------------------------- removing a temporal tag

namespace {

class Temporal_remover {
 public:
  Temporal_remover(const std::optional<std::string>& new_name, const stree& t, const std::string& temporal)
      : new_name_(new_name), t_(t), temporal_(temporal), b_(t[t.root].annot) {
    // With a new name, mentions of the tag in schemes become that name. Without one they become
    // the content of the tag's first rule; if there is no such rule, replacement_ stays empty and
    // rewrite returns schemes unchanged.
    if (new_name_) {
      replacement_ = Inj(*new_name_);
      return;
    }
    for (const rule& r : to_dtd(t, t.root))
      if (r.first == temporal_) {
        replacement_ = r.second;
        return;
      }
  }

  stree run() {
    const nref root = walk(0, false, t_.root, 0);
    return b_.finish(root, false);
  }

 private:
  scheme rewrite(const scheme& s) const {
    if (!replacement_) return s;
    return Tab_oper::map_scheme(s, "Syn_tree.remove_temporal", [this](const scheme& x, auto& walk) -> scheme {
      if (x.kind() == scheme_kind::Mixe_s || x.kind() == scheme_kind::Mix_s) throw Fehler("::replace_s");
      if (x.kind() == scheme_kind::Inj) return x.inj_name() == temporal_ ? *replacement_ : x;
      return walk.members(x);
    });
  }

  nref walk(int64_t parent, bool removed, nref n, int depth) {
    check_depth(depth, "Syn_tree.remove_temporal");
    const stree_element& e = t_[n];
    // The walk would follow a recursion end back up without end.
    if (e.com.rec_target != -1) assert_failure(source);
    const bool temporal_tag = e.kind == st_kind::Tag_st && e.name == temporal_;
    // The tag's content takes its place: no number is claimed and the child gets the tag's own
    // parent. The removed flag holds for this branch only, so the tag is also removed in sibling
    // branches, while one nested inside itself reaches the assertion below.
    if (!new_name_ && !removed && temporal_tag) return walk(parent, true, e.children.front(), depth + 1);
    const int64_t id = b_.claim();
    stree_element c = shell_of(e);
    c.com = common{id, parent, -1};
    c.annot = e.annot;
    // Collections and alternatives carry schemes that can name the tag, so these must change
    // together with the nodes.
    if (e.kind == st_kind::Coll_st) c.elem_scheme = rewrite(e.elem_scheme);
    if (e.kind == st_kind::Alternate_st)
      for (scheme& a : c.alternatives) a = rewrite(a);
    if (temporal_tag) {
      if (!new_name_) assert_failure(source);
      c.name = *new_name_;
    }
    for (nref child : e.children) c.children.push_back(walk(id, removed, child, depth + 1));
    return b_.store(id, std::move(c));
  }

  const std::optional<std::string>& new_name_;
  const stree& t_;
  const std::string& temporal_;
  std::optional<scheme> replacement_;
  Tree_builder b_;
};

}  // namespace

stree remove_temporal(const std::optional<std::string>& new_name, const stree& t, const std::string& temporal) {
  return Temporal_remover(new_name, t, temporal).run();
}

// --------------------------------------------------------- forgetting paths

namespace {

// keeps asks whether anything of a subtree survives, and walk copies what does. Both test tags
// against open_, the names of the tags open above the current node, so each push needs its pop
// before a sibling is visited. walk expects a node that keeps accepts; its assertions rest on
// that.
class Path_forgetter {
 public:
  Path_forgetter(const stree& t, const std::vector<mpath>& paths)
      : t_(t), paths_(paths), b_(t[t.root].annot) {}

  stree run() {
    if (t_.recursive) assert_failure(source);
    const stree_element& root = t_[t_.root];
    nref r;
    if (keeps(t_.root)) {
      r = walk(0, t_.root, 0);
    } else {
      // When nothing survives, the result is still a tree: one node numbered 0 with the old root's
      // annotation.
      stree_element e;
      e.com = common{0, 0, -1};
      e.annot = root.annot;
      r = b_.store(b_.claim(), std::move(e));
    }
    return b_.finish(r, false);
  }

 private:
  bool selected() const {
    for (const mpath& p : paths_)
      if (Scheme_util::test_mpath_opentags(p, open_)) return true;
    return false;
  }

  // Only whether the count is positive matters; inside an unselected tag
  // the count stops as soon as it is.
  int64_t count_follow(nref n, int64_t count, int depth) {
    check_depth(depth, "Syn_tree.forget_paths_in_stw");
    const stree_element& e = t_[n];
    if (e.com.rec_target != -1) assert_failure(source);
    switch (e.kind) {
      case st_kind::Empty_st: return count;
      case st_kind::Value_st: return count + 1;
      case st_kind::Tuple_st:
      case st_kind::Alternate_st:
        for (nref c : e.children) count = count_follow(c, count, depth + 1);
        return count;
      case st_kind::Coll_st: return count_follow(e.children.front(), count, depth + 1);
      case st_kind::Tag_st: {
        // A selected tag adds nothing and its content is not looked at. An unselected one counts
        // by itself, whatever is left inside: entered with 0, the count becomes 1 and the content
        // is followed; entered with 1, it becomes 2 and the descent ends.
        open_.push_back(e.name);
        if (!selected()) {
          ++count;
          if (count < 2) count = count_follow(e.children.front(), count, depth + 1);
        }
        open_.pop_back();
        return count;
      }
    }
    return count;
  }
  bool keeps(nref n) { return count_follow(n, 0, 0) > 0; }

  nref walk(int64_t parent, nref n, int depth) {
    check_depth(depth, "Syn_tree.forget_paths_in_stw");
    const stree_element& e = t_[n];
    // The number is only read here. The cases below claim it before they walk a child, so claim
    // returns this same number; a tuple or alternative reduced to one child claims nothing and
    // drops this value.
    const common com{b_.next_id(), parent, -1};
    stree_element c = shell_of(e);
    c.com = com;
    c.annot = e.annot;
    switch (e.kind) {
      case st_kind::Empty_st: assert_failure(source);
      case st_kind::Value_st: return b_.store(b_.claim(), std::move(c));
      case st_kind::Coll_st: {
        if (!keeps(e.children.front())) assert_failure(source);
        const int64_t id = b_.claim();
        const nref child = walk(id, e.children.front(), depth + 1);
        c.children.push_back(child);
        // The scheme taken over by shell_of still describes the element before the forgetting, so
        // it is derived anew from the copied child, which must be stored first.
        c.elem_scheme = scheme_from_stree_element(b_.view(), child);
        return b_.store(id, std::move(c));
      }
      case st_kind::Tag_st: {
        open_.push_back(e.name);
        if (selected()) assert_failure(source);
        const int64_t id = b_.claim();
        const nref child = e.children.front();
        if (keeps(child)) {
          c.children.push_back(walk(id, child, depth + 1));
        } else {
          // A kept tag that holds nothing (a tag without a rule, or one whose
          // content is all forgotten) keeps an empty child of its own.
          stree_element empty;
          empty.com = common{b_.next_id(), id, -1};
          empty.annot = t_[child].annot;
          c.children.push_back(b_.store(b_.claim(), std::move(empty)));
        }
        open_.pop_back();
        return b_.store(id, std::move(c));
      }
      case st_kind::Tuple_st:
      case st_kind::Alternate_st: {
        std::vector<size_t> kept;
        for (size_t i = 0; i < e.children.size(); ++i)
          if (keeps(e.children[i])) kept.push_back(i);
        if (kept.empty()) assert_failure(source);
        // A single survivor replaces its parent: (A, B, C) without B and C becomes A under the
        // parent of the tuple, whose own annotation is dropped.
        if (kept.size() == 1) return walk(parent, e.children[kept.front()], depth + 1);
        const int64_t id = b_.claim();
        // The copied list still holds the forgotten alternatives. It is rebuilt in step with the
        // children; for a tuple it stays empty.
        c.alternatives.clear();
        for (size_t i : kept) {
          const nref child = walk(id, e.children[i], depth + 1);
          c.children.push_back(child);
          if (e.kind == st_kind::Alternate_st) c.alternatives.push_back(scheme_from_stree_element(b_.view(), child));
        }
        return b_.store(id, std::move(c));
      }
    }
    assert_failure(source);
  }

  const stree& t_;
  const std::vector<mpath>& paths_;
  Tree_builder b_;
  opentags open_;
};

}  // namespace

stree forget_paths_in_stw(const stree& t, const std::vector<mpath>& paths) {
  return Path_forgetter(t, paths).run();
}

}  // namespace Syn_tree
