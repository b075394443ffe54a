// The selection statement's condition: a bare constant used as a condition
// (alone, negated, joined by "and" / "or", or as a list) becomes a word test
// over the values at the selection paths (the rewrites of syntax_rewrites.hpp
// for conditions). The statement's entry checks the names of the condition,
// chooses the selection paths and rewrites the condition before the
// filtering over the scheme tree (selection_statement.cpp).
#include <algorithm>
#include <set>
#include <string>

#include "core/types/strint.hpp"
#include "core/scheme/dtd.hpp"
#include "core/types/contents.hpp"
#include "core/types/ftag.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/util.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "syntree/first_paths.hpp"
#include "syntree/selection_statement.hpp"
#include "syntree/syntax_rewrites.hpp"

namespace Syn_tree {

using namespace Types;
using namespace Syntax;

namespace {

constexpr const char* source = "syntree/selection_condition";

bool is_not(const ex& e) {
  return e.kind() == ex_kind::Generic1_ex && e.as<generic1_r>().op == oper1(Op1_not);
}

// The constant below the negations, and how many there are.
std::pair<ex, int> strip_not(const ex& e) {
  ex x = e;
  int n = 0;
  while (is_not(x)) {
    x = x.as<generic1_r>().arg;
    ++n;
  }
  return {x, n};
}

bool non_boolean_value(const value& v) {
  switch (v.kind()) {
    case value_kind::Bar:
    case value_kind::Int_v:
    case value_kind::Float_v:
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v: return true;
    default: return false;
  }
}

const value* el_const(const ex& e) {
  if (e.kind() != ex_kind::C_ex) return nullptr;
  const Tabment& t = e.as<c_r>().tbt;
  return t.kind() == tbt_kind::El_tab ? &t.el() : nullptr;
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool is_and_or(const ex& e) {
  if (e.kind() != ex_kind::Generic2_ex) return false;
  const oper2 op = e.as<generic2_r>().op;
  return op == Op2_and || op == Op2_or;
}

// The word tests of the elements of a list constant, nested to the right.
ex list_rewrite(const ex& e, const std::vector<mpath>& paths, oper2 join, const char* name,
                const char* empty_text) {
  const bool is_list = e.kind() == ex_kind::C_ex && e.as<c_r>().tbt.kind() == tbt_kind::Coll_t &&
                       e.as<c_r>().tbt.coll_contents().kind() == tabc_kind::List_c;
  if (!is_list) throw Fehler(name);
  const std::vector<Tabment>& elems = e.as<c_r>().tbt.coll_contents().list().elems;
  if (elems.empty()) throw Fehler(empty_text);
  ex r = replace_non_boolean_primitive_constant_expression_with_vtup(C_ex(elems.back()), paths);
  for (size_t i = elems.size() - 1; i-- > 0;)
    r = Generic2_ex(replace_non_boolean_primitive_constant_expression_with_vtup(C_ex(elems[i]), paths), r,
                    join);
  return r;
}

// The cached word lookup matches the word set of a value tuple, the form
// that the word test itself uses.
constexpr oper1_c fast_word_op = Op1_wortm;

bool is_fast_candidate(const ex& e) {
  if (e.kind() != ex_kind::Generic2_ex) return false;
  const auto& g = e.as<generic2_r>();
  if (g.op != Op2_in || !expression_is_not_boolean_primitive_constant(g.arg1)) return false;
  if (g.arg2.kind() != ex_kind::Generic1_ex) return false;
  const auto& w = g.arg2.as<generic1_r>();
  return w.op == oper1(fast_word_op) && w.arg.kind() == ex_kind::Vtup_ex;
}

}  // namespace

bool expression_is_not_boolean_primitive_constant(const ex& e) {
  const value* v = el_const(strip_not(e).first);
  return v != nullptr && non_boolean_value(*v);
}

bool is_non_boolean_primitive_constant_negated(const ex& e) {
  if (!expression_is_not_boolean_primitive_constant(e)) assert_failure(source);
  return strip_not(e).second % 2 == 1;
}

std::pair<std::string, bool> get_cex_value_string(const ex& e) {
  if (!expression_is_not_boolean_primitive_constant(e)) assert_failure(source);
  const value& v = *el_const(strip_not(e).first);
  switch (v.kind()) {
    case value_kind::Bar: return {"|", false};
    case value_kind::Int_v: return {Strint::string_of_strint(v.as_int()), false};
    case value_kind::Float_v: return {Util::str_of_f(v.as_float()), false};
    case value_kind::Stringi_v: return {lower_ascii(v.as_text()), true};
    default: return {v.as_text(), false};  // String_v, Onr_v
  }
}

ex replace_non_boolean_primitive_constant_expression_with_vtup(const ex& e,
                                                               const std::vector<mpath>& paths) {
  if (!expression_is_not_boolean_primitive_constant(e)) return e;
  const auto [text, word] = get_cex_value_string(e);
  const ex c = C_ex(El_tab(word ? Stringi_v(text) : String_v(text)));
  const ex tup = Vtup_ex(vseg_r{paths, Empty_t, 0});
  const ex test = Generic2_ex(c, Generic1_ex(tup, Op1_text), Op2_in);
  return is_non_boolean_primitive_constant_negated(e) ? Generic1_ex(test, Op1_not) : test;
}

ex replace_non_boolean_primitive_constant_expression_list_with_vtup_and(const ex& e,
                                                                        const std::vector<mpath>& paths) {
  return list_rewrite(e, paths, Op2_and,
                      "<replace_non_boolean_primitive_constant_expression_list_with_vtup_and>",
                      "expression Zeile 2118");
}

ex replace_non_boolean_primitive_constant_expression_list_with_vtup_or(const ex& e,
                                                                       const std::vector<mpath>& paths) {
  return list_rewrite(e, paths, Op2_or,
                      "<replace_non_boolean_primitive_constant_expression_list_with_vtup_or>",
                      "expression Zeile 2125");
}

bool expression_with_invalid_boolean_constant(const ex& e) {
  if (is_not(e)) return expression_is_not_boolean_primitive_constant(e.as<generic1_r>().arg);
  if (!is_and_or(e)) return false;
  const auto& g = e.as<generic2_r>();
  return expression_is_not_boolean_primitive_constant(g.arg1) ||
         expression_is_not_boolean_primitive_constant(g.arg2);
}

bool boolean_expression_contains_invalid_boolean_constant(const ex& e) {
  if (const value* v = el_const(e); v != nullptr && non_boolean_value(*v) && v->kind() != value_kind::Onr_v)
    return true;
  return Expression::subexpression_exists(expression_with_invalid_boolean_constant, e);
}

ex sel_replacer_vtup(const ex& e, const std::vector<mpath>& paths) {
  const auto single = [&paths](const ex& x) {
    return replace_non_boolean_primitive_constant_expression_with_vtup(x, paths);
  };
  if (el_const(e) != nullptr) return single(e);
  if (is_not(e) && expression_is_not_boolean_primitive_constant(e.as<generic1_r>().arg)) return single(e);
  const Syntax_util::ex_pred test = [](const ex& x) {
    if (!is_and_or(x)) return false;
    const auto& g = x.as<generic2_r>();
    return expression_is_not_boolean_primitive_constant(g.arg1) ||
           expression_is_not_boolean_primitive_constant(g.arg2);
  };
  const Syntax_util::ex_maker maker = [single](const Syntax_util::ex_fun& whole) -> Syntax_util::ex_fun {
    return [single, whole](const ex& x) {
      if (!is_and_or(x)) assert_failure(source);
      const auto& g = x.as<generic2_r>();
      const auto side = [&](const ex& o) {
        const ex r = single(o);
        return r.node() == o.node() ? whole(o) : r;
      };
      const ex a = side(g.arg1);
      const ex b = side(g.arg2);
      return Generic2_ex(a, b, g.op);
    };
  };
  return Syntax_util::replace_expression_with_if_new_from_old_recursive(test, maker, e);
}

ex sel_replacer_vtup_fast(const ex& e) {
  if (!Fast_ways::on(Fast_ways::way::word_set_cache)) return e;
  const Syntax_util::ex_fun fast = [](const ex& x) {
    if (!is_fast_candidate(x)) assert_failure(source);
    const auto& g = x.as<generic2_r>();
    const auto& tup = g.arg2.as<generic1_r>().arg.as<vseg_r>();
    const auto [text, word] = get_cex_value_string(g.arg1);
    return Vtup_ex_fast(vtup_fast_r{tup.paths, Empty_t, Empty_t, word, text, 0});
  };
  return Syntax_util::replace_expression_with_if_new_from_old(e, is_fast_candidate, fast);
}

}  // namespace Syn_tree

namespace Selection {

using namespace Types;
using namespace Syntax;

namespace {

// Names a condition may always use.
constexpr const char* base_names[] = {"WORT", "TEXT", "ZAHL", "PZAHL", "BAR", "RATIO", "ONR"};

std::set<std::string> allowed_names(const dtd& d) {
  std::set<std::string> allowed(std::begin(base_names), std::end(base_names));
  for (const auto& [name, s] : d) {
    allowed.insert(name);
    if (Scheme_util::type_is_value(s)) {
      const std::vector<std::string> n = Scheme_util::names_s(s);
      if (!n.empty()) allowed.insert(n.front());
    }
  }
  return allowed;
}

std::string without_marker(const std::string& n) {
  if (!n.empty() && (n.back() == '*' || n.back() == '?')) return n.substr(0, n.size() - 1);
  return n;
}

// Fails with the first name of the condition that the Tabment lacks.
void check_names(const std::vector<std::string>& names, const dtd& d) {
  const std::set<std::string> allowed = allowed_names(d);
  for (const std::string& n : names) {
    const std::string bare = without_marker(n);
    if (allowed.count(bare) == 0) throw Fehler(bare + " kommt nicht in dem aktuellen Tabment vor");
  }
}

// The condition rewritten with the selection paths.
ex first_rewrite(const ex& c, const std::vector<mpath>& a, bool mit) {
  ex r;
  const bool is_const = c.kind() == ex_kind::C_ex;
  if (is_const && c.as<c_r>().tbt.kind() == tbt_kind::Coll_t &&
      c.as<c_r>().tbt.coll_contents().kind() == tabc_kind::List_c) {
    r = mit ? Syn_tree::replace_non_boolean_primitive_constant_expression_list_with_vtup_and(c, a)
            : Syn_tree::replace_non_boolean_primitive_constant_expression_list_with_vtup_or(c, a);
  } else if (is_const || (c.kind() == ex_kind::Generic1_ex && c.as<generic1_r>().op == oper1(Op1_not) &&
                          c.as<generic1_r>().arg.kind() == ex_kind::C_ex)) {
    r = Syn_tree::expression_is_not_boolean_primitive_constant(c)
            ? Syn_tree::replace_non_boolean_primitive_constant_expression_with_vtup(c, a)
            : c;
  } else {
    r = Syn_tree::sel_replacer_vtup(c, a);
  }
  return Syn_tree::sel_replacer_vtup_fast(r);
}

// The collection below the tags of t that only group (none a format tag),
// and those tags, outermost first; nullptr when there is none.
const Tabment* rows_below_tags(const Tabment& t, std::vector<const Tabment*>& tags) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) {
    const Tabment& in = x->tag_tbt();
    if (Types_util::is_format_tag(x->tag_name()) ||
        (in.kind() != tbt_kind::Coll_t && in.kind() != tbt_kind::Tag0))
      return nullptr;
    tags.push_back(x);
    x = &in;
  }
  return x->kind() == tbt_kind::Coll_t ? x : nullptr;
}

// The result of a selection over rows of single values, noted as such: the
// rows it keeps are rows of the table, so what held for all of them holds
// for these, and the statements after it (and the writers) need not look
// at every row again. Any other result comes back as it is.
Tabment rows_known(const Tabment& cur, const Tabment& r) {
  std::vector<const Tabment*> cur_tags, r_tags;
  if (!Fast_ways::on(Fast_ways::way::value_row_selection)) return r;
  const Tabment* from = rows_below_tags(cur, cur_tags);
  if (from == nullptr || !from->coll_knows(coll_facts::value_rows)) return r;
  const Tabment* kept = rows_below_tags(r, r_tags);
  if (kept == nullptr || kept == from || kept->coll_knows(coll_facts::value_rows) ||
      kept->coll_contents().kind() == tabc_kind::Empty_c || kept->coll_sym() != from->coll_sym() ||
      kept->coll_scheme().node() != from->coll_scheme().node() || r_tags.size() != cur_tags.size())
    return r;
  for (size_t i = 0; i < r_tags.size(); ++i)
    if (r_tags[i]->tag_name() != cur_tags[i]->tag_name()) return r;
  const uint8_t facts = coll_facts::value_rows | (from->coll_knows(coll_facts::names_upper) ? coll_facts::names_upper : 0);
  Tabment out = Coll_t_known(kept->coll_sym(), kept->coll_scheme(), kept->coll_contents(), facts);
  for (auto it = r_tags.rbegin(); it != r_tags.rend(); ++it) out = Tag0((*it)->tag_name(), std::move(out));
  return out;
}

}  // namespace

