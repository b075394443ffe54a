// The texts of schemes (one-line, constructor and split form), of collection
// symbols and of path expressions, and the dtd as a Tabment.
//
// Invariants: the one-line text is the form that the scheme reader reads back;
// the recursive printers count their depth and end with Stack_overflow on
// schemes nested too deep.
#include "core/scheme/scheme_text.hpp"

#include <array>

#include "core/util/base/exn.hpp"
#include "core/types/types_print_guard.hpp"
#include "core/value/value_text.hpp"
#include "core/types/types_print.hpp"

namespace Scheme_util {
using namespace Types_util;

using Types::collsym;
using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;

namespace {

// Schemes nest no deeper than this in any text we write; deeper ones come
// only from broken or hostile input.
constexpr int max_depth = 5000;

// text, notation and pieces call this on entry, and each step down into a member adds one to
// depth, so the limit counts nested schemes and not characters written.
void check_depth(int depth) {
  Types_print_guard::check(depth, max_depth, "scheme text: nesting too deep");
}

// Both tables are indexed by the numeric value of collsym, so their order must follow that
// enumeration and each other. Entry 7 is "b-" here and "#b-#" in codes; moving an entry in one
// table would make the two disagree about a symbol.
constexpr std::array<const char*, 9> short_texts = {"m", "b", "l", "?", "a",
                                                    "s", "m-", "b-", "l-"};
constexpr std::array<const char*, 9> codes = {"#m##", "#b##", "#l##", "#?##", "#a##",
                                              "#s##", "#m-#", "#b-#", "#l-#"};

std::string constructor_name(collsym c) { return string_of_coll_sym5(c); }

bool is_coll(const scheme& s) { return s.kind() == scheme_kind::Coll_s; }
bool is_inj(const scheme& s) { return s.kind() == scheme_kind::Inj; }

std::string text(const scheme& s, int depth);

// A collection written as a component of a tuple, in parentheses unless its
// element is empty or a name.
std::string coll_in_tuple(const scheme& s, int depth) {
  const scheme& x = s.coll_elem();
  const std::string c = string_of_coll_sym(s.coll_sym());
  if (x.kind() == scheme_kind::Empty_s) return "()" + c;
  if (is_inj(x)) return x.inj_name() + c;
  // The parentheses limit what the symbol covers. Xm followed by a list of A,B gives "Xm,(A,B l)";
  // without them it would be "Xm,A,B l", which is the text of one list over all three components.
  return "(" + text(x, depth + 1) + " " + c + ")";
}

// The components of a tuple, a collection following a plain component
// being joined to it in one step.
std::string tuple_text(const std::vector<scheme>& l, int depth) {
  std::string out;
  size_t i = 0;
  while (i < l.size()) {
    const scheme& first = l[i];
    if (is_coll(first)) {
      out += coll_in_tuple(first, depth);
      i += 1;
    } else if (i + 1 < l.size() && is_coll(l[i + 1])) {
      // A collection of nothing has no case of its own on this path: after a plain A it is written
      // "A,(() l)", while coll_in_tuple writes "()l" for one that opens the tuple or follows
      // another collection.
      const scheme& second = l[i + 1];
      const scheme& x = second.coll_elem();
      const std::string c = string_of_coll_sym(second.coll_sym());
      out += text(first, depth + 1);
      if (is_inj(x))
        out += "," + x.inj_name() + c;
      else
        out += ",(" + text(x, depth + 1) + " " + c + ")";
      i += 2;
    } else {
      out += text(first, depth + 1);
      i += 1;
    }
    if (i < l.size()) out += ",";
  }
  return out;
}

// A tuple of one component writes no comma of its own, and coll_in_tuple has already bracketed a
// collection in it, so only longer tuples count. A symbol glued to a name or to "()" needs nothing
// more ("Al"), while a list of A,B becomes "(A,B l)".
bool needs_brackets_in_alternate(const scheme& s) {
  if (s.kind() == scheme_kind::Tuple_s) return s.schemes().size() > 1;
  if (s.kind() != scheme_kind::Coll_s) return false;
  const scheme& x = s.coll_elem();
  return x.kind() != scheme_kind::Empty_s && !is_inj(x);
}

std::string text(const scheme& s, int depth) {
  check_depth(depth);
  switch (s.kind()) {
    case scheme_kind::Empty_s: return "()";
    case scheme_kind::Mixe_s: return "MIXE";
    case scheme_kind::Mix_s: return "MIX";
    case scheme_kind::Inj: return s.inj_name();
    case scheme_kind::Coll_s: {
      const scheme& x = s.coll_elem();
      const std::string c = string_of_coll_sym(s.coll_sym());
      if (x.kind() == scheme_kind::Empty_s) return "()" + c;
      if (is_inj(x)) return x.inj_name() + c;
      // No parentheses here: the symbol after the blank covers the whole text before it. Callers
      // that put this text beside others add the brackets themselves, as coll_in_tuple, tuple_text
      // and the alternate case do.
      return text(x, depth + 1) + " " + c;
    }
    case scheme_kind::Tuple_s: return tuple_text(s.schemes(), depth);
    case scheme_kind::Alternate_s: {
      std::string out = "(";
      const auto& l = s.schemes();
      for (size_t i = 0; i < l.size(); ++i) {
        if (i > 0) out += "|";
        // "," and "|" bind equally for the reader: an alternative whose text
        // holds a comma or a trailing collection symbol is bracketed, so that
        // the text reads back as the same alternate.
        if (needs_brackets_in_alternate(l[i]))
          out += "(" + text(l[i], depth + 1) + ")";
        else
          out += text(l[i], depth + 1);
      }
      return out + ")";
    }
  }
  throw Velk::Never("string_of_scheme");
}

// Appends to the one string out, so member texts are not copied again at each level. An alternate
// of A and a set of B gives Alternate_s [Inj "A";Coll_s(Set,Inj "B")].
void notation(const scheme& s, std::string& out, int depth) {
  check_depth(depth);
  switch (s.kind()) {
    case scheme_kind::Empty_s: out += "Empty_s"; return;
    case scheme_kind::Mixe_s: out += "Mixe_s"; return;
    case scheme_kind::Mix_s: out += "Mix_s"; return;
    case scheme_kind::Inj: out += "Inj \"" + s.inj_name() + "\""; return;
    case scheme_kind::Coll_s:
      out += "Coll_s(" + constructor_name(s.coll_sym()) + ",";
      notation(s.coll_elem(), out, depth + 1);
      out += ")";
      return;
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      out += s.kind() == scheme_kind::Tuple_s ? "Tuple_s[" : "Alternate_s [";
      const auto& l = s.schemes();
      for (size_t i = 0; i < l.size(); ++i) {
        if (i > 0) out += ";";
        notation(l[i], out, depth + 1);
      }
      out += "]";
      return;
    }
  }
}

// Walks the scheme much as text does but keeps the tokens apart and leaves the joining to
// concat_comma. A followed by a list of B,C gives the pieces "A", ",", "(", "B", ",", "C", " l)".
void pieces(const scheme& s, std::vector<std::string>& out, int depth) {
  check_depth(depth);
  switch (s.kind()) {
    case scheme_kind::Empty_s: return;
    case scheme_kind::Mixe_s: out.emplace_back("MIXE"); return;
    case scheme_kind::Mix_s: out.emplace_back("MIX"); return;
    case scheme_kind::Inj: out.push_back(s.inj_name()); return;
    case scheme_kind::Coll_s: {
      const scheme& x = s.coll_elem();
      const std::string c = string_of_coll_sym(s.coll_sym());
      if (is_inj(x)) {
        out.push_back(x.inj_name() + c);
        return;
      }
      out.emplace_back("(");
      pieces(x, out, depth + 1);
      out.push_back(" " + c + ")");
      return;
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      const bool alt = s.kind() == scheme_kind::Alternate_s;
      const auto& l = s.schemes();
      if (alt) out.emplace_back();
      for (size_t i = 0; i < l.size(); ++i) {
        if (i > 0) out.emplace_back(alt ? "|" : ",");
        pieces(l[i], out, depth + 1);
      }
      if (alt) out.emplace_back();
      return;
    }
  }
}

// Contents of a list collection holding l in order.
Types::tabc list_contents(std::vector<Tabment> l) {
  // The count picks the container: none gives Empty_c, one gives One_c, and List_c is made only
  // for two or more. Readers of contents lean on a List_c not being empty; extract_d in access.cpp
  // takes its front without a test.
  if (l.empty()) return Types::Empty_c;
  if (l.size() == 1) return Types::One_c(l.front());
  const auto n = static_cast<int64_t>(l.size());
  return Types::List_c(Types::clist{n, std::move(l)});
}

}  // namespace

