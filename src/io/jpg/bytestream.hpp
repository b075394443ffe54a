// Bytestream: a forward-only reader of the bytes of a header segment.
// Taking more bytes than are left fails with Invalid_argument
// "String.sub / Bytes.sub" and leaves the position where it was.
#pragma once

#include <cstddef>
#include <string>

namespace Bytestream {

struct bytestream {
  std::string data;
  std::size_t pos = 0;
};

bytestream create_bytestream(std::string data);
// A second reader at the same position that moves on by itself.
bytestream copy_bytestream(const bytestream& r);
// The next n bytes; the position moves on by n.
std::string take_bytestream(bytestream& r, long n);

}  // namespace Bytestream
