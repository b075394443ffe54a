// Util: the general list, text, number-text, array and table functions that
// the whole system calls by name, the debug switches read at start and the
// process-wide random generator. The files of the working directory and the
// checks of file names have their own header (util_files.hpp).
//
// Texts are std::string holding UTF-8 bytes; a character is one byte.
// Positions count bytes from 0; searches answer -1 for "not found".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/util/util_array.hpp"
#include "core/util/util_generic.hpp"
#include "core/util/util_list.hpp"

namespace Util {

// ---- start-up -----------------------------------------------------------------

// Settles the debug switches (debug_verbose, debug_silent, debug; declared in
// util_array.hpp) from the environment. Called once by main before any worker
// exists; the switches stay fixed afterwards.
void init();

// Map keyed by texts in byte order.
template <class V>
using Sm = std::map<std::string, V>;

// The special float words: "inf", "infinity", "-inf", "-infinity", "nan", "NaN";
// the map is built when first asked for.
const Sm<double>& s2f();

// ---- characters, whitespace, trimming -------------------------------------------

std::vector<char> explode(const std::string& s);
std::string implode(const std::vector<char>& l);
// Tab, line feed and space; nothing else (no carriage return, no byte >= 128).
bool is_whitespace(char c);
bool is_blanko(const std::string& s);
int64_t index_minus(const std::string& s);
// Length of s when s is all whitespace.
int64_t get_pos_first_non_whitespace(const std::string& s);
// -1 when s is all whitespace.
int64_t get_pos_last_non_whitespace(const std::string& s);
std::string trim(const std::string& s);
std::string left_trim(const std::string& s);
std::string right_trim(const std::string& s);

// ---- number texts ----------------------------------------------------------------

std::string remove_hochkomma(const std::string& s);
// Reads a 63-bit integer (apostrophes ignored; 0x/0o/0b/0u prefixes; '_'
// after the first digit); Failure "int_of_string" otherwise.
int64_t int_of_string(const std::string& s);
// Failure "float_of_string" on any text that is not wholly a number.
double float_of_string(const std::string& s);
// The double of a plain decimal text where one multiplication or division
// gives it exactly as float_of_string reads it (digits a double holds, a
// power of ten within 10^22); false for any other text, which only
// float_of_string reads.
bool exact_decimal(std::string_view s, double& out);
// A special float word of s2f, else float_of_string.
double f_of_str(const std::string& s);
// "inf", "-inf", "nan", or "%.12g" with a three-digit exponent and a "."
// after an integral text (3.0 gives "3.", 1e20 gives "1e+020").
std::string str_of_f(double x);
std::string remove_nullenvorn(const std::string& s);

// Apostrophe grouping in groups of n bytes (n >= 1, else Fehler).
std::string insert_hochkomma_von_vorn(int64_t n, const std::string& s);
std::string insert_hochkomma_von_hinten(int64_t n, const std::string& s);
std::string insert_hochkomma_von_vorn_china(const std::string& s);
std::string insert_hochkomma_von_hinten_china(const std::string& s);
std::string insert_hochkomma_von_vorn_swiss(const std::string& s);
std::string insert_hochkomma_von_hinten_swiss(const std::string& s);

// ---- characters, blanks and markers ---------------------------------------------

std::string remove_last_blank(const std::string& s);
int64_t index(const std::string& s, char c);
std::string char_omit(const std::string& s, char c);
std::string ohne_und(const std::string& s);
std::string char_omit_utf8(const std::string& s, const std::string& c);
std::string char_omit_u(const std::string& s, char c);
bool stern(const std::string& s);
std::string ohne_stern(const std::string& s);
bool quest(const std::string& s);
std::string ohne_quest(const std::string& s);

// ---- splitting and substrings ---------------------------------------------------

std::vector<std::string> splitoncharlist_utf8(const std::string& s, const std::vector<std::string>& seps);
std::vector<std::string> splitonchar_utf8(const std::string& s, const std::string& sep);
// The parts between commas outside parentheses, blanks dropped.
std::vector<std::string> split(const std::string& s);
// The texts of l one after the other, sep between each two.
std::string join(const std::vector<std::string>& l, const std::string& sep);
std::string string_end(const std::string& s, int64_t n);
int64_t findsub(const std::string& p, const std::string& s, int64_t i);
std::string minus_str(const std::string& s, const std::string& t);
std::string minusplus_str(const std::string& s, const std::string& t, const std::string& u);

// ---- time and character sequences ------------------------------------------------

// The local time of day as "h:m:s" without leading zeros.
std::string time();
std::string str_of_c(char c);

// A lazy, re-traversable sequence: forcing it gives nothing (the end) or the
// first element and the rest.
template <class T>
struct Seq {
  std::function<std::optional<std::pair<T, Seq<T>>>()> force;
};

Seq<char> explode_seq(const std::string& s);
Seq<char> cseq_of_str(const std::string& s);
std::string implode_seq(const Seq<char>& q);
std::string str_of_cseq(const Seq<char>& q);

// The sequence from the first element satisfying p onwards; p is tested as
// the result is consumed.
template <class P, class T>
Seq<T> seq_skip_until(P p, Seq<T> q) {
  return Seq<T>{[p, q]() -> std::optional<std::pair<T, Seq<T>>> {
    Seq<T> cur = q;
    while (true) {
      auto node = cur.force();
      if (!node) return std::nullopt;
      if (p(node->first)) return node;
      cur = std::move(node->second);
    }
  }};
}

}  // namespace Util
