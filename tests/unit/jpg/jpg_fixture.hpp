// Helpers of the JPEG tests: byte strings written in hex, segments as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/jpg/jpg_jpeg.hpp"

namespace jpg_fixture {

// The bytes of a hex text ("ff d8 ff d9"); blanks are skipped.
inline std::string hex(const std::string& h) {
  std::string out;
  int hi = -1;
  for (const char c : h) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out += static_cast<char>(hi * 16 + v);
      hi = -1;
    }
  }
  return out;
}

// The bytes as hex, without blanks.
inline std::string unhex(const std::string& s) {
  static const char d[] = "0123456789abcdef";
  std::string out;
  for (const char c : s) {
    out += d[static_cast<uint8_t>(c) >> 4];
    out += d[static_cast<uint8_t>(c) & 15];
  }
  return out;
}

// The segments as "marker/length/content" in hex, joined by " | ".
inline std::string cut(const std::string& data) {
  std::string out;
  for (const Jpg_jpeg::segment& s : Jpg_jpeg::segmentize(data)) {
    if (!out.empty()) out += " | ";
    out += unhex(s.marker) + "/" + unhex(s.length_field) + "/" + unhex(s.content);
  }
  return out;
}

}  // namespace jpg_fixture
