// Column type maps of the table readers and the column numbering of the
// .tab reader.
#include "io/text/maketbt_coltypes.hpp"

#include <algorithm>
#include <ostream>

#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/names.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/columns.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_convert.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "core/util/run_limits.hpp"

namespace Maketbt {

using namespace Types;

namespace {

// BAR counts as a number here while ONR does not, and final_typ leans on both: ZAHL with BAR is
// still ZAHL, but RATIO with ONR falls through to WORT.
bool is_numeric(const std::string& n) {
  return n == "ZAHL" || n == "PZAHL" || n == "RATIO" || n == "BAR";
}

bool contains(const std::vector<std::string>& l, const std::string& x) {
  return std::find(l.begin(), l.end(), x) != l.end();
}

bool is_base_name(const std::string& n) { return contains(base_types(), n); }
// MIXE, which final_typ can return, is accepted here beside the names in base_types. remove_tag0
// and ohne3_t_at use this wider test, text2original the narrower is_base_name.
bool is_type_tag_name(const std::string& n) { return n == "MIXE" || is_base_name(n); }

// The text of a cell: a text or word value, bare or under one tag.
const std::string* cell_text(const Tabment& c) {
  // Only one tag is looked through. A tag over another tag, a tuple or a collection gives null, as
  // does an element holding a number. The pointer returned does not own the text, so the cell must
  // outlive its use.
  const Tabment& v = c.kind() == tbt_kind::Tag0 ? c.tag_tbt() : c;
  if (v.kind() != tbt_kind::El_tab) return nullptr;
  const value_kind k = v.el().kind();
  if (k != value_kind::String_v && k != value_kind::Stringi_v) return nullptr;
  return &v.el().as_text();
}

Tabment map_coll(const Tabment& t, const scheme& s,
                 const std::function<Tabment(const Tabment&)>& f) {
  return Tab_oper::detail::map_coll(t, s, f);
}

// Cuts a prefix of three characters, so 001ZAHL gives ZAHL. A name of exactly three characters
// gives the empty name, a shorter one raises.
std::string drop3(const std::string& n) {
  if (n.size() < 3) Raise::sub();
  return n.substr(3);
}

}  // namespace

// ------------------------------------------------------------ column types

std::vector<std::string> ele_types(const std::vector<Tabment>& cells) {
  // Last position of every type name met; the result follows those positions.
  std::vector<std::pair<size_t, std::string>> last;
  // The names come out in the order of their last appearance, each once: cells typed ZAHL, WORT,
  // ZAHL give WORT, ZAHL. No cells give an empty list, which final_typ turns into TEXT.
  for (size_t i = 0; i < cells.size(); ++i) {
    // Every cell must hold a text or word. The first one that does not is printed to the trace and
    // ends the whole call with an exception.
    const std::string* text = cell_text(cells[i]);
    if (!text) {
      Trace::out_text() << Types_print::pptbt(cells[i]) << std::endl;
      throw Fehler("<ele_types>");
    }
    const std::string n = Value_util::suggest2str(Value_util::suggestType(*text));
    const auto it = std::find_if(last.begin(), last.end(), [&](const auto& p) { return p.second == n; });
    // Erasing the earlier entry before appending moves the name to the end, which keeps the list
    // free of duplicates and sorted by last position.
    if (it != last.end()) last.erase(it);
    last.emplace_back(i, n);
  }
  std::vector<std::string> out;
  out.reserve(last.size());
  for (const auto& p : last) out.push_back(p.second);
  return out;
}

// True for an empty list as well, so final_typ deals with the empty case before it asks.
bool is_zahl(const std::vector<std::string>& types) {
  return std::all_of(types.begin(), types.end(), is_numeric);
}

// Reduces the types met in a column to one. The tests run from the most specific mixture to the
// most general, and the order matters: each later test relies on the earlier ones having returned.
std::string final_typ(const std::vector<std::string>& types) {
  // A single type stands as it is, so a column of nothing but BAR stays BAR, though BAR mixed with
  // ZAHL becomes ZAHL below.
  if (types.size() == 1) return types.front();
  const auto others_are = [&](const std::string& self, auto pred) {
    return std::all_of(types.begin(), types.end(),
                       [&](const std::string& n) { return n == self || pred(n); });
  };
  // ONR absorbs ZAHL and PZAHL only. With BAR or RATIO beside it the list passes this test, fails
  // is_zahl and ends as WORT.
  if (contains(types, "ONR") &&
      others_are("ONR", [](const std::string& n) { return n == "ZAHL" || n == "PZAHL"; }))
    return "ONR";
  // TEXT wins over everything that is left, and a column without types is TEXT too.
  if (types.empty() || contains(types, "TEXT")) return "TEXT";
  // Words mixed only with numeric types give MIXE. One further type, such as BOOL or ONR, makes
  // the column plain WORT.
  if (contains(types, "WORT")) return others_are("WORT", is_numeric) ? "MIXE" : "WORT";
  if (is_zahl(types)) {
    // Among numbers PZAHL outranks RATIO, and RATIO outranks ZAHL: ZAHL, RATIO and PZAHL together
    // give PZAHL. BAR never decides, because a list of BAR alone has already returned.
    if (contains(types, "PZAHL")) return "PZAHL";
    if (contains(types, "RATIO")) return "RATIO";
    return "ZAHL";
  }
  // Reached by mixtures without TEXT or WORT that are not all numeric, such as BOOL with ZAHL.
  return "WORT";
}

// --------------------------------------------------------- declared types

std::map<std::string, std::string> meta2TypeMapeinfach(const dtd& d) {
  std::map<std::string, std::string> m;
  for (const rule& r : d) {
    const std::vector<std::string> names = Scheme_util::names_s(r.second);
    if (names.empty()) Raise::hd();
    // A rule gets an entry only if all its names are base types, and the first of them is taken.
    // Rules with any other name are left out of the map, while a rule without names raises.
    if (std::all_of(names.begin(), names.end(), is_base_name)) m[r.first] = names.front();
  }
  return m;
}

// Reads lines of the form names, exclamation mark, type. The value stored for a name shows the
// type by its kind: ZAHL is stored as the integer 0, RATIO as 0 over 1. A name declared twice
// keeps the later type.
std::map<std::string, value> meta2TypeMap(const std::string& text) {
  std::map<std::string, value> m;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    // Every line must end in a newline, the last one included. A blank line raises as well, at the
    // test for the exclamation mark.
    if (nl == std::string::npos) Raise::not_found();
    const std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    const size_t bang = line.find('!');
    if (bang == std::string::npos) Raise::not_found();
    const std::string typ = Util::trim(line.substr(bang + 1));
    // An unknown type name keeps this false, whereas BOOL stores true, so the two can be told
    // apart by the value though not by the kind.
    value v = Bool_v(false);
    if (typ == "TEXT") v = String_v("");
    else if (typ == "WORT") v = Stringi_v("");
    else if (typ == "ZAHL") v = Int_v(Velk_int::big_int_of_int(0));
    else if (typ == "PZAHL") v = Float_v(0.0);
    else if (typ == "RATIO") v = Ratio_v(Velk_int::big_int_of_int(0), Velk_int::big_int_of_int(1));
    else if (typ == "BOOL") v = Bool_v(true);
    else if (typ == "BAR") v = Bar;
    else if (typ == "ONR") v = Onr_v("1");
    const std::string names = Util::trim(line.substr(0, bang));
    // A line with nothing before the exclamation mark is stored under the empty name.
    if (names.empty()) {
      m[""] = v;
      continue;
    }
    for (const std::string& n : Util::split(names))
      if (!n.empty()) m[n] = v;
  }
  return m;
}

