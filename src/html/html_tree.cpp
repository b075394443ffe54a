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
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "core/util/run_limits.hpp"
#include "html/htmlprint.hpp"

namespace Htmlprint {

namespace {

// Nodes that keep their characters in the same block as the node: the
// block is allocated by size and freed by the class's own delete.
template <class Node>
void* node_block(size_t extra) {
  return ::operator new(sizeof(Node) + extra);
}

struct Text_node final : Xml_node {
  static void operator delete(void* p) { ::operator delete(p); }
  explicit Text_node(std::string_view s)
      : Xml_node(xml_kind::Text), len(static_cast<uint32_t>(s.size())) {
    if (!s.empty()) std::memcpy(chars(), s.data(), s.size());
  }
  char* chars() { return reinterpret_cast<char*>(this + 1); }
  std::string_view text() const { return {reinterpret_cast<const char*>(this + 1), len}; }
  uint32_t len;
};

struct Children_node final : Xml_node {
  explicit Children_node(std::vector<xml_tree> l)
      : Xml_node(xml_kind::Children), kids(std::move(l)) {}
  std::vector<xml_tree> kids;
};

// The nodes of a source; `kids` is filled the first time the children are
// asked for (by the one thread that builds the page).
struct Made_children_node final : Xml_node {
  explicit Made_children_node(node_source s) : Xml_node(xml_kind::Children), source(std::move(s)) { made = true; }
  node_source source;
  mutable std::optional<std::vector<xml_tree>> kids;
  const std::vector<xml_tree>& all() const {
    if (!kids) {
      std::vector<xml_tree> l;
      source([&l](xml_tree x) { l.push_back(std::move(x)); });
      kids = std::move(l);
    }
    return *kids;
  }
};

const Made_children_node* made_node(const xml_tree& t, const Xml_node* n) {
  return t.kind() == xml_kind::Children && n->made ? static_cast<const Made_children_node*>(n) : nullptr;
}

// Layout after the node: ends[0] is the length of the name, ends[2i + 1]
// and ends[2i + 2] the ends of the name and value of attribute i, all as
// offsets into the characters that follow the ends.
struct Element_node final : Xml_node {
  static void operator delete(void* p) { ::operator delete(p); }
  Element_node(xml_tree c, uint32_t n)
      : Xml_node(xml_kind::Element), content(std::move(c)), nattrs(n) {}
  uint32_t* ends() { return reinterpret_cast<uint32_t*>(this + 1); }
  const uint32_t* ends() const { return reinterpret_cast<const uint32_t*>(this + 1); }
  const char* chars() const { return reinterpret_cast<const char*>(ends() + 1 + 2 * nattrs); }
  char* chars() { return reinterpret_cast<char*>(ends() + 1 + 2 * nattrs); }
  xml_tree content;
  uint32_t nattrs;
};

uint32_t checked_size(size_t n) {
  if (n > 0xFFFFFFFFu) throw Velk::Invalid_argument("xml_tree: text too long");
  return static_cast<uint32_t>(n);
}

// An element of the name and the attributes given by count and accessor.
template <class Get>
xml_tree make_element(std::string_view name, size_t n, Get get, xml_tree content) {
  size_t chars = name.size();
  for (size_t i = 0; i < n; ++i) chars += get(i).first.size() + get(i).second.size();
  checked_size(chars);
  const size_t ends_bytes = sizeof(uint32_t) * (1 + 2 * n);
  void* block = node_block<Element_node>(ends_bytes + chars);
  auto* e = new (block) Element_node(std::move(content), static_cast<uint32_t>(n));
  uint32_t* ends = e->ends();
  char* out = e->chars();
  uint32_t at = 0;
  const auto put = [&](std::string_view s) {
    if (!s.empty()) std::memcpy(out + at, s.data(), s.size());
    at += static_cast<uint32_t>(s.size());
  };
  put(name);
  ends[0] = at;
  for (size_t i = 0; i < n; ++i) {
    const auto [k, v] = get(i);
    put(k);
    ends[2 * i + 1] = at;
    put(v);
    ends[2 * i + 2] = at;
  }
  return xml_tree(Velk::Rc<const Xml_node>(e));
}

// The entity of a byte that must be escaped, or null.
const char* entity_of(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

// The bytes entity_of escapes, for the loops that pass over the others.
constexpr auto escaped_byte = [] {
  std::array<bool, 256> t{};
  for (const unsigned char c : {'&', '<', '>', '"', '\''}) t[c] = true;
  return t;
}();

bool needs_entity(char c) { return escaped_byte[static_cast<unsigned char>(c)]; }

template <class Out>
void append_escaped(Out& out, std::string_view s) {
  size_t from = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!needs_entity(s[i])) continue;
    out.append(s.data() + from, i - from);
    out.append(entity_of(s[i]));
    from = i + 1;
  }
  out.append(s.data() + from, s.size() - from);
}

// The longest entity: the room a byte may take escaped.
constexpr size_t entity_room = 6;

// Whether one of the eight bytes of x is one that entity_of escapes: a
// byte equal to c makes x ^ (c in every byte) hold a zero byte.
bool entity_among(uint64_t x) {
  constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  const auto zero_byte = [](uint64_t v) { return (v - ones) & ~v & highs; };
  return (zero_byte(x ^ (ones * '&')) | zero_byte(x ^ (ones * '<')) | zero_byte(x ^ (ones * '>')) |
          zero_byte(x ^ (ones * '"')) | zero_byte(x ^ (ones * '\''))) != 0;
}

// s escaped at o (room for entity_room bytes a byte); the end written.
// Eight bytes without an entity at a time go as they are.
char* put_escaped(char* o, std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p != end) {
    if (end - p >= 8) {
      uint64_t x = 0;
      std::memcpy(&x, p, 8);
      if (!entity_among(x)) {
        std::memcpy(o, &x, 8);
        o += 8;
        p += 8;
        continue;
      }
    }
    const char c = *p++;
    if (!needs_entity(c)) {
      *o++ = c;
      continue;
    }
    const char* e = entity_of(c);
    const size_t n = std::char_traits<char>::length(e);
    std::memcpy(o, e, n);
    o += n;
  }
  return o;
}

