// Start-up values of the operator unit.
#include "core/tab_oper/oper_init.hpp"

#include <algorithm>

#include "core/types/contents.hpp"

namespace Tab_oper {

using namespace Types;
using namespace Syntax;

// Adds to the run's scheme replacement list and supplies the separator constants. Each constant is
// a function-local static built on first use; sepl draws its elements from seplist_tl, and init
// just touches both early.
void minibibo_add(oper_ctx& ctx, const scheme& old, const scheme& now) { ctx.minibibo.add(old, now); }

const std::vector<Tabment>& seplist_tl() {
  static const std::vector<Tabment> l = [] {
    std::vector<Tabment> out;
    out.reserve(seplist.size());
    for (const char c : seplist) out.push_back(El_tab(Stringi_v(std::string(1, c))));
    return out;
  }();
  return l;
}

const Tabment& sepl() {
  static const Tabment t =
      Coll_t(List, Inj("WORT"), Types_util::tablist_to_tabcontainer(seplist_tl()));
  return t;
}

bool is_sep_char(char c) {
  // The slash needs its own test because seplist lacks it.
  return c == '/' || std::find(seplist.begin(), seplist.end(), c) != seplist.end();
}

void init() {
  (void)seplist_tl();
  (void)sepl();
}

}  // namespace Tab_oper
