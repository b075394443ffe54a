// The sentence splitter: where sentences end and where dates, ordinal
// numbers and abbreviations keep them together, the trimming rules, the
// abbreviation table generated from our list, and the operator's Tabment.
#include "ram/satz.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/types/types_print.hpp"

namespace {

using namespace Types;
using texts = std::vector<std::string>;

TEST(Satz, WhereSentencesEnd) {
  const struct {
    std::string text;
    texts sentences;
  } cases[]{
      {"", {""}},
      {"  ohne Ende\n", {"  ohne Ende\n"}},  // the last sentence keeps its white space
      {"Das ist gut. Er kam.", {"Das ist gut.", "Er kam."}},
      {"Eins.\n\nZwei.  ", {"Eins.", "\nZwei.  "}},  // one white-space byte is skipped
      {"\t Gut.\r\nZwei.", {"Gut.", "\nZwei."}},
      {"\rGut. Dann.", {"\rGut.", "Dann."}},  // a carriage return is content
      {"Frage? Ja! Nein: So\\ Da| Dort", {"Frage?", "Ja!", "Nein:", "So\\", "Da|", "Dort"}},
      // No capital ASCII letter after the white space: no end.
      {"Gut. Äpfel", {"Gut. Äpfel"}},
      {"Gut. 3 Äpfel", {"Gut. 3 Äpfel"}},
      {"Gut. \"Nein\"", {"Gut. \"Nein\""}},
      {"Gut.Dann", {"Gut.Dann"}},
      // Dates, ordinal numbers and abbreviations after a blank.
      {"Er kam am 3. Mai zurück.", {"Er kam am 3. Mai zurück."}},
      {"Es war am 24.12. Feier.", {"Es war am 24.12. Feier."}},
      {"Wir waren bei Dr. Weber.", {"Wir waren bei Dr. Weber."}},
      {"Hefte usw. Dann mehr.", {"Hefte usw. Dann mehr."}},
      {"Hefte Usw. Dann mehr.", {"Hefte Usw. Dann mehr."}},
      {"im Jahr 1990. Dann", {"im Jahr 1990. Dann"}},
      {"Herr A. Meier", {"Herr A. Meier"}},
      // At the very start of the text nothing stands before the word.
      {"3. Mai", {"3.", "Mai"}},
      {"24.12. Feier", {"24.12.", "Feier"}},
      {"Dr. Weber", {"Dr.", "Weber"}},
      {"usw. Dann", {"usw.", "Dann"}},
      // Abbreviations that the table lacks end a sentence.
      {"Obst, z.B. Birnen", {"Obst, z.B.", "Birnen"}},
      {"Also d.h. Nichts", {"Also d.h.", "Nichts"}},
      // Only ASCII letters are looked up in lower case.
      {"Die Fä. Sache", {"Die Fä. Sache"}},
      {"Die FÄ. Sache", {"Die FÄ.", "Sache"}},
      // A long word ends a sentence unless it is made of consonants only.
      {"Die Donaudampfschifffahrtsgesellschaft. Dann",
       {"Die Donaudampfschifffahrtsgesellschaft.", "Dann"}},
      {"Ein bcdfghjklmnpqrstvwxzbcdfg. Dann", {"Ein bcdfghjklmnpqrstvwxzbcdfg. Dann"}},
      {"Es kam u.a. Dann", {"Es kam u.a. Dann"}},
      // A mark at the very start of the text ends nothing.
      {". Hallo. Welt", {". Hallo.", "Welt"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Satz::saetze(c.text), c.sentences) << '"' << c.text << '"';
}

// Each test looks at the one match that the backward search of its pattern
// finds, the match with the greatest start at or before the mark.
TEST(Satz, EndTestsLookAtTheNearestMatch) {
  const struct {
    std::string text;
    bool not_date, not_ordinal, generic, listed;
  } cases[]{
      {"am 24.12.", false, true, false, false},
      {"am 1.2.", false, true, false, false},
      {"am 24.12!", false, true, false, false},  // the date's last byte is any byte
      {"am 3.", true, false, false, false},
      {"um 12345.", true, false, false, false},
      {"bei Dr.", true, true, true, false},
      {"bei DR.", true, true, true, false},
      {"und usw.", true, true, false, true},
      {"und ca.", true, true, false, true},
      {"und xy.", true, true, true, false},
      {"der Wald.", true, true, false, false},
      {"(Dr.", true, true, false, false},  // no blank opens the word
      {"x\nDr.", true, true, false, false},
  };
  // The listed word runs to the last dot of its bytes: u.a. does not end
  // at its first dot.
  EXPECT_FALSE(Satz::is_in_abbreviation_list("x u.a.", 3));
  EXPECT_TRUE(Satz::is_in_abbreviation_list("x u.a.", 5));
  for (const auto& c : cases) {
    const std::size_t p = c.text.size() - 1;
    EXPECT_EQ(Satz::is_not_date(c.text, p), c.not_date) << c.text;
    EXPECT_EQ(Satz::is_not_ordinal_number(c.text, p), c.not_ordinal) << c.text;
    EXPECT_EQ(Satz::is_generic_abbrevation(c.text, p), c.generic) << c.text;
    EXPECT_EQ(Satz::is_in_abbreviation_list(c.text, p), c.listed) << c.text;
    EXPECT_EQ(Satz::is_not_abbreviation(c.text, p), !c.generic && !c.listed) << c.text;
  }
}

TEST(Satz, AbbreviationTable) {
  // Entries per byte length, as the list gives them.
  const std::size_t counts[22] = {0,   0,   101, 700, 942, 942, 671, 635, 544, 469, 279,
                                  152, 89,  46,  34,  23,  20,  4,   6,   3,   2,   2};
  std::size_t total = 0;
  for (std::size_t len = 0; len < 22; ++len) {
    const auto slot = Satz::all_abk(len);
    EXPECT_EQ(slot.size(), counts[len]) << len;
    EXPECT_TRUE(std::is_sorted(slot.begin(), slot.end())) << len;
    EXPECT_TRUE(std::adjacent_find(slot.begin(), slot.end()) == slot.end()) << len;
    for (const std::string_view e : slot) EXPECT_EQ(e.size(), len) << e;
    total += slot.size();
  }
  EXPECT_EQ(total, 5664u);
  EXPECT_TRUE(Satz::all_abk(22).empty());

  for (const char* w : {"ab", "zi", "usw", "a.a.o", "zuzgl", "bü", "ausbild.-beih", "dipl.-wirt(sch).-math"})
    EXPECT_TRUE(Satz::is_known_abbriv(w, std::string(w).size())) << w;
  for (const char* w : {"aa", "zz", "z.b", "d.h", "Usw", "wald"})
    EXPECT_FALSE(Satz::is_known_abbriv(w, std::string(w).size())) << w;
  EXPECT_TRUE(Satz::is_known_abbriv("x", 1));
  EXPECT_TRUE(Satz::is_known_abbriv("", 0));
  EXPECT_FALSE(Satz::is_known_abbriv(std::string(22, 'a'), 22));
  EXPECT_FALSE(Satz::binary_in({}, "ab"));
}

TEST(Satz, SentenceListOfATabment) {
  const Tabment t = Tuple_t({Tag0("A", El_tab(String_v("Erst Brot. Dann"))), El_tab(Int_v(Strint::one())),
                             El_tab(Stringi_v("jenes."))});
  const Tabment want = Coll_t(List, Inj("SATZ"),
                              List_c({2, {Satz::tag_satz_entry("Erst Brot."), Satz::tag_satz_entry("Dann jenes.")}}));
  EXPECT_EQ(Types_print::pptbt(Satz::satzl_t(t)), Types_print::pptbt(want));
  // A text without a sentence end, and no text at all, give one sentence.
  EXPECT_EQ(Types_print::pptbt(Satz::satzl_t(Empty_t)),
            Types_print::pptbt(Coll_t(List, Inj("SATZ"), One_c(Satz::tag_satz_entry("")))));
  EXPECT_EQ(Types_print::pptbt(Satz::saetze_sym_t(Set, El_tab(String_v("B war. A war.")))),
            Types_print::pptbt(Satz::saetze_sym_t(Set, El_tab(String_v("A war. B war.")))));
}

}  // namespace
