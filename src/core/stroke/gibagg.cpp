// gibagg: a restructuring whose target names aggregates in place of columns.
// Every numeric column gets one copy per requested aggregate and every count
// carrier a count column of ones; the restructuring then aggregates the
// copies. Also the gib variants gibtup, tocollsymbol and giball, and the
// aggregation scheme of the hierarchical totals.
#include "core/stroke/gibagg.hpp"

#include <cctype>
#include <set>

#include "core/stroke/cross.hpp"
#include "core/stroke/cross_detail.hpp"
#include "core/stroke/driver.hpp"
#include "core/stroke/driver_par.hpp"
#include "core/tab_oper/forget.hpp"
#include "core/tab_oper/names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util_list.hpp"

namespace Stroke {

using namespace Types;

namespace {

// The aggregates a gibagg target may name, with the suffix of their columns.
struct agg_kind {
  // Name as a target scheme writes it; find_agg compares it exactly, so "SUM" is not found while
  // "Sum" is.
  const char* name;
  // Appended to a column's name to name its copy: column A under Sum becomes ASUM.
  const char* suffix;
  // Selects the list of the parameter record that takes the suffixed column names. For Cnt it
  // serves as a marker, as gibagg_t enters the count columns under Sum.
  Syntax_util::agg kind;
};
const agg_kind agg_kinds[] = {{"Sum", "SUM", Syntax_util::Sum},
                              {"Max", "MAX", Syntax_util::Max},
                              {"Min", "MIN", Syntax_util::Min},
                              {"Prod", "PROD", Syntax_util::Prod},
                              {"Ex", "EX", Syntax_util::Ex},
                              {"All", "ALL", Syntax_util::All},
                              {"Avg", "AVG", Syntax_util::Avg},
                              {"Variance", "VARIANCE", Syntax_util::Variance},
                              {"Mad", "MAD", Syntax_util::Mad},
                              {"Median", "MEDIAN", Syntax_util::Median},
                              {"Cnt", "CNT", Syntax_util::Cnt}};

// The result points into the static table, or is null for a name that is no aggregate, so callers
// also use it as the test for one.
const agg_kind* find_agg(const std::string& n) {
  for (const agg_kind& a : agg_kinds)
    if (n == a.name) return &a;
  return nullptr;
}

bool mem(const std::string& n, const std::vector<std::string>& l) {
  for (const std::string& x : l)
    if (x == n) return true;
  return false;
}

std::vector<std::string> suffixed(const std::vector<std::string>& names, const std::string& suffix) {
  std::vector<std::string> r;
  for (const std::string& n : names) r.push_back(n + suffix);
  return r;
}

bool number_leaf(const scheme& s, bool with_bar) {
  // The kind test comes first because inj_name is read only from an Inj scheme.
  if (s.kind() != scheme_kind::Inj) return false;
  const std::string& n = s.inj_name();
  return n == "ZAHL" || n == "PZAHL" || n == "RATIO" || (with_bar && n == "BAR");
}

// The requested aggregates of an aggregation scheme: each once, at the place
// of its last occurrence among the leaf names.
std::vector<std::string> requested(const scheme& s) {
  std::vector<std::string> l;
  for (const std::string& n : Scheme_util::names_s(s))
    if (find_agg(n)) l.push_back(n);
  return Util::elim_dup(l);
}

// ------------------------------------------------ count carriers

struct carriers_walk {
  const dtd& d;
  // Carriers in visiting order, an outer collection's before those of the collections inside it.
  std::vector<std::string> out;
  std::set<std::string> expanding;  // rules being walked in place of their name

  // Collects one carrier for each collection level other than S1 by walking the scheme and,
  // through name, the rules behind its names. Nothing below an alternate is visited, so
  // collections inside one get no count column.
  void walk(const scheme& s, int depth) {
    check_depth(depth, "plusplus1names_s");
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Alternate_s: return;
      case scheme_kind::Mix_s: assert_failure("core/stroke/gibagg");
      case scheme_kind::Inj: return name(s.inj_name(), depth);
      case scheme_kind::Tuple_s:
        for (const scheme& x : s.schemes()) walk(x, depth + 1);
        return;
      case scheme_kind::Coll_s: break;
    }
    const scheme& e = s.coll_elem();
    if (s.coll_sym() != S1) {
      const std::vector<scheme> ele = Scheme_util::ele_comps_s(e);
      // One column of ones is enough to count the elements of a level, so the first name of the
      // first component stands for it. A level for which ele_comps_s finds nothing gets no
      // carrier, but the walk still goes on below it.
      if (!ele.empty()) out.push_back(Scheme_util::names_s(ele.front()).front());
    }
    walk(e, depth + 1);
  }

