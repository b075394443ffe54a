// The names of a scheme (its leaves left to right, also followed through
// the rules of a dtd), the rule of a name, pairs and choices of schemes, and
// the small tests of base-type and number schemes.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Scheme_util {

std::vector<std::string> names_s(const Types::scheme& s);
// names_s following tag names through the rules of d; a name met again
// below itself (a recursive rule) is listed but not followed again.
std::vector<std::string> names_dtd_s(const Types::dtd& d, const Types::scheme& s);
Types::scheme pair_s(const Types::scheme& a, const Types::scheme& b);
Types::scheme choice_s(const Types::scheme& a, const Types::scheme& b);
// The scheme of the first rule named name; Empty_s when there is none.
Types::scheme type_n(const std::string& name, const Types::dtd& d);
std::string collsym_to_string(Types::collsym c);
bool type_is_value(const Types::scheme& s);
bool is_num_s(const Types::scheme& s);
// The scheme of a combination of two numeric schemes.
Types::scheme correct_num_s(const Types::scheme& a, const Types::scheme& b);

}  // namespace Scheme_util
