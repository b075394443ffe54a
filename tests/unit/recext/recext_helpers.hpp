// Pieces the recursive-extension tests share: a program run on a Tabment as
// the runner runs it, with the short text of its result or its message.
#pragma once

#include <string>

#include "../ext/ext_helpers.hpp"

namespace recext_helpers {

// The result of the program on t, or the runner's message; a failure that
// never reaches the runner (a syntax error) as "kind: text".
inline std::string run_program(const Types::Tabment& t, const std::string& text) {
  const Syntax::env e = Runvelk::toplevel_env(std::nullopt, t);
  Runvelk::trace_list tl;
  testing::internal::CaptureStdout();
  // the runner's message for a run error, "kind: text" for any other failure
  const std::string r = test_builders::result_or_failure([&] {
    return test_builders::result_or<Runvelk::Run_error>(
        [&] {
          return tabment_text::text(
              Runvelk::run(false, tl, e, Velk_parser::parse_string(text + "\n"), t, std::nullopt).second);
        },
        [](const Runvelk::Run_error& x) { return x.message; });
  });
  testing::internal::GetCapturedStdout();
  return r;
}

}  // namespace recext_helpers
