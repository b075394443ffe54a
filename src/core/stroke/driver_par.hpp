// The restructuring parameter record as the engine works with it: the
// caller's aggregate name lists (Syntax_util::agg_lists), the schemes that the
// target takes over whole (its injections) and the target's rule names.
// The runner's record (Syntax_util::par) keeps its injections as names; the
// engine turns each of them into the scheme Inj of the name, so a record of
// the runner converts to this one implicitly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/types/types.hpp"
#include "core/syntax/par.hpp"

namespace Stroke {

struct par : Syntax_util::agg_lists {
  std::vector<Types::scheme> injs;
  std::vector<std::string> rulenames;

  // The injections looked up by name: made on the first lookup, made again
  // when injs has changed its length or its place since. A target with
  // hundreds of names asks for each of them at every component.
  struct inj_index;
  mutable std::shared_ptr<const inj_index> index;

  par() = default;
  // The runner's record: the same lists, each injection name n as Inj n.
  par(const Syntax_util::par& p);  // NOLINT: implicit on purpose
};

// A record whose fourteen lists are empty.
par empty_par();

// True when the name stands in the list (asked at every part of every row:
// an empty list answers at once).
inline bool mem_name(const std::string& n, const std::vector<std::string>& l) {
  for (const std::string& x : l)
    if (x == n) return true;
  return false;
}
// True when a scheme structurally equal to s stands in par.injs.
bool is_inj(const par& p, const Types::scheme& s);
// The same for Inj n and for Coll_s (c, e), without building the scheme.
bool is_inj_name(const par& p, const std::string& n);
bool is_inj_coll(const par& p, Types::collsym c, const Types::scheme& e);
// The scheme of t (Tab_tree::type_t) equals s, tested without building it.
bool has_scheme(const Types::Tabment& t, const Types::scheme& s);

}  // namespace Stroke
