// The failures of a run's output that name their cause: a result nested
// deeper than its form writes (its depth and the form's bound, which no
// width changes), and a meta word that no form answers in, refused before
// the program runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/types/types.hpp"
#include "runvelk/runvelk.hpp"
#include "wired_suite.hpp"

namespace {

using test_builders::on_worker_stack;

class Output_failures : public runvelk_test::Wired_suite {};

std::string deep_list(int n) { return std::string(n, '[') + "1" + std::string(n, ']') + "\n"; }

TEST_F(Output_failures, DeepResultsNameTheirDepthAndTheFormsBound) {
  // The deepest list each form writes; one level more is the smallest
  // nesting it refuses. json meets its bound in its META block.
  const struct {
    const char* form;
    const char* meta;
    int deepest;
  } cases[] = {
      {"tab", "no", 5001},  {"tabh", "no", 5001}, {"tab2022", "no", 5001}, {"diagramm", "no", 5001},
      {"json", "both", 5001}, {"hsq", "no", 5000}, {"hsqh", "no", 5000},  {"xml", "no", 5000},
      {"ment", "no", 5000}, {"ocaml", "no", 5000}, {"html", "no", 2499},  {"bild", "no", 2499},
      {"web", "no", 2499},  {"edit", "no", 2498},
  };
  on_worker_stack([&] {
    for (const auto& c : cases) {
      const std::string written = Runvelk::run_string(c.form, 80, c.meta, deep_list(c.deepest));
      EXPECT_NE(written.rfind("VelkFehler", 0), 0u) << c.form << ": " << written.substr(0, 200);
      // However large the width.
      EXPECT_EQ(Runvelk::run_string(c.form, 100000, c.meta, deep_list(c.deepest + 1)),
                "VelkFehler: \"Fehler bei der Ausgabe: das Ergebnis ist " + std::to_string(c.deepest + 1) +
                    " Ebenen tief geschachtelt, die Form " + c.form + " gibt hoechstens " +
                    std::to_string(c.deepest) +
                    " Ebenen aus (eine groessere width hilft nicht; probieren Sie ggf. eine andere Ausgabeform!)\"\n")
          << c.form;
    }
    // csv and json without META write what the others refuse.
    EXPECT_EQ(Runvelk::run_string("csv", 80, "no", deep_list(6000)), "\n\n1;\n");
    EXPECT_EQ(Runvelk::run_string("json", 80, "no", deep_list(6000)).rfind("\n\n[\n[\n", 0), 0u);
  });
}

TEST_F(Output_failures, MetaWordsOtherThanTheFourAreRefusedBeforeTheRun) {
  const test_builders::Scratch_dir dir;
  for (const std::string form : {"tab", "tabh", "hsq", "json", "html", "xml", "debug"})
    for (const std::string meta : {"maybe", "", "Both", "no "}) {
      Runvelk::run_answer r = Runvelk::run_string_to(Answer::sink(), form, 100, meta,
                                                     [] { return std::string("[1 2]\nsave gerettet.tab\n"); });
      EXPECT_EQ(r.kind, Runvelk::answer_kind::failure) << form << " " << meta;
      EXPECT_EQ(std::move(r.answer).text(), "VelkFehler: \"Unbekannter Meta-Modus \"" + meta +
                                                "\": erlaubt sind no, only, normal und both\"\n")
          << form << " " << meta;
    }
  EXPECT_FALSE(std::filesystem::exists("gerettet.tab"));
  // The writers are not asked either.
  EXPECT_EQ(test_builders::text_of_failure([] { Runvelk::print_tbt("tab", 100, "maybe", Types::Empty_t); }),
            "Unbekannter Meta-Modus \"maybe\": erlaubt sind no, only, normal und both");
  for (const std::string meta : {"no", "only", "normal", "both"})
    EXPECT_EQ(
        Runvelk::run_string_to(Answer::sink(), "tab", 100, meta, [] { return std::string("[1 2]\n"); }).kind,
        Runvelk::answer_kind::result)
        << meta;
}

}  // namespace
