// Util: start-up switches, characters and trimming, and the random generator.
#include "core/util/raisers.hpp"
#include "core/util/util.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <random>
#include <vector>

namespace Util {

bool debug_verbose = false;
bool debug_silent = false;
bool debug = false;

namespace {

bool env_has(const char* name) { return std::getenv(name) != nullptr; }

Sm<double> special_float_words() {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Sm<double> m;
  m.emplace("inf", inf);
  m.emplace("infinity", inf);
  m.emplace("-inf", -inf);
  m.emplace("-infinity", -inf);
  m.emplace("nan", nan);
  m.emplace("NaN", nan);
  return m;
}

// The one generator of the process; a fixed seed gives every fresh process
// the same sequence of draws. Runs of several workers draw from it, each
// draw (or each batch of draws) under its lock.
struct shared_generator {
  std::mutex m;
  std::mt19937_64 g{0x56656c6b5eedULL};
};

shared_generator& generator() {
  static shared_generator g;
  return g;
}

void check_bound(int64_t bound) {
  if (bound <= 0 || bound >= (int64_t{1} << 30)) Raise::random_int();
}

// One uniform integer below the bound; the caller holds the lock.
int64_t draw_below(std::mt19937_64& g, int64_t bound) {
  // Rejection keeps the draw uniform: drop the top partial block of outputs.
  const uint64_t b = static_cast<uint64_t>(bound);
  const uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % b;
  uint64_t r = 0;
  do {
    r = g();
  } while (r >= limit);
  return static_cast<int64_t>(r % b);
}

// 53 random bits scaled into [0, 1); the caller holds the lock.
double draw_unit(std::mt19937_64& g) { return static_cast<double>(g() >> 11) * 0x1.0p-53; }

}  // namespace

const Sm<double>& s2f() {
  static const Sm<double> words = special_float_words();
  return words;
}

void init() {
  // Only the existence of a variable counts, never its value.
  debug_verbose = env_has("VELK_DEBUG");
  debug_silent = env_has("VELK_DEBUG_SILENT");
  debug = debug_silent || debug_verbose;
}

// ---- characters, whitespace, trimming ----

std::vector<char> explode(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

std::string implode(const std::vector<char>& l) { return std::string(l.begin(), l.end()); }

bool is_whitespace(char c) { return c == '\t' || c == '\n' || c == ' '; }

bool is_blanko(const std::string& s) {
  for (const char c : s) {
    if (!is_whitespace(c)) return false;
  }
  return true;
}

int64_t index_minus(const std::string& s) { return index(s, '-'); }

int64_t get_pos_first_non_whitespace(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && is_whitespace(s[i])) ++i;
  return static_cast<int64_t>(i);
}

int64_t get_pos_last_non_whitespace(const std::string& s) {
  int64_t i = static_cast<int64_t>(s.size()) - 1;
  while (i >= 0 && is_whitespace(s[static_cast<std::size_t>(i)])) --i;
  return i;
}

std::string trim(const std::string& s) {
  const int64_t first = get_pos_first_non_whitespace(s);
  const int64_t last = get_pos_last_non_whitespace(s);
  if (last == -1 || first == static_cast<int64_t>(s.size())) return {};
  return s.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
}

std::string left_trim(const std::string& s) {
  const int64_t first = get_pos_first_non_whitespace(s);
  return s.substr(static_cast<std::size_t>(first));
}

std::string right_trim(const std::string& s) {
  const int64_t last = get_pos_last_non_whitespace(s);
  return s.substr(0, static_cast<std::size_t>(last + 1));
}

// ---- random generator ----

int64_t random_int(int64_t bound) {
  check_bound(bound);
  shared_generator& s = generator();
  const std::lock_guard lock(s.m);
  return draw_below(s.g, bound);
}

double random_float() {
  shared_generator& s = generator();
  const std::lock_guard lock(s.m);
  return draw_unit(s.g);
}

std::vector<int64_t> random_ints(int64_t bound, int64_t n) {
  check_bound(bound);
  std::vector<int64_t> l(static_cast<std::size_t>(std::max<int64_t>(n, 0)));
  shared_generator& s = generator();
  const std::lock_guard lock(s.m);
  for (int64_t& x : l) x = draw_below(s.g, bound);
  return l;
}

std::vector<double> random_floats(int64_t n) {
  std::vector<double> l(static_cast<std::size_t>(std::max<int64_t>(n, 0)));
  shared_generator& s = generator();
  const std::lock_guard lock(s.m);
  for (double& x : l) x = draw_unit(s.g);
  return l;
}

}  // namespace Util
