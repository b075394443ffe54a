// Pieces the column-extension tests share: the statements of one-line
// programs, running a line on a Tabment as the runner runs it, and short
// texts of results and failures.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../syntree/tabment_text.hpp"
#include "../test_builders.hpp"
#include "core/scheme/dtd.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/runvelk.hpp"

namespace ext_helpers {

using namespace Types;
using namespace Syntax;

class Unit : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    Util::init();
    Velk_int::init();
    Runvelk::init();
  }
};

// The first statement of a one-line program.
inline tree_com statement(const std::string& line) {
  tree_com s = Velk_parser::parse_string(line + "\n");
  while (s.kind() == tc_kind::TCBlock) s = s.as<tc_block_r>().body.front();
  return s;
}

// An extend statement taken apart as the runner takes it: the new name, the
// expression, the at-paths and the leftat flag.
struct extension {
  std::string name;
  ex expr;
  std::vector<mpath> at;
  bool leftat = false;
};
inline extension extension_of(const std::string& line) {
  const tc_ext_r r = statement(line).as<tc_ext_r>();
  extension x{"", r.expr, r.at, r.flag};
  if (r.expr.kind() == ex_kind::Generic2_ex) {
    const auto& g = r.expr.as<generic2_r>();
    if (g.op == Op2_rename_scheme && g.arg2.kind() == ex_kind::C_ex) {
      const Tabment& c = g.arg2.as<c_r>().tbt;
      if (c.kind() == tbt_kind::Coll_t && c.coll_scheme().kind() == scheme_kind::Inj) {
        x.name = c.coll_scheme().inj_name();
        x.expr = g.arg1;
      }
    }
  }
  return x;
}

// The result of a program line run on t, or "kind: text" of its failure
// (the runner's message for a run error).
inline std::string run_line(const Tabment& t, const std::string& line) {
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  Runvelk::trace_list tl;
  return test_builders::result_or<Runvelk::Run_error>(
      [&] { return tabment_text::text(Runvelk::run(false, tl, e, statement(line), t, std::nullopt).second); },
      [](const Runvelk::Run_error& x) { return x.message; });
}

// The text of what f returns, or "kind: text" of the failure it raises.
template <class F>
std::string outcome(F&& f) {
  testing::internal::CaptureStdout();
  const std::string r = test_builders::result_or_failure([&] { return tabment_text::text(f()); });
  testing::internal::GetCapturedStdout();
  return r;
}

}  // namespace ext_helpers
