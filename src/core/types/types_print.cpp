// The printers of the model: values, schemes, Tabments in constructor, flat
// and text form, and dtds, as used by diagnostics, the "ocaml" form and
// error texts. The syntax trees print in core/syntax/syntax_print.cpp.
//
// Invariants: printing never changes its argument; every recursive printer
// counts its depth and ends with Stack_overflow on data nested too deep.
#include "core/types/types_print.hpp"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "core/types/types_print_guard.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"

namespace Types_print {

using namespace Types;

namespace {

// Printing follows the nesting of its argument; deeper nesting than this
// only comes from broken or hostile data and ends the print.
constexpr int max_depth = 5000;

// scheme_form, Tbt_printer::print, flat and meta call this on entry with the depth of the node at
// hand, so the limit is tested before that node writes anything or descends further. A new
// recursive printer has to do the same and pass depth + 1 to its children.
void check_depth(int depth) {
  Types_print_guard::check(depth, max_depth, "Types_print: nesting too deep");
}

std::string collsym_name(collsym c) { return Types_util::string_of_coll_sym5(c); }

std::string bool_text(bool b) { return b ? "true" : "false"; }

std::string int_text(const Strint::t& n) { return Velk_int::string_of_big_int(n); }

std::string float_text(double f) { return Util::str_of_f(f); }

// Quotes, backslashes and the usual control characters get a backslash;
// every other byte outside the blank to the tilde becomes \ddd (decimal).
std::string escaped(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    // Where char is signed, a byte from 128 up would be negative and print as a huge number below;
    // the cast keeps it within 0 to 255.
    const auto b = static_cast<unsigned char>(ch);
    switch (b) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\b': out += "\\b"; continue;
      default: break;
    }
    // Quote and backslash lie in this range too, but the switch has already dealt with them; its
    // continue statements go on with the next byte of the loop.
    if (b >= ' ' && b <= '~') {
      out += ch;
      continue;
    }
    // Room for the backslash, three digits and the closing zero; 255 is the largest value, so
    // three digits are enough. The fixed width keeps a following digit apart: byte 7 before the
    // character 1 gives \0071.
    char code[5];
    std::snprintf(code, sizeof code, "\\%03u", static_cast<unsigned>(b));
    out += code;
  }
  return out;
}

// Only the two string kinds are quoted and escaped; the text of Onr_v goes out as it stands. The
// throw is reached only by a kind that the switch does not list.
std::string value_text(const value& v) {
  switch (v.kind()) {
    case value_kind::Bar: return "Bar";
    case value_kind::Int_v: return "Int_v (" + int_text(v.as_int()) + ")";
    case value_kind::Float_v: return "Float_v (" + float_text(v.as_float()) + ")";
    case value_kind::Ratio_v:
      return "Ratio_v (" + int_text(v.as_ratio().num) + "/" + int_text(v.as_ratio().den) + ")";
    case value_kind::Bool_v: return "Bool_v (" + bool_text(v.as_bool()) + ")";
    case value_kind::String_v: return "String_v (\"" + escaped(v.as_text()) + "\")";
    case value_kind::Stringi_v: return "Stringi_v (\"" + escaped(v.as_text()) + "\")";
    case value_kind::Onr_v: return "Onr_v (" + v.as_text() + ")";
  }
  throw Velk::Never("Types_print: value");
}

// ------------------------------------------------- walking the contents

void tree_ascending(const tab_tree& t, std::vector<Tabment>& out) {
  // In-order walk: left subtree, node, right subtree. The result is ascending because it follows
  // the order the tree already has; nothing is compared or sorted here.
  if (!t) return;
  tree_ascending(t->left, out);
  out.push_back(t->elem);
  tree_ascending(t->right, out);
}

std::vector<Tabment> ascending(const ctree& c) {
  std::vector<Tabment> out;
  // The stored count only sizes the buffer; the elements come from the tree itself. A negative
  // count would turn into a huge size_t, so it is replaced by 0.
  out.reserve(static_cast<size_t>(c.count > 0 ? c.count : 0));
  tree_ascending(c.tree, out);
  return out;
}

std::vector<Tabment> descending(const ctree& c) {
  std::vector<Tabment> out = ascending(c);
  std::reverse(out.begin(), out.end());
  return out;
}

