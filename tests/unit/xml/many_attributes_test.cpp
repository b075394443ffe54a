// XML documents whose elements have many attributes, most of them given by
// the DTD's defaults: they read in their declared order, and a run with a
// time limit far below the reading's own time is stopped long before the
// reading would end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "../test_builders.hpp"
#include "../thread_time.hpp"
#include "core/types/contents.hpp"
#include "core/util/run_limits.hpp"
#include "io/xml/maketbt.hpp"

namespace {

using namespace Types;

// A document of `rows` elements R under the root, R declaring `attrs`
// attributes A0, A1, ... with default values "v0", "v1", ... in that order;
// each R writes the last attribute itself (with the value "w"), then the
// first, so the written order is not the declared one.
std::string document(int attrs, int rows) {
  std::string d = "<!DOCTYPE DOC [\n<!ELEMENT DOC (R*)>\n<!ELEMENT R EMPTY>\n";
  for (int i = 0; i < attrs; ++i)
    d += "<!ATTLIST R A" + std::to_string(i) + " CDATA \"v" + std::to_string(i) + "\">\n";
  d += "]>\n<DOC>\n";
  for (int r = 0; r < rows; ++r) d += "<R A" + std::to_string(attrs - 1) + "=\"w\" A0=\"w\"/>\n";
  return d + "</DOC>\n";
}

// The attributes of the first R as (name, text) in the order read.
std::vector<std::pair<std::string, std::string>> first_attributes(const Tabment& doc) {
  const Tabment* t = &doc;
  while (t->kind() == tbt_kind::Tag0) t = &t->tag_tbt();
  const std::vector<Tabment> rows = Types_util::tabc_to_list(t->coll_contents());
  std::vector<std::pair<std::string, std::string>> out;
  const Tabment& r = rows.front().tag_tbt();
  for (const Tabment& c : r.tuple()) {
    const Tabment& a = c.kind() == tbt_kind::Coll_t ? c.coll_contents().one() : c;
    if (a.kind() == tbt_kind::Tag0 && a.tag_tbt().kind() == tbt_kind::El_tab)
      out.emplace_back(a.tag_name(), a.tag_tbt().el().as_text());
  }
  return out;
}

TEST(ManyAttributes, ReadInTheirDeclaredOrderWithTheirDefaults) {
  const int n = 20000;
  const Tabment t = test_builders::quietly([&] { return Maketbt::xmlstring2tbt(document(n, 3)); });
  const auto attrs = first_attributes(t);
  ASSERT_EQ(attrs.size(), static_cast<size_t>(n));
  EXPECT_EQ(attrs.front(), std::make_pair(std::string("@A0"), std::string("w")));
  EXPECT_EQ(attrs[1], std::make_pair(std::string("@A1"), std::string("v1")));
  EXPECT_EQ(attrs[12345], std::make_pair(std::string("@A12345"), std::string("v12345")));
  EXPECT_EQ(attrs.back(), std::make_pair("@A" + std::to_string(n - 1), std::string("w")));
}

TEST(ManyAttributes, ATimeLimitStopsTheReadingPromptly) {
  const std::string d = document(50000, 12);
  test_builders::quietly([&] { return Maketbt::xmlstring2tbt(document(10, 1)); });  // libxml2 loaded
  // The reading's own time, without a limit.
  const double t0 = Test_time::thread_seconds();
  test_builders::quietly([&] { return Maketbt::xmlstring2tbt(d); });
  const double whole = Test_time::thread_seconds() - t0;
  // A tenth of it as the limit: the reading must stop at a safe point soon
  // after, well before half its work is done.
  const auto limit = std::chrono::milliseconds(std::max<int64_t>(1, static_cast<int64_t>(whole * 100)));
  Run_limits::configure({limit, int64_t{1} << 40});
  bool stopped = false;
  const double t1 = Test_time::thread_seconds();
  try {
    const Run_limits::Scope run;
    test_builders::quietly([&] { return Maketbt::xmlstring2tbt(d); });
  } catch (const Run_limits::Stopped& s) {
    stopped = s.kind() == Run_limits::stop_kind::time;
  }
  const double spent = Test_time::thread_seconds() - t1;
  Run_limits::configure({});
  EXPECT_TRUE(stopped) << "read in " << spent << " s, the whole reading took " << whole << " s";
  EXPECT_LT(spent, whole / 2) << "the limit was " << limit.count() << " ms";
}

}  // namespace
