// Rendering of result tables as HTML pages (the forms "html" and "web"): the
// time should grow with the rows, and the output rate is reported as bytes
// per second of page text. Rows of five columns (a text, an integer, a
// float, a word, an integer), as in the text-table benchmark.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "html/htmlprint.hpp"

namespace {

using namespace Types;

// The name holds an ampersand and angle brackets, characters that HTML text has to escape, so
// every row exercises that path. The other columns cycle with k: row 1000 gets share 3 / 8.0 =
// 0.375, code c8 and rest 6.
Tabment row(int64_t k) {
  const auto num = [](int64_t n) { return Strint::strint_of_string(std::to_string(n)); };
  return Tuple_t({Tag0("name", El_tab(String_v("n" + std::to_string(k) + " & <co>"))),
                  Tag0("count", El_tab(Int_v(num(k)))),
                  Tag0("share", El_tab(Float_v(static_cast<double>(k % 997) / 8.0))),
                  Tag0("code", El_tab(Stringi_v("c" + std::to_string(k % 31)))),
                  Tag0("rest", El_tab(Int_v(num(k % 7))))});
}

// The scheme must name the same tags in the same order as the tuples row() builds. Count equals k,
// so no two rows are equal and a set has no duplicates to merge.
Tabment rows(int64_t n, collsym c) {
  const scheme s = Tuple_s({Inj("name"), Inj("count"), Inj("share"), Inj("code"), Inj("rest")});
  std::vector<Tabment> l;
  l.reserve(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) l.push_back(row(k));
  // A set carries its rows as a tree built from the vector; other collections take the vector over
  // by move.
  if (c == Set) return Coll_t(Set, s, Tree_c(Tab_tree::list_to_ctree(l, Set)));
  return Coll_t(c, s, Types_util::tablist_to_tabcontainer(std::move(l)));
}

// The table and its dtd are made before the loop, so only the making and freeing of the page is
// timed.
void render(benchmark::State& st, collsym c, bool web) {
  const Tabment t = rows(st.range(0), c);
  const dtd d = Scheme_util::dtd_t(t);
  size_t bytes = 0;
  for (auto _ : st) {
    const std::string page =
        web ? Htmlprint::web_of_tabment("both", t, d) : Htmlprint::html_of_tabment("both", t, d);
    // Every iteration renders the same table, so the last page's size times the iteration count
    // gives the total bytes.
    bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(bytes));
  st.counters["page_bytes"] = static_cast<double>(bytes);
}

void BM_html_list(benchmark::State& st) { render(st, List, false); }
void BM_html_set(benchmark::State& st) { render(st, Set, false); }
void BM_web_list(benchmark::State& st) { render(st, List, true); }

}  // namespace

// Sizes grow about threefold per step, so linear rendering should show about threefold times.
BENCHMARK(BM_html_list)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(300000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_html_set)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_web_list)->Arg(100000)->Unit(benchmark::kMillisecond);

namespace {
// Times building the markup tree without turning it into text; each iteration also releases its
// tree.
void BM_tree(benchmark::State& st) {
  const Types::Tabment t = rows(st.range(0), Types::List);
  const Types::dtd d = Scheme_util::dtd_t(t);
  for (auto _ : st) benchmark::DoNotOptimize(Htmlprint::tbt2html(t, d, "both"));
}
// The counterpart to BM_tree: the tree is built once, untimed, and only its conversion to text is
// measured.
void BM_serialise(benchmark::State& st) {
  const Types::Tabment t = rows(st.range(0), Types::List);
  const Htmlprint::xml_tree x = Htmlprint::tbt2html(t, Scheme_util::dtd_t(t), "both");
  for (auto _ : st) benchmark::DoNotOptimize(Htmlprint::xml2string(x));
}
}  // namespace
BENCHMARK(BM_tree)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_serialise)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
