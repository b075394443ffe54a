// The XML Tabment reader and the .ment reader.
#include <algorithm>
#include <new>
#include <optional>
#include <unordered_map>
#include <map>

#include "io/xml/maketbt.hpp"
#include "io/xml/xml_stream.hpp"
#include "io/text/tab2tbt_text.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_read.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/segments.hpp"
#include "core/types/ftag.hpp"
#include "core/value/numbers.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/raisers.hpp"
#include "core/util/read_failure.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"

namespace Maketbt {

using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tbt_kind;

namespace {

[[noreturn]] void sub_failure() { Raise::sub(); }

// s.substr(b, n) with the failure of a piece outside the text.
std::string sub(const std::string& s, int64_t b, int64_t n) {
  if (b < 0 || n < 0 || static_cast<uint64_t>(b + n) > s.size()) sub_failure();
  return s.substr(static_cast<size_t>(b), static_cast<size_t>(n));
}
std::string from(const std::string& s, int64_t b) {
  if (b < 0 || static_cast<uint64_t>(b) > s.size()) sub_failure();
  return s.substr(static_cast<size_t>(b));
}

// The name less its last k characters.
std::string cut_end(const std::string& name, size_t k) {
  if (name.size() < k) sub_failure();
  return name.substr(0, name.size() - k);
}

Tabment untag_top(const Tabment& t) { return t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t; }

// A look-up failure of the DTD (an element or attribute owner that it does
// not declare) reported like every other fault of the document.
template <class F>
auto xml_failure(F f) -> decltype(f()) {
  try {
    return f();
  } catch (const Velk::Not_found& e) {
    throw XML_Exception(e.text());
  }
}

}  // namespace

// ------------------------------------------------------------- XML reader

std::string remove_xml_comments(const std::string& text, int64_t start) {
  size_t cur = start < 0 ? 0 : static_cast<size_t>(start);
  if (cur >= text.size()) return {};
  std::string out;
  out.reserve(text.size() - cur);
  for (;;) {
    const size_t p = text.find("<!--", cur);
    if (p == std::string::npos) break;
    const size_t q = text.find("-->", p);
    if (q == std::string::npos) break;  // the unterminated comment stays
    out.append(text, cur, p - cur);
    // The comment's line ends stay, so that the parser's messages name the
    // lines of the file.
    out.append(static_cast<size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(p),
                                              text.begin() + static_cast<std::ptrdiff_t>(q), '\n')),
               '\n');
    cur = q + 3;
  }
  out.append(text, cur, std::string::npos);
  return out;
}

