// Bytestream: the byte reader of the JPEG header segments.
#include "io/jpg/bytestream.hpp"

#include "core/util/base/exn.hpp"
#include "core/util/raisers.hpp"

namespace Bytestream {

// Hands out a segment's bytes in order from an owned string and a position, so a copy advances
// independently.
bytestream create_bytestream(std::string data) { return bytestream{std::move(data), 0}; }

bytestream copy_bytestream(const bytestream& r) { return r; }

std::string take_bytestream(bytestream& r, long n) {
  // Comparing n with the bytes left avoids a sum pos + n that could wrap.
  if (n < 0 || static_cast<std::size_t>(n) > r.data.size() - r.pos)
    Raise::sub();
  std::string out = r.data.substr(r.pos, static_cast<std::size_t>(n));
  r.pos += static_cast<std::size_t>(n);
  return out;
}

}  // namespace Bytestream