char* put(char* o, std::string_view s) {
  std::memcpy(o, s.data(), s.size());
  return o + s.size();
}

size_t escaped_size(std::string_view s) {
  size_t n = s.size();
  for (const char c : s)
    if (needs_entity(c)) n += std::char_traits<char>::length(entity_of(c)) - 1;
  return n;
}

template <class Out, class List>
void append_attrs(Out& out, const List& a) {
  for (size_t i = 0; i < a.size(); ++i) {
    const auto& [n, v] = a[i];
    out.push_back(' ');
    out.append(n);
    out.append("=\"");
    append_escaped(out, v);
    out.push_back('"');
  }
}

// The length of the text write gives for the tree, so that the page is
// written into one buffer of its final size.
size_t measure(size_t indent, const xml_tree& t, int depth) {
  Types::check_depth(depth, "xml2string");
  switch (t.kind()) {
    case xml_kind::Empty:
      return 0;
    case xml_kind::Text:
      return escaped_size(t.text());
    case xml_kind::Children: {
      size_t n = 0;
      if (t.made_source() != nullptr) {
        size_t i = 0;
        (*t.made_source())([&](xml_tree c) {
          if ((++i & 0xFFF) == 0) Run_limits::safe_point();
          n += measure(indent, c, depth + 1);
        });
        return n;
      }
      for (size_t i = 0; i < t.children().size(); ++i) {
        if ((i & 0xFFF) == 0xFFF) Run_limits::safe_point();
        n += measure(indent, t.children()[i], depth + 1);
      }
      return n;
    }
    case xml_kind::Element:
      break;
  }
  size_t n = indent + 1 + t.name().size();
  const attribute_list a = t.attrs();
  for (size_t i = 0; i < a.size(); ++i) n += 4 + a[i].first.size() + escaped_size(a[i].second);
  const xml_tree& c = t.content();
  // "/>\n"; ">", the text, "</", the name, ">\n"; ">\n", the content, the
  // indent, "</", the name, ">\n".
  if (c.kind() == xml_kind::Empty) return n + 3;
  if (c.kind() == xml_kind::Text) return n + 1 + escaped_size(c.text()) + 4 + t.name().size();
  return n + 2 + measure(indent + 4, c, depth + 1) + indent + 4 + t.name().size();
}

