// Layout directives: the directive table of a result becomes a style text
// for the page's style sheet and a format map, and style words (German or
// English) become CSS through the map of 72 style keywords, built once at
// start-up.
//
// A directive row names a part (SELECT), the kind of element that shows it
// (TYPE) and style words (STYLE). The one element name that a program
// chooses itself, the kind, must be a plain element name and no element that
// runs or loads code; the page is not built otherwise.
#include <cctype>

#include "core/types/contents.hpp"
#include "core/util/util.hpp"
#include "html/htmlprint.hpp"
#include "html/png.hpp"

namespace Htmlprint {

using namespace Types;

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool is_text(const Tabment& t) {
  return t.kind() == tbt_kind::El_tab &&
         (t.el().kind() == value_kind::String_v || t.el().kind() == value_kind::Stringi_v);
}

// The content of the tag `name` over a text or word, or null.
const Tabment* tagged_text(const Tabment& t, const char* name) {
  if (t.kind() != tbt_kind::Tag0 || t.tag_name() != name || !is_text(t.tag_tbt())) return nullptr;
  return &t.tag_tbt();
}

bool is_directive_scheme(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s || s.schemes().size() != 3) return false;
  const scheme& a = s.schemes()[0];
  const scheme& b = s.schemes()[1];
  const scheme& c = s.schemes()[2];
  return a.kind() == scheme_kind::Inj && a.inj_name() == "SELECT" && b.kind() == scheme_kind::Inj &&
         b.inj_name() == "TYPE" && c.kind() == scheme_kind::Coll_s &&
         c.coll_elem().kind() == scheme_kind::Inj && c.coll_elem().inj_name() == "STYLE";
}

struct row_reading {
  std::string style_line;
  std::string key;
  html_format format;
};

row_reading read_row(const Tabment& row) {
  const row_reading malformed{"", "", Fstring{"div"}};
  if (row.kind() != tbt_kind::Tuple_t || row.tuple().size() != 3) return malformed;
  const Tabment* sel = tagged_text(row.tuple()[0], "SELECT");
  const Tabment* typ = tagged_text(row.tuple()[1], "TYPE");
  const Tabment& styles = row.tuple()[2];
  if (!sel || !typ || sel->el().kind() != typ->el().kind()) return malformed;
  if (styles.kind() != tbt_kind::Coll_t || styles.coll_sym() != List ||
      styles.coll_scheme().kind() != scheme_kind::Inj || styles.coll_scheme().inj_name() != "STYLE")
    return malformed;

  const std::string& s = sel->el().as_text();
  std::string key = s;
  if (s.size() >= 2 && (s.back() == 'm' || s.back() == 'b' || s.back() == 'l'))
    key = "_" + s.substr(0, s.size() - 1) + "_";

  const rrk r = getRRK(true, 0, true, Types_util::tabc_to_list(styles.coll_contents()));
  const std::string kind = type_subst(typ->el().as_text());
  html_format f = formstring2format(kind);
  if (auto* t = std::get_if<Ftable>(&f)) *t = Ftable{r.frame, r.rotation, r.head};

  std::string line = kind + "." + key + "\t{";
  for (size_t i = 0; i < r.styles.size(); ++i) {
    if (i > 0) line += ";";
    line += subst(r.styles[i]);
  }
  line += "}";
  return {std::move(line), std::move(key), std::move(f)};
}

// Elements whose content or mere presence runs or loads code, or that
// change how the rest of the page is read.
bool is_refused_element(const std::string& n) {
  static const char* const refused[] = {
      "script",    "style",   "iframe",   "frame", "frameset", "object",   "embed",
      "applet",    "base",    "link",     "meta",  "noscript", "template", "xmp",
      "plaintext", "noembed", "noframes", "math",  "svg",      "portal",   "param"};
  for (const char* r : refused)
    if (n == r) return true;
  return false;
}

}  // namespace

// ------------------------------------------------------------ safety tests

bool is_safe_element_name(const std::string& n) {
  if (n.empty() || !std::isalpha(static_cast<unsigned char>(n[0]))) return false;
  for (const char c : n) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '-') return false;
  }
  return !is_refused_element(lower(n));
}

bool is_script_src(const std::string& src) {
  // A browser drops leading blanks and control bytes and every tab and line
  // break before it reads the scheme, and compares schemes in any case.
  std::string s;
  for (const char c : src) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (s.empty() && static_cast<unsigned char>(c) <= ' ') continue;
    s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return s.rfind("javascript:", 0) == 0 || s.rfind("vbscript:", 0) == 0;
}

// ------------------------------------------------------------ directives

std::pair<std::string, format_map> formtbt2css4map(const Tabment& t) {
  if (t.kind() != tbt_kind::Coll_t || !is_directive_scheme(t.coll_scheme())) return {"", {}};
  const std::vector<row_reading> rows = Types_util::tabc_map(read_row, t.coll_contents());
  std::string style;
  std::vector<std::pair<std::string, html_format>> pairs;
  pairs.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) style += "\n";
    style += rows[i].style_line;
    pairs.emplace_back(rows[i].key, rows[i].format);
  }
  return {std::move(style), toMap(pairs)};
}

