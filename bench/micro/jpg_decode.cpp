// The JPEG decoder from the command line, for comparisons with djpeg:
//
//   jpg_decode FILE OUT.ppm      decodes once and writes the picture as PPM
//                                strip by strip as it is made (as
//                                `djpeg -pnm FILE > OUT.ppm` does)
//   jpg_decode -w FILE OUT.ppm   the same through a whole picture
//   jpg_decode -n N FILE         decodes N times in one process into whole
//                                pictures; prints the milliseconds per decode
//
// Before these, `-b ROWS` makes every picture on helper threads in bands of
// ROWS MCU rows, and `-1` every picture on the calling thread alone (by
// default pictures of a megapixel and more use the helpers).
//
// The tool links the decoder alone, so that its start costs what a small
// program's does. bench/jpg_tabment measures pictures as Tabments.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/util/base/exn.hpp"
#include "io/jpg/jpg_jpeg.hpp"

namespace {

// The bytes of a file named on the command line, wherever it lies (the
// system's own reading keeps to the working directory).
std::string whole_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw Velk::Sys_error(name + ": cannot be read");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

Jpg_jpeg::decode_plan plan;

int write_ppm(const std::string& file, const std::string& out) {
  FILE* f = out == "-" ? stdout : std::fopen(out.c_str(), "wb");
  if (f == nullptr) return 1;
  const std::string bytes = whole_file(file);
  Jpg_jpeg::decode_lines(
      bytes,
      [&](int width, int height, int y0, int y1, const uint8_t* rgb) {
        if (y0 == 0) std::fprintf(f, "P6\n%d %d\n255\n", width, height);
        std::fwrite(rgb, 3, static_cast<std::size_t>(width) * (y1 - y0), f);
      },
      plan);
  return f == stdout ? 0 : std::fclose(f);
}

int write_whole_ppm(const std::string& file, const std::string& out) {
  FILE* f = out == "-" ? stdout : std::fopen(out.c_str(), "wb");
  if (f == nullptr) return 1;
  const Jpegdata::picture p = Jpg_jpeg::decode(whole_file(file), plan);
  std::fprintf(f, "P6\n%d %d\n255\n", p.width, p.height);
  std::fwrite(p.rgb.data(), 1, p.rgb.size(), f);
  return f == stdout ? 0 : std::fclose(f);
}

int repeat(int n, const std::string& file) {
  const std::string bytes = whole_file(file);
  auto t0 = std::chrono::steady_clock::now();
  int w = 0, h = 0;
  for (int i = 0; i < n; ++i) {
    const Jpegdata::picture p = Jpg_jpeg::decode(bytes, plan);
    w = p.width;
    h = p.height;
  }
  std::printf("%d x %d pixels: %.2f ms per decode into a whole picture\n", w, h, ms_since(t0) / n);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    for (;;) {
      if (argc >= 3 && std::strcmp(argv[1], "-b") == 0) {
        plan.parallel_from = 0;
        plan.band_rows = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
      } else if (argc >= 2 && std::strcmp(argv[1], "-1") == 0) {
        plan.parallel_from = INT64_MAX;
        --argc;
        ++argv;
      } else {
        break;
      }
    }
    if (argc == 4 && std::strcmp(argv[1], "-w") == 0) return write_whole_ppm(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "-n") == 0) return repeat(std::atoi(argv[2]), argv[3]);
    if (argc == 3) return write_ppm(argv[1], argv[2]);
  } catch (const Velk::Exn& e) {
    std::fprintf(stderr, "%s: %s\n", e.identity(), e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: jpg_decode [-b ROWS | -1] ([-w] FILE OUT.ppm | -n N FILE)\n");
  return 2;
}
