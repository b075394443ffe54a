// Number formats: the configuration record that format tags build, the
// reading of tag names, and the formatter that writes integers, floats and
// ratios under a configuration (grouping, digit counts, power-of-ten forms).
//
// A configuration belongs to the caller that made it. adjust_fmt_ftag and
// the Types_util functions that take a configuration change that record in
// place and hand the same record back; only clone_fmt copies one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/types/types.hpp"

namespace Ftag {

// How the numbers below a chain of format tags are written.
struct format_config {
  std::optional<int64_t> apo;              // digit group size; absent: no grouping
  std::string apo_string = "'";            // separator as shown by string_of_fmt_cfg
  bool round_mant = false;                 // count all mantissa digits, not the decimals
  std::optional<int64_t> trunc_precision;  // digits kept (cut or padded, never rounded)
  std::optional<std::string> float_style;  // "norm10e" or "norm10m" once a tag chose one
};

enum class format_tag_kind : uint8_t { Apo, Trunc, Mant, Norm10e, Norm10m, No_format };

// What a tag name reads as; n is the group size or digit count where the
// kind has one.
struct format_tag {
  format_tag_kind kind = format_tag_kind::No_format;
  int64_t n = 0;
  bool operator==(const format_tag&) const = default;
};

// A new configuration holding the defaults.
format_config empty_format_config();
// A new record with the same field values.
format_config clone_fmt(const format_config& c);
// Reads a tag name (exactly as is_format_tag tells it); every name that is
// no format tag reads as No_format.
format_tag from_string(const std::string& s);
// Changes c as the tag s says and returns c itself.
format_config& adjust_fmt_ftag(format_config& c, const std::string& s);
// float_style when present, else the default.
std::string style_of_format_config(const format_config& c, const std::string& dflt = "float");
// As style_of_format_config, except that a "bigint" style with a digit count
// writes as "float".
std::string outstyle_of_format_config(const format_config& c, const std::string& dflt = "float");
// "format_config{...}" with the fields that differ from the defaults.
std::string string_of_fmt_cfg(const format_config& c);

// A number taken apart: sign · left.right · 10^exp.
struct segmented_number {
  std::string sign = "+";  // "+" or "-"
  std::string left;        // digits before the point
  std::string right;       // digits after the point
  int64_t exp = 0;
};

// A digit handler: gets (length of left, length of right) of the adjusted
// number and a digit text, returns the text to write.
using handler = std::function<std::string(std::pair<int64_t, int64_t>, const std::string&)>;

// The text of any atomic value under c.
std::string string_of_fmt_val(const format_config& c, const Types::value& v);
// The text of an integer, float or ratio under c; other values fail with
// Failure.
std::string string_of_fmt_nmr(const format_config& c, const Types::value& v);
// The text of a decimal under the default format, as string_of_fmt_nmr
// writes it: the digits of "%.12g" (Util::str_of_f), a point in every
// mantissa ("19.", "1.5", "1.e+020"), the exponent with a sign and three
// digits at least; infinities and NaN as Util::str_of_f.
std::string default_float_text(double x);
// The text of Util::str_of_f, from the same digits: as default_float_text
// but for the mantissa of the exponent form, which has a point only where it
// has more than one digit ("1e+020", "1.5e+020").
std::string twelve_digit_text(double x);
// As default_float_text where twelve digits read back as x; else the
// shortest digits that do, in the notation of std::to_chars (fixed or
// scientific, whichever is shorter) with a point in the mantissa and the
// exponent of three digits: the decimals of the files that are read back.
std::string float_text_all_digits(double x);
// Takes a value apart.
segmented_number seg_nr_v(const Types::value& v);
// The shift that leaves exactly one nonzero digit before the point.
int64_t get_offset(const segmented_number& s);
// Brings s into the layout of the style, in place; returns s.
segmented_number& adjust_seg_nr_style(segmented_number& s, const std::string& style);
// Writes an adjusted number in the output style.
std::string str_of_adj_nr(const std::string& style, const handler& lh, const handler& rh,
                          const segmented_number& s);

std::string clean_leading_zeros(const std::string& s);
std::string clean_trailing_zeros(const std::string& s);
int64_t count_leading_zeros(const std::string& s);
// Groups of n bytes from the front / from the back, joined by "'".
std::string insert_hochkomma_von_vorn(int64_t n, const std::string& s);
std::string insert_hochkomma_von_hinten(int64_t n, const std::string& s);
// A tracing text of the record.
std::string string_of_seg_nr(const segmented_number& s);

}  // namespace Ftag

namespace Types_util {

// An optional configuration that callers hand down a Tabment; empty means
// the default format.
using fmt_opt = std::shared_ptr<Ftag::format_config>;

// True for the names of the format tags: _APO3, _APO4, _NORM10E, _NORM10M,
// and _ROUND or _MANT followed by a digit count (_ROUND2, _ROUND-1). Any
// other name, _ROUNDING and _ROUND alone among them, is a name.
bool is_format_tag(const std::string& s);
// True for the tags whose meaning is lost when the value changes (_ROUND<n>).
bool is_format_tag_remove_on_change(const std::string& s);
Ftag::format_config get_default_format();
Ftag::format_config& add_ftag_to_format(Ftag::format_config& c, const std::string& s);
// The given configuration changed by the tag (the same record), or a new
// default one changed by it when none is given.
fmt_opt add_ftag_to_format_opt(const fmt_opt& c, const std::string& s);
Ftag::format_config new_format_of_ftag(const std::string& s);
fmt_opt new_fmt_opt_of_ftag(const std::string& s);
std::string get_string_by_format(const Ftag::format_config& c, const Types::value& v);
// The text of v under c, or under the default format when c is null.
std::string get_string_by_fmt_opt(const Ftag::format_config* c, const Types::value& v);

}  // namespace Types_util
