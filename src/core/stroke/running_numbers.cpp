#include "core/stroke/running_numbers.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/stroke/access_ops.hpp"
#include "core/types/grow_in_place.hpp"

namespace Stroke {

using Types::Tabment;
using Types::tbt_kind;

namespace {

// A chunk's height is in the name of its tag: a unit separator, then a
// letter from 'A' (a row's own numbers). No name the language can write
// starts with the separator.
constexpr char mark = '\x1f';
constexpr int heights = 64;

const Types::shared_name& height_name(int h) {
  static const std::vector<Types::shared_name> names = [] {
    std::vector<Types::shared_name> l;
    l.reserve(heights);
    for (int i = 0; i < heights; ++i) l.emplace_back(std::string{mark, static_cast<char>('A' + i)});
    return l;
  }();
  return names[static_cast<std::size_t>(h)];
}

// The height of a chunk; -1 when t is no chunk.
int height_of(const Tabment& t) {
  if (t.kind() != tbt_kind::Tag0) return -1;
  const std::string& n = t.tag_name();
  if (n.size() != 2 || n[0] != mark) return -1;
  const int h = n[1] - 'A';
  return h >= 0 && h < heights ? h : -1;
}

// A row's value as a chunk of height 0: the numbers the flat merge takes of
// it (its members, or the number itself).
Tabment leaf(const Tabment& x) {
  if (x.kind() == tbt_kind::Tuple_t) return Types::Tag0(height_name(0), x);
  // A number is its own one number (ohntup's answer, without its list).
  if (x.kind() == tbt_kind::El_tab) {
    const Types::value_kind k = x.el().kind();
    if (k == Types::value_kind::Int_v || k == Types::value_kind::Float_v || k == Types::value_kind::Ratio_v)
      return Types::Tag0(height_name(0), Types::Tuple_t({x}));
  }
  return Types::Tag0(height_name(0), Types::Tuple_t(ops::ohntup(x)));
}

void flatten_into(const Tabment& chunk, std::vector<Tabment>& out) {
  // Chunks are at most `heights` deep: the walk's depth is bounded.
  const Tabment& c = chunk.tag_tbt();
  if (height_of(chunk) == 0) {
    for (const Tabment& x : c.tuple()) out.push_back(x);
    return;
  }
  for (const Tabment& x : c.tuple()) flatten_into(x, out);
}

}  // namespace

bool is_numbers_run(const Types::Tabment& v) {
  return v.kind() == tbt_kind::Tuple_t && !v.tuple().empty() && height_of(v.tuple()[0]) >= 0;
}

Tabment numbers_flat(const Tabment& v) {
  if (!is_numbers_run(v)) return v;
  std::vector<Tabment> out;
  for (const Tabment& c : v.tuple()) flatten_into(c, out);
  return Types::Tuple_t(std::move(out));
}

Tabment numbers_merged(const Tabment& x1, const Tabment& x2) {
  Tabment carry = leaf(is_numbers_run(x2) ? numbers_flat(x2) : x2);
  if (!is_numbers_run(x1)) {
    // Two chunks of height 0: one of height 1, the newer in front.
    Tabment older = leaf(x1);
    return Types::Tuple_t({Types::Tag0(height_name(1), Types::Tuple_t({std::move(carry), std::move(older)}))});
  }
  // The chunks of x1, the newest first, their heights rising: the new
  // chunk and each of x1's of its height become one of the next height
  // (the newer in front), as a binary counter carries; the rest follow.
  const auto& old = x1.tuple();
  std::size_t i = 0;
  for (int h = 0; i < old.size() && h + 1 < heights && height_of(old[i]) == h; ++i, ++h)
    carry = Types::Tag0(height_name(h + 1), Types::Tuple_t({std::move(carry), old[i]}));
  // The new list is made in a buffer kept from row to row (Tuple_t_moved
  // leaves it empty with its room).
  thread_local std::vector<Tabment> chunks;
  chunks.clear();
  chunks.reserve(old.size() - i + 1);
  chunks.push_back(std::move(carry));
  chunks.insert(chunks.end(), old.begin() + static_cast<std::ptrdiff_t>(i), old.end());
  return Types::Tuple_t_moved(chunks);
}

bool numbers_merge_in_place(Tabment& run, const Tabment& x2) {
  if (!is_numbers_run(run)) return false;
  const auto& old = run.tuple();
  // The new chunk and a newest chunk of height 0 become one of height 1,
  // which takes its place: the next chunk is of another height.
  if (height_of(old[0]) != 0 || (old.size() > 1 && height_of(old[1]) == 1)) return false;
  const Tabment* elems = nullptr;
  const uint16_t* nos = nullptr;
  if (run.tag_row_parts(elems, nos)) return false;
  auto* const node = Types::grow_in_place(static_cast<const Types::Tuple_node*>(run.node()));
  if (node == nullptr) return false;
  Tabment carry = leaf(is_numbers_run(x2) ? numbers_flat(x2) : x2);
  Tabment merged = Types::Tag0(height_name(1), Types::Tuple_t({std::move(carry), old[0]}));
  node->members()[0] = std::move(merged);
  return true;
}

}  // namespace Stroke
