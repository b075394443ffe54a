// The restructuring engine's entry: rebuilding a Tabment into a target dtd
// with aggregate columns (stroke), into a bare scheme (gib_s), inserting one
// Tabment into another, and the small name and rule helpers of the driver.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/stroke/driver_par.hpp"
#include "core/stroke/row_extension.hpp"
#include "core/types/types.hpp"
#include "core/util/util_generic.hpp"

namespace Stroke {

// The public restructuring with all stages. The caller's record is unchanged.
// With ext, t's rows are those of ext's extension of them: the grouping
// takes each row's computed cells as it places the row, or the stages run
// over ext->whole().
Types::Tabment stroke(const Types::Tabment& t, const par& p, const Types::dtd& d,
                      const std::shared_ptr<row_extension>& ext = nullptr);
// Insertion, final aggregate values and ordering.
Types::Tabment stroke2(const Types::Tabment& t, const par& p, const Types::dtd& d);
// The insertion stage; Fehler "[STROKE] Zielstruktur ist rekursiv." for a
// recursive target.
Types::Tabment stroke0(const Types::Tabment& t, const par& p, const Types::dtd& d);
// Restructuring into one scheme with an empty record (insertion only).
Types::Tabment gib_s(const Types::Tabment& t, const Types::scheme& s);
// b inserted into the structure of a.
Types::Tabment insertstroke_t(const Types::Tabment& a, const Types::Tabment& b);

std::vector<std::string> names_rightsides(const Types::dtd& d);
std::vector<Types::scheme> inj(const std::vector<std::string>& names);
Types::scheme inj2(const std::vector<std::string>& names);
std::vector<std::string> additional_atomic(const Types::dtd& d);
Types::dtd omit_eles(const Types::dtd& d);

Types::scheme frag(const std::vector<std::string>& names, const Types::scheme& s);
bool not_contains_empty_t(const Types::Tabment& t,
                          const std::function<bool(const Types::Tabment&)>& p);
template <class T>
T to_l_t(T x) {
  return x;
}
Types::Tabment stripdannstroke(const Types::Tabment& t, const par& p, const Types::dtd& d);
std::vector<Types::scheme> atoms(const Types::dtd& d);
template <class T>
bool sub_set(const std::vector<T>& a, const std::vector<T>& b) {
  using Types::generic_equal;
  using Util::generic_equal;
  for (const T& x : a) {
    bool found = false;
    for (const T& y : b)
      if (generic_equal(x, y)) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

}  // namespace Stroke