// ---------------------------------------------------------------- type tags

namespace {

// Unchanged parts are shared: the walk returns its input when nothing below
// it changed.
Tabment remove_tag0(const Tabment& t, int depth) {
  check_depth(depth, "removeTag0");
  const auto rec = [depth](const Tabment& x) { return remove_tag0(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tag0: {
      // A type tag goes only when it stands directly over an element. The same name over a tuple
      // or collection is kept and the walk goes on below it.
      if (is_type_tag_name(t.tag_name()) && t.tag_tbt().kind() == tbt_kind::El_tab)
        return t.tag_tbt();
      const Tabment c = rec(t.tag_tbt());
      // Comparing nodes, not contents, tells cheaply whether the walk below changed anything, and
      // so whether a new tag must be built.
      return c.node() == t.tag_tbt().node() ? t : Tag0(t.tag_name(), c);
    }
    case tbt_kind::Tuple_t: return Tab_oper::detail::map_tuple(t, rec);
    case tbt_kind::Coll_t: {
      // Set by the callback as soon as one element comes back with another node. The mapped
      // contents are built either way, but used only if this is set or the old list was out of
      // order.
      bool changed = false;
      const tabc c = Types_util::tabc_map_cont(
          [&](const Tabment& x) {
            Tabment y = rec(x);
            changed = changed || y.node() != x.node();
            return y;
          },
          t.coll_sym(), t.coll_contents());
      if (changed) return Coll_t(t.coll_sym(), t.coll_scheme(), c);
      // Contents that the symbol orders but that came as a list out of
      // order are the ordered contents the walk made.
      const tabc& old = t.coll_contents();
      if (old.kind() == tabc_kind::List_c && !in_collection_order(t.coll_sym(), old.list().elems))
        return Coll_t(t.coll_sym(), t.coll_scheme(), c);
      return t;
    }
    case tbt_kind::Alternate_t: {
      const Tabment c = rec(t.alt_tbt());
      return c.node() == t.alt_tbt().node() ? t : Alternate_t(t.alt_schemes(), c);
    }
  }
  return t;
}

}  // namespace

Tabment removeTag0(const Tabment& t) { return remove_tag0(t, 0); }

// Symbols other than Set and Bag impose no order and pass at once. For the rows 1, 2, 2 a bag is
// in order and a set is not. Lists of no or one row pass, as there are no neighbours to compare.
bool in_collection_order(collsym c, const std::vector<Tabment>& rows) {
  if (c != Set && c != Bag) return true;
  // A set's neighbours must differ, a bag's may be equal.
  const int most = c == Set ? -1 : 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // Comes round every 4096 rows, so that a long comparison run still reaches the safe point
    // without paying for it on each row.
    if ((i & 0xFFF) == 0) Run_limits::safe_point();
    if (Cmp_tab::cmp_tabment(rows[i - 1], rows[i]) > most) return false;
  }
  return true;
}

