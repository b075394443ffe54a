// Expression engine: the context of one binding call, shared by the binder
// (occupy.cpp) and the search for a path below a Tabment (recoccupy.cpp).
// Not part of the engine's interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "expression/occupy.hpp"

namespace Expression::Occ {

// The word table of a word test, built once per key within one binding.
using word_table = std::unordered_set<std::string>;
struct word_entry {
  std::vector<Types::mpath> paths;
  bool flag;
  int64_t depth;
  std::shared_ptr<const word_table> table;
};

// Lives for one call of occupy_ex.
class Ctx {
 public:
  Ctx(const Syntax::env& env, const std::optional<Types::dtd>& d, opentags& o,
      const Types::Tabment& input, Bind_memo* memo = nullptr)
      : env_(env), given_(d), input_(input), o_(o),
        memo_(memo != nullptr && memo->rules() == &d && d.has_value() ? memo : nullptr) {}

  // Binds e to t at binding depth `depth`.
  Syntax::ex occ(int64_t depth, const Syntax::ex& e, const Types::Tabment& t);

  // The input's rule list: the one given, else computed from the input on
  // first need and kept for the rest of the call.
  const Types::dtd& rules();
  // Whether the leaf can lie in the component c (its scheme read through
  // the rules without entering recursive rules): Tab_oper::is_unrec_comp_s
  // of the component's scheme, the answer for a tagged element or a value
  // kept in the memo when there is one.
  bool component_holds(const std::string& leaf, const Types::Tabment& c);
  opentags& tags() { return o_; }
  Syntax::ex_cells& cells() { return *env_.global->cells; }
  const Syntax::env& env() const { return env_; }
  // The rule list as the caller of occupy_ex gave it (handed on to val_ex).
  const std::optional<Types::dtd>& given() const { return given_; }
  // The word tables built in this call, newest first.
  std::vector<word_entry>& words() { return words_; }

 private:
  Syntax::ex occ_nest(int64_t depth, const Syntax::ex& e, const Types::Tabment& t);
  Syntax::ex occ_v(int64_t depth, const Syntax::ex& e, const Types::Tabment& t);

  const Syntax::env& env_;
  const std::optional<Types::dtd>& given_;
  std::optional<Types::dtd> computed_;
  const Types::Tabment& input_;
  opentags& o_;
  std::vector<word_entry> words_;
  Bind_memo* memo_;
  int nesting_ = 0;  // expression levels entered, for the depth limit
};

// The searches for the place a path names, below the Tabment t (one per
// path-bearing constructor); each returns the bound expression, or e itself
// when the search finds nothing.
Syntax::ex occ_rec_v(Ctx& c, const Syntax::ex& e, const Types::Tabment& t);
// Where occ_rec_v would bind the V_ex e below t, without binding: the
// handle that would become its current value (one inside t, or
// Types::Empty_t itself), or nullptr when the search finds nothing.
const Types::Tabment* place_rec_v(Ctx& c, const Syntax::ex& e, const Types::Tabment& t);
Syntax::ex occ_rec_pos2(Ctx& c, const Syntax::ex& e, const Types::Tabment& t);
Syntax::ex occ_rec_rpos2(Ctx& c, const Syntax::ex& e, const Types::Tabment& t);
Syntax::ex occ_rec_succ2(Ctx& c, int64_t depth, const Syntax::ex& e, const Types::Tabment& t);
Syntax::ex occ_rec_v_s1(Ctx& c, const Syntax::ex& e, const Types::Tabment& t);
Syntax::ex occ_rec_v_coll(Ctx& c, const Syntax::ex& e, const Types::Tabment& t);

// The variables that move one element on through the collection being
// walked (Pos_ex, Rpos_ex, Pos22_ex, Rpos22_ex, Vseg_ex, Vallsegs_ex,
// Vtup_ex, Vtup_ex_fast); e itself when t is not their next element.
Syntax::ex occ_walk(Ctx& c, int64_t depth, const Syntax::ex& e, const Types::Tabment& t);

// The offset of a successor variable and its offset expression: a fixed
// step as it is, else the offset expression bound to t and evaluated (a
// whole number that fits a machine integer, otherwise 0).
std::pair<int64_t, Syntax::ex> occ_succ_helper(Ctx& c, int64_t depth, int64_t step,
                                              const Syntax::ex& body, const Types::Tabment& t);
// The neighbour of t in the innermost collection walked (Succ1_ex).
Syntax::ex occ_succ1(Ctx& c, int64_t depth, const Syntax::ex& e, const Types::Tabment& t);

}  // namespace Expression::Occ
