// The named in-memory tables: keys of names, the fallback record, loading
// into the registry, the key names of a table, the resolution of ".ram"
// names while a program is parsed, and the registry and its tables used by
// several runs at once.
#include "ram/update.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../test_builders.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "parser/velk_parser.hpp"
#include "startup_wiring.hpp"
#include "core/syntax/syntax_print.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using namespace test_builders::schemes;
using names = std::vector<std::string>;

std::string show(const Tabment& t) { return Types_print::pptbt(t, true); }

Tabment num(const char* n) { return El_tab(Int_v(Strint::strint_of_string(n))); }
Tabment text(const char* s) { return El_tab(String_v(s)); }
Tabment set_of(const scheme& s, const std::vector<Tabment>& elems) {
  Types_util::cont c = Types_util::cont_new(Set);
  for (const Tabment& e : elems) c = Types_util::cont_add_one(std::move(c), e);
  return Coll_t(Set, s, Types_util::cont_to_tabcont(std::move(c)));
}

// A customer table: a set of (NR, NAME, {BNR}), each customer with the set
// of their order numbers.
Tabment customers() {
  const scheme row = T({I("NR"), I("NAME"), M(I("BNR"))});
  const auto customer = [&](const char* nr, const char* name, std::vector<Tabment> bnrs) {
    std::vector<Tabment> tagged;
    for (const Tabment& b : bnrs) tagged.push_back(Tag0("BNR", b));
    return Tuple_t({Tag0("NR", num(nr)), Tag0("NAME", text(name)),
                    set_of(I("BNR"), tagged)});
  };
  return set_of(row, {customer("1", "Ahrens", {num("10"), num("11")}),
                      customer("2", "Bauer", {num("12")})});
}

// A .ram target as the parser hands it over: the table of the name's record.
Tabment target(const std::string& name) { return Update::tab2ram(name); }

names registry_keys() {
  names r;
  for (const Update::ramstruct& s : Update::ram_registry()) r.push_back(s->name);
  return r;
}

// Every test starts from an empty registry.
class Update_test : public testing::Test {
 protected:
  void SetUp() override { Update::init(); }
};

TEST_F(Update_test, KeyOfName) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"kunden.ram", "KUNDEN"},
      {"Kunden.RAM", "KUNDEN"},
      {"kunden.Ram", "KUNDEN"},
      {"müller.ram", "MüLLER"},  // only ASCII letters change case
      {"MÜLLER.ram", "MÜLLER"},
      {"a_1.x.ram", "A_1.X"},
      {"abc.txt", "ABC"},  // the last four bytes go, whatever they are
      {".ram", ""},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(Update::ram_key(name), key) << name;
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>(
                [] { Update::ram_key("ram"); }, "none"),
            "String.sub / Bytes.sub");
}

TEST_F(Update_test, UnregisteredNameGivesAFreshFallbackRecord) {
  const Update::ramstruct r = Update::tab2ramstruct("Kunden.ram");
  EXPECT_EQ(r->name, "");
  EXPECT_EQ(show(r->table()), show(Tag0("KUNDEN", Empty_t)));
  EXPECT_TRUE(r->keys.empty());
  EXPECT_TRUE(r->dtd.empty());
  EXPECT_TRUE(r->index.empty());
  // Not registered: a change to it is lost, and the next lookup makes another.
  r->set_table(Tag0("KUNDEN", num("1")));
  const Update::ramstruct again = Update::tab2ramstruct("kunden.ram");
  EXPECT_NE(again.get(), r.get());
  EXPECT_EQ(show(again->table()), show(Tag0("KUNDEN", Empty_t)));
  EXPECT_TRUE(Update::ram_registry().empty());
}

TEST_F(Update_test, LoadRegistersUnderTheKeyAndAnswersWithAMessage) {
  const Tabment msg = Update::load_t(Tag0("X", customers()), target("kunden.ram"));
  EXPECT_EQ(show(msg), show(Tag0("NACHRICHT", El_tab(String_v("KUNDEN.RAM  geladen")))));

  const Update::ramstruct r = Update::tab2ramstruct("kunden.ram");
  EXPECT_EQ(r->name, "KUNDEN");
  // The data's own tag X is replaced by the key.
  EXPECT_EQ(show(r->table()), show(Tag0("KUNDEN", customers())));
  EXPECT_EQ(r->keys, (names{"BNR", "NR"}));
  ASSERT_GE(r->dtd.size(), 2u);
  EXPECT_EQ(r->dtd[0].first, "TABMENT");
  EXPECT_EQ(Types_print::ppscheme(r->dtd[0].second), Types_print::ppscheme(I("KUNDEN")));
  EXPECT_EQ(r->dtd[1].first, "KUNDEN");
  EXPECT_EQ(Types_print::ppscheme(r->dtd[1].second),
            Types_print::ppscheme(M(T({I("NR"), I("NAME"), M(I("BNR"))}))));
  EXPECT_TRUE(r->index.empty());
  EXPECT_EQ(registry_keys(), (names{"KUNDEN"}));
}

