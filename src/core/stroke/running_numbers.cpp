#include "core/stroke/running_numbers.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/stroke/access_ops.hpp"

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
  // The chunks, the newest first, their heights rising.
  std::vector<Tabment> chunks;
  Tabment first = leaf(is_numbers_run(x2) ? numbers_flat(x2) : x2);
  if (is_numbers_run(x1)) {
    chunks.reserve(x1.tuple().size() + 1);
    chunks.push_back(std::move(first));
    for (const Tabment& c : x1.tuple()) chunks.push_back(c);
  } else {
    chunks.push_back(std::move(first));
    chunks.push_back(leaf(x1));
  }
  // Two chunks of one height become one of the next, the newer in front.
  std::size_t k = 0;
  while (k + 1 < chunks.size()) {
    const int h = height_of(chunks[k]);
    if (h != height_of(chunks[k + 1]) || h + 1 >= heights) break;
    chunks[k + 1] = Types::Tag0(height_name(h + 1), Types::Tuple_t({chunks[k], chunks[k + 1]}));
    ++k;
  }
  if (k > 0) chunks.erase(chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(k));
  return Types::Tuple_t(std::move(chunks));
}

}  // namespace Stroke
