// The typed cells a table reader keeps by their text: found again only for
// the same text, handed out without touching their nodes, and every
// reference taken ahead given back when the cache ends, whatever was kept,
// dropped or given up in between.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "io/text/cell_cache.hpp"

namespace {

using namespace Types;
using Tab2tbt::cell_cache;

Tabment cell(const std::string& s) { return Tag0("A", El_tab(Stringi_v(s))); }

uint32_t refs(const Tabment& t) { return t.node()->rc_.load(); }

TEST(CellCache, FoundOnlyForTheSameTextWithItsKind) {
  // The texts live in the text being read, which outlives the cache.
  const std::string text = "1 10 a;b 0123456789abcdef 0123456789abcdef-long";
  std::vector<std::string_view> kept;
  for (size_t a = 0, b; a < text.size(); a = b + 1) {
    b = text.find(' ', a);
    if (b == std::string::npos) b = text.size();
    kept.push_back(std::string_view(text).substr(a, b - a));
  }
  cell_cache c(100);
  for (const std::string_view s : kept) c.keep(s, cell(std::string(s)), value_kind::Stringi_v);
  for (const std::string_view s : kept) {
    const auto hit = c.find(s);
    ASSERT_TRUE(hit) << s;
    EXPECT_EQ(hit->kind, value_kind::Stringi_v);
    EXPECT_TRUE(generic_equal(hit->cell, cell(std::string(s)))) << s;
  }
  EXPECT_EQ(c.find("1")->cell.node(), c.find("1")->cell.node());
  for (const char* s : {"100", "0", "a", "", "0123456789abcde", "0123456789abcdef-lone"})
    EXPECT_FALSE(c.find(s)) << s;
  // Short texts that differ in one byte, at every place of every length up
  // to one beyond a slot's head: each finds its own cell.
  std::string shorts;
  std::vector<std::pair<size_t, size_t>> at;  // offset and length in shorts
  for (size_t len = 0; len <= 9; ++len)
    for (size_t pos = 0; pos <= len; ++pos) {
      std::string t(len, 'a');
      if (pos < len) t[pos] = 'b';
      at.emplace_back(shorts.size(), len);
      shorts += t;
    }
  cell_cache d(1000);
  for (const auto& [o, n] : at) {
    const std::string_view s = std::string_view(shorts).substr(o, n);
    if (!d.find(s)) d.keep(s, cell(std::string(s)), value_kind::Stringi_v);
  }
  for (const auto& [o, n] : at) {
    const std::string_view s = std::string_view(shorts).substr(o, n);
    const auto hit = d.find(std::string(s));
    ASSERT_TRUE(hit) << s;
    EXPECT_TRUE(generic_equal(hit->cell, cell(std::string(s)))) << s;
  }
  // A text too long for a slot is not kept, and its cell is left alone.
  const std::string huge(70000, 'x');
  const Tabment h = cell(huge);
  c.keep(huge, h, value_kind::Stringi_v);
  EXPECT_FALSE(c.find(huge));
  EXPECT_EQ(refs(h), 1u);
}

TEST(CellCache, ReferencesAddUpWhenTheCacheEnds) {
  const std::string text = "k1 k2";
  const Tabment k1 = cell("k1");
  const Tabment k2 = cell("k2");
  std::vector<Tabment> rows;
  {
    cell_cache c(1000000);
    c.keep(std::string_view(text).substr(0, 2), k1, value_kind::Stringi_v);
    c.keep(std::string_view(text).substr(3, 2), k2, value_kind::Stringi_v);
    // More rows than one batch of references taken ahead.
    for (int i = 0; i < 70000; ++i) rows.push_back(c.find("k1")->cell);
    for (int i = 0; i < 10; ++i) rows.push_back(c.find("k2")->cell);
    // Rows dropped while the cache holds references ahead.
    rows.resize(100);
    EXPECT_GT(refs(k1), 100u);
  }
  // Ours, and one per row still held.
  EXPECT_EQ(refs(k1), 1u + 100u);
  EXPECT_EQ(refs(k2), 1u);
  rows.clear();
  EXPECT_EQ(refs(k1), 1u);
}

TEST(CellCache, GivingUpGivesBackTheReferences) {
  // A column whose texts never repeat: the cache gives up after a while and
  // must give back what it holds then.
  std::vector<std::string> texts;
  for (int i = 0; i < 20000; ++i) texts.push_back("x" + std::to_string(i));
  const Tabment first = cell(texts.front());
  std::vector<Tabment> rows;
  cell_cache c(20000);
  c.keep(texts.front(), first, value_kind::Stringi_v);
  rows.push_back(c.find(texts.front())->cell);
  for (size_t i = 1; i < texts.size(); ++i)
    if (!c.find(texts[i])) c.keep(texts[i], cell(texts[i]), value_kind::Stringi_v);
  EXPECT_FALSE(c.find(texts.front()));
  EXPECT_EQ(refs(first), 2u);  // ours and the row's
}

}  // namespace
