// Expression engine: the context of one binding call, shared by the binder
// (occupy.cpp) and the search for a path below a Tabment (recoccupy.cpp).
// Not part of the engine's interface.
#pragma once

#include <cstdint>
#include <optional>

#include "expression/occupy.hpp"

namespace Expression::Occ {

// Lives for one call of occupy_ex.
class Ctx {
 public:
  Ctx(const Types::env& env, const std::optional<Types::dtd>& d, opentags& o,
      const Types::Tabment& input)
      : env_(env), given_(d), input_(input), o_(o) {}

  // Binds e to t at binding depth `depth`.
  Types::ex occ(int64_t depth, const Types::ex& e, const Types::Tabment& t);

  // The input's rule list: the one given, else computed from the input on
  // first need and kept for the rest of the call.
  const Types::dtd& rules();
  opentags& tags() { return o_; }
  Types::ex_cells& cells() { return *env_.global->cells; }

 private:
  Types::ex occ_nest(int64_t depth, const Types::ex& e, const Types::Tabment& t);
  Types::ex occ_v(int64_t depth, const Types::ex& e, const Types::Tabment& t);

  const Types::env& env_;
  const std::optional<Types::dtd>& given_;
  std::optional<Types::dtd> computed_;
  const Types::Tabment& input_;
  opentags& o_;
  int nesting_ = 0;  // expression levels entered, for the depth limit
};

// The searches for the place a path names, below the Tabment t (one per
// path-bearing constructor); each returns the bound expression, or e itself
// when the search finds nothing.
Types::ex occ_rec_v(Ctx& c, const Types::ex& e, const Types::Tabment& t);
Types::ex occ_rec_pos2(Ctx& c, const Types::ex& e, const Types::Tabment& t);
Types::ex occ_rec_rpos2(Ctx& c, const Types::ex& e, const Types::Tabment& t);
Types::ex occ_rec_succ2(Ctx& c, const Types::ex& e, const Types::Tabment& t);
Types::ex occ_rec_v_s1(Ctx& c, const Types::ex& e, const Types::Tabment& t);
Types::ex occ_rec_v_coll(Ctx& c, const Types::ex& e, const Types::Tabment& t);

}  // namespace Expression::Occ
