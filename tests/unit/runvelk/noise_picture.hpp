// A picture file for the tests of the picture's ways: many colours.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "../scratch_dir.hpp"

namespace runvelk_test {

// pic.jpg, made by cjpeg of a picture of w x h pixels of colour waves and
// noise: X runs from 0 to 0.01 (w - 1), Y from 0 to 0.01 (h - 1), the
// closing element at 0.01 (w - 1) + 0.03 and -0.05.
inline void write_picture(int w, int h) {
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  uint32_t noise = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      noise = noise * 1103515245u + 12345u;
      ppm += static_cast<char>(x * 7 % 256);
      ppm += static_cast<char>(y * 11 % 256);
      ppm += static_cast<char>(noise >> 24);
    }
  test_builders::write_file("in.ppm", ppm);
  ASSERT_EQ(std::system("cjpeg -quality 85 in.ppm > pic.jpg"), 0) << "cjpeg comes with libjpeg-turbo-progs";
}

}  // namespace runvelk_test
