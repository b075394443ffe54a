// The set of a picture's colours with their counts, made on first use:
// every answer over it is the answer of the set made whole by the gib, and
// the tab form writes it without making it.
#include <gtest/gtest.h>

#include <string>

#include "core/types/lazy_list.hpp"
#include "core/types/lazy_tree.hpp"
#include "core/util/fast_ways.hpp"
#include "runvelk/streamed.hpp"
#include "../scratch_dir.hpp"
#include "noise_picture.hpp"
#include "wired_suite.hpp"

namespace {

using namespace Types;

class ColoursOnDemand : public runvelk_test::Wired_suite {};

std::string run(const std::string& program, const std::string& form, const std::string& meta) {
  return Runvelk::run_string(form, 100, meta, program);
}

std::string run_whole(const std::string& program, const std::string& form, const std::string& meta) {
  const Fast_ways::switched_off whole{Fast_ways::way::colours_on_demand};
  return run(program, form, meta);
}

using runvelk_test::write_picture;

}  // namespace

TEST_F(ColoursOnDemand, AnswersAsTheSetMadeWhole) {
  const test_builders::Scratch_dir tmp;
  write_picture(70, 40);
  const std::string gib = "pic.jpg\ngib (RGB, N) m N := X ! ++1\n";
  // The set written, counted, selected, read by an operator; in every form
  // and mode.
  const char* after[] = {"", "++1\n", "sel N > 1\n", "sel (RGB nth 1) < 100\n++1\n", "gib N m RGB := N ! ++1\n",
                         "N\n"};
  for (const char* a : after) {
    const std::string program = gib + a;
    for (const char* form : {"tab", "tabh", "json", "csv"})
      for (const char* meta : {"no", "normal", "both", "only"})
        EXPECT_EQ(run(program, form, meta), run_whole(program, form, meta)) << form << " " << meta << ": " << program;
  }
  // Failures keep their text and lines.
  const std::string failing = gib + "sel ZZ > 1\n++1\n";
  EXPECT_EQ(run(failing, "tab", "no"), run_whole(failing, "tab", "no"));
}

TEST_F(ColoursOnDemand, TheTabFormLeavesTheSetUnmade) {
  const test_builders::Scratch_dir tmp;
  write_picture(64, 48);
  const std::string gib = "pic.jpg\ngib (RGB, N) m N := X ! ++1\n";
  for (const char* form : {"tab", "tabh"}) {
    const uint64_t made = lazy_trees_made(), lists = lazy_lists_made();
    const std::string answer = run(gib, form, "no");
    EXPECT_EQ(lazy_trees_made(), made) << form;
    EXPECT_EQ(lazy_lists_made(), lists) << form;
    EXPECT_EQ(answer, run_whole(gib, form, "no")) << form;
  }
  // A reader of the elements makes the set, once.
  const uint64_t made = lazy_trees_made();
  run(gib + "sel N > 1\n", "tab", "no");
  EXPECT_EQ(lazy_trees_made(), made + 1);
}