// The elements in the order in which the contents are iterated: lists in
// their order; trees ascending, but descending for the minus symbols.
std::vector<Tabment> iter_order(const tabc& c) {
  switch (c.kind()) {
    case tabc_kind::Empty_c: return {};
    case tabc_kind::One_c: return {c.one()};
    case tabc_kind::List_c: return c.list().elems;
    case tabc_kind::Tree_c: {
      const ctree& t = c.tree();
      switch (t.cs) {
        // A Bag_minus tree holding 1, 2, 3 in ascending order is handed out as 3, 2, 1.
        case Set_minus:
        case Bag_minus: return descending(t);
        case Set:
        case Bag:
        case AnySet: return ascending(t);
        default:
          // Any other symbol on a tree is reported on the error trace, yet the elements are still
          // returned ascending, so the print goes on.
          Trace::err_text() << "error in tabc_iter!" << std::endl;
          return ascending(t);
      }
    }
  }
  return {};
}

// The elements as a list: lists in their order; trees ascending for Set and
// Bag, descending for every other symbol.
std::vector<Tabment> list_order(const tabc& c) {
  if (c.kind() != tabc_kind::Tree_c) return iter_order(c);
  const ctree& t = c.tree();
  // This differs from iter_order for AnySet: a tree with 1 and 2 is listed as 2, 1 here but as 1,
  // 2 there. The flat form uses this order, the constructor form and the text content use the
  // other.
  return t.cs == Set || t.cs == Bag ? ascending(t) : descending(t);
}

// For lists and trees this is the stored count, not a recount. print_coll and meta compare it with
// their running index to decide on separators, so it has to agree with the number of elements
// iterated.
int64_t contents_len(const tabc& c) {
  switch (c.kind()) {
    case tabc_kind::Empty_c: return 0;
    case tabc_kind::One_c: return 1;
    case tabc_kind::List_c: return c.list().count;
    case tabc_kind::Tree_c: return c.tree().count;
  }
  return 0;
}

// ------------------------------------------------------ scheme form

// The constructor form as the printers write it; Types_util's scheme
// notation spaces it differently ("Coll_s(Set,..."), so each keeps its own.
void scheme_form(const scheme& s, std::string& out, int depth) {
  // All levels append to the same string. A tuple of Empty_s and a Set collection of Inj "a"
  // becomes: Tuple_s [Empty_s;Coll_s (Set, Inj "a")].
  check_depth(depth);
  switch (s.kind()) {
    case scheme_kind::Empty_s: out += "Empty_s"; return;
    case scheme_kind::Mixe_s: out += "Mixe_s"; return;
    case scheme_kind::Mix_s: out += "Mix_s"; return;
    case scheme_kind::Inj: out += "Inj \"" + s.inj_name() + "\""; return;
    case scheme_kind::Coll_s:
      out += "Coll_s (" + collsym_name(s.coll_sym()) + ", ";
      scheme_form(s.coll_elem(), out, depth + 1);
      out += ")";
      return;
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      out += s.kind() == scheme_kind::Tuple_s ? "Tuple_s [" : "Alternate_s [";
      const auto& l = s.schemes();
      for (size_t i = 0; i < l.size(); ++i) {
        if (i > 0) out += ";";
        scheme_form(l[i], out, depth + 1);
      }
      out += "]";
      return;
    }
  }
}

// ------------------------------------------------- constructor form

// The constructor-form printer of one call: the indent text written once
// per nesting level and the line-break switch.
struct Tbt_printer {
  // Held by reference, so the caller's string must outlive the printer; str_of_tbt0 keeps the
  // printer within one call for that reason.
  const std::string& indent;
  // Switches off only the line breaks. The indent is still written, so a true one-line form
  // without gaps also needs an empty indent.
  bool breaks;
  std::string buf;

  void addbr() {
    if (breaks) buf += '\n';
  }
  void addi(int n) {
    for (int i = 0; i < n; ++i) buf += indent;
  }

