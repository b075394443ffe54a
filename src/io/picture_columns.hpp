// A picture's pixels as columns: each channel (red, green, blue) one array
// of the values of the picture's elements in list order, column by column
// from the left, each column from its lowest line up, the closing element
// (254 in every channel) last. A statement that reads only the channels of
// the elements (a selection by a channel, a channel's sum, the colours
// counted) reads these arrays instead of the elements, which then need not
// be made; the elements' places follow from the picture's size
// (Formats::row_request::element_places).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Picture_columns {

struct columns {
  std::size_t width = 0, height = 0;
  // width * height + 1 values each.
  std::array<std::vector<uint8_t>, 3> channel;

  std::size_t count() const { return channel[0].size(); }
  // The colour of element i: red, green and blue in one number.
  uint32_t colour(std::size_t i) const {
    return uint32_t{channel[0][i]} << 16 | uint32_t{channel[1][i]} << 8 | channel[2][i];
  }
};

}  // namespace Picture_columns
