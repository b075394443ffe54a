// Mbintree: the code tree of a Huffman table, its lookup by bits and its
// printer. Trees are at most 16 levels deep (the longest JPEG code), so the
// recursive printer stays shallow.
#include "io/jpg/mbintree.hpp"

#include "core/util/base/exn.hpp"

namespace Mbintree {

namespace {
// One shared empty tree, so that left() and right() can return a reference even where there is no
// node.
const bintree& no_tree() {
  static const bintree e;
  return e;
}
}  // namespace

// A null pointer is the empty tree, so a default-constructed tree needs no allocation.
bintree_kind bintree::kind() const { return n_ ? n_->kind : bintree_kind::Empty_b; }
int bintree::leaf() const { return n_ ? n_->value : 0; }
const bintree& bintree::left() const { return n_ ? n_->l : no_tree(); }
const bintree& bintree::right() const { return n_ ? n_->r : no_tree(); }

bintree Leaf_b(int v) {
  return bintree(std::make_shared<const bintree_node>(bintree_node{bintree_kind::Leaf_b, v, {}, {}}));
}

// The subtrees are moved in and keep their nodes, which is how a changed tree shares the parts
// that did not change.
bintree Node_b(bintree l, bintree r) {
  return bintree(
      std::make_shared<const bintree_node>(bintree_node{bintree_kind::Node_b, 0, std::move(l), std::move(r)}));
}

int getLeaf_bintree(const bintree& t, const std::vector<int>& bits) {
  // Steps along by pointer without copying trees; t keeps all the nodes alive meanwhile.
  const bintree* at = &t;
  std::size_t i = 0;
  while (true) {
    const bool bits_left = i < bits.size();
    switch (at->kind()) {
      // Succeeds only when the bits end exactly on a leaf. In [a,[b,_]] the bits 1,0 give b, while
      // 1 alone and 1,1 both fail with "Too few".
      case bintree_kind::Leaf_b:
        if (bits_left) throw Velk::Failure("<getLeaf_bintree> Too many Bits!");
        return at->leaf();
      case bintree_kind::Empty_b:
        throw Velk::Failure(bits_left ? "<getLeaf_bintree> Too many Bits!" : "<getLeaf_bintree> Too few Bits!");
      case bintree_kind::Node_b:
        if (!bits_left) throw Velk::Failure("<getLeaf_bintree> Too few Bits!");
        if (bits[i] == 0) {
          at = &at->left();
        } else if (bits[i] == 1) {
          at = &at->right();
        } else {
          throw Velk::Failure("<getLeaf_bintree> Too many Bits!");
        }
        ++i;
    }
  }
}

std::string string_of_bintree(const std::function<std::string(int)>& leaf, const bintree& t) {
  switch (t.kind()) {
    case bintree_kind::Empty_b: return "_";
    case bintree_kind::Leaf_b: return leaf(t.leaf());
    case bintree_kind::Node_b:
      return "[" + string_of_bintree(leaf, t.left()) + "," + string_of_bintree(leaf, t.right()) + "]";
  }
  // Reached only by a kind outside the enumeration; all three kinds return above.
  return "_";
}

}  // namespace Mbintree