  // The level n serves both as depth for the check and as number of indents. With breaks, a tuple
  // of the integers 1 and 2 gives "Tuple_t [", two lines indented by one level, the first ending
  // in ";", and then "]" at the tuple's own level.
  void print(const Tabment& t, int n) {
    check_depth(n);
    addi(n);
    switch (t.kind()) {
      case tbt_kind::Empty_t: buf += "Empty_t"; return;
      case tbt_kind::El_tab: buf += "El_tab (" + value_text(t.el()) + ")"; return;
      case tbt_kind::Tuple_t: {
        buf += "Tuple_t [";
        addbr();
        const auto& l = t.tuple();
        for (size_t i = 0; i < l.size(); ++i) {
          print(l[i], n + 1);
          if (i + 1 < l.size()) {
            buf += ";";
            addbr();
          }
        }
        addbr();
        addi(n);
        buf += "]";
        return;
      }
      case tbt_kind::Coll_t: print_coll(t, n); return;
      case tbt_kind::Alternate_t: {
        buf += "Alternate_t ([";
        const auto& l = t.alt_schemes();
        for (size_t i = 0; i < l.size(); ++i) {
          if (i > 0) buf += "; ";
          // The scheme's depth starts again at 0, so its nesting is counted apart from that of the
          // Tabments around it.
          scheme_form(l[i], buf, 0);
        }
        buf += "], ";
        addbr();
        print(t.alt_tbt(), n + 1);
        addbr();
        addi(n);
        buf += ")";
        return;
      }
      case tbt_kind::Tag0:
        buf += "Tag0 (\"" + t.tag_name() + "\",";
        addbr();
        print(t.tag_tbt(), n + 1);
        addbr();
        addi(n);
        buf += ")";
        return;
    }
  }

  // Runs after print has written the indent for this level. Only contents of kind Empty_c take the
  // short form; a list without elements still goes through the brackets below.
  void print_coll(const Tabment& t, int n) {
    buf += "Coll_t (" + collsym_name(t.coll_sym()) + ",";
    scheme_form(t.coll_scheme(), buf, 0);
    const tabc& c = t.coll_contents();
    if (c.kind() == tabc_kind::Empty_c) {
      buf += ", Empty_c )";
      return;
    }
    buf += ", [";
    addbr();
    const int64_t len = contents_len(c);
    int64_t k = 0;
    for (const Tabment& x : iter_order(c)) {
      print(x, n + 1);
      ++k;
      if (k < len) buf += ";";
      // The break follows the last element too, and another one comes after the loop, so with
      // breaks on a blank line precedes the closing bracket, unlike in a tuple.
      addbr();
    }
    addbr();
    addi(n);
    buf += "])";
  }
};

// ------------------------------------------------------- flat form

std::string flat(const Tabment& t, int depth);

// The semicolon ends each element rather than separating them: 1 and 2 give "1;2;", which flat
// wraps as "[1;2;]" for a tuple. No elements give an empty string.
std::string flat_tup(const std::vector<Tabment>& l, int depth) {
  std::string out;
  for (const Tabment& x : l) out += flat(x, depth + 1) + ";";
  return out;
}

std::string flat(const Tabment& t, int depth) {
  check_depth(depth);
  switch (t.kind()) {
    case tbt_kind::Empty_t: return "_";
    case tbt_kind::El_tab: {
      const value& v = t.el();
      switch (v.kind()) {
        case value_kind::Int_v: return int_text(v.as_int());
        case value_kind::Float_v: return float_text(v.as_float()) + "f";
        case value_kind::String_v: return "\"" + v.as_text() + "\"";
        case value_kind::Stringi_v: return "'" + v.as_text() + "'";
        // Bar, Ratio_v, Bool_v and Onr_v all end up as this placeholder, so different values can
        // share one flat text.
        default: return "v_";
      }
    }
    case tbt_kind::Tuple_t: return "[" + flat_tup(t.tuple().vec(), depth) + "]";
    case tbt_kind::Coll_t: return "{" + flat_tup(list_order(t.coll_contents()), depth) + "}";
    case tbt_kind::Alternate_t: return "t_";
    case tbt_kind::Tag0: return "<" + t.tag_name() + ">(" + flat(t.tag_tbt(), depth + 1) + ")";
  }
  throw Velk::Never("Types_print: ppflat");
}

// ----------------------------------------------------- text content

bool is_tag_scheme(const scheme& s) {
  return s.kind() == scheme_kind::Inj && s.inj_name() == "TAG";
}