rrk getRRK(bool frame, int64_t rotation, bool head, const std::vector<Tabment>& items) {
  rrk r{frame, rotation, head, {}};
  bool frame_set = false;
  bool rotation_set = false;
  bool head_set = false;
  for (const Tabment& item : items) {
    const Tabment* x = tagged_text(item, "STYLE");
    if (!x) break;
    const std::string& s = x->el().as_text();
    const std::string l = lower(s);
    if (l == "ohnerahmen") {
      if (!frame_set) r.frame = false;
      frame_set = true;
    } else if (l == "ohnekopf") {
      if (!head_set) r.head = false;
      head_set = true;
    } else if (l == "rotation") {
      if (!rotation_set) r.rotation = 100;
      rotation_set = true;
    } else if (s.size() > 9 && s.rfind("rotation:", 0) == 0) {
      const int64_t n = Util::int_of_string(s.substr(9));
      if (!rotation_set) r.rotation = n;
      rotation_set = true;
    } else {
      r.styles.push_back(s);
    }
  }
  return r;
}

std::string subst(const std::string& s) {
  const auto& keywords = style_keywords();
  std::string out;
  size_t from = 0;
  for (;;) {
    const size_t colon = s.find(':', from);
    const std::string word =
        s.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    const auto it = keywords.find(lower(word));
    out += it != keywords.end() ? it->second : word;
    if (colon == std::string::npos || colon + 1 == s.size()) return out;
    out += ":";
    from = colon + 1;
  }
}

std::string type_subst(const std::string& s) {
  const std::string l = lower(s);
  if (l == "tabelle") return "table";
  if (l == "punkt") return "rect";
  return s;
}

html_format formstring2format(const std::string& kind) {
  const std::string l = lower(kind);
  if (l == "table") return Ftable{};
  if (l == "img") return Fimg{};
  if (l == "svg") return Fsvg{};
  if (!is_safe_element_name(l)) throw Fehler("Elementname nicht zugelassen: \"" + kind + "\"");
  return Fstring{l};
}

format_map toMap(const std::vector<std::pair<std::string, html_format>>& l) {
  format_map m;
  for (const auto& [k, f] : l) m.emplace(k, f);  // emplace keeps the first
  return m;
}

// ------------------------------------------------------------ keywords

const std::map<std::string, std::string>& style_keywords() {
  static const std::map<std::string, std::string> m = [] {
    static const char* const pairs[][2] = {
        {"absolut", "absolute"},
        {"abstand-links", "padding-left"},
        {"abstand-oben", "padding-top"},
        {"abstand-rechts", "padding-right"},
        {"abstand-unten", "padding-bottom"},
        {"ausrichtung", "text-align"},
        {"basisline", "baseline"},
        {"blau", "blue"},
        {"blink", "text-decoration:blink"},
        {"blinkend", "text-decoration:blink"},
        {"block", "justify"},
        {"bold", "font-weight:bold"},
        {"bolder", "font-weight:bolder"},
        {"breite", "width"},
        {"duenn", "font-weight:lighter"},
        {"duenner", "font-weight:lighter"},
        {"durchgestrichen", "text-decoration:line-through"},
        {"einzug", "text-indent"},
        {"erben", "inherit"},
        {"extrafett", "font-weight:bolder"},
        {"farbe", "color"},
        {"fest", "static"},
        {"fett", "font-weight:bold"},
        {"gelb", "yellow"},
        {"groesse", "font-size"},
        {"gross", "large"},
        {"gruen", "green"},
        {"hintergrundfarbe", "background-color"},
        {"hoch", "super"},
        {"hoehe", "height"},
        {"immer", "always"},
        {"italic", "font-style:italic"},
        {"klein", "small"},
        {"kursiv", "font-style:italic"},
        {"line-through", "text-decoration:line-through"},
        {"links", "left"},
        {"mitte", "middle"},
        {"mittel", "medium"},
        {"nie", "avoid"},
        {"oben", "top"},
        {"oblique", "font-style:oblique"},
        {"overline", "text-decoration:overline"},
        {"position", "position"},
        {"rand-links", "margin-left"},
        {"rand-oben", "margin-top"},
        {"rand-rechts", "margin-right"},
        {"rand-unten", "margin-bottom"},
        {"rechts", "right"},
        {"riesig", "xx-large"},
        {"rot", "red"},
        {"schraeg", "font-style:oblique"},
        {"schriftgroesse", "font-size"},
        {"sehr_gross", "x-large"},
        {"sehr_klein", "x-small"},
        {"sehrgross", "x-large"},
        {"sehrklein", "x-small"},
        {"seitenumbruch", "page-break-after:always"},
        {"seitenumbruch-danach", "page-break-after"},
        {"seitenumbruch-innen", "page-break-inside"},
        {"text-ausrichtung", "text-align"},
        {"textausrichtung", "text-align"},
        {"tief", "sub"},
        {"ueberstrichen", "text-decoration:overline"},
        {"underline", "text-decoration:underline"},
        {"unten", "bottom"},
        {"unterstrichen", "text-decoration:underline"},
        {"vertikale-ausrichtung", "vertical-align"},
        {"vertikale_ausrichtung", "vertical-align"},
        {"vertikaleausrichtung", "vertical-align"},
        {"winzig", "xx-small"},
        {"zeilenhoehe", "line-height"},
        {"zentriert", "center"},
    };
    std::map<std::string, std::string> out;
    for (const auto& p : pairs) out.emplace(p[0], p[1]);
    return out;
  }();
  return m;
}

void init() {
  style_keywords();
  Png::init();
}

}  // namespace Htmlprint
