// Decoding request bodies: form decoding, line-end normalisation and reading
// a text line by line.
//
// Invariants: positions count bytes from 0; a "%" escape that is cut short or
// not hexadecimal fails with the failure the header names, it is never passed
// through.
#include "core/util/util_decode.hpp"

#include "core/util/base/exn.hpp"
#include "core/util/raisers.hpp"

namespace Util {

namespace {

const char* const sub_failure = "String.sub / Bytes.sub";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The two bytes after a "%" read as the system reads "0x" followed by them:
// apostrophes are dropped, at least one hex digit must come, underscores
// after the first digit are ignored, nothing else is allowed.
char escaped_byte(char a, char b) {
  int value = 0;
  bool digit_seen = false;
  for (const char c : {a, b}) {
    if (c == '\'') continue;
    if (c == '_' && digit_seen) continue;
    const int d = hex_digit(c);
    if (d < 0) Raise::int_of_string();
    value = value * 16 + d;
    digit_seen = true;
  }
  if (!digit_seen) Raise::int_of_string();
  return static_cast<char>(value);
}

}  // namespace

std::pair<int64_t, int64_t> findNL(std::string_view text, int64_t start) {
  const auto size = static_cast<int64_t>(text.size());
  for (int64_t p = start < 0 ? size : start; p < size; ++p) {
    if (text[p] == '\n') return {p, p + 1};
    if (text[p] == '\r') return {p, p + 1 < size && text[p + 1] == '\n' ? p + 2 : p + 1};
  }
  return {-1, size};
}

std::pair<int64_t, std::string> readlineFromString(std::string_view text, int64_t start) {
  if (start < 0 || start > static_cast<int64_t>(text.size())) {
    throw Velk::Invalid_argument(sub_failure);
  }
  const auto [end, next] = findNL(text, start);
  if (end < 0) return {-1, std::string(text.substr(start))};
  return {next, std::string(text.substr(start, end - start))};
}

std::string urldecoding(std::string_view text) {
  std::string out;
  out.reserve(1000);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c != '%') {
      out.push_back(c);
    } else {
      if (text.size() - i < 3) throw Velk::Invalid_argument(sub_failure);
      out.push_back(escaped_byte(text[i + 1], text[i + 2]));
      i += 2;
    }
  }
  return out;
}

std::string normal_linebreak(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t cr = text.find('\r', pos);
    if (cr == std::string_view::npos) {
      out.append(text.substr(pos));
      return out;
    }
    out.append(text.substr(pos, cr - pos));
    if (cr + 1 < text.size() && text[cr + 1] != '\n') out.push_back('\n');
    pos = cr + 1;
  }
}

}  // namespace Util