TEST_F(Update_test, SpellingsOfANameShareOneRecord) {
  Update::load_t(customers(), target("kunden.ram"));
  Update::load_t(num("7"), target("müller.ram"));
  const Update::ramstruct r = Update::tab2ramstruct("kunden.ram");
  for (const char* n : {"Kunden.ram", "KUNDEN.RAM", "kunden.Ram", "Kunden.RAM"})
    EXPECT_EQ(Update::tab2ramstruct(n).get(), r.get()) << n;
  EXPECT_EQ(Update::tab2ramstruct("müller.ram")->name, "MüLLER");
  EXPECT_EQ(Update::tab2ramstruct("MÜLLER.ram")->name, "");  // Ü keeps its case

  // A table replaced in place is seen through every holder of the record.
  r->set_table(Tag0("KUNDEN", num("1")));
  EXPECT_EQ(show(Update::tab2ram("KUNDEN.RAM")), show(Tag0("KUNDEN", num("1"))));
}

TEST_F(Update_test, ReloadKeepsOneRecordOfTheNameAtTheHead) {
  Update::load_t(num("1"), target("a.ram"));
  Update::load_t(num("2"), target("b.ram"));
  Update::load_t(num("3"), target("c.ram"));
  const Update::ramstruct old_b = Update::tab2ramstruct("b.ram");
  Update::load_t(num("4"), target("B.ram"));
  EXPECT_EQ(registry_keys(), (names{"B", "C", "A"}));
  EXPECT_NE(Update::tab2ramstruct("b.ram").get(), old_b.get());
  EXPECT_EQ(show(Update::tab2ram("b.ram")), show(Tag0("B", num("4"))));
  EXPECT_EQ(show(old_b->table()), show(Tag0("B", num("2"))));  // the dropped record is intact
}

// The name comes from the target's scheme: for a target that is no .ram
// table it is the first name of whatever the target is.
TEST_F(Update_test, LoadTargetsOtherThanRamNames) {
  const struct {
    Tabment target;
    std::string key;
  } cases[]{
      {Tag0("kunden", Empty_t), "kunden"},  // kept lower case
      {num("5"), "ZAHL"},
      {Tuple_t({Tag0("P", num("1")), Tag0("Q", num("2"))}), "P"},
      {set_of(I("W"), {Tag0("W", num("1"))}), "W"},
  };
  for (const auto& c : cases) {
    Update::load_t(text("t"), c.target);
    EXPECT_EQ(registry_keys().front(), c.key) << show(c.target);
  }
  // The lower-case key is out of reach of every .ram name.
  EXPECT_EQ(Update::tab2ramstruct("kunden.ram")->name, "");
  EXPECT_EQ(registry_keys().size(), 4u);
}

TEST_F(Update_test, LoadIntoANamelessTargetFailsAndChangesNothing) {
  Update::load_t(num("1"), target("a.ram"));
  const auto before = Update::ram_registry();
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>(
                [] { Update::load_t(num("2"), Empty_t); }, "none"),
            "hd");
  const auto after = Update::ram_registry();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].get(), before[0].get());
}