// The tree with its element lines starting with the indent: the given
// text, then as many blanks as deeper levels ask for.
template <class Out>
struct Writer {
  Out& out;
  const std::string& indent;
  uint64_t steps = 0;
  // An element's start tag, and its text and end tag where its content is
  // a text, made here and appended in one piece.
  std::string line{};

  // The start tag of t (indented), at the start of `line`, with room for
  // `more` bytes behind it; the end written.
  char* start_tag(size_t deeper, const xml_tree& t, size_t more) {
    const std::string_view name = t.name();
    const attribute_list a = t.attrs();
    size_t room = indent.size() + deeper + 1 + name.size() + more;
    for (size_t i = 0; i < a.size(); ++i) room += 4 + a[i].first.size() + entity_room * a[i].second.size();
    if (line.size() < room) line.resize(std::max(room, 2 * line.size()));
    char* o = put(line.data(), indent);
    std::memset(o, ' ', deeper);
    o += deeper;
    *o++ = '<';
    o = put(o, name);
    for (size_t i = 0; i < a.size(); ++i) {
      *o++ = ' ';
      o = put(o, a[i].first);
      *o++ = '=';
      *o++ = '"';
      o = put_escaped(o, a[i].second);
      *o++ = '"';
    }
    return o;
  }

  void put_indent(size_t deeper) {
    out.append(indent);
    out.append(deeper, ' ');
  }

  void write(size_t deeper, const xml_tree& t, int depth) {
    Types::check_depth(depth, "xml2string");
    switch (t.kind()) {
      case xml_kind::Empty:
        return;
      case xml_kind::Text:
        append_escaped(out, t.text());
        return;
      case xml_kind::Children:
        if (t.made_source() != nullptr) {
          (*t.made_source())([&](xml_tree c) {
            if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
            write(deeper, c, depth + 1);
          });
          return;
        }
        for (const xml_tree& c : t.children()) {
          if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
          write(deeper, c, depth + 1);
        }
        return;
      case xml_kind::Element:
        break;
    }
    const xml_tree& c = t.content();
    if (c.kind() == xml_kind::Empty) {
      char* o = start_tag(deeper, t, 3);
      o = put(o, "/>\n");
      out.append(line.data(), static_cast<size_t>(o - line.data()));
      return;
    }
    if (c.kind() == xml_kind::Text) {
      const std::string_view text = c.text();
      char* o = start_tag(deeper, t, 1 + entity_room * text.size() + 4 + t.name().size());
      *o++ = '>';
      o = put_escaped(o, text);
      o = put(o, "</");
      o = put(o, t.name());
      o = put(o, ">\n");
      out.append(line.data(), static_cast<size_t>(o - line.data()));
      return;
    }
    char* o = start_tag(deeper, t, 2);
    o = put(o, ">\n");
    out.append(line.data(), static_cast<size_t>(o - line.data()));
    write(deeper + 4, c, depth + 1);
    put_indent(deeper);
    out.append("</");
    out.append(t.name());
    out.append(">\n");
  }
};

}  // namespace

// ------------------------------------------------------------ the tree

xml_kind xml_tree::kind() const { return n_ ? n_->kind : xml_kind::Empty; }