  void name(const std::string& n, int depth) {
    // A name contributes through its rule: the right side is walked as if it stood in the name's
    // place, and an elementary one ends the walk there.
    const scheme r = Scheme_util::type_n(n, d);
    if (Scheme_util::is_elementary(r)) return;
    // A rule that holds its own name would be walked without end.
    if (!expanding.insert(n).second) too_deep("plusplus1names_s");
    walk(r, depth + 1);
    // Only names on the current path are barred. Once the rule is done its name is released, so a
    // second use beside the first is expanded again and not taken for recursion.
    expanding.erase(n);
  }
};

// ------------------------------------------------ target scheme

scheme agg_columns(const agg_kind& a, const std::vector<std::string>& numeric, const std::vector<std::string>& cntcols) {
  // Builds the tuple of columns that replaces one aggregate name. With numeric columns A and B,
  // Sum gives (ASUM, BSUM). With no columns the tuple is empty, which is left to the normalisation
  // in double_s.
  std::vector<scheme> l;
  // The name is a C string, so it is wrapped to compare the text and not the pointers.
  if (std::string(a.name) == "Cnt") {
    // These names already end in the suffix CNT when gibagg_t passes them, so nothing is appended
    // here, unlike in the other branch.
    for (const std::string& c : cntcols) l.push_back(Inj(c));
  } else {
    for (const std::string& c : numeric) l.push_back(Inj(c + a.suffix));
  }
  return Tuple_s(std::move(l));
}

// Rebuilds the target scheme with every aggregate name it reaches replaced by its columns; other
// names and the nesting around them stay.
scheme double_walk(const scheme& s, const std::vector<std::string>& numeric, const std::vector<std::string>& cntcols,
                   int depth) {
  check_depth(depth, "double_s");
  switch (s.kind()) {
    case scheme_kind::Inj:
      if (const agg_kind* a = find_agg(s.inj_name())) return agg_columns(*a, numeric, cntcols);
      return s;
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      // An S1 level directly around an aggregate name is replaced together with the name. This
      // must be tested before the general case below, which would keep the S1 level around the
      // tuple of columns. Any other collection symbol is kept.
      if (s.coll_sym() == S1 && e.kind() == scheme_kind::Inj)
        if (const agg_kind* a = find_agg(e.inj_name())) return agg_columns(*a, numeric, cntcols);
      return Coll_s(s.coll_sym(), double_walk(e, numeric, cntcols, depth + 1));
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(double_walk(x, numeric, cntcols, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
    default: return s;
  }
}

// ------------------------------------------------ column copies

struct doublecols_walk {
  const std::vector<std::string>& suffixes;
  const std::vector<std::string>& numeric;
  const std::vector<std::string>& carriers;
  // True when CNT is among the suffixes; a carrier gets its column of ones only then.
  bool cnt = false;

  Tabment walk(const Tabment& x, int depth) const {
    check_depth(depth, "doublecols_t.hilf");
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return x;
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        for (const Tabment& c : x.tuple()) l.push_back(walk(c, depth + 1));
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Alternate_t: return Alternate_t(x.alt_schemes(), walk(x.alt_tbt(), depth + 1));
      case tbt_kind::Tag0: return tag(x, depth);
      case tbt_kind::Coll_t: break;
    }
    // An empty collection has no first element to read a new scheme from, so it keeps its old one,
    // without the copied columns.
    if (x.coll_contents().kind() == tabc_kind::Empty_c) return x;
    const tabc c = Types_util::tabc_map_cont([&](const Tabment& e) { return walk(e, depth + 1); }, x.coll_sym(),
                                             x.coll_contents());
    // The copies change the type of the elements, so the old scheme no longer describes them. The
    // new one is read from the first rewritten element, which speaks for all the others.
    return Coll_t(x.coll_sym(), Tab_tree::type_t(Types_util::tabc_first(c)), c);
  }

  // Puts the copies of a column beside the column itself. With suffixes SUM and AVG, a numeric A
  // holding 5 becomes (A 5, ASUM 5, AAVG 5); if A is also a carrier and counts are wanted, ACNT 1
  // follows.
  Tabment tag(const Tabment& x, int depth) const {
    const std::string& n = x.tag_name();
    const bool num = mem(n, numeric);
    const bool car = mem(n, carriers);
    // Only tags that are neither numeric nor carriers are searched further; the content of a
    // copied column is taken over as it stands.
    if (!num && !car) return Tag0(n, walk(x.tag_tbt(), depth + 1));
    std::vector<Tabment> l{x};
    if (num)
      for (const std::string& suf : suffixes)
        if (suf != "CNT") l.push_back(Tag0(n + suf, x.tag_tbt()));
    // Adding up these ones gives the count, which is why gibagg_t lists the column among the sums.
    if (car && cnt) l.push_back(Tag0(n + "CNT", El_tab(Int_v(Velk_int::big_int_of_int(1)))));
    return Tuple_t(std::move(l));
  }
};

// ------------------------------------------------ gib variants

scheme replace_x_walk(const std::string& n, const scheme& s, int depth) {
  // Only the name X is a placeholder; all other names in the template stay. Mixed schemes are not
  // accepted and end in the assertion below.
  check_depth(depth, "gibtup_t.replace_x");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return s;
    case scheme_kind::Inj: return s.inj_name() == "X" ? Inj(n) : s;
    case scheme_kind::Coll_s: return Coll_s(s.coll_sym(), replace_x_walk(n, s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(replace_x_walk(n, x, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
    default: assert_failure("core/stroke/gibagg");
  }
}

scheme tocollsymbol_walk(const scheme& s, collsym c, int depth) {
  check_depth(depth, "tocollsymbol_s");
  switch (s.kind()) {
    case scheme_kind::Coll_s:
      // S1 levels keep their symbol, since S1 marks an optional or single part and not a
      // collection to convert.
      return Coll_s(s.coll_sym() == S1 ? S1 : c, tocollsymbol_walk(s.coll_elem(), c, depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(tocollsymbol_walk(x, c, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
    default: return s;
  }
}

// Descends to the outermost collections other than S1 and hands each of them whole to gib_s, so
// their inner levels are not visited here.
Tabment tocollsymbol_data(const Tabment& x, collsym c, int depth) {
  check_depth(depth, "tocollsymbol_t.hilf");
  switch (x.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return x;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& y : x.tuple()) l.push_back(tocollsymbol_data(y, c, depth + 1));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Alternate_t: return Alternate_t(x.alt_schemes(), tocollsymbol_data(x.alt_tbt(), c, depth + 1));
    case tbt_kind::Tag0: return Tag0(x.tag_name(), tocollsymbol_data(x.tag_tbt(), c, depth + 1));
    case tbt_kind::Coll_t: break;
  }
  // The target scheme has the new symbol at its inner levels too, so this one restructuring
  // converts the entire subtree.
  if (x.coll_sym() != S1) return gib_s(x, Coll_s(c, tocollsymbol_s(x.coll_scheme(), c)));
  const auto f = [&](const Tabment& e) { return tocollsymbol_data(e, c, depth + 1); };
  // An S1 level stays in place: its contents are converted one by one and its element scheme is
  // rewritten alongside, so that both keep matching.
  return Coll_t(S1, tocollsymbol_s(x.coll_scheme(), c), Types_util::tabc_map_cont0(f, S1)(x.coll_contents()));
}

struct extagg_walk {
  const scheme& x;
  const dtd& d;

  // Sets x beside the collections on the way down. If neither aggregate-column test holds for the
  // collections involved, List of (A, List of B) becomes x with List of (A, x, List of B): one
  // total for the whole and one per A.
  scheme walk(const scheme& s, int depth) const {
    check_depth(depth, "extagg_s");
    switch (s.kind()) {
      case scheme_kind::Inj: return s;
      case scheme_kind::Coll_s:
        // A collection that passes either aggregate-column test is the end of the descent: x is
        // paired with it and its inside is left alone.
        if (new_aggcols_s(s, d) || new_aggcolsl_s(s, d)) return Scheme_util::pair_s(x, s);
        return Tuple_s({x, Coll_s(s.coll_sym(), walk(s.coll_elem(), depth + 1))});
      case scheme_kind::Tuple_s: return tuple(s, depth);
      default: throw Fehler("extagg_s *");
    }
  }

  // Handles a key followed by a collection of plain names: x goes right after the key and the
  // remaining components follow unchanged. The size is tested first because the later conditions
  // read the first two components. Any other tuple has its components walked one by one.
  scheme tuple(const scheme& s, int depth) const {
    const std::vector<scheme>& c = s.schemes();
    if (c.size() >= 2 && c[0].kind() == scheme_kind::Inj && c[1].kind() == scheme_kind::Coll_s &&
        c[1].coll_elem().kind() == scheme_kind::Inj) {
      std::vector<scheme> l{c[0], x};
      l.insert(l.end(), c.begin() + 1, c.end());
      return Tuple_s(std::move(l));
    }
    std::vector<scheme> l;
    for (const scheme& y : c) l.push_back(walk(y, depth + 1));
    return Tuple_s(std::move(l));
  }
};

// The shape in which gibtup_t takes its scheme operands: a collection without elements that
// matters only for its element scheme.
bool empty_s1(const Tabment& t) {
  return t.kind() == tbt_kind::Coll_t && t.coll_sym() == S1 && t.coll_contents().kind() == tabc_kind::Empty_c;
}

const char* const giball_text = "giball hat lediglich X1 | X2 | .. Xn l als Inputschema";

}  // namespace

// ------------------------------------------------------------ gibagg

std::vector<std::string> numnames_n(const dtd& d) {
  // Gathers the numeric columns in three passes over the rules, so the order follows the passes
  // before the order of the rules. A rule may qualify in more than one pass; elim_dup then leaves
  // it once. The order carries over to the columns agg_columns builds.
  std::vector<std::string> all;
  for (const rule& r : d)
    if (Scheme_util::red(r.second).kind() == scheme_kind::Mixe_s) all.push_back(r.first);
  for (const rule& r : d) {
    const std::vector<std::string> n = Scheme_util::names_s(r.second);
    // Looks only at the names on the right side, not at the scheme around them: exactly one name,
    // and that a number type or BAR.
    if (n.size() == 1 && number_leaf(Inj(n.front()), true)) all.push_back(r.first);
  }
  for (const rule& r : d)
    if (r.second.kind() == scheme_kind::Coll_s && r.second.coll_sym() == S1 && number_leaf(r.second.coll_elem(), false))
      all.push_back(r.first);
  return Util::elim_dup(all);
}

std::vector<std::string> plusplus1names_s(const scheme& s, const dtd& d) {
  // The walker holds the rules by reference and starts with no rule under expansion; its list is
  // the result.
  carriers_walk w{d, {}, {}};
  w.walk(s, 0);
  return w.out;
}

scheme double_s(const scheme& s, const std::vector<std::string>& numeric, const std::vector<std::string>& cntcols) {
  // The walk leaves tuples nested inside tuples, possibly with one component or none, so the
  // result is brought to normal form.
  return Scheme_util::normal_s(double_walk(s, numeric, cntcols, 0));
}

Tabment doublecols_t(const Tabment& t, const scheme& s, const std::vector<std::string>& numeric,
                     const std::vector<std::string>& carriers) {
  std::vector<std::string> suffixes;
  // The lookup cannot give null here, because requested keeps only names that find_agg knows.
  for (const std::string& n : requested(s)) suffixes.push_back(find_agg(n)->suffix);
  doublecols_walk w{suffixes, numeric, carriers};
  w.cnt = mem("CNT", suffixes);
  // A copied column becomes a tuple where a single tag stood, often inside another tuple, so the
  // data is normalised before use.
  return Tab_oper::norm_t(w.walk(t, 0));
}

// Derives the columns, enters their names in the aggregate lists, builds the target and the
// widened data, and lets stroke aggregate. For list elements A 5 and A 7 with Sum and Cnt, the
// copies ASUM 5 and 7 add up to 12 and the ACNT ones to 2.
Tabment gibagg_t(const Tabment& t, const Tabment& spec) {
  const scheme sch = Tab_tree::type_t(Tab_oper::untag0_tup_t(t));
  const dtd d = Scheme_util::dtd_t(t, true);
  // Only the element scheme of the operand is used; whether the collection has contents is not
  // checked.
  if (spec.kind() != tbt_kind::Coll_t || spec.coll_sym() != S1) throw Fehler("sagg0*");
  const scheme& s = spec.coll_scheme();
  const std::vector<std::string> numeric = numnames_n(d);
  const std::vector<std::string> carriers = plusplus1names_s(sch, d);

  par p = empty_par();
  std::vector<std::string> cntcols;
  for (const std::string& n : requested(s)) {
    const agg_kind& a = *find_agg(n);
    if (a.kind == Syntax_util::Cnt) {
      cntcols = suffixed(carriers, a.suffix);
      continue;
    }
    // The list must name the columns exactly as doublecols_t tags them; both append the same
    // suffix from the table to the same numeric names.
    p.list(a.kind) = suffixed(numeric, a.suffix);
  }
  // This has to follow the loop: the loop assigns the Sum list as a whole and would overwrite
  // count columns entered earlier. With A both numeric and carrier, Sum and Cnt give ASUM, ACNT.
  p.list(Syntax_util::Sum).insert(p.list(Syntax_util::Sum).end(), cntcols.begin(), cntcols.end());

  const scheme target = Scheme_util::normal_s(double_s(s, numeric, cntcols));
  const Tabment t2 = doublecols_t(t, s, numeric, cntcols.empty() ? std::vector<std::string>{} : carriers);
  return stroke(t2, p, dtd{{"TABMENT", target}});
}

// ------------------------------------------------------ gib variants

scheme replace_x(const std::string& n, const scheme& s) { return replace_x_walk(n, s, 0); }

// Runs the template once per name and collects the results in a tuple. With template List of X and
// names A and B, the table is restructured into List of A and, separately, into List of B.
Tabment gibtup_t(const Tabment& t0, const Tabment& op) {
  const Tabment& t = t0.kind() == tbt_kind::Tag0 ? t0.tag_tbt() : t0;
  if (op.kind() != tbt_kind::Tuple_t || op.tuple().size() != 2 || !empty_s1(op.tuple()[0]) || !empty_s1(op.tuple()[1]))
    assert_failure("core/stroke/gibagg");
  const scheme& templ = op.tuple()[0].coll_scheme();
  std::vector<std::string> names = Scheme_util::names_s(op.tuple()[1].coll_scheme());
  // A single name is taken as the name of a rule, and the names on that rule's right side are used
  // in its place.
  if (names.size() == 1) names = Scheme_util::names_s(Scheme_util::type_n(names.front(), Scheme_util::dtd_t(t)));
  std::vector<Tabment> results;
  for (const std::string& n : names) results.push_back(gib_s(t, replace_x(n, templ)));
  // One result is returned bare, without a tuple around it; without names the tuple below is
  // empty.
  if (results.size() == 1) return results.front();
  return Tuple_t(std::move(results));
}

scheme tocollsymbol_s(const scheme& s, collsym c) { return tocollsymbol_walk(s, c, 0); }

// The operand only conveys a collection symbol, so it must be an empty collection whose element
// scheme is empty as well.
Tabment tocollsymbol_t(const Tabment& t, const Tabment& op) {
  if (op.kind() != tbt_kind::Coll_t || op.coll_scheme().kind() != scheme_kind::Empty_s ||
      op.coll_contents().kind() != tabc_kind::Empty_c)
    throw Fehler("tocollsymbol *");
  return tocollsymbol_data(t, op.coll_sym(), 0);
}

Tabment giball_t(const Tabment& t, const Tabment& op) {
  const scheme s = Tab_oper::scheme_of_tbt(op);
  if (s.kind() != scheme_kind::Coll_s) throw Fehler(giball_text);
  const scheme& e = s.coll_elem();
  // For a list, the result of double_slash_t is returned directly, and an alternate may ask for
  // several names at once. Any other symbol allows just one name and needs the further
  // restructuring by gib_s into that collection.
  if (s.coll_sym() == List) {
    if (e.kind() == scheme_kind::Inj) return Tab_oper::double_slash_t(t, {e.inj_name()});
    if (e.kind() == scheme_kind::Alternate_s) return Tab_oper::double_slash_t(t, Scheme_util::names_s(e));
    throw Fehler(giball_text);
  }
  if (e.kind() != scheme_kind::Inj) throw Fehler(giball_text);
  return gib_s(Tab_oper::double_slash_t(t, {e.inj_name()}), s);
}

scheme extagg_s(const scheme& s, const scheme& x, const dtd& d) {
  // The walk returns a bare name unchanged, so x has to be paired with it here.
  if (s.kind() == scheme_kind::Inj) return Scheme_util::pair_s(x, s);
  return Scheme_util::normal_s(extagg_walk{x, d}.walk(s, 0));
}

}  // namespace Stroke
