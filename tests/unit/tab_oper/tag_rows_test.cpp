// Rows of tags (one node per row, its names numbered) in the normaliser and
// in the walk that tells whether a table's tag is also a name inside it:
// both read such rows in place, and must answer as they do for the same
// rows made of tags one by one.
#include <gtest/gtest.h>

#include "core/scheme/read_names.hpp"
#include "core/tab_oper/norm.hpp"
#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using Tab_oper::norm_t;
using Tab_oper::normal2_t;

// The row of the tags names[i] over elems[i], as a reader makes it.
Tabment tag_row(const std::vector<std::string>& names, std::vector<Tabment> elems) {
  std::vector<uint16_t> nos;
  for (const std::string& n : names) nos.push_back(shared_name(n).number());
  return Tag_row_moved(nos.data(), elems);
}

// The same row made of tags one by one.
Tabment plain_row(const std::vector<std::string>& names, const std::vector<Tabment>& elems) {
  std::vector<Tabment> l;
  for (size_t i = 0; i < names.size(); ++i) l.push_back(Tg(names[i], elems[i]));
  return Tu(std::move(l));
}

}  // namespace

TEST(TagRows, NormalAsTheSameRowsOfTagsOneByOne) {
  struct Case {
    const char* what;
    std::vector<Tabment> elems;
  };
  const Case cases[] = {
      {"single values", {Z(1), Txt("a"), P(2.5)}},
      {"an empty element", {Z(1), Empty_t, Txt("a")}},
      {"a tuple of one member", {Z(1), Tu({Z(2)}), Txt("a")}},
      {"a tuple with an empty member", {Z(1), Tu({Empty_t, Z(2), Tu({Z(3), Z(4)})}), Txt("a")}},
      {"a list to take its first element's scheme", {Z(1), Li(I("MIXE"), {Z(1), Txt("b")}), Txt("a")}},
      {"a one-alternative alternate", {Z(1), Al({I("ZAHL")}, Z(2)), Txt("a")}},
  };
  const std::vector<std::string> names{"A", "B", "C"};
  for (const Case& c : cases) {
    const Tabment r = tag_row(names, std::vector<Tabment>(c.elems));
    const Tabment* elems = nullptr;
    const uint16_t* nos = nullptr;
    ASSERT_TRUE(r.tag_row_parts(elems, nos)) << c.what;
    const Tabment plain = plain_row(names, c.elems);
    EXPECT_EQ(str(norm_t(r)), str(norm_t(plain))) << c.what;
    EXPECT_EQ(str(normal2_t(Li(I("X"), {r, r}))), str(normal2_t(Li(I("X"), {plain, plain})))) << c.what;
  }
  // A row over single values comes back itself, in a table too, as does a
  // tuple of such tags one by one (an extension's row); a tuple of one tag
  // gives the tag.
  const Tabment r = tag_row(names, {Z(1), Empty_t, Txt("a")});
  const Tabment plain = Tu({r.tuple()[0], Tg("D", Z(4)), r.tuple()[2]});
  for (const Tabment& x : {r, plain}) {
    EXPECT_EQ(norm_t(x).node(), x.node()) << str(x);
    const Tabment t = Li(I("X"), {x, x});
    EXPECT_EQ(norm_t(t).node(), t.node()) << str(x);
  }
  EXPECT_EQ(str(norm_t(Tu({Tg("A", Z(1))}))), "A:1");
}

TEST(TagRows, TableTaggedLikeANameInItsRows) {
  const std::vector<std::string> names{"ID", "N"};
  const Tabment row = tag_row(names, {Z(1), Z(2)});
  struct Case {
    const char* what;
    std::vector<Tabment> rows;
    std::string tag;
  };
  const Case cases[] = {
      {"rows of names of their own", {row, row, row}, "CITY"},
      // Rows of names met before still have their elements looked at.
      {"the name inside an element of a later row",
       {row, row, tag_row(names, {Z(1), Tu({Tg("city", Z(3)), Z(4)})})},
       "CITY_"},
      {"the name inside a collection in a later row",
       {row, tag_row(names, {Li(I("X"), {Tg("X", Z(1)), Tg("X", Tg("City", Z(2)))}), Z(2)})},
       "CITY_"},
      // A row of other names is looked at by its names.
      {"a later row of other names", {row, row, tag_row({"ID", "CITY"}, {Z(1), Z(2)})}, "CITY_"},
      {"a later row of as many names", {row, tag_row({"city", "N"}, {Z(1), Z(2)}), row}, "CITY_"},
      {"a later row of more names", {row, tag_row({"ID", "N", "CITY"}, {Z(1), Z(2), Z(3)})}, "CITY_"},
      {"a later row of tags one by one", {row, plain_row({"ID", "CITY"}, {Z(1), Z(2)})}, "CITY_"},
  };
  for (const Case& c : cases) {
    // The scheme names none of them: the rows alone tell.
    const Tabment t = Tag0("CITY", Li(I("MIXE"), c.rows));
    EXPECT_EQ(Read_names::named_table(t).tag_name(), c.tag) << c.what;
  }
}
