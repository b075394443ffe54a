#include "syntree/forget_statement.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/scheme/dtd.hpp"
#include "core/scheme/path_expr.hpp"
#include "tabment_text.hpp"

using namespace Types;
using namespace test_builders::schemes;
using namespace tabment_text;

namespace {

std::vector<mpath> paths_of(const std::vector<std::string>& texts) {
  std::vector<mpath> p;
  for (const std::string& s : texts) p.push_back(Scheme_util::mpath_from_string(s));
  return p;
}

// The statement as the runner runs it: with the dtd of the data unless one
// is given.
std::string forget(const Tabment& t, const std::vector<std::string>& paths, const dtd& d = {}) {
  return text(Forget::forget_t(t, paths_of(paths), d.empty() ? Scheme_util::dtd_t(t) : d));
}

// Rows a, b as tuples of tags.
Tabment row(int64_t a, const std::string& b) { return U({G("a", Z(a)), G("b", W(b))}); }
const scheme row_s = T({I("a"), I("b")});
std::vector<Tabment> rows() { return {row(1, "x"), row(1, "y"), row(2, "x")}; }

TEST(Forget, ColumnsOfSetsBagsAndLists) {
  struct Case {
    const char* what;
    Tabment t;
    std::vector<std::string> paths;
    std::string expected;
    dtd d = {};
  };
  const std::vector<Case> cases = {
      {"a set merges the rows", coll(Set, row_s, rows()), {"b"}, "Set{a}[a:1, a:2]"},
      {"a list keeps them", coll(List, row_s, rows()), {"b"}, "List{a}[a:1, a:1, a:2]"},
      {"a bag keeps them", coll(Bag, row_s, rows()), {"b"}, "Bag{a}[a:1, a:1, a:2]"},
      {"every column", coll(Set, row_s, rows()), {"a", "b"}, "E"},
      {"TABMENT", coll(Set, row_s, rows()), {"b", "TABMENT"}, "E"},
      {"nothing named", coll(List, row_s, rows()), {"zz"}, "List{[a; b]}[(a:1, b:x), (a:1, b:y), (a:2, b:x)]"},
      {"an empty collection stays", G("T", coll(List, row_s, {})), {"b"}, "T:List{a}[]",
       {{"TABMENT", I("T")}, {"T", C(List, row_s)}, {"a", I("ZAHL")}, {"b", I("WORT")}}},
      {"a collection of tags without rules goes", G("T", coll(List, row_s, {})), {"zz"}, "E"},
      // A type name forgets its values and the tags left empty; element
      // schemes keep the type name.
      {"a type", coll(List, row_s, rows()), {"ZAHL"}, "List{b}[b:x, b:y, b:x]"},
      {"a set of values", G("T", G("n", U({coll(Set, I("ZAHL"), {Z(1), Z(2)}), G("m", W("w"))}))), {"ZAHL"},
       "T:n:(Set{ZAHL}[], m:w)"},
  };
  for (const Case& c : cases) EXPECT_EQ(forget(c.t, c.paths, c.d), c.expected) << c.what;

  // What nothing touches comes back as it was, shared.
  const Tabment list = G("T", coll(List, row_s, rows()));
  EXPECT_EQ(Forget::forget_t(list, paths_of({"zz"}), Scheme_util::dtd_t(list)).node(), list.node());
}

TEST(Forget, AlternatesAndAnyCollections) {
  const scheme alt = A({I("a"), I("b")});
  const Tabment t = coll(List, alt,
                         {Alternate_t(alt.schemes(), G("a", Z(1))), Alternate_t(alt.schemes(), G("b", W("x")))});
  // The data of the forgotten alternative goes, the other stands alone.
  EXPECT_EQ(forget(t, {"b"}), "List{a}[a:1]");
  EXPECT_EQ(forget(t, {"zz"}), "List{<a | b>}[<a:1>, <b:x>]");
  // An any-collection inside an element scheme keeps its symbol over an
  // empty element scheme, while its data goes.
  const scheme any_row = T({I("k"), C(Any, I("a"))});
  const Tabment any = coll(List, any_row, {U({G("k", W("key")), coll(Any, I("a"), {G("a", Z(1))})})});
  EXPECT_EQ(forget(any, {"a"}), "List{[k; Any(E)]}[k:key]");
}

// The tag X holds a and b under p, q and r; a is forgotten under p only.
Tabment under(const std::string& tag, int64_t a) { return G(tag, G("X", U({G("a", Z(a)), G("b", W(tag))}))); }

TEST(Forget, KeysForgottenInOnePlaceBecomeOptional) {
  const Tabment pq = U({under("p", 1), under("q", 2)});
  EXPECT_EQ(forget(pq, {"p//a"}), "(p:X:(S1{a}[], b:p), q:X:(S1{a}[a:2], b:q))");

  // Kept in two places: both are wrapped (not only the first met).
  const Tabment pqr = U({under("p", 1), under("q", 2), under("r", 3)});
  EXPECT_EQ(forget(pqr, {"p//a"}), "(p:X:(S1{a}[], b:p), q:X:(S1{a}[a:2], b:q), r:X:(S1{a}[a:3], b:r))");

  // Inside a collection the element scheme names the optional.
  const Tabment listed = U({G("p", coll(List, I("X"), {G("X", U({G("a", Z(1)), G("b", W("u"))}))})),
                            G("q", coll(List, I("X"), {G("X", U({G("a", Z(2)), G("b", W("v"))}))}))});
  const std::string r = forget(listed, {"p//a"});
  EXPECT_EQ(r, "(p:List{X}[X:(S1{a}[], b:u)], q:List{X}[X:(S1{a}[a:2], b:v)])");

  // A component that is optional already stays one optional, also when it
  // is kept in two places, and keeps its element scheme.
  const auto opt = [](const std::string& tag, int64_t a) {
    return G(tag, G("X", U({coll(S1, I("a"), {G("a", Z(a))}), G("b", W(tag))})));
  };
  const Tabment opts = U({opt("p", 1), opt("q", 2), opt("r", 3)});
  EXPECT_EQ(forget(opts, {"p//a"}), "(p:X:(S1{a}[], b:p), q:X:(S1{a}[a:2], b:q), r:X:(S1{a}[a:3], b:r))");

  // The marks: the forgotten node is faked, every kept one wrapped.
  const Syn_tree::stree marked = Forget::build_path_forget(Scheme_util::dtd_t(pqr), paths_of({"p//a"}));
  std::string marks;
  for (const Syn_tree::nref n : marked.nodes) {
    if (marked[n].kind != Syn_tree::st_kind::Tag_st || marked[n].name != "a") continue;
    const auto& a = Syn_tree::annot_of<Forget::annot_forget>(marked, n);
    marks += std::string(a.forget ? "F" : "") + (a.forget_fake ? "f" : "") + (a.add_s1 ? "s" : "") + " ";
  }
  EXPECT_EQ(marks, "f s s ");
}

TEST(Forget, RecursiveDataAndTagsWithoutValues) {
  // A node of a tree holds a number, a note and its children; the data
  // nests deeper than the unfolded scheme tree.
  const auto node = [](auto&& self, int depth) -> Tabment {
    std::vector<Tabment> kids;
    if (depth < 5) kids.push_back(self(self, depth + 1));
    return G("N", U({G("v", Z(depth)), G("note", W("n")), coll(List, I("N"), kids)}));
  };
  const Tabment t = node(node, 0);
  EXPECT_EQ(forget(t, {"note"}),
            "N:(v:0, List{N}[N:(v:1, List{N}[N:(v:2, List{N}[N:(v:3, List{N}[N:(v:4, List{N}[N:(v:5, List{N}[])])])])])])");
  // A tag whose content holds no value goes with any forget statement.
  EXPECT_EQ(forget(U({G("k", W("w")), G("e", Empty_t)}), {"zz"}), "k:w");
}

TEST(Forget, Failures) {
  const Tabment t = coll(List, row_s, rows());
  const dtd d = Scheme_util::dtd_t(t);
  const auto fails = [&](const std::vector<mpath>& p, const dtd& with) {
    return test_builders::quiet_text_of_failure([&] { Forget::forget_t(t, p, with); });
  };
  EXPECT_EQ(fails({std::make_shared<std::vector<mstep>>()}, d), "ungueltiger mpath. Struktur leer");
  EXPECT_EQ(fails({std::make_shared<std::vector<mstep>>(1, mstep{mstep_kind::Mchild, "a"})}, d),
            "ungueltiger mpath. Struktur unvollstaendig");
  EXPECT_EQ(fails(paths_of({"b"}), {{"TABMENT", C(List, T({I("a"), I("b"), I("c")}))},
                                     {"a", I("ZAHL")},
                                     {"b", I("WORT")},
                                     {"c", I("ZAHL")}}),
            "beide forget_tups haben verschiedene Länge ");
  EXPECT_EQ(fails(paths_of({"b"}), {{"TABMENT", C(List, Mix_s)}}), "::build_paths");
  EXPECT_EQ(fails(paths_of({"b"}), {{"TABMENT", C(List, T({I("a"), Mixe_s}))}}), "forget_s_mpath");
}

}  // namespace
