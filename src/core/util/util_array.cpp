// Util: single-purpose integer and text helpers and the simple text split.
#include "core/util/util.hpp"

#include "core/util/trace.hpp"

namespace Util {

void detail::warn_unequal_line(const char* text) { Trace::err(text); }

namespace {
// Machine integers have 63 bits; sums and powers wrap around silently.
int64_t wrap63(uint64_t u) { return static_cast<int64_t>(u << 1) >> 1; }
}  // namespace

int64_t sum_i(const std::vector<int64_t>& l) {
  uint64_t s = 0;
  for (const int64_t x : l) s += static_cast<uint64_t>(x);
  return wrap63(s);
}

// Power by squaring; a negative exponent counts as its absolute value.
int64_t pow(int64_t base, int64_t e) {
  if (e == 0) return 1;
  if (e == 1) return base;
  const uint64_t h = static_cast<uint64_t>(pow(base, e / 2));
  uint64_t r = h * h;
  if (e % 2 != 0) r *= static_cast<uint64_t>(base);
  return wrap63(r);
}

bool is_rgb(const std::string& s) { return s.size() >= 3 && s.compare(0, 3, "RGB") == 0; }

std::string omit_first_char(const std::string& s) { return s.empty() ? s : s.substr(1); }

std::string get_db_config_file() { return "db.txt"; }

std::string random_str(int64_t n) {
  static const std::string alphabet = "1234567890qwertzuiopasdfghjklyxcvbnmQWERTZUIOPASDFGHJKLYXCVBNM";
  const int64_t len = n < 1 ? 1 : n;
  std::string r;
  r.reserve(static_cast<std::size_t>(len));
  for (const int64_t k : random_ints(62, len)) r.push_back(alphabet[static_cast<std::size_t>(k)]);
  return r;
}

std::vector<std::string> split_simple_rev(const std::string& s, char c) {
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t at = s.find(c, pos);
    if (at == std::string::npos) {
      pieces.push_back(s.substr(pos));
      break;
    }
    pieces.push_back(s.substr(pos, at - pos));
    pos = at + 1;
  }
  return rev(pieces);
}

std::vector<std::string> split_simple(const std::string& s, char c) { return rev(split_simple_rev(s, c)); }

}  // namespace Util
