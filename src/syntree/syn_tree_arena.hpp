// The making of a scheme tree's arena, shared by the files that build,
// copy and reshape trees: the builder that claims node numbers in pre-order
// and fills their slots, the copy of a node's own fields, and the failures
// every such file raises. Not for use outside syntree/.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/util/base/exn.hpp"
#include "core/util/raisers.hpp"
#include "syntree/syn_tree.hpp"

namespace Syn_tree::arena {

using Types::Fehler;

inline constexpr const char* source = "syntree/syn_tree";

[[noreturn]] inline void index_error() { Raise::index_out_of_bounds(); }

[[noreturn]] inline void too_many_nodes(const std::string& statement) {
  throw Fehler(statement + "Schemabaum zu gross: mehr als " + std::to_string(max_nodes) +
               " Knoten (die Regeln verzweigen sich zu stark)");
}

inline stree_element placeholder_element(annot_ptr a) {
  stree_element e;
  e.com = common{-1, -1, -1};
  e.annot = std::move(a);
  return e;
}

// A tree under construction: numbers are claimed in pre-order and their
// slots filled when the node is finished.
class Tree_builder {
 public:
  explicit Tree_builder(annot_ptr placeholder_annot, std::string statement = "")
      : statement_(std::move(statement)) {
    out_.arena.push_back(placeholder_element(std::move(placeholder_annot)));
  }
  int64_t next_id() const { return static_cast<int64_t>(out_.nodes.size()); }
  int64_t claim() {
    if (next_id() >= max_nodes) too_many_nodes(statement_);
    out_.nodes.push_back(placeholder);
    return next_id() - 1;
  }
  nref store(int64_t id, stree_element e) {
    const nref r = add(std::move(e));
    out_.nodes[static_cast<size_t>(id)] = r;
    return r;
  }
  // A node without a slot of its own (the empty child of an undefined tag).
  nref add(stree_element e) {
    out_.arena.push_back(std::move(e));
    return static_cast<nref>(out_.arena.size() - 1);
  }
  stree_element& at(nref n) { return out_.arena[n]; }
  const stree& view() const { return out_; }
  stree finish(nref root, bool recursive) {
    out_.root = root;
    out_.recursive = recursive;
    return std::move(out_);
  }

 private:
  std::string statement_;
  stree out_;
};

// A copy of the fields of n that are not links: kind, name, symbol and
// schemes. The caller sets common, children and annotation.
inline stree_element shell_of(const stree_element& n) {
  stree_element e;
  e.kind = n.kind;
  e.name = n.name;
  e.collsym = n.collsym;
  e.elem_scheme = n.elem_scheme;
  e.alternatives = n.alternatives;
  return e;
}

inline bool is_slotted(const stree& t, nref n) {
  const int64_t id = t[n].com.id;
  return id >= 0 && static_cast<size_t>(id) < t.nodes.size() && t.nodes[static_cast<size_t>(id)] == n;
}

}  // namespace Syn_tree::arena
