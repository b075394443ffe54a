/*
 * Collects set and bag elements in a vector for as long as each new one extends an ascending run,
 * and otherwise feeds them to the ordinary contents builder. The switch goes one way: leave_run
 * replays the vector into cont_, and from then on add, count and done work on cont_ alone. So
 * cont_ holds a value exactly when run_ is false.
 */
#include "syntree/ordered_cont.hpp"

#include <algorithm>
#include <utility>

#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"

namespace Ordered_cont {

using namespace Types;

namespace {

// ------------------------------------------------------ the form test

bool total_kind(value_kind k) {
  // A kind not listed here ends the run at its second element, unless the caller vouched for the
  // order.
  switch (k) {
    case value_kind::Bar:
    case value_kind::Int_v:
    case value_kind::Bool_v:
    case value_kind::String_v:
    case value_kind::Stringi_v:
      return true;
    default:
      return false;
  }
}

// Deeper forms are left to the ordinary builder.
constexpr int max_form_depth = 64;

bool form(const Tabment& a, const Tabment& b, int depth) {
  if (depth > max_form_depth || a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case tbt_kind::Empty_t:
      return true;
    case tbt_kind::El_tab:
      return a.el().kind() == b.el().kind() && total_kind(a.el().kind());
    case tbt_kind::Tuple_t: {
      const auto& x = a.tuple();
      const auto& y = b.tuple();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!form(x[i], y[i], depth + 1)) return false;
      return true;
    }
    case tbt_kind::Tag0:
      return a.tag_name() == b.tag_name() && form(a.tag_tbt(), b.tag_tbt(), depth + 1);
    default:
      return false;
  }
}

}  // namespace

bool one_total_form(const Tabment& a, const Tabment& b) { return form(a, b, 0); }

// --------------------------------------------------------------- builder

builder::builder(collsym c) : builder(c, false) {}

// For any symbol other than Set and Bag, ascending has no effect and cont_ is filled from the
// start.
builder::builder(collsym c, bool ascending) : c_(c), run_(c == Set || c == Bag), known_(ascending && run_) {
  if (!run_) cont_.emplace(Types_util::cont_new(c));
}

void builder::add(Tabment x) {
  if (run_) {
    // Set insertion of x goes right at a node whose element x follows
    // strictly, bag insertion at one x does not precede. Within one total
    // form, following the newest element means following every element.
    if (known_ || asc_.empty()) {
      asc_.push_back(std::move(x));
      return;
    }
    if (one_total_form(asc_.back(), x)) {
      // With 1, 2, 2 the second 2 compares equal: a bag collects it, a set leaves the run and lets
      // cont_add_one deal with the duplicate.
      const int c = Cmp_tab::cmp_tabment(x, asc_.back());
      if (c > 0 || (c == 0 && c_ == Bag)) {
        asc_.push_back(std::move(x));
        return;
      }
    }
    leave_run();
  }
  cont_ = Types_util::cont_add_one(std::move(*cont_), x);
}

void builder::leave_run() {
  run_ = false;
  Types_util::cont b = Types_util::cont_new(c_);
  // Replayed in order of arrival, since the tree's shape depends on it.
  for (const Tabment& y : asc_) b = Types_util::cont_add_one(std::move(b), y);
  asc_.clear();
  asc_.shrink_to_fit();
  cont_.emplace(std::move(b));
}

int64_t builder::count() const {
  return run_ ? static_cast<int64_t>(asc_.size()) : Types_util::cont_len(*cont_);
}

tabc builder::done() && {
  // With no or one element the ordinary builder picks the form of the contents; a Tree_c is made
  // directly only from two elements on.
  if (run_ && asc_.size() < 2) leave_run();
  if (!run_) return Types_util::cont_to_tabcont(std::move(*cont_));
  const int64_t n = static_cast<int64_t>(asc_.size());
  tab_tree tree = Tab_tree::ascending_tree(asc_);
  asc_.clear();
  return Tree_c(ctree{n, c_, std::move(tree)});
}

}  // namespace Ordered_cont
