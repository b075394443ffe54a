// The environment record of a program run. The runner makes one for the
// run itself, one per include file and one per user-function call; all
// environments of one run share its global frame. Cells are shared by
// handle: an environment that shares a cell sees every binding stored in it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/syntax/syntax.hpp"
#include "core/types/scheme_hash.hpp"
#include "core/types/types.hpp"

namespace Syntax {

using Types::Tabment;

// A mutable cell shared by handle.
template <class T>
using cell = std::shared_ptr<T>;

template <class T>
using StringMap = std::map<std::string, T>;

// A user function: its parameter names and its body.
struct user_fun {
  std::vector<std::string> params;
  tree_com body;
};

// The operator state of one run. The tag walks (tagging, tag removal,
// extension) empty minibibo when they start, add a pair per rewritten
// collection and read it at their end; operator calls nested within one
// application share it, but no two runs do. Each pair holds the element
// scheme a collection had before a tag walk and the scheme of its first
// element after it; at most one pair per former scheme.
struct oper_ctx {
  Types_util::Scheme_replacements minibibo;
};

// What all environments of one run share: the include cache, the file
// cache, the global variables and the run's working state (expression
// cells, operator state). One frame is made per run, so no two runs share
// any of it.
struct global_frame {
  cell<ex_cells> cells = std::make_shared<ex_cells>();
  cell<oper_ctx> opers = std::make_shared<oper_ctx>();
  cell<StringMap<tree_com>> includes = std::make_shared<StringMap<tree_com>>();
  cell<StringMap<Tabment>> files = std::make_shared<StringMap<Tabment>>();
  cell<StringMap<Tabment>> globals = std::make_shared<StringMap<Tabment>>();
};

struct env {
  std::shared_ptr<const env> parent;        // none at the top level
  std::string context = "DefaultEnvironment";  // "program" at the top level
  cell<StringMap<Tabment>> vars = std::make_shared<StringMap<Tabment>>();
  cell<StringMap<user_fun>> funs = std::make_shared<StringMap<user_fun>>();
  Tabment input;  // the Tabment the run, include or call started with
  cell<global_frame> global = std::make_shared<global_frame>();
};

}  // namespace Syntax

namespace Syntax_util {

// A fresh environment with new, empty cells; nothing is shared with any
// other environment.
inline Syntax::env make_env(std::shared_ptr<const Syntax::env> parent = nullptr,
                           std::string context = "DefaultEnvironment",
                           Types::Tabment input = Types::Empty_t) {
  Syntax::env e;
  e.parent = std::move(parent);
  e.context = std::move(context);
  e.input = std::move(input);
  return e;
}

}  // namespace Syntax_util
