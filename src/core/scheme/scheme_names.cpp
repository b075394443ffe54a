// The names of schemes and dtds, pairs and choices of schemes, and the
// base-type and number scheme tests.
#include "core/scheme/scheme_names.hpp"

#include <set>
#include <utility>

#include "core/scheme/rule_index.hpp"
#include "core/value/numbers.hpp"
#include "core/value/value_text.hpp"
#include "core/util/base/exn.hpp"
#include "core/util/run_limits.hpp"
#include "core/types/types_print.hpp"

namespace Scheme_util {
using namespace Types_util;
using namespace Value_util;

namespace {

// Pushes the members of a scheme in reverse, so that a stack walk meets
// them in order.
template <class Stack>
void push_members(Stack& stack, const std::vector<Types::scheme>& l) {
  // The stack is popped from its end, so the member pushed last, the first of l, is the next one
  // met.
  for (auto it = l.rbegin(); it != l.rend(); ++it) stack.push_back(*it);
}

// Joins a and b under the kind k; make must build that same kind. An operand already of kind k is
// opened one level, so (A, B) joined with C gives (A, B, C) and not ((A, B), C). Empty_s is
// neutral on either side, and two empty operands give Empty_s.
Types::scheme combine(Types::scheme_kind k, const Types::scheme& a, const Types::scheme& b,
                      Types::scheme (*make)(std::vector<Types::scheme>)) {
  using SK = Types::scheme_kind;
  const bool ta = a.kind() == k;
  const bool tb = b.kind() == k;
  if (a.kind() == SK::Empty_s) return b;
  if (ta && tb) {
    auto l = a.schemes();
    l.insert(l.end(), b.schemes().begin(), b.schemes().end());
    return make(std::move(l));
  }
  // Tested before b could be appended, as Empty_s would otherwise end up as a component of the
  // result.
  if (b.kind() == SK::Empty_s) return a;
  if (tb) {
    std::vector<Types::scheme> l{a};
    l.insert(l.end(), b.schemes().begin(), b.schemes().end());
    return make(std::move(l));
  }
  if (ta) {
    auto l = a.schemes();
    l.push_back(b);
    return make(std::move(l));
  }
  return make({a, b});
}

}  // namespace

std::vector<std::string> names_s(const Types::scheme& s) {
  using SK = Types::scheme_kind;
  std::vector<std::string> out;
  std::vector<Types::scheme> stack{s};
  while (!stack.empty()) {
    // Moved out before the pop, because the pushes below may reallocate the stack and would leave
    // a reference into it dangling.
    const Types::scheme cur = std::move(stack.back());
    stack.pop_back();
    switch (cur.kind()) {
      case SK::Empty_s:
        break;
      case SK::Mixe_s:
        out.emplace_back("MIXE");
        break;
      case SK::Mix_s:
        out.emplace_back("MIX");
        break;
      case SK::Inj:
        out.push_back(cur.inj_name());
        break;
      case SK::Coll_s:
        stack.push_back(cur.coll_elem());
        break;
      case SK::Tuple_s:
      case SK::Alternate_s:
        push_members(stack, cur.schemes());
        break;
    }
  }
  return out;
}

// Lists names depth first, each tag name ahead of the names in its rule. With the rules A: (B, C)
// and B: (A, C), and C neither a base type nor a rule, the walk from A gives A, B, A, C, C: the
// inner A is listed but not opened. Repeated names stay in the list.
std::vector<std::string> names_dtd_s(const Types::dtd& d, const Types::scheme& s) {
  using SK = Types::scheme_kind;
  // A work item is a scheme to walk, or the end of a name's expansion.
  struct item {
    Types::scheme s;
    bool leave = false;
    std::string name;  // the name whose expansion ends here
  };
  std::vector<std::string> out;
  std::multiset<std::string> expanding;
  // A table of many columns asks for each of their names once.
  Rule_finder rules(d);
  std::vector<item> stack{{s, false, {}}};
  size_t steps = 0;
  while (!stack.empty()) {
    // A name reached by two ways is expanded twice, so the walk can grow far beyond the size of d;
    // it therefore checks in every 65536 items.
    if ((++steps & 0xFFFF) == 0) Run_limits::safe_point();
    item cur = std::move(stack.back());
    stack.pop_back();
    if (cur.leave) {
      expanding.erase(expanding.find(cur.name));
      continue;
    }
    switch (cur.s.kind()) {
      case SK::Empty_s:
        break;
      case SK::Mixe_s:
        out.emplace_back("MIXE");
        break;
      case SK::Mix_s:
        out.emplace_back("MIX");
        break;
      case SK::Coll_s:
        stack.push_back({cur.s.coll_elem(), false, {}});
        break;
      case SK::Tuple_s:
      case SK::Alternate_s:
        for (auto it = cur.s.schemes().rbegin(); it != cur.s.schemes().rend(); ++it) {
          stack.push_back({*it, false, {}});
        }
        break;
      case SK::Inj: {
        const std::string& n = cur.s.inj_name();
        // Base-type names are left out here, whereas names_s lists them.
        if (is_value_name(n)) break;
        out.push_back(n);
        const Types::scheme rule = rules.type_n(n);
        // A name already being expanded is a recursive rule: not followed again.
        if (type_is_value(rule) || expanding.count(n) != 0) break;
        expanding.insert(n);
        // The end marker goes beneath the rule's scheme, so it is popped when the whole rule has
        // been walked. Until then the name counts as being expanded; afterwards a sibling may
        // expand it again.
        stack.push_back({{}, true, n});
        stack.push_back({rule, false, {}});
        break;
      }
    }
  }
  return out;
}

Types::scheme pair_s(const Types::scheme& a, const Types::scheme& b) {
  return combine(Types::scheme_kind::Tuple_s, a, b, Types::Tuple_s);
}

Types::scheme choice_s(const Types::scheme& a, const Types::scheme& b) {
  return combine(Types::scheme_kind::Alternate_s, a, b, Types::Alternate_s);
}

Types::scheme type_n(const std::string& name, const Types::dtd& d) {
  for (const auto& [n, s] : d) {
    if (n == name) return s;
  }
  // A caller cannot tell a missing rule from a rule whose scheme is Empty_s.
  return Types::Empty_s;
}

std::string collsym_to_string(Types::collsym c) { return string_of_coll_sym5(c); }

bool type_is_value(const Types::scheme& s) {
  // Mixe_s counts as a value type, Mix_s does not.
  if (s.kind() == Types::scheme_kind::Mixe_s) return true;
  return s.kind() == Types::scheme_kind::Inj && is_value_name(s.inj_name());
}

bool is_num_s(const Types::scheme& s) {
  if (s.kind() != Types::scheme_kind::Inj) return false;
  const std::string& n = s.inj_name();
  return n == "ZAHL" || n == "PZAHL" || n == "RATIO" || n == "BAR";
}

// Both operands must be number schemes, otherwise Assert_failure is thrown. The left name wins
// unless it is ZAHL, in which case the right one is taken: ZAHL with RATIO gives RATIO, PZAHL with
// RATIO gives PZAHL, and RATIO with PZAHL gives RATIO.
Types::scheme correct_num_s(const Types::scheme& a, const Types::scheme& b) {
  if (!is_num_s(a) || !is_num_s(b)) throw Velk::Assert_failure("core/types/types_util");
  const auto l = names_s(pair_s(a, b));
  if (l[0] == "RATIO" || l[0] == "PZAHL" || l[0] == "BAR") return Types::Inj(l[0]);
  return Types::Inj(l[1]);
}

}  // namespace Scheme_util
