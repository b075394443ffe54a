// Bitstream: the bit reader over the entropy-coded bytes of a scan, freed
// of byte stuffing by the stream cutter or, read `stuffed`, as the file has
// them (each 0xFF followed by a 0x00 that is not data, which the reader
// passes over). Bits come most significant first. The reader looks ahead through a 64-bit buffer; bytes past the end
// read as zeros for the look-ahead only: taking a bit past the end fails
// with Invalid_argument "index out of bounds", and the reader stays valid
// until then. The reader keeps a view of the bytes: they must outlive it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Bitstream {

class bitstream {
 public:
  explicit bitstream(std::string_view data)
      : data_(reinterpret_cast<const uint8_t*>(data.data())), size_(data.size()), size_bits_(uint64_t{8} * data.size()) {}
  // A reader of stuffed bytes, each 0xFF in them followed by its 0x00;
  // `size` bytes once the 0x00 are left out.
  static bitstream stuffed(std::string_view data, std::size_t size) {
    bitstream b(data);
    b.size_bits_ = uint64_t{8} * size;
    b.stuffed_ = true;
    return b;
  }

  // The next n bits (0 to 32) without taking them; zeros past the end.
  uint32_t peek(int n) {
    if (nbits_ < n) refill();
    return n == 0 ? 0 : static_cast<uint32_t>(buf_ >> (64 - n));
  }
  // Takes n bits (0 to 32); Invalid_argument past the end.
  void skip(int n) {
    if (nbits_ < n) refill();
    consumed_ += static_cast<uint64_t>(n);
    if (consumed_ > size_bits_) past_end();
    buf_ = n == 0 ? buf_ : buf_ << n;
    nbits_ -= n;
  }
  // The bits not yet taken.
  uint64_t bits_left() const { return size_bits_ - consumed_; }

  // The quick way for a reader with at least 32 bits left (bits_left ()):
  // ready32 makes 32 bits ready, look shows the next n (1 to 32) of them,
  // drop takes n (0 to 32) of them; nothing checks the end.
  void ready32() {
    if (nbits_ < 32) refill();
  }
  uint32_t look(int n) const { return static_cast<uint32_t>(buf_ >> (64 - n)); }
  void drop(int n) {
    consumed_ += static_cast<uint64_t>(n);
    buf_ <<= n;
    nbits_ -= n;
  }

 private:
  // Whether one of the eight bytes is 0xFF.
  static bool has_ff(uint64_t w) {
    const uint64_t v = ~w;
    return ((v - 0x0101010101010101) & ~v & 0x8080808080808080) != 0;
  }
  void refill() {
    if (pos_ + 8 <= size_) {
      // Eight bytes at once (unless stuffed bytes are among them): the
      // whole ones that fit are taken; the bits of the next byte that come
      // along are the ones that its own load puts in the same place.
      uint64_t w;
      std::memcpy(&w, data_ + pos_, 8);
      if (!stuffed_ || !has_ff(w)) {
        if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
        buf_ |= w >> nbits_;
        const int take = (64 - nbits_) / 8;
        pos_ += static_cast<std::size_t>(take);
        nbits_ += 8 * take;
        return;
      }
    }
    while (nbits_ <= 56) {
      const uint64_t b = pos_ < size_ ? data_[pos_] : 0;
      pos_ += stuffed_ && b == 0xff ? 2 : 1;
      buf_ |= b << (56 - nbits_);
      nbits_ += 8;
    }
  }
  [[noreturn]] void past_end();

  const uint8_t* data_;
  std::size_t size_;
  uint64_t size_bits_;
  std::size_t pos_ = 0;    // next byte to load into the buffer
  uint64_t buf_ = 0;       // the look-ahead, left-aligned
  int nbits_ = 0;          // bits held in the buffer
  uint64_t consumed_ = 0;  // bits taken so far
  bool stuffed_ = false;   // a 0x00 after each 0xFF is passed over
};

// A reader at the first bit of the bytes.
bitstream create_bitstream(std::string_view data);
// The next bit, 0 or 1.
int take1_bitstream(bitstream& r);
// The next n bits as an unsigned number, the first bit most significant;
// 0 for n <= 0 (nothing read). Bits beyond 64 push the first ones out.
uint64_t take_bitstream(bitstream& r, int n);
// The next n bits for n from 1 to 16.
inline uint32_t take_short(bitstream& r, int n) {
  const uint32_t v = r.peek(n);
  r.skip(n);
  return v;
}

}  // namespace Bitstream
