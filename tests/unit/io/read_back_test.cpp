// The last check of a save: what a file text reads back as, compared with
// the table it was written from, and the first difference named.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "io/formats.hpp"
#include "io/read_back.hpp"
#include "tab_fixture.hpp"

namespace {

using namespace Types;
using namespace tabfix;

Tabment O(const std::string& s) { return El_tab(Onr_v(s)); }

std::string outcome(const std::optional<std::string>& why) { return why ? *why : "equal"; }

Tabment rows(collsym c, std::vector<Tabment> l) { return Col(c, Tuple_s({Inj("A"), Inj("B")}), std::move(l)); }
Tabment row(const Tabment& a, const Tabment& b) { return Tup({Tg("A", a), Tg("B", b)}); }

TEST(ReadBack, FirstDifferenceNamed) {
  const Tabment set = rows(Set, {row(I(1), T("x y")), row(I(2), W("w"))});
  const Tabment list = rows(List, {row(I(1), T("x y")), row(I(2), W("w"))});
  const struct {
    const char* what;
    Tabment written, read;
    bool kinds;
    const char* says;
  } cases[] = {
      {"equal", set, set, true, "equal"},
      // A file's table is named by the file; names read back in upper case.
      {"outer tag and letter case", Tg("K", Lst(Inj("a"), {Tg("a", I(1))})), Lst(Inj("A"), {Tg("A", I(1))}), true,
       "equal"},
      // Tuples in the usual shape of the readers: one of one member is
      // that member, nested ones are spliced, empty parts are nothing.
      {"a record of one member", Lst(Tuple_s({Inj("K")}), {Tup({Tg("K", I(1))})}), Lst(Inj("K"), {Tg("K", I(1))}),
       true, "equal"},
      {"nested records", Tup({Tg("A", I(1)), Tup({Tg("B", I(2)), Empty_t})}), Tup({Tg("A", I(1)), Tg("B", I(2))}),
       true, "equal"},
      {"nothing read back as an empty set", Empty_t, Col(Set, Empty_s, {}), true, "equal"},
      {"an empty list read back as nothing", Tup({Tg("L", Lst(Inj("V"), {})), Tg("A", I(1))}),
       Tup({Tg("L", Empty_t), Tg("A", I(1))}), true,
       "der Teil L liest sich als Empty_t statt als Coll_t (List,Inj \"V\", Empty_c )"},
      {"a set read back as a list", set, list, true, "die Menge der ganzen Tabelle liest sich als Liste"},
      {"a set read back as a list, in a form without sets", set, list, false, "equal"},
      {"a text changed",
       rows(List, {row(I(1), T("x\x03y"))}), rows(List, {row(I(1), T("xy"))}), true,
       "die Zelle B liest sich als \"xy\" (TEXT) statt als \"x\\x03y\" (TEXT)"},
      {"a text that is no UTF-8", rows(List, {row(I(1), T("x\xFFy"))}), rows(List, {row(I(1), T("x\xC3\xBFy"))}),
       true, "die Zelle B liest sich als \"x\xC3\xBFy\" (TEXT) statt als \"x\\xFFy\" (TEXT)"},
      {"a kind changed", Lst(Inj("V"), {Tg("V", O("151.0"))}), Lst(Inj("V"), {Tg("V", F(151.0))}), true,
       "die Zelle V liest sich als \"151.\" (PZAHL) statt als \"151.0\" (ONR)"},
      {"a decimal to its last bit", Lst(Inj("V"), {Tg("V", F(4.0029999999191546e-06))}),
       Lst(Inj("V"), {Tg("V", F(4.002999999919155e-06))}), true,
       "die Zelle V liest sich als \"4.002999999919155e-006\" (PZAHL) statt als \"4.0029999999191546e-006\" (PZAHL)"},
      {"an element lost", list, rows(List, {row(I(1), T("x y"))}), false,
       "die Kollektion der ganzen Tabelle liest sich mit 1 Elementen statt mit 2"},
      {"a part of another form", Tup({Tg("P", Tup({I(1), I(2)}))}), Tup({Tg("P", I(1))}), true,
       "der Teil P liest sich als \"1\" (ZAHL) statt als Tuple_t [El_tab (Int_v (1));El_tab (Int_v (2))]"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(Read_back::difference(c.written, c.read, c.kinds)), c.says) << c.what;
}

TEST(ReadBack, TextsOfAForm) {
  // The reader of the form reads the text as the saved file; its failure is
  // the refusal's cause.
  const Formats::format& tab = Formats::of(Formats::id::Tab);
  const Tabment t = rows(List, {row(I(1), W("x"))});
  EXPECT_EQ(outcome(Read_back::refusal(tab, "t.tab", tab.save(t), t)), "equal");
  EXPECT_EQ(outcome(Read_back::refusal(tab, "t.tab", "A ,B l\n1  y\n", t)),
            "die Form tab gibt nicht zurueck, was sie schreibt: die Zelle B liest sich als \"y\" (WORT) statt als "
            "\"x\" (WORT)");
  // (The reader names the byte that is no UTF-8 and its line.)
  const std::string unread = outcome(Read_back::refusal(tab, "t.tab", "A ,B l\n1  x\xFF\n", t));
  EXPECT_EQ(unread, "die Form tab liest die Datei nicht zurueck: t.tab, Zeile 2: die Zeile ist kein gueltiges UTF-8 "
                    "(Byte 0xFF an Stelle 5)");
}

}  // namespace
