// A file read for the extension after it (see streamed_ext.hpp).
#include "runvelk/streamed_ext.hpp"

namespace Runvelk::Streamed {

std::optional<streamed_read> extended_read_for_next(const Syntax::env&, const std::vector<Syntax::tree_com>&, size_t) {
  return std::nullopt;
}

}  // namespace Runvelk::Streamed
