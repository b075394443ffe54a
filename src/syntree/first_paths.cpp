// First paths: two walks over the scheme tree, one outside the first
// collection level and one inside a collection's element.
#include "syntree/first_paths.hpp"

#include "core/scheme/path_expr.hpp"
#include "expression/occupy.hpp"

namespace First_paths {

using namespace Types;
using namespace Syntax;
using Syn_tree::nref;
using Syn_tree::st_kind;

namespace {

class Walk {
 public:
  explicit Walk(const Syn_tree::stree& t) : t_(t) {}

  // Outside the first collection level; names holds the tags met so far,
  // outermost first. The walk stops at recursion ends, whose cycle it would
  // follow without end.
  void mark_paths(nref n, int depth) {
    check_depth(depth, "First_paths.mark_paths");
    const Syn_tree::stree_element& e = t_[n];
    if (e.kind == st_kind::Coll_st && e.collsym != S1) return mark_paths_first(e.children.front(), depth + 1);
    if (e.kind == st_kind::Tag_st) names_.push_back(e.name);
    Syn_tree::iter_inner([&](nref c) { mark_paths(c, depth + 1); }, t_, n);
    if (e.kind == st_kind::Tag_st) names_.pop_back();
  }

  std::vector<mpath> take() { return std::move(out_); }

 private:
  // Inside a collection's element: the first tag of every branch, not
  // inside a further collection.
  void mark_paths_first(nref n, int depth) {
    check_depth(depth, "First_paths.mark_paths_first");
    const Syn_tree::stree_element& e = t_[n];
    if (e.kind != st_kind::Tag_st)
      return Syn_tree::iter_level_def1([&](nref c) { mark_paths_first(c, depth + 1); }, t_, n);
    std::string text = "/";
    for (const std::string& name : names_) text += name + "/";
    out_.push_back(Scheme_util::mpath_from_string(text + e.name));
  }

  const Syn_tree::stree& t_;
  std::vector<std::string> names_;
  std::vector<mpath> out_;
};

}  // namespace

std::vector<mpath> get_first_paths_from_dtd(const dtd& d, const ex& e) {
  const Syn_tree::stree t = Syn_tree::build(d, Expression::names_ex2(e));
  Walk w(t);
  w.mark_paths(t.root, 0);
  return w.take();
}

}  // namespace First_paths