std::string_view xml_tree::text() const {
  if (kind() != xml_kind::Text) Types::assert_failure("html/xml");
  return static_cast<const Text_node*>(n_.get())->text();
}

const std::vector<xml_tree>& xml_tree::children() const {
  if (kind() != xml_kind::Children) Types::assert_failure("html/xml");
  if (const Made_children_node* m = made_node(*this, n_.get())) return m->all();
  return static_cast<const Children_node*>(n_.get())->kids;
}

const node_source* xml_tree::made_source() const {
  const Made_children_node* m = kind() == xml_kind::Children ? made_node(*this, n_.get()) : nullptr;
  return m == nullptr || m->kids ? nullptr : &m->source;
}

std::string_view xml_tree::name() const {
  if (kind() != xml_kind::Element) Types::assert_failure("html/xml");
  const auto* e = static_cast<const Element_node*>(n_.get());
  return {e->chars(), e->ends()[0]};
}

attribute_list xml_tree::attrs() const {
  if (kind() != xml_kind::Element) Types::assert_failure("html/xml");
  const auto* e = static_cast<const Element_node*>(n_.get());
  return attribute_list(e->ends(), e->chars(), e->nattrs);
}

const xml_tree& xml_tree::content() const {
  if (kind() != xml_kind::Element) Types::assert_failure("html/xml");
  return static_cast<const Element_node*>(n_.get())->content;
}

attributes attribute_list::to_vector() const {
  attributes out;
  out.reserve(n_);
  for (size_t i = 0; i < n_; ++i) out.emplace_back((*this)[i].first, (*this)[i].second);
  return out;
}

xml_tree Text(std::string_view s) {
  const uint32_t len = checked_size(s.size());
  void* block = node_block<Text_node>(len);
  return xml_tree(Velk::Rc<const Xml_node>(new (block) Text_node(s)));
}

xml_tree Children(std::vector<xml_tree> l) {
  return xml_tree(Velk::make_rc<const Children_node>(std::move(l)));
}

xml_tree Children_made(node_source source) {
  return xml_tree(Velk::make_rc<const Made_children_node>(std::move(source)));
}

xml_tree Element(std::string_view name, const attributes& a, xml_tree content) {
  return make_element(
      name, a.size(),
      [&](size_t i) -> std::pair<std::string_view, std::string_view> {
        return {a[i].first, a[i].second};
      },
      std::move(content));
}

xml_tree Element_class(std::string_view name, std::string_view cls, xml_tree content) {
  const std::pair<std::string_view, std::string_view> a{"class", cls};
  return make_element(
      name, 1, [&](size_t) { return a; }, std::move(content));
}

xml_tree with_content(const xml_tree& e, xml_tree content) {
  const attribute_list a = e.attrs();
  return make_element(
      e.name(), a.size(), [&](size_t i) { return a[i]; }, std::move(content));
}

// ------------------------------------------------------------ serialiser

std::string xml2string_(const std::string& indent, const xml_tree& t) {
  std::string out;
  append_xml(out, indent, t);
  return out;
}

void append_xml(std::string& out, const std::string& indent, const xml_tree& t) {
  out.reserve(out.size() + measure(indent.size(), t, 0));
  Writer<std::string>{out, indent}.write(0, t, 0);
}

// The sink takes the text as it comes: the rows are made once, written and
// let go of.
void append_xml(Answer::sink& out, const std::string& indent, const xml_tree& t) {
  Writer<Answer::sink>{out, indent}.write(0, t, 0);
}

std::string xml2string(const xml_tree& t) { return xml2string_("", t); }

std::vector<std::string> attrib2string_list(const attributes& a) {
  std::vector<std::string> out;
  out.reserve(a.size());
  for (const auto& p : a) {
    std::string s;
    append_attrs(s, attributes{p});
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
  if (static_cast<size_t>(start) < s.size())
    append_escaped(out, std::string_view(s).substr(static_cast<size_t>(start)));
  return out;
}

}  // namespace Htmlprint