std::string string_of_scheme(const scheme& s) { return text(s, 0); }

std::string string_of_scheme5(const scheme& s) {
  std::string out;
  notation(s, out, 0);
  return out;
}

std::vector<std::string> list_of_scheme(const scheme& s) {
  std::vector<std::string> out;
  pieces(s, out, 0);
  return out;
}

// cur is the entry being built; it is pushed when a piece arrives that is no comma and does not
// follow a bare "(". The pieces "A", ",", "(", "B", ",", "C", " l)" become "A,", "(B,", "C", "
// l)".
std::vector<std::string> concat_comma(const std::vector<std::string>& l) {
  std::vector<std::string> out;
  if (l.empty()) return out;
  std::string cur = l.front();
  for (size_t i = 1; i < l.size(); ++i) {
    if (l[i] == ",") {
      cur += ",";
    } else if (cur == "(") {
      cur += l[i];
    } else {
      out.push_back(std::move(cur));
      cur = l[i];
    }
  }
  // The loop pushes an entry only when the next one begins, so without this line the last entry
  // would be lost.
  out.push_back(std::move(cur));
  return out;
}

std::vector<Tabment> scheme_to_list_str(const scheme& s) {
  std::vector<Tabment> out;
  for (auto& p : concat_comma(list_of_scheme(s)))
    out.push_back(Types::El_tab(Types::String_v(std::move(p))));
  return out;
}

