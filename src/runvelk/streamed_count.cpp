// A file read for a count of the rows that a selection after it keeps (see
// streamed_count.hpp).
#include "runvelk/streamed_count.hpp"

namespace Runvelk::Streamed {

std::optional<streamed_read> counted_read_for_next(const Syntax::env&, const std::vector<Syntax::tree_com>&, size_t) {
  return std::nullopt;
}

}  // namespace Runvelk::Streamed
