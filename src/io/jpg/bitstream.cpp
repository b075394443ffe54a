// Bitstream: the bit reader of the JPEG decoder (see bitstream.hpp).
#include "io/jpg/bitstream.hpp"

#include "core/util/base/exn.hpp"
#include "core/util/raisers.hpp"

namespace Bitstream {

// Bits are taken by a peek and then a skip; peek gives zeros past the end, so it is skip that
// fails there, through past_end.
void bitstream::past_end() { Raise::index_out_of_bounds(); }

bitstream create_bitstream(std::string_view data) { return bitstream(data); }

int take1_bitstream(bitstream& r) {
  const int b = static_cast<int>(r.peek(1));
  r.skip(1);
  return b;
}

uint64_t take_bitstream(bitstream& r, int n) {
  uint64_t v = 0;
  while (n > 0) {
    // Peek gives at most 32 bits, so n = 20 goes as 16, then 4.
    const int k = n < 16 ? n : 16;
    const uint32_t bits = r.peek(k);
    r.skip(k);
    v = (v << k) | bits;
    n -= k;
  }
  return v;
}

}  // namespace Bitstream
