// Mbintree: the binary code tree of a Huffman table. A path from the root
// is a code, bit 0 leading to the left subtree and bit 1 to the right one;
// leaves hold the symbols (byte values). Trees are immutable and share their
// untouched subtrees, so they may be copied and shared freely.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Mbintree {

enum class bintree_kind { Empty_b, Leaf_b, Node_b };

struct bintree_node;

class bintree {
 public:
  bintree() = default;  // Empty_b
  explicit bintree(std::shared_ptr<const bintree_node> n) : n_(std::move(n)) {}
  bintree_kind kind() const;
  int leaf() const;             // Leaf_b: the symbol
  const bintree& left() const;  // Node_b: the subtree of bit 0
  const bintree& right() const; // Node_b: the subtree of bit 1
  const bintree_node* node() const { return n_.get(); }

 private:
  std::shared_ptr<const bintree_node> n_;
};

struct bintree_node {
  bintree_kind kind;
  int value = 0;
  bintree l, r;
};

inline const bintree Empty_b{};
bintree Leaf_b(int v);
bintree Node_b(bintree l, bintree r);

// The symbol of the leaf that the bits (0 or 1 each) lead to from the root.
// Failure "<getLeaf_bintree> Too few Bits!" when the bits end before a leaf
// (or at an empty place), "<getLeaf_bintree> Too many Bits!" when bits are
// left at a leaf or an empty place, or a bit is neither 0 nor 1.
int getLeaf_bintree(const bintree& t, const std::vector<int>& bits);

// "_" for an empty place, the leaf printer's text for a leaf, "[l,r]" for a
// node.
std::string string_of_bintree(const std::function<std::string(int)>& leaf, const bintree& t);

}  // namespace Mbintree