// ---------------------------------------------------------- column numbers

namespace {

struct colu_walk {
  dtd d;
  scheme expanded(const scheme& s) const { return Scheme_util::replace2_s(s, d); }

  // Here c is the number of the first column that t covers. The caller works out how many columns
  // each part takes; the walk returns only the renamed table.
  Tabment tab(const Tabment& t, int64_t c, int depth) const {
    check_depth(depth, "colutab");
    const std::string prefix = Scheme_util::str_of_int3(c);
    switch (t.kind()) {
      case tbt_kind::Empty_t: return t;
      // A bare element gains a tag made of its number and its type name. ohne3_t_at takes such a
      // tag off again.
      case tbt_kind::El_tab: return Tag0(prefix + Types_util::type_v(t.el()), t);
      case tbt_kind::Tag0:
        if (t.tag_tbt().kind() != tbt_kind::El_tab)
          throw Failure("<colutab>[maketbt] pattern-match failed.");
        return Tag0(prefix + t.tag_name(), t.tag_tbt());
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> out;
        int64_t col = c;
        for (const Tabment& x : t.tuple()) {
          out.push_back(tab(x, col, depth + 1));
          // The next component starts after all the columns of this one, counted on the expanded
          // scheme: if the first component, starting at 1, has two names, the second starts at 3.
          col += static_cast<int64_t>(Scheme_util::names_s(expanded(Tab_tree::type_t(x))).size());
        }
        return Tuple_t(std::move(out));
      }
      case tbt_kind::Coll_t:
        // Every row starts at the same c because the rows share their columns. The scheme is
        // numbered from that c too, so that it agrees with the tags in the rows.
        return map_coll(t, Tab_oper::colu_scheme1(c, expanded(t.coll_scheme())),
                        [&](const Tabment& x) { return tab(x, c, depth + 1); });
      case tbt_kind::Alternate_t: {
        std::vector<scheme> alts;
        int64_t col = c;
        for (const scheme& a : t.alt_schemes()) {
          const scheme e = expanded(a);
          // The alternatives are numbered one after another, as tuple components are, so each has
          // column numbers of its own.
          alts.push_back(Tab_oper::colu_scheme1(col, e));
          col += static_cast<int64_t>(Scheme_util::names_s(e).size());
        }
        const scheme content = expanded(Tab_tree::type_t(t.alt_tbt()));
        int64_t from = 0;
        // The content must carry the numbers of the alternative it belongs to. That one is found
        // by comparing schemes with the numbers removed; if several are equal, the last one gives
        // the start.
        for (const scheme& a : alts)
          if (Types_util::equal_s(Scheme_util::ohnenum(a), content)) from = Scheme_util::deepnum(a);
        return Alternate_t(std::move(alts), tab(t.alt_tbt(), from, depth + 1));
      }
    }
    return t;
  }
};