namespace {

// The typed Tabment of a document read while it is parsed, or nothing when
// the document is not one the stream reads (see xml_stream.hpp) or its
// reading fails: the whole-document reading then gives the answer or the
// failure. The text is let go of once the document is read.
std::optional<Tabment> read_streamed(std::string& text, const element_map& m, const declared_kinds& k,
                                     const dtd_reading& r) {
  if (!Fast_ways::on(Fast_ways::way::xml_streamed)) return std::nullopt;
  Xml::child_stream s(text);
  if (!s.open()) return std::nullopt;
  Tabment raw;
  bool untyped = false;
  Tab_oper::written_cells written;
  try {
    raw = xml2tbt_stream(s, m, untyped, k, &written, &r);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return std::nullopt;
  }
  if (!s.finish()) return std::nullopt;
  std::string().swap(text);
  return Tab_oper::float2onr_written_t(
      untyped ? Tab_oper::correct_types_t_def1(raw) : Tab_oper::correct_schemes_t(raw), written);
}

// The number of line ends in s from `from` to `to` (at most its end).
int64_t lines_in(const std::string& s, size_t from, size_t to) {
  to = std::min(to, s.size());
  return static_cast<int64_t>(std::count(s.begin() + static_cast<std::ptrdiff_t>(from),
                                         s.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
}

// The name of the root that the DOCTYPE of a document names.
std::string doctype_name(const std::string& t) {
  size_t p = t.find("<!DOCTYPE");
  if (p == std::string::npos) return {};
  p += 9;
  while (p < t.size() && (t[p] == ' ' || t[p] == '\t' || t[p] == '\n' || t[p] == '\r')) ++p;
  const size_t e = t.find_first_of(" \t\r\n[>", p);
  return t.substr(p, (e == std::string::npos ? t.size() : e) - p);
}

// Runs the reading of a document of the source; a failure that knows its
// line is refused at that line of the source (line n of the document read
// is line n + shift of the source). The others pass: the loader names the
// file.
template <class F>
auto placed(const std::string& source, int64_t shift, F f) -> decltype(f()) {
  try {
    return f();
  } catch (const XML_Exception_at& e) {
    throw Read_failure::refusal(source, e.line() > 0 ? e.line() + shift : 0, e.text());
  }
}

// The Tabment of a document text. The text is let go of as soon as the
// document no longer needs it: *drop (the caller's text, when it has no
// further use for it) once the comments are out, and the text without
// them once the document is parsed. more: kinds declared beside the DTD
// (by the META block of a .ment text); the DTD's own come first.
Tabment read_xml_text(const std::string& text, std::string* drop, const std::string& source,
                      const declared_kinds& more = {}) {
  const std::optional<std::string> utf8 = Xml::utf8_of_utf16(text, source);
  std::string t = remove_xml_comments(utf8 ? *utf8 : text);
  if (drop != nullptr) std::string().swap(*drop);
  // The internal DTD (as finddtd finds it), where the DOCTYPE has one: one
  // that names an external DTD alone has none, even where the data holds a
  // "[" and a "]>" (the end of a CDATA section).
  const size_t open = Xml::internal_dtd_start(t);
  const size_t close = open == std::string::npos ? open : t.find("]>", open + 1);
  if (close == std::string::npos)
    throw XML_Exception("document without an internal DTD (\"<!DOCTYPE name [ ... ]>\")");
  const std::string dtd_text = t.substr(open + 1, close - open - 1);
  std::vector<Xml::dtd_item> items;
  try {
    items = xml_failure([&] { return Xml::parse_dtd(dtd_text); });
  } catch (const XML_Exception_at& e) {
    // Line 1 of the DTD is the line of its "[".
    throw XML_Exception_at(e.text(), e.line() + lines_in(t, 0, t.find('[', t.find("<!DOCTYPE"))));
  }
  declared_kinds k = kinds_of_dtd(items);
  k.insert(more.begin(), more.end());
  dtd_reading reading;
  reading.doctype = doctype_name(t);
  reading.renames = rename_elements(items, k);
  reading.defaults = defaults_of_dtd(items);
  const element_map m = xml_failure([&] { return dtd2StringMap(items); });
  if (std::optional<Tabment> read = read_streamed(t, m, k, reading)) return std::move(*read);
  Tabment raw;
  Tab_oper::written_cells written;
  {
    const Xml::xml root = Xml::parse_string(t);
    std::string().swap(t);
    raw = xml_failure([&] { return xml2tbt_typed(root, m, k, &written, &reading); });
  }
  return Tab_oper::float2onr_written_t(Tab_oper::correct_schemes_t(raw), written);
}

}  // namespace

Tabment xmlstring2tbt(const std::string& text) { return read_xml_text(text, nullptr, "XML"); }

Tabment string2tbt_nur_text(const std::string& text) { return xmlstring2tbt(text); }

Tabment file2tbt(const std::string& name) {
  std::string text = file2string(name);
  return placed(name, 0, [&] { return read_xml_text(text, &text, name); });
}

Tabment tabment_of_xml(const std::string& name) {
  if (!Util::isFileOK(name)) Raise::file_not_allowed();
  std::string text = file2string(name);
  const Tabment t = placed(name, 0, [&] { return read_xml_text(text, &text, name); });
  return Types::Tag0(cut_end(name, 4), untag_top(t));
}

Tabment xml2tbt(const std::string& name, const std::string& text) {
  return name.empty() ? xmlstring2tbt(text) : tabment_of_xml(name);
}

// ------------------------------------------------------------ .ment reader

namespace {

bool ment_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string ment_trim(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && ment_blank(s[b])) ++b;
  while (e > b && ment_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool value_or_mixe(const std::string& n) {
  return n == "MIXE" || Scheme_util::type_is_value(Types::Inj(n));
}

std::string model(const scheme& s, int depth) {
  Types::check_depth(depth, "xmlsch0");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return "";
    case scheme_kind::Inj:
      return value_or_mixe(s.inj_name()) ? "#PCDATA" : s.inj_name();
    case scheme_kind::Coll_s: {
      const char* mark = s.coll_sym() == Types::S1 ? "?" : "*";
      const scheme& e = s.coll_elem();
      if (e.kind() == scheme_kind::Inj) return e.inj_name() + mark;
      return "(" + model(e, depth + 1) + ")" + mark;
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      const char* sep = s.kind() == scheme_kind::Tuple_s ? "," : "|";
      std::string out = "(";
      for (size_t i = 0; i < s.schemes().size(); ++i) {
        if (i > 0) out += sep;
        out += model(s.schemes()[i], depth + 1);
      }
      return out + ")";
    }
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
      break;
  }
  throw Velk::Fehler("xmlsch0");
}

}  // namespace

std::vector<std::string> splitstr(const std::string& s, char c) {
  std::vector<std::string> out;
  size_t b = 0;
  while (b <= s.size()) {
    size_t e = s.find(c, b);
    if (e == std::string::npos) e = s.size();
    if (e > b) out.push_back(s.substr(b, e - b));
    b = e + 1;
  }
  return out;
}

std::pair<std::string, std::string> split2pair(char c, const std::string& s) {
  const size_t p = s.find(c);
  if (p == std::string::npos)
    throw Velk::Not_found("META line without \"" + std::string(1, c) + "\": " + s);
  return {s.substr(0, p), s.substr(p + 1)};
}

std::string tabmenttyp0(const std::vector<std::pair<std::string, std::string>>& l) {
  for (const auto& [n, r] : l)
    if (n == "TABMENT") return r;
  throw Velk::Not_found("META block without a TABMENT rule");
}

std::string findttd(const std::string& text) {
  const int64_t p1 = findp("<META!", text, 0);
  const int64_t p2 = findp("!META>", text, p1);
  return sub(text, p1 + 6, p2 - p1 - 6);
}

std::string xmlsch0(const std::string& scheme_text) {
  return "(" + model(Scheme_util::get_scheme(scheme_text), 0) + ")";
}

namespace {

// The rule lines of a type description text as (name, right side) pairs,
// names of one line from left to right, all trimmed.
std::vector<std::pair<std::string, std::string>> ttd_pairs(const std::string& ttd) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::pair<std::vector<std::string>, std::string>> lines;
  for (const std::string& line : splitstr(ment_trim(ttd), '\n')) {
    const auto [left, right] = split2pair('!', line);
    lines.emplace_back(splitstr(left, ' '), right);
  }
  for (const auto& [n, r] : flatten2(lines)) pairs.emplace_back(ment_trim(n), ment_trim(r));
  return pairs;
}

// A scheme with every format tag replaced by the scheme of its rule (the
// format tags of the META block make no elements), and the mixtures that
// the META lines write as MIXE and MIX as such.
scheme without_format_tags(const scheme& s, const std::map<std::string, scheme>& ftags, int depth) {
  Types::check_depth(depth, "mentstring2tbt");
  switch (s.kind()) {
    case scheme_kind::Inj: {
      if (s.inj_name() == "MIXE") return Types::Mixe_s;
      if (s.inj_name() == "MIX") return Types::Mix_s;
      const auto it = ftags.find(s.inj_name());
      return it == ftags.end() ? s : without_format_tags(it->second, ftags, depth + 1);
    }
    case scheme_kind::Coll_s:
      return Types::Coll_s(s.coll_sym(), without_format_tags(s.coll_elem(), ftags, depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(without_format_tags(x, ftags, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Types::Tuple_s(std::move(l)) : Types::Alternate_s(std::move(l));
    }
    default:
      return s;
  }
}

bool plain_name(const std::string& n) {
  return !n.empty() && n.find_first_of(" ,()|?!") == std::string::npos && !Value_util::is_value_name(n) &&
         n != "MIXE" && n.front() != '@' && n.back() != '@';
}

// The document of a .ment text: the rules of its META block and the name
// of its document element.
struct ment_rules {
  Types::dtd rules;  // without TABMENT and format tags; the root's first where it is TABM
  std::string root;
};

// The scheme of a META line's right side; an empty one is the empty tuple
// (an empty record), which the scheme text writes as nothing.
scheme rule_scheme(const std::string& right) {
  if (ment_trim(right).empty()) return Types::Tuple_s({});
  return Scheme_util::get_scheme(right);
}

ment_rules ment_rules_of(const std::string& ttd) {
  const std::vector<std::pair<std::string, std::string>> pairs = ttd_pairs(ttd);
  ment_rules out;
  out.root = tabmenttyp0(pairs);
  std::map<std::string, scheme> ftags;
  for (const auto& [n, r] : pairs)
    if (n != "TABMENT" && Types_util::is_format_tag(n)) ftags.emplace(n, Scheme_util::get_scheme(r));
  // A root rule that holds a structure (or a value) declares TABM.
  if (!plain_name(out.root)) {
    out.rules.emplace_back("TABM", without_format_tags(Scheme_util::get_scheme(out.root), ftags, 0));
    out.root = "TABM";
  }
  for (const auto& [n, r] : pairs)
    if (n != "TABMENT" && !Types_util::is_format_tag(n))
      out.rules.emplace_back(n, without_format_tags(rule_scheme(r), ftags, 0));
  return out;
}

// The Tabment read from the XML with the collection kinds and element
// schemes that the rules give (XML writes every collection as a list).
class restore {
 public:
  explicit restore(const Types::dtd& d) {
    for (const auto& [n, s] : d) rules_.emplace(n, s);  // the first rule of a name counts
  }

  Tabment walk(const Tabment& t, const scheme& s, int depth) {
    Types::check_depth(depth, "mentstring2tbt");
    switch (s.kind()) {
      case scheme_kind::Inj: {
        if (t.kind() != tbt_kind::Tag0 || t.tag_name() != s.inj_name()) return t;
        const auto it = rules_.find(s.inj_name());
        if (it == rules_.end()) return t;
        const Tabment c = walk(t.tag_tbt(), it->second, depth + 1);
        return c.node() == t.tag_tbt().node() ? t : Types::Tag0(t.tag_name(), c);
      }
      case scheme_kind::Coll_s: {
        // A collection of nothing is declared EMPTY and reads as nothing.
        if (t.kind() == tbt_kind::Empty_t) return Types::Coll_t(s.coll_sym(), s.coll_elem(), Types::Empty_c);
        if (t.kind() != tbt_kind::Coll_t) return t;
        const scheme& e = s.coll_elem();
        std::vector<Tabment> l = Types_util::tabc_to_list(t.coll_contents());
        bool same = t.coll_sym() == s.coll_sym() && Types_util::equal_s(t.coll_scheme(), e);
        for (Tabment& x : l) {
          Tabment y = walk(x, e, depth + 1);
          same = same && y.node() == x.node();
          x = std::move(y);
        }
        return same ? t : Scheme_util::tbtl2tbt(s.coll_sym(), e, l);
      }
      case scheme_kind::Tuple_s: {
        // XML has no empty sequence: an element without content is EMPTY,
        // which reads as nothing, after the attributes where it has some.
        if (t.kind() == tbt_kind::Empty_t && s.schemes().empty()) return Types::Tuple_t({});
        if (t.kind() == tbt_kind::Tuple_t && t.tuple().size() == s.schemes().size() + 1 &&
            t.tuple().back().kind() == tbt_kind::Empty_t) {
          std::vector<Tabment> l(t.tuple().begin(), t.tuple().end() - 1);
          return walk(Types::Tuple_t(std::move(l)), s, depth + 1);
        }
        if (t.kind() != tbt_kind::Tuple_t || t.tuple().size() != s.schemes().size()) return t;
        std::vector<Tabment> l;
        l.reserve(s.schemes().size());
        bool same = true;
        for (size_t i = 0; i < s.schemes().size(); ++i) {
          l.push_back(walk(t.tuple()[i], s.schemes()[i], depth + 1));
          same = same && l.back().node() == t.tuple()[i].node();
        }
        return same ? t : Types::Tuple_t(std::move(l));
      }
      default:
        return t;
    }
  }

 private:
  std::unordered_map<std::string, scheme> rules_;
};

const char* const ment_declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"  ?>\n";

// The kinds that the META rules give the texts of elements: a rule whose
// scheme is TEXT, WORT or ONR types the texts of its element as such (a
// text "12" stays a text), and so do the values between elements named
// TEXT, WORT and ONR (the writer names a value MIXE where the rules would
// not say its kind); every other value is typed by its look, as the rules
// of numbers and mixtures leave it open (a rule PZAHL may hold integers),
// except that a text of an element whose rule is MIXE, and of a value
// named MIXE, may carry its own kind (an order number beside words; see
// kind_attribute).
declared_kinds text_kinds(const Types::dtd& rules) {
  declared_kinds k;
  for (const char* n : {"TEXT", "WORT", "ONR"}) k.emplace(n, Types::Inj(n));
  k.emplace("MIXE", Types::Mixe_s);
  for (const auto& [n, s] : rules) {
    if (s.kind() == scheme_kind::Inj && (s.inj_name() == "TEXT" || s.inj_name() == "WORT" || s.inj_name() == "ONR"))
      k.emplace(n, s);
    else if (s.kind() == scheme_kind::Mixe_s)
      k.emplace(n, s);
  }
  return k;
}

}  // namespace

std::string dtd_of_ttd(const std::string& ttd) {
  const std::vector<std::pair<std::string, std::string>> pairs = ttd_pairs(ttd);
  const std::string root = tabmenttyp0(pairs);
  std::string decls;
  bool first = true;
  for (const auto& [n, r] : pairs) {
    if (n == "TABMENT") continue;
    if (!first) decls += '\n';
    first = false;
    decls += "<!ELEMENT " + n + " " + xmlsch0(r) + ">";
  }
  return std::string(ment_declaration) + "<!DOCTYPE " + root + " [\n" + decls + "\n]>\n";
}

// The XML part is read against the declarations that the XML writer makes
// of the META rules, so that it reads as the writer wrote it (values
// between elements, parts); the rules then give the collections back their
// kinds.
namespace {

// The rule lines of the META block of a .ment text, checked one by one so
// that a refusal names the line (first: the line of "<META!").
void check_rule_lines(const std::string& ttd, const std::string& source, int64_t first) {
  size_t b = 0;
  for (int64_t k = 0; b <= ttd.size(); ++k) {
    size_t e = ttd.find('\n', b);
    if (e == std::string::npos) e = ttd.size();
    const std::string line = ttd.substr(b, e - b);
    b = e + 1;
    if (ment_trim(line).empty()) continue;
    const size_t bang = line.find('!');
    if (bang == std::string::npos)
      throw Read_failure::refusal(source, first + k, "die Zeile \"" + ment_trim(line) +
                                                         "\" des META-Blocks ist keine Regel \"NAME ! Schema\"");
    const Tab2tbt::text::place at{source, first + k};
    (void)Tab2tbt::text::scheme_of(line.substr(bang + 1), &at, line);
  }
}

// A .ment text of the source read.
Tabment read_ment(const std::string& text, const std::string& source) {
  const size_t p1 = text.find("<META!");
  const size_t p2 = p1 == std::string::npos ? p1 : text.find("!META>", p1);
  if (p1 == std::string::npos)
    throw Read_failure::refusal(source, 1, "der Text beginnt nicht mit einem META-Block (\"<META!\" ... \"!META>\")");
  const int64_t meta_line = 1 + lines_in(text, 0, p1);
  if (p2 == std::string::npos || p2 < p1 + 6)
    throw Read_failure::refusal(source, meta_line, "der META-Block wird nicht mit \"!META>\" geschlossen");
  const size_t p = text.find("!META>");
  const int64_t end_line = 1 + lines_in(text, 0, p);
  if (p + 7 > text.size()) throw Read_failure::refusal(source, end_line, "nach \"!META>\" folgt kein XML");
  check_rule_lines(text.substr(p1 + 6, p2 - p1 - 6), source, meta_line);
  const ment_rules r = xml_failure([&] { return ment_rules_of(findttd(text)); });
  const std::string head =
      ment_declaration + ("<!DOCTYPE " + r.root + " [\n" + schemelist2dtd(r.rules) + "\n]>\n");
  // The XML part begins on the line after "!META>" (its line end is the
  // character dropped after it); in the document read it follows the head.
  const int64_t shift = end_line + (text[p + 6] == '\n' ? 1 : 0) - 1 - lines_in(head, 0, head.size());
  const Tabment t = placed(source, shift, [&] {
    return read_xml_text(head + text.substr(p + 7), nullptr, "MENT", text_kinds(r.rules));
  });
  if (t.kind() != tbt_kind::Tag0) return t;
  return restore(r.rules).walk(t, Types::Inj(t.tag_name()), 0);
}

}  // namespace

Tabment mentstring2tbt(const std::string& text) { return read_ment(text, "MENT-Text"); }

Tabment tabment_of_ment(const std::string& name) {
  if (!Util::isFileOK(name)) Raise::file_not_allowed();
  const Tabment t = read_ment(file2string(name), name);
  return Types::Tag0(cut_end(name, 5), untag_top(t));
}

std::pair<std::string, std::string> metacommaprim(const std::string& text) {
  const std::string t = Util::char_omit(text, '\r');
  const size_t p1 = t.find("<META!");
  if (p1 != std::string::npos) {
    const int64_t p2 = findp("!META>", t, static_cast<int64_t>(p1));
    const auto b = static_cast<int64_t>(p1);
    return {sub(t, b + 6, p2 - b - 6), from(t, p2 + 7)};
  }
  const int64_t n = findp("\n", t, 0);
  return {t.substr(0, static_cast<size_t>(n)), t.substr(static_cast<size_t>(n) + 1)};
}

Types::dtd meta2ttd(const std::string& ttd) {
  Types::dtd out;
  for (const std::string& line : splitstr(ttd, '\n')) {
    if (line.find('!') == std::string::npos) continue;
    const auto [left, right] = split2pair('!', line);
    for (const std::string& n : splitstr(left, ' '))
      out.emplace_back(Util::trim(n), rule_scheme(right));
  }
  return out;
}

}  // namespace Maketbt