Tabment dtd_to_tabment(const Types::dtd& d) {
  std::vector<Tabment> rows;
  rows.reserve(d.size());
  for (const auto& [name, s] : d) {
    const Tabment tag = Types::Tag0("TAG", Types::El_tab(Types::Stringi_v(name)));
    const Tabment type = Types::Tag0(
        "TYPE", Types::Coll_t(Types::List, Types::Inj("TEXT"),
                              list_contents(scheme_to_list_str(s))));
    rows.push_back(Types::Tuple_t({tag, type}));
  }
  return Types::Coll_t(Types::List,
                       Types::Tuple_s({Types::Inj("TAG"), Types::Inj("TYPE")}),
                       list_contents(std::move(rows)));
}

// Each step brings its own slashes, so the steps are simply appended: Mslash, Mchild a, Mleaf b
// give "/a/b", and Mdesc a, Mleaf b give "a//b". An unset path gives the empty text.
std::string string_from_mpath(const Types::mpath& p) {
  std::string out;
  if (!p) return out;
  for (const auto& st : *p) {
    switch (st.kind) {
      case Types::mstep_kind::Mempty: break;
      case Types::mstep_kind::Mslash: out += "/"; break;
      case Types::mstep_kind::Mdot: out += "./"; break;
      case Types::mstep_kind::Mdotdesc: out += ".//"; break;
      case Types::mstep_kind::Mchild: out += st.name + "/"; break;
      case Types::mstep_kind::Mdesc: out += st.name + "//"; break;
      case Types::mstep_kind::Mleaf: out += st.name; break;
    }
  }
  return out;
}

std::string string_of_coll_sym(collsym c) { return short_texts.at(static_cast<size_t>(c)); }

// The position of the match is the symbol itself: "#b-#" stands at index 7 and returns the collsym
// of value 7, for which string_of_coll_sym writes "b-". The whole code must match, so "b-" alone
// is refused.
collsym collsym3(const std::string& s) {
  for (size_t i = 0; i < codes.size(); ++i)
    if (s == codes[i]) return static_cast<collsym>(i);
  throw Velk::Fehler("kein Kollektionsymbol");
}

std::string string_of_dtd(const Types::dtd& d, const std::string& sep) {
  std::string out = "[";
  for (size_t i = 0; i < d.size(); ++i) {
    if (i > 0) out += ";" + sep;
    out += "\"" + d[i].first + "\"," + string_of_scheme5(d[i].second);
  }
  return out + "]";
}

}  // namespace Scheme_util
