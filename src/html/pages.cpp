// The HTML pages: the forms "html", "bild" and "web", the debug page and the
// editable table page of the form "edit". Each is one XHTML document tree
// (no XML declaration, no document type line), written by xml2string.
//
// A result may end in a directive column (the tag FORMAT, an optional
// FORMAT, or a SELECT/TYPE/STYLE table); it is taken out of the data and
// lays the page out.
#include "core/tab_oper/tuples.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_text.hpp"
#include "html/htmlprint.hpp"
#include "io/text/tab_meta.hpp"

namespace Htmlprint {

using namespace Types;

namespace {

const char xhtml_ns[] = "http://www.w3.org/1999/xhtml";

// These rules reach the page through Text and so through the serialiser's escaping: a quote or a
// ">" selector added here would arrive in the style element as an entity.
const char base_style[] =
    "\n"
    ".TBT {background-color: lightgrey}\n"
    ".TBT2 {background-color: grey}\n"
    "td.TBT, th.TBT { white-space:normal;border-width:1px; padding:2px;width:50}\n"
    "td.TBT {background-color: RGB(194, 210, 191)}\n"
    "tr.TBT { vertical-align:top;border-width:1px}\n"
    "table.TBT {text-align:left; font-family:monospace; border-width:1px; "
    "border-collapse:collapse}\n"
    "td.ZAHL, td.PZAHL, td.RATIO {text-align:right}\n"
    "table.TBT-F, td.TBT-F, th.TBT-F { border-style:solid }\n";

// Goes with a result that is not a tuple. It follows base_style in the same style element, so at
// equal specificity its rules win. body.ALL matches the class tbt2html gives the body.
const char colour_style[] =
    "table.TBTM {background-color:RGB(180,200,182) } \n"
    "th.TBT {background-color:RGB( 90,116, 92) } \n"
    "table.TBTB {background-color:RGB(255,0,0) } \n"
    "body.ALL {background-color:RGB(164,190,166) } \n";

// The edit page does not take base_style, so borders, padding and fonts are set again here, on the
// bare elements instead of on the TBT classes.
const char edit_style[] =
    "\n"
    ".TBT2 {background-color: lightgrey}\n"
    ".TBT3 {background-color: lightyellow}\n"
    ".TBT4 {background-color: #EEFFEE}\n"
    ".TBT5 {}\n"
    "td, th { white-space:normal; border-width:1px; border-style:solid; padding:2px;width:50}\n"
    "tr { vertical-align:top; border-width:1px;border-style:solid}\n"
    "table {background-color:white; text-align:left; font-family:monospace; border-width:1px; "
    "border-style:solid; border-collapse:collapse}\n";

const char* const key_help[] = {
    "[Strg]-Q: Tabelle einfuegen (in gelben Zellen)",
    "[Strg]-[oben]: Zeile einfuegen (ber aktueller)",
    "[Strg]-[unten]: Zeile einfuegen (unter aktueller)",
    "[Strg]-[Entf]: Zeile loeschen / Tabelle loeschen (wenn Cursor im Tabellenkopf)",
};

// Judges by the element scheme alone, so a directive table without rows is recognised too. The
// outer collection may be of any kind, but STYLE must be a list. Each kind is tested before its
// name or element is read.
bool is_directive_table(const Tabment& c) {
  if (c.kind() != tbt_kind::Coll_t) return false;
  const scheme& s = c.coll_scheme();
  if (s.kind() != scheme_kind::Tuple_s || s.schemes().size() != 3) return false;
  const scheme& a = s.schemes()[0];
  const scheme& b = s.schemes()[1];
  const scheme& st = s.schemes()[2];
  return a.kind() == scheme_kind::Inj && a.inj_name() == "SELECT" && b.kind() == scheme_kind::Inj &&
         b.inj_name() == "TYPE" && st.kind() == scheme_kind::Coll_s && st.coll_sym() == List &&
         st.coll_elem().kind() == scheme_kind::Inj && st.coll_elem().inj_name() == "STYLE";
}

// The directive carried by the last component of a result tuple, if any.
std::optional<Tabment> directive_of(const Tabment& c) {
  // An optional FORMAT counts when it is filled. An empty one passes all the tests below and gives
  // nullopt, so it stays in the data as an ordinary column.
  if (c.kind() == tbt_kind::Coll_t && c.coll_sym() == S1 &&
      c.coll_scheme().kind() == scheme_kind::Inj && c.coll_scheme().inj_name() == "FORMAT" &&
      c.coll_contents().kind() == tabc_kind::One_c) {
    const Tabment& e = c.coll_contents().one();
    if (e.kind() == tbt_kind::Tag0 && e.tag_name() == "FORMAT") return e.tag_tbt();
  }
  // For a tag the content is returned without a shape check; formtbt2css4map answers a foreign
  // shape with no style and no formats.
  if (c.kind() == tbt_kind::Tag0 && c.tag_name() == "FORMAT") return c.tag_tbt();
  if (is_directive_table(c)) return c;
  return std::nullopt;
}

// What split_directive hands to tbt2html: the result without its directive column, the CSS to
// follow base_style, and the formats by tag name. An empty fm selects the plain table layout.
struct page_parts {
  Tabment data;
  std::string style;
  format_map fm;
};

// Looks for a directive in the last component of a tuple, or of a tuple directly under one tag.
// Without a directive, data is t itself, tag included. With one, data is a new tuple and the
// enclosing tag is dropped: X over (A, B, FORMAT) becomes (A, B).
page_parts split_directive(const Tabment& t) {
  const Tabment* tuple = &t;
  if (t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Tuple_t) tuple = &t.tag_tbt();
  if (tuple->kind() != tbt_kind::Tuple_t) return {t, colour_style, {}};
  const auto& comps = tuple->tuple();
  // Must come before comps.back(), which is undefined on an empty vector.
  if (comps.empty()) return {t, "", {}};
  const std::optional<Tabment> d = directive_of(comps.back());
  if (!d) return {t, "", {}};
  auto [style, fm] = formtbt2css4map(*d);
  // The last component goes even when its directive yielded no formats. A tuple holding nothing
  // but the directive leaves an empty tuple.
  return {Tuple_t(std::vector<Tabment>(comps.begin(), comps.end() - 1)), std::move(style),
          std::move(fm)};
}

xml_tree page(xml_tree head_content, attributes body_attrs, xml_tree body_content) {
  return Element("html", {{"xmlns", xhtml_ns}},
                 Children({Element("head", {}, std::move(head_content)),
                           Element("body", std::move(body_attrs), std::move(body_content))}));
}

}  // namespace

// ------------------------------------------------------------ pages

xml_tree tbt2html_table(const dtd& d, const Tabment& t, const std::string& meta) {
  return tbt2ht(nullptr, {}, true, d, true, "", t, meta);
}

// The format map decides the layout, not the presence of a directive: one that sets styles alone
// still gets plain tables, with its CSS in the head. The scheme table that "normal" puts above the
// data belongs to the plain layout; with formats, meta is just passed on.
xml_tree tbt2html(const Tabment& t, const dtd& d, const std::string& meta) {
  page_parts parts = split_directive(t);
  xml_tree body;
  if (parts.fm.empty()) {
    xml_tree data = tbt2html_table(d, parts.data, meta);
    if (meta == "normal") {
      // The rules are shown as a table of their own, so that table needs a dtd derived from
      // itself; d describes the data.
      const Tabment rules = dtd2tbt(d);
      body = Children({tbt2html_table(Scheme_util::dtd_t(rules), rules, meta),
                       Element("hr", {}, Empty), std::move(data)});
    } else {
      body = Children({std::move(data)});
    }
  } else {
    body = tbt2html_rec(false, default_format, parts.fm, d, parts.data, meta);
  }
  xml_tree head = Children(
      {Element("style", {{"text", "text/css"}}, Children({Text(base_style), Text(parts.style)})),
       Element("title", {}, Text("output"))});
  return page(std::move(head), {{"class", "ALL"}}, std::move(body));
}

namespace {

// One body for both outputs: Out is std::string or Answer::sink, and the overload of append_xml
// follows from it. The temporary tree lives until append_xml returns, which nodes made during
// writing rely on.
template <class Out>
void write_html(Out& out, const std::string& meta, const Tabment& t, const dtd& d) {
  out.append("\n\n");
  append_xml(out, "", tbt2html(t, d, meta));
}

// Derives the dtd from the t it is given, because web_of_tabment converts the result first and the
// caller's dtd describes the unconverted one. "only" ends after the rules, without a page;
// "normal" writes the first rule's scheme; "no" writes nothing; every other mode, such as "both",
// writes the META block. "normal" needs at least one rule, as it reads d.front().
template <class Out>
void write_html_and_meta(Out& out, const std::string& meta, const Tabment& t) {
  const dtd d = Scheme_util::dtd_t(t, true);
  if (meta == "only") {
    out.append(Tabment2table::dtd2str(d) + "\n\n");
    return;
  }
  if (meta == "normal") {
    out.append(Scheme_util::string_of_scheme(d.front().second));
  } else if (meta != "no") {
    out.append("<META!\n" + Tabment2table::dtd2str(d) + "!META>\n");
  }
  write_html(out, meta, t, d);
}

}  // namespace

std::string html_of_tabment(const std::string& meta, const Tabment& t, const dtd& d) {
  std::string out;
  write_html(out, meta, t, d);
  return out;
}

void html_of_tabment(Answer::sink& out, const std::string& meta, const Tabment& t, const dtd& d) {
  write_html(out, meta, t, d);
}

std::string web_of_tabment(const std::string& meta, const Tabment& t, const dtd& d) {
  return html_and_meta_of_tabment(meta, Tab_oper::tup2csv_t(t), d);
}

void web_of_tabment(Answer::sink& out, const std::string& meta, const Tabment& t, const dtd&) {
  write_html_and_meta(out, meta, Tab_oper::tup2csv_t(t));
}

// Takes t as it stands: the tup2csv_t conversion is done by web_of_tabment. The dtd argument is
// not used.
std::string html_and_meta_of_tabment(const std::string& meta, const Tabment& t, const dtd&) {
  std::string out;
  write_html_and_meta(out, meta, t);
  return out;
}

Tabment d2t(const debug_entry& e) {
  return Tuple_t({Tag0("line", El_tab(Int_v(e.second))), dtd2tbt(e.first)});
}

// The entries come oldest first and are walked backwards: e1, e2, e3 give the rows e3, e2, e1. The
// rows form a collection, not a tuple, so the page takes colour_style; mode "no" keeps the scheme
// table of this wrapper off the page.
std::string debug_of_dtdlist(const std::vector<debug_entry>& l) {
  std::vector<Tabment> rows;
  rows.reserve(l.size());
  for (auto it = l.rbegin(); it != l.rend(); ++it) rows.push_back(d2t(*it));
  const Tabment t = Coll_t(Any, Empty_s, Types_util::tablist_to_tabcontainer(std::move(rows)));
  return html_of_tabment("no", t, Scheme_util::dtd_t(t));
}

// ------------------------------------------------------------ edit page

std::string getTABMENT(const dtd& d) {
  // The first match counts; tbt2edit relies on this when it puts its own TABMENT rule in front.
  for (const rule& r : d)
    if (r.first == "TABMENT") return scheme2pair(r).second;
  return "";
}

// Leaves the rules worth showing, in their order: TABMENT goes, and so does a rule that merely
// names a base type. A rule naming another tag stays.
dtd filter_dtd(const dtd& d) {
  dtd out;
  for (const rule& r : d) {
    if (r.first == "TABMENT") continue;
    if (r.second.kind() == scheme_kind::Inj) {
      const std::string& n = r.second.inj_name();
      bool base = false;
      for (const std::string& b : base_types()) base = base || n == b;
      if (base) continue;
    }
    out.push_back(r);
  }
  return out;
}

xml_tree tbt2edit(const Tabment& t, const dtd& d, const std::string& meta) {
  Tabment root = t;
  dtd rules = d;
  // The code below reads root.tag_tbt(), so an untagged result is wrapped in ROOT. ROOT takes over
  // the scheme of the first rule of d. Both new rules go to the front, so that getTABMENT finds
  // this TABMENT before one already in d.
  if (t.kind() != tbt_kind::Tag0) {
    root = Tag0("ROOT", t);
    rules.insert(rules.begin(),
                 {{"ROOT", d.empty() ? Empty_s : d.front().second}, {"TABMENT", Inj("ROOT")}});
  }
  const std::string n = getTABMENT(rules);
  dtd shown = filter_dtd(rules);
  // Happens when a single tag holds a base value: its rule and TABMENT are both filtered out. One
  // rule for n then keeps a row in the scheme table.
  if (shown.empty()) shown = {{n, Inj("")}};
  const Tabment scheme_rows = dtd2tbt(shown);
  const xml_tree scheme_table = tbt2html_table(Scheme_util::dtd_t(scheme_rows), scheme_rows, meta);

  xml_tree data;
  const Tabment& content = root.tag_tbt();
  // The order of the tests matters: el() is read once the content is known to be a value, and
  // as_text() once that value is a text. An empty text under another tag still goes through the
  // table generator.
  const bool empty_text = (root.tag_name() == "ROOT" || root.tag_name() == "root") &&
                          content.kind() == tbt_kind::El_tab &&
                          (content.el().kind() == value_kind::String_v ||
                           content.el().kind() == value_kind::Stringi_v) &&
                          content.el().as_text().empty();
  data = empty_text ? Text("") : tbt2html_table(rules, root, meta);

  std::vector<xml_tree> help;
  // The break goes in front of each line but the first, so four lines get three breaks.
  for (size_t i = 0; i < std::size(key_help); ++i) {
    if (i > 0) help.push_back(Element("br", {}, Empty));
    help.push_back(Text(key_help[i]));
  }
  // The script element holds a Text node because Empty would make it self-closing; a browser
  // reading the page as HTML ignores that slash and takes what follows as script.
  xml_tree head = Children(
      {Element("script", {{"type", "text/javascript"}, {"src", "web/tableedit.js"}}, Text("")),
       Element("style", {{"text", "text/css"}}, Text(edit_style))});
  xml_tree body = Children({
      Element("div",
              {{"style", "background-color:lightyellow;position:absolute;top:10px;right:10px"}},
              Children(std::move(help))),
      Element("table", {{"style", "float:left"}},
              Element("tr", {},
                      Children({Element("th", {}, Text("filename")),
                                Element("td", {{"id", "filename"}}, Text("noname.xml"))}))),
      Element("input", {{"type", "button"}, {"value", "save"}}, Empty),
      Element("div", {{"id", "dtd"}}, scheme_table),
      Element("hr", {}, Empty),
      Element("div", {{"id", "table"}},
              Element("table", {},
                      Children({Element("tr", {{"class", "TBT2"}}, Element("th", {}, Text(n))),
                                Element("td", {}, std::move(data))}))),
  });
  return page(std::move(head), {}, std::move(body));
}

std::string edit_of_tabment(const std::string& meta, const Tabment& t, const dtd& d) {
  return xml2string(tbt2edit(t, d, meta));
}

}  // namespace Htmlprint
