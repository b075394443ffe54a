// The restructuring parameter record as the engine works with it: the
// caller's aggregate name lists, the Cntstrich names, the schemes that the
// target takes over whole (its injections) and the target's rule names.
// The runner's record (Types_util::par) keeps its injections as names; the
// engine turns each of them into the scheme Inj of the name, so a record of
// the runner converts to this one implicitly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/types/types.hpp"
#include "core/types/types_util/par.hpp"

namespace Stroke {

struct par {
  std::vector<std::string> sum;
  std::vector<std::string> ex;
  std::vector<std::string> all;
  std::vector<std::string> max;
  std::vector<std::string> min;
  std::vector<std::string> prod;
  std::vector<std::string> avg;
  std::vector<std::string> variance;
  std::vector<std::string> mad;
  std::vector<std::string> median;
  std::vector<std::string> linreg;
  std::vector<std::string> cntstrich;
  std::vector<Types::scheme> injs;
  std::vector<std::string> rulenames;

  // The injections looked up by name: made on the first lookup, made again
  // when injs has changed its length or its place since. A target with
  // hundreds of names asks for each of them at every component.
  struct inj_index;
  mutable std::shared_ptr<const inj_index> index;

  par() = default;
  // The runner's record: the same lists, each injection name n as Inj n.
  par(const Types_util::par& p);  // NOLINT: implicit on purpose
};

// A record whose fourteen lists are empty.
par empty_par();

// True when the name stands in the list.
bool mem_name(const std::string& n, const std::vector<std::string>& l);
// True when a scheme structurally equal to s stands in par.injs.
bool is_inj(const par& p, const Types::scheme& s);
// The same for Inj n and for Coll_s (c, e), without building the scheme.
bool is_inj_name(const par& p, const std::string& n);
bool is_inj_coll(const par& p, Types::collsym c, const Types::scheme& e);
// The scheme of t (Tab_tree::type_t) equals s, tested without building it.
bool has_scheme(const Types::Tabment& t, const Types::scheme& s);

}  // namespace Stroke