// Collects only the text of string-like values; numbers, Booleans and tag names leave no trace. A
// tuple of "a" and "b" gives "ab" and a newline, a list collection of them "a b! ", and the same
// collection with the TAG scheme just "ab".
void meta(const Tabment& t, std::string& buf, int depth) {
  check_depth(depth);
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::Alternate_t: return;
    case tbt_kind::El_tab: {
      const value& v = t.el();
      const auto k = v.kind();
      if (k == value_kind::String_v || k == value_kind::Stringi_v || k == value_kind::Onr_v)
        buf += v.as_text();
      return;
    }
    case tbt_kind::Tuple_t:
      for (const Tabment& x : t.tuple()) meta(x, buf, depth + 1);
      buf += "\n";
      return;
    case tbt_kind::Coll_t: {
      const bool tags = is_tag_scheme(t.coll_scheme());
      const tabc& c = t.coll_contents();
      const int64_t len = contents_len(c);
      int64_t k = 0;
      for (const Tabment& x : iter_order(c)) {
        meta(x, buf, depth + 1);
        ++k;
        if (k < len && !tags) buf += " ";
      }
      if (!tags) buf += "! ";
      return;
    }
    case tbt_kind::Tag0: meta(t.tag_tbt(), buf, depth + 1); return;
  }
}

std::string rule_line(const rule& r) { return r.first + "! " + ppscheme(r.second); }

// ---------------------------------------------- expressions, statements

}  // namespace

// ------------------------------------------------------------- Tabments

std::string str_of_tbt0(const std::string& indent, bool breaks, const Tabment& t) {
  // The braces fill the members in the order of their declaration, so reordering the fields of
  // Tbt_printer would break this line.
  Tbt_printer p{indent, breaks, {}};
  p.buf.reserve(100);
  p.print(t, 0);
  p.addbr();
  // buf is a member, not a local variable, so a plain return would copy it; p is not used
  // afterwards.
  return std::move(p.buf);
}

// The parameter means the opposite of breaks, hence the negation. Even when flat, each level still
// puts its three blanks in front.
std::string pptbt(const Tabment& t, bool flat) { return str_of_tbt0("   ", !flat, t); }
std::string str_of_tbt(const Tabment& t) { return str_of_tbt0("   ", true, t); }
std::string flat_str_of_tbt(const Tabment& t) { return str_of_tbt0("", false, t); }

std::string ppflat(const Tabment& t) { return flat(t, 0); }
std::string ppflat_tup(const std::vector<Tabment>& l) { return flat_tup(l, 0); }

std::string ppmeta(const Tabment& t) {
  std::string buf;
  buf.reserve(100);
  ppmeta0(t, buf);
  return buf;
}

// Appends to buf without clearing it, so a caller can gather the text of several Tabments in one
// string.
void ppmeta0(const Tabment& t, std::string& buf) { meta(t, buf, 0); }

// -------------------------------------------------------- schemes, dtds

std::string ppscheme(const scheme& s) {
  std::string out;
  scheme_form(s, out, 0);
  return out;
}

std::string hilf(const scheme& s) { return ppscheme(s); }

void ppdtd(const dtd& d) {
  for (const rule& r : d) Trace::out_text() << rule_line(r) << "\n";
}

// Newlines stand only between rules, so the text has none at the end and an empty dtd gives an
// empty string; ppdtd instead ends every rule with one.
std::string str_of_dtd(const dtd& d) {
  std::string out;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i > 0) out += "\n";
    out += rule_line(d[i]);
  }
  return out;
}

void ppschemelist(const std::vector<scheme>& l) {
  for (const scheme& s : l) Trace::out_text() << ppscheme(s) << "\n";
}

void ppstringlist(const std::vector<std::string>& l) {
  for (const std::string& s : l) Trace::out_text() << s << "\n";
}

}  // namespace Types_print

namespace Types_util {

// The symbol's numeric value is the index, so the names must stay in the order of the collsym
// enumerators. The cast hides a mismatch from the compiler: a new symbol needs its name at the
// same position, and a value above 8 would read past the table.
std::string string_of_coll_sym5(Types::collsym c) {
  static const char* const names[] = {"Set", "Bag",    "List",      "S1",        "Any",
                                      "AnySet", "Set_minus", "Bag_minus", "List_minus"};
  return names[static_cast<int>(c)];
}

}  // namespace Types_util
