// A picture answered in meta "only": every form writes what it writes of
// the picture's elements made (the rules alone, or the pages and chart data
// that write the elements in that mode too), with the same note of what
// would not read back; the forms that write the rules alone leave the
// elements unmade; a picture whose elements are made already, and results
// of other shapes, are written as ever.
#include <gtest/gtest.h>

#include <string>

#include "core/types/lazy_list.hpp"
#include "core/util/fast_ways.hpp"
#include "wired_suite.hpp"

namespace {

using namespace Types;

class PictureRules : public runvelk_test::Wired_suite {};

const char* const forms[] = {"tab",   "tabh",     "hsq",     "hsqh", "csv", "json", "xml",  "ment",
                             "ocaml", "tab2022",  "web",     "html", "bild", "edit", "diagramm"};

struct written {
  std::string text, not_saveable;
};

written write(const Tabment& t, const std::string& form, const std::string& meta = "only") {
  written w;
  w.text = Runvelk::print_tbt(form, 100, meta, t, &w.not_saveable);
  return w;
}

bool writes_rules_alone(const std::string& form) {
  return form != "html" && form != "bild" && form != "edit" && form != "diagramm";
}

}  // namespace

TEST_F(PictureRules, EveryFormWritesWhatTheElementsMadeGive) {
  for (const char* form : forms) {
    // A fresh picture for each form: its elements unmade until written.
    const Tabment picture = Runvelk::runtab("hacksample.jpg");
    const uint64_t made = lazy_lists_made();
    const written fast = write(picture, form);
    EXPECT_EQ(lazy_lists_made() == made, writes_rules_alone(form)) << form;
    written general;
    {
      const Fast_ways::switched_off off{Fast_ways::way::meta_only_sample};
      general = write(Runvelk::runtab("hacksample.jpg"), form);
    }
    EXPECT_EQ(fast.text, general.text) << form;
    EXPECT_EQ(fast.not_saveable, general.not_saveable) << form;
    // Once made, the elements themselves are written.
    picture.coll_contents().list();
    EXPECT_EQ(write(picture, form).text, general.text) << form;
  }
}

TEST_F(PictureRules, OtherListsAndModesAsEver) {
  // The pixels a selection keeps (a list made on first use that offers no
  // element), and the picture in the modes that write its elements.
  const struct {
    const char* program;
    const char* meta;
  } cases[] = {{"hacksample.jpg\nsel Y > 0\n", "only"}, {"hacksample.jpg\nsel X > 0.02\n", "only"},
               {"hacksample.jpg\n", "no"},            {"hacksample.jpg\n", "both"}};
  for (const auto& c : cases)
    for (const char* form : {"tab", "csv", "xml", "ocaml"}) {
      const written fast = write(Runvelk::runtab(c.program), form, c.meta);
      const Fast_ways::switched_off general;
      EXPECT_EQ(fast.text, write(Runvelk::runtab(c.program), form, c.meta).text) << form << " " << c.meta << ": " << c.program;
    }
}