// Takes the three-character prefix off each name of a scheme and keeps its structure. The Mixe_s
// and Mix_s kinds are refused with an exception.
scheme ohne3_s_at(const scheme& s, int depth) {
  check_depth(depth, "ohne3_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: throw Fehler("ohne3_s");
    case scheme_kind::Inj: return Inj(drop3(s.inj_name()));
    case scheme_kind::Coll_s: return Coll_s(s.coll_sym(), ohne3_s_at(s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (const scheme& x : s.schemes()) l.push_back(ohne3_s_at(x, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
  }
  return s;
}

Tabment ohne3_t_at(const Tabment& t, int depth) {
  check_depth(depth, "ohne3_t");
  const auto rec = [depth](const Tabment& x) { return ohne3_t_at(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tag0: {
      const std::string n = drop3(t.tag_name());
      // A tag that is only a type name once the prefix is gone is dropped, so 001ZAHL over an
      // element becomes the bare element. A column name stays as a tag without its prefix.
      if (t.tag_tbt().kind() == tbt_kind::El_tab && is_type_tag_name(n)) return t.tag_tbt();
      return Tag0(n, rec(t.tag_tbt()));
    }
    case tbt_kind::Tuple_t: return Tab_oper::detail::map_tuple(t, rec);
    // The scheme loses its prefixes together with the rows, so that the names in both still match.
    case tbt_kind::Coll_t: return map_coll(t, ohne3_s_at(t.coll_scheme(), depth + 1), rec);
    case tbt_kind::Alternate_t: {
      std::vector<scheme> l;
      for (const scheme& a : t.alt_schemes()) l.push_back(ohne3_s_at(a, depth + 1));
      return Alternate_t(std::move(l), rec(t.alt_tbt()));
    }
  }
  return t;
}

}  // namespace

Tabment colutab(const Tabment& t) {
  // The definitions are gathered once from the whole table, since the walk needs them at every
  // depth to count columns.
  const colu_walk w{Scheme_util::dtd_t(t)};
  return w.tab(t, 1, 0);
}

scheme ohne3_s(const scheme& s) { return ohne3_s_at(s, 0); }
Tabment ohne3_t(const Tabment& t) { return ohne3_t_at(t, 0); }

// ---------------------------------------------------------- typed values

namespace {

value original_value(const std::string& s) {
  // The same guess that ele_types uses for a column decides here for a single text, and the text
  // is then parsed as that kind.
  switch (Value_util::suggestType(s).kind()) {
    case value_kind::Bar: return Bar;
    case value_kind::Int_v: return Int_v(Velk_int::big_int_of_string(s));
    case value_kind::Float_v: return Float_v(Util::float_of_string(s));
    case value_kind::Ratio_v: {
      const ratio r = Value_util::ratio_of_string(s);
      return Ratio_v(r.num, r.den);
    }
    // Only the exact text si is true; any other text guessed to be a truth value becomes false.
    case value_kind::Bool_v: return Bool_v(s == "si");
    case value_kind::String_v: return String_v(s);
    case value_kind::Stringi_v: return Stringi_v(s);
    case value_kind::Onr_v: return Onr_v(s);
  }
  return String_v(s);
}

Tabment text2original(const Tabment& t, int depth) {
  check_depth(depth, "text2originaltype_t");
  const auto rec = [depth](const Tabment& x) { return text2original(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab:
      // Only String_v is converted. An element that already has another kind, Stringi_v included,
      // is printed to the trace and raises, so the walk cannot be run again over its own bare
      // results.
      if (t.el().kind() != value_kind::String_v) {
        Trace::out_text() << Types_print::pptbt(t) << std::endl;
        throw Fehler("text2originaltype_t 2");
      }
      return El_tab(original_value(t.el().as_text()));
    case tbt_kind::Tag0:
      // An element under a base type tag loses the tag but is not guessed anew, so its value keeps
      // the kind it has.
      if (is_base_name(t.tag_name())) return t.tag_tbt();
      return Tag0(t.tag_name(), rec(t.tag_tbt()));
    case tbt_kind::Tuple_t: return Tab_oper::detail::map_tuple(t, rec);
    case tbt_kind::Coll_t:
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return t;
      return map_coll(t, t.coll_scheme(), rec);
    case tbt_kind::Alternate_t: return Alternate_t(t.alt_schemes(), rec(t.alt_tbt()));
  }
  return t;
}

// Walks scheme and table side by side, the scheme leading. Where their shapes differ, or the
// scheme is of a kind not handled here, the call ends in the exception at the bottom.
Tabment to_wort(const scheme& s, const Tabment& t, int depth) {
  check_depth(depth, "correct2wort");
  switch (s.kind()) {
    case scheme_kind::Inj:
      if (t.kind() == tbt_kind::El_tab) {
        // Under WORT the value is replaced by its text as a word, whatever its kind. Under any
        // other name the element is returned unchanged.
        if (s.inj_name() == "WORT") return El_tab(Stringi_v(Value_util::string_of_value(t.el())));
        return t;
      }
      if (t.kind() == tbt_kind::Tag0) {
        // The tag takes its name from the scheme, and the element under it is converted by the
        // same rule as a bare one.
        if (t.tag_tbt().kind() == tbt_kind::El_tab)
          return Tag0(s.inj_name(), to_wort(s, t.tag_tbt(), depth + 1));
        return t;
      }
      break;
    case scheme_kind::Coll_s:
      if (t.kind() != tbt_kind::Coll_t) break;
      return Coll_t(s.coll_sym(), s.coll_elem(),
                    Types_util::tabc_map_cont(
                        [&](const Tabment& x) { return to_wort(s.coll_elem(), x, depth + 1); },
                        s.coll_sym(), t.coll_contents()));
    case scheme_kind::Tuple_s: {
      // A tuple must have as many components as its scheme, because the two are paired by
      // position.
      if (t.kind() != tbt_kind::Tuple_t || t.tuple().size() != s.schemes().size()) break;
      std::vector<Tabment> out;
      for (size_t i = 0; i < t.tuple().size(); ++i)
        out.push_back(to_wort(s.schemes()[i], t.tuple()[i], depth + 1));
      return Tuple_t(std::move(out));
    }
    default: break;
  }
  throw Fehler("<correct2wort> noch nicht fertig");
}

Tabment untag_rgb(const Tabment& t, int depth) {
  check_depth(depth, "untag_all_but_rgb_t");
  const auto rec = [depth](const Tabment& x) { return untag_rgb(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tag0:
      if (t.tag_tbt().kind() == tbt_kind::El_tab) return t;
      // A tag whose name begins with RGB is kept along with everything below it, which the walk
      // does not enter. Other tags over more than one element are dropped, and the walk goes on
      // inside.
      if (t.tag_name().size() >= 3 && t.tag_name().compare(0, 3, "RGB") == 0) return t;
      return rec(t.tag_tbt());
    case tbt_kind::Tuple_t: return Tab_oper::detail::map_tuple(t, rec);
    case tbt_kind::Coll_t: {
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return t;
      const tabc mapped = Types_util::tabc_map_cont(rec, t.coll_sym(), t.coll_contents());
      std::vector<scheme> schemes;
      // Dropping tags can leave the rows with differing types, so each row's type is taken afresh
      // and one common scheme is formed from them.
      for (const Tabment& x : Types_util::tabc_to_list(mapped)) schemes.push_back(Tab_tree::type_t(x));
      const scheme s = Tab_oper::scheme_of_schemelist_sl(schemes);
      // The old scheme serves only for the moment: to_wort reads the contents and puts the new
      // scheme in its place, turning values into words where that scheme says WORT.
      const Tabment rebuilt = Coll_t(t.coll_sym(), t.coll_scheme(), mapped);
      return to_wort(Coll_s(t.coll_sym(), s), rebuilt, depth + 1);
    }
    case tbt_kind::Alternate_t: return Alternate_t({}, rec(t.alt_tbt()));
  }
  return t;
}

}  // namespace

Tabment text2originaltype_t(const Tabment& t) { return text2original(t, 0); }
Tabment correct2wort(const scheme& s, const Tabment& t) { return to_wort(s, t, 0); }
Tabment untag_all_but_rgb_t(const Tabment& t) { return untag_rgb(t, 0); }

}  // namespace Maketbt