TEST(Update_keys, KeyNamesOfSchemes) {
  const struct {
    scheme s;
    names keys;
  } cases[]{
      {C(List, T({I("A"), I("B")})), {}},           // no keyed collection
      {Q(T({I("A"), I("B")})), {}},
      {M(I("ZAHL")), {"ZAHL"}},                      // a set of one name
      {M(I("KUNDE")), {"KUNDE"}},                    // the rule of KUNDE is not followed
      {C(Bag, T({I("A"), I("B")})), {"A"}},
      {C(AnySet, T({T({I("A"), I("B")}), I("C")})), {"A", "B"}},  // a tuple first component
      {M(T({I("NR"), I("NAME"), M(T({I("BNR"), I("X")}))})), {"BNR", "NR"}},
      {C(List, M(T({I("K"), M(I("L"))}))), {"L", "K"}},
      {T({M(I("A")), M(I("B"))}), {"B", "A"}},       // the collection met last first
      {A({M(I("A")), I("Z")}), {"A"}},
      {Empty_s, {}},
      {Mix_s, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Update::keys1_s(c.s), c.keys) << Types_print::ppscheme(c.s);
}

// ------------------------------------------------- resolution while parsing

// The constant that a one-statement program's expression holds.
Tabment parsed_constant(const std::string& program) {
  const tree_com block = Velk_parser::parse_string(program);
  const tree_com st = block.as<tc_block_r>().body.at(0);
  const ex e = st.as<tc_ex_r>().expr;
  if (e.kind() != ex_kind::C_ex) ADD_FAILURE() << Syntax_print::str_tree_com(block);
  return e.as<c_r>().tbt;
}

TEST_F(Update_test, ParserReadsRamNamesAsTheTableOfTheirRecord) {
  Startup::wire();
  EXPECT_EQ(show(parsed_constant("kunden.ram")), show(Tag0("KUNDEN", Empty_t)));

  const Tabment parsed_earlier = parsed_constant("kunden.ram");
  Update::load_t(Tag0("X", customers()), parsed_constant("kunden.ram"));

  for (const char* program : {"kunden.ram", "Kunden.RAM", "KUNDEN.ram"})
    EXPECT_EQ(show(parsed_constant(program)), show(Tag0("KUNDEN", customers()))) << program;
  // A program parsed before the load keeps the table it was parsed with.
  EXPECT_EQ(show(parsed_earlier), show(Tag0("KUNDEN", Empty_t)));
}

// The number of elements of a registered list table.
size_t length_of(const std::string& name) {
  const Tabment t = Update::tab2ram(name);
  return Types_util::tabc_to_list(t.tag_tbt().coll_contents()).size();
}

Tabment list_of_ints(const std::vector<Tabment>& elems) {
  return Coll_t(List, I("ZAHL"), Types_util::tablist_to_tabcontainer(elems));
}

// Runs of several workers change one table at once: each change reads,
// computes and stores as one step, so none is lost; loads of other names
// beside them leave every record in the registry.
TEST(Update_parallel, ChangesOfOneTableAndLoadsOfOthersAreNotLost) {
  Update::init();
  Update::load_t(Tag0("L", list_of_ints({})), Tag0("L", Empty_t));
  constexpr int workers = 6, rounds = 40;
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([w] {
      for (int r = 0; r < rounds; ++r) {
        Update::tab2ramstruct("l.ram")->change_table([](const Tabment& old) {
          std::vector<Tabment> elems = Types_util::tabc_to_list(old.tag_tbt().coll_contents());
          elems.push_back(num("1"));
          return Tag0("L", list_of_ints(elems));
        });
        if (r % 10 == 0) Update::load_t(num("1"), Tag0("W" + std::to_string(w) + "_" + std::to_string(r), Empty_t));
        (void)Update::ram_registry();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(length_of("l.ram"), size_t{workers * rounds});
  EXPECT_EQ(Update::ram_registry().size(), size_t{1 + workers * (rounds / 10)});
}

// A reader of a table never waits for a change of it in progress: it gets
// the table as it was until the change stores its result. A failing change
// leaves the table as it was.
TEST(Update_parallel, ReadersSeeTheStoredTableWhileAChangeRuns) {
  Update::init();
  Update::load_t(Tag0("L", list_of_ints({num("1")})), Tag0("L", Empty_t));
  const Update::ramstruct record = Update::tab2ramstruct("l.ram");
  std::promise<void> entered, finish;
  std::shared_future<void> may_finish = finish.get_future().share();
  std::thread change([&] {
    record->change_table([&](const Tabment&) {
      entered.set_value();
      may_finish.wait();
      return Tag0("L", list_of_ints({num("1"), num("2")}));
    });
  });
  entered.get_future().wait();
  auto read = std::async(std::launch::async, [] { return length_of("l.ram"); });
  // A reader that waited for the change would wait for good.
  ASSERT_EQ(read.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(read.get(), 1u);
  finish.set_value();
  change.join();
  EXPECT_EQ(length_of("l.ram"), 2u);

  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { record->change_table([](const Tabment&) -> Tabment { throw Fehler("mitten drin"); }); }), "mitten drin");
  EXPECT_EQ(length_of("l.ram"), 2u);
}

}  // namespace
