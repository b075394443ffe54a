// The document tree of the HTML writer and its one serialiser.
//
// Layout: an element with empty content is one self-closing line; with a
// text it is one line; with other content its start tag, its content four
// blanks deeper and its end tag each on lines of their own. A text inside a
// Children sequence is written bare (no indent, no line break).
//
// Escaping: the serialiser is the one place where text meets markup. Every
// text and every attribute value has & < > " ' replaced by entities, so
// data can never open a tag or end an attribute. Element and attribute
// names are written as given; the builders take them from fixed texts, and
// the one name a program may choose is checked where it is read.
#include <string_view>

#include "html/htmlprint.hpp"

namespace Htmlprint {

namespace {

struct Text_node : Xml_node {
  explicit Text_node(std::string s) : Xml_node(xml_kind::Text), text(std::move(s)) {}
  std::string text;
};

struct Children_node : Xml_node {
  explicit Children_node(std::vector<xml_tree> l) : Xml_node(xml_kind::Children), kids(std::move(l)) {}
  std::vector<xml_tree> kids;
};

struct Element_node : Xml_node {
  Element_node(std::string n, attributes a, xml_tree c)
      : Xml_node(xml_kind::Element), name(std::move(n)), attrs(std::move(a)), content(std::move(c)) {}
  std::string name;
  attributes attrs;
  xml_tree content;
};

// The entity of a byte that must be escaped, or null.
const char* entity_of(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
  }
}

void append_escaped(std::string& out, std::string_view s) {
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char* e = entity_of(s[i]);
    if (e == nullptr) continue;
    out.append(s.data() + from, i - from);
    out.append(e);
    from = i + 1;
  }
  out.append(s.data() + from, s.size() - from);
}

void append_attrs(std::string& out, const attributes& a) {
  for (const auto& [n, v] : a) {
    out.push_back(' ');
    out.append(n);
    out.append("=\"");
    append_escaped(out, v);
    out.push_back('"');
  }
}

// The tree with its element lines starting with the indent.
void write(std::string& out, const std::string& indent, const xml_tree& t, int depth) {
  Types::check_depth(depth, "xml2string");
  switch (t.kind()) {
    case xml_kind::Empty: return;
    case xml_kind::Text: append_escaped(out, t.text()); return;
    case xml_kind::Children:
      for (const xml_tree& c : t.children()) write(out, indent, c, depth + 1);
      return;
    case xml_kind::Element: break;
  }
  const xml_tree& c = t.content();
  out.append(indent);
  out.push_back('<');
  out.append(t.name());
  append_attrs(out, t.attrs());
  if (c.kind() == xml_kind::Empty) {
    out.append("/>\n");
    return;
  }
  if (c.kind() == xml_kind::Text) {
    out.push_back('>');
    append_escaped(out, c.text());
  } else {
    out.append(">\n");
    write(out, indent + "    ", c, depth + 1);
    out.append(indent);
  }
  out.append("</");
  out.append(t.name());
  out.append(">\n");
}

}  // namespace

// ------------------------------------------------------------ the tree

xml_kind xml_tree::kind() const { return n_ ? n_->kind : xml_kind::Empty; }

const std::string& xml_tree::text() const {
  if (kind() != xml_kind::Text) Types::assert_failure("html/xml");
  return static_cast<const Text_node*>(n_.get())->text;
}

const std::vector<xml_tree>& xml_tree::children() const {
  if (kind() != xml_kind::Children) Types::assert_failure("html/xml");
  return static_cast<const Children_node*>(n_.get())->kids;
}

const std::string& xml_tree::name() const {
  if (kind() != xml_kind::Element) Types::assert_failure("html/xml");
  return static_cast<const Element_node*>(n_.get())->name;
}

const attributes& xml_tree::attrs() const {
  if (kind() != xml_kind::Element) Types::assert_failure("html/xml");
  return static_cast<const Element_node*>(n_.get())->attrs;
}

const xml_tree& xml_tree::content() const {
  if (kind() != xml_kind::Element) Types::assert_failure("html/xml");
  return static_cast<const Element_node*>(n_.get())->content;
}

xml_tree Text(std::string s) { return xml_tree(Velk::make_rc<const Text_node>(std::move(s))); }

xml_tree Children(std::vector<xml_tree> l) { return xml_tree(Velk::make_rc<const Children_node>(std::move(l))); }

xml_tree Element(std::string name, attributes a, xml_tree content) {
  return xml_tree(Velk::make_rc<const Element_node>(std::move(name), std::move(a), std::move(content)));
}

// ------------------------------------------------------------ serialiser

std::string xml2string_(const std::string& indent, const xml_tree& t) {
  std::string out;
  write(out, indent, t, 0);
  return out;
}

std::string xml2string(const xml_tree& t) { return xml2string_("", t); }

std::vector<std::string> attrib2string_list(const attributes& a) {
  std::vector<std::string> out;
  out.reserve(a.size());
  for (const auto& p : a) {
    std::string s;
    append_attrs(s, {p});
    out.push_back(std::move(s));
  }
  return out;
}

std::string attrib2string(const attributes& a) {
  std::string out;
  append_attrs(out, a);
  return out;
}

std::pair<int64_t, std::string> find_token(const std::string& s, int64_t start) {
  for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < s.size(); ++i) {
    if (const char* e = entity_of(s[i])) return {static_cast<int64_t>(i), e};
  }
  return {-1, ""};
}

std::string xml_str(const std::string& s, int64_t start) {
  std::string out;
  if (start < 0) start = 0;
  if (static_cast<size_t>(start) < s.size()) append_escaped(out, std::string_view(s).substr(static_cast<size_t>(start)));
  return out;
}

}  // namespace Htmlprint
