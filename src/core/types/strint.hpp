// Strint: the integer of any size behind every ZAHL value and both halves of
// every RATIO value. It keeps a sign and decimal digits; texts read by
// strint_of_string are kept as written ("-0042", "-0").
#pragma once

#include <cstdint>
#include <string>

#include "core/types/rc.hpp"

namespace Strint {

// Representation detail: canonical values that fit in 63 bits live in small_
// with big_ empty; everything else lives in a shared, immutable record.
struct Big : Velk::Rc_base {
  bool nonneg = true;   // false: negative
  std::string digits;   // most significant first, kept as read
};

class t {
 public:
  t() = default;

 private:
  int64_t small_ = 0;
  Velk::Rc<const Big> big_;
  friend struct Access;
};

}  // namespace Strint