std::vector<std::string> erstenamen(const Tabment& t) {
  std::vector<std::string> out;
  if (t.kind() == tbt_kind::Tuple_t) {
    for (const Tabment& p : t.tuple()) {
      const std::vector<std::string> n = erstenamen(p);
      out.insert(out.end(), n.begin(), n.end());
    }
  } else if (t.kind() == tbt_kind::Coll_t) {
    const std::vector<scheme> comps = Scheme_util::ele_comps_s(t.coll_scheme());
    if (!comps.empty()) out = Scheme_util::names_s(comps.front());
  }
  return out;
}

std::pair<dtd, Tabment> statement(const env& e, const tc_selection3_r& r, const Tabment& given,
                                  const std::optional<dtd>& known) {
  // Rows of single values that no one has noted as such yet are noted
  // first: one look at each row, after which their rules come from the
  // first row instead of from a walk that derives them at every row, and
  // the rows the selection keeps carry the note on.
  const Tabment cur =
      Fast_ways::on(Fast_ways::way::value_row_selection) ? Types_util::with_value_rows_known(given) : given;
  const bool noted = cur.node() != given.node();
  // Without a known dtd, the one walk over the data gives the unmerged
  // rules the selection needs as well.
  std::optional<dtd> unmerged;
  dtd d;
  if (known) {
    d = *known;
    if (noted) unmerged = Scheme_util::dtd_and_true_dtd_t(cur).unmerged;
  } else {
    Scheme_util::dtd_pair both = Scheme_util::dtd_and_true_dtd_t(cur);
    d = std::move(both.merged);
    unmerged = std::move(both.unmerged);
  }
  const std::vector<std::string> names = Expression::names_ex(r.cond);
  check_names(names, d);
  std::vector<mpath> a = r.paths;
  if (a.empty() && names.empty()) {
    const Tabment& t = cur.kind() == tbt_kind::Tag0 ? cur.tag_tbt() : cur;
    for (const std::string& n : erstenamen(t)) a.push_back(Scheme_util::mpath_from_string(n));
  }
  // The rewrite runs in every case: its failures are the statement's.
  const ex rewritten = first_rewrite(r.cond, a, r.keep);
  ex cond = r.cond;
  if (!a.empty()) {
    cond = rewritten;
  } else if (Syn_tree::boolean_expression_contains_invalid_boolean_constant(r.cond)) {
    const std::vector<mpath> first = First_paths::get_first_paths_from_dtd(d, r.cond);
    cond = Syn_tree::sel_replacer_vtup_fast(Syn_tree::sel_replacer_vtup(r.cond, first));
  }
  return {d, rows_known(cur, sel_common3(e, cur, a, cond, r.keep, r.flag, std::move(unmerged)))};
}

}  // namespace Selection
