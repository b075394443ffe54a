// Element tree and DTD adapters over libxml2.
#include "io/xml/xml.hpp"

#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "io/xml/maketbt.hpp"
#include "io/xml/xml_lib.hpp"
#include "core/types/types.hpp"
#include "core/util/base/exn.hpp"
#include "core/util/util.hpp"

namespace Xml {

// ------------------------------------------------------------ element tree

xml Element(std::string name, std::vector<std::pair<std::string, std::string>> attrs,
            std::vector<xml> children) {
  return xml{xml::kind_t::Element, std::move(name), std::move(attrs), std::move(children)};
}
xml PCData(std::string text) { return xml{xml::kind_t::PCData, std::move(text), {}, {}}; }

void append_escaped(std::string& out, std::string_view s) {
  // The bytes that become entities; most texts hold none.
  static constexpr auto special = [] {
    std::array<bool, 256> t{};
    for (const unsigned char c : {'<', '>', '\'', '"', '&', '\r'}) t[c] = true;
    return t;
  }();
  size_t plain = 0;  // the bytes from here on need no entity so far
  for (size_t i = 0; i < s.size(); ++i) {
    if (!special[static_cast<unsigned char>(s[i])]) continue;
    const char* entity = nullptr;
    switch (s[i]) {
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '\'':
        entity = "&apos;";
        break;
      case '"':
        entity = "&quot;";
        break;
      case '&':
        // Also before "#": a text that holds "&#8230;" is these seven
        // characters, and reads back as them.
        entity = "&amp;";
        break;
      default:
        // A carriage return: a parser turns it into a line feed; the
        // reference keeps it.
        entity = "&#13;";
        break;
    }
    out.append(s.data() + plain, i - plain);
    out += entity;
    plain = i + 1;
  }
  out.append(s.data() + plain, s.size() - plain);
}

std::string escape_text(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  append_escaped(out, s);
  return out;
}

// An attribute as " name=\"value\"". The value is escaped like a text, so a
// double quote becomes "&quot;" and the document stays well formed; line
// ends and tabs become character references, which a reader would
// otherwise turn into blanks.
void append_attr(std::string& out, const std::string& name, const std::string& value) {
  out += ' ';
  out += name;
  out += "=\"";
  for (const char c : escape_text(value)) {
    switch (c) {
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
        out += "&#9;";
        break;
      default:
        out += c;
    }
  }
  out += '"';
}

namespace {

// The length of the UTF-8 sequence at s[i] and its character, or 0 where
// the bytes there are no UTF-8 (a stray continuation byte, a sequence cut
// short, an overlong form, a surrogate, beyond U+10FFFF).
size_t utf8_at(std::string_view s, size_t i, uint32_t& c) {
  const auto b = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char first = b(i);
  size_t n = 0;
  uint32_t min = 0;
  if (first < 0x80) {
    c = first;
    return 1;
  }
  if ((first & 0xE0) == 0xC0) {
    n = 2;
    c = first & 0x1F;
    min = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    n = 3;
    c = first & 0x0F;
    min = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    n = 4;
    c = first & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

std::string hex_byte(unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[c >> 4] + digits[c & 0xF];
}

std::string code_point(uint32_t c) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) out += digits[(c >> shift) & 0xF];
  return "U+" + out;
}

// A byte that needs no closer look: printable ASCII, tab, line feed or
// carriage return.
bool plain_byte(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r'; }

// The first character of s that XML has not, or the first bytes that are
// no UTF-8: the cause in words.
std::optional<std::string> first_bad_character(std::string_view s, const char* what) {
  for (size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (plain_byte(byte) || byte == 0x7F) {
      ++i;
      continue;
    }
    uint32_t c = 0;
    const size_t n = utf8_at(s, i, c);
    const std::string place = " an Stelle " + std::to_string(i + 1);
    if (n == 0)
      return std::string(what) + " ist kein UTF-8: das Byte " + hex_byte(byte) + place +
             " beginnt kein Zeichen";
    if (c < 0x20)
      return std::string(what) + " enthaelt das Steuerzeichen " + code_point(c) + place +
             ", das XML nicht darstellen kann";
    if (c == 0xFFFE || c == 0xFFFF)
      return std::string(what) + " enthaelt das Zeichen " + code_point(c) + place +
             ", das XML nicht darstellen kann";
    i += n;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unwritable_text(std::string_view s, bool read_back) {
  if (read_back && s.size() > XML_MAX_TEXT_LENGTH)
    return "der Text ist laenger als die " + std::to_string(XML_MAX_TEXT_LENGTH) +
           " Bytes, die ein XML-Leser in einem Text nimmt";
  for (const char c : s)
    if (!plain_byte(static_cast<unsigned char>(c))) return first_bad_character(s, "der Text");
  return std::nullopt;
}

bool copy_plain_text(char* out, std::string_view s, bool read_back) {
  // The bytes copied as they are: printable ASCII but the five that become
  // entities, tab and line feed (a carriage return becomes one).
  static constexpr auto plain = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x7F; ++c) t[c] = true;
    for (const unsigned char c : {'<', '>', '\'', '"', '&'}) t[c] = false;
    t['\t'] = true;
    t['\n'] = true;
    return t;
  }();
  if (read_back && s.size() > XML_MAX_TEXT_LENGTH) return false;
  const char* p = s.data();
  const char* const end = p + s.size();
  unsigned char ok = 1;
  for (; p != end; ++p, ++out) {
    const auto c = static_cast<unsigned char>(*p);
    *out = static_cast<char>(c);
    ok &= static_cast<unsigned char>(plain[c]);
  }
  return ok != 0;
}

std::optional<std::string> unwritable_name(std::string_view s, bool read_back) {
  if (read_back && s.size() > XML_MAX_NAME_LENGTH)
    return "der Name ist laenger als die " + std::to_string(XML_MAX_NAME_LENGTH) +
           " Bytes, die ein XML-Leser in einem Namen nimmt";
  return first_bad_character(s, "der Name");
}

std::string shown_text(std::string_view s) {
  constexpr size_t shown = 40;
  std::string out;
  size_t i = 0;
  while (i < s.size() && i < shown) {
    const auto byte = static_cast<unsigned char>(s[i]);
    uint32_t c = 0;
    const size_t n = byte < 0x80 ? 1 : utf8_at(s, i, c);
    if (n == 0 || (byte < 0x20) || byte == 0x7F) {
      out += "\\x" + hex_byte(byte).substr(2);
      ++i;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  if (i < s.size()) out += "...";
  return out;
}

std::string attribute_value(std::string_view raw) {
  static constexpr std::pair<std::string_view, char> predefined[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\t' || c == '\n' || c == '\r') {
      out += ' ';
      continue;
    }
    const size_t semi = c == '&' ? raw.find(';', i + 1) : std::string_view::npos;
    if (semi == std::string_view::npos) {
      out += c;
      continue;
    }
    const std::string_view ref = raw.substr(i + 1, semi - i - 1);
    if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string digits(ref.substr(hex ? 2 : 1));
      char* end = nullptr;
      const long code = std::strtol(digits.c_str(), &end, hex ? 16 : 10);
      xmlChar buf[8] = {};
      if (!digits.empty() && *end == '\0' && code > 0 && code <= 0x10FFFF) {
        out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(Xml_lib::api().xmlCopyCharMultiByte(buf, static_cast<int>(code))));
        i = semi;
        continue;
      }
    }
    const auto* p = std::find_if(std::begin(predefined), std::end(predefined),
                                 [ref](const auto& e) { return e.first == ref; });
    if (p == std::end(predefined)) {
      out += c;
      continue;
    }
    out += p->second;
    i = semi;
  }
  return out;
}

std::optional<std::string> utf8_of_utf16(const std::string& text, const std::string& source) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.size() < 2) return std::nullopt;
  bool little = false;
  size_t from = 0;
  if (byte(0) == 0xFF && byte(1) == 0xFE) {
    little = true;
    from = 2;
  } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
    from = 2;
  } else if (byte(0) == '<' && byte(1) == 0) {
    little = true;
  } else if (!(byte(0) == 0 && byte(1) == '<')) {
    return std::nullopt;
  }
  const std::string encoding = little ? "UTF-16LE" : "UTF-16BE";
  if ((text.size() - from) % 2 != 0) raise(source + ": the document in " + encoding + " ends in half a character");
  std::string out;
  out.reserve(text.size() / 2 + text.size() / 8);
  const auto unit = [&](size_t i) -> uint32_t {
    return little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1);
  };
  for (size_t i = from; i < text.size(); i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < text.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      raise(source + ": the document in " + encoding + " holds a lone surrogate at byte " + std::to_string(i));
    }
    xmlChar buf[8] = {};
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(Xml_lib::api().xmlCopyCharMultiByte(buf, static_cast<int>(c))));
  }
  return out;
}

namespace {

void put_attrs(std::string& out, const xml& x) {
  for (const auto& [n, v] : x.attrs) append_attr(out, n, v);
}

void put_compact(std::string& out, const xml& x, int depth) {
  Types::check_depth(depth, "Xml.to_string");
  if (!x.is_element()) {
    out += escape_text(x.text());
    return;
  }
  out += '<';
  out += x.name;
  put_attrs(out, x);
  if (x.children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  for (const xml& c : x.children) put_compact(out, c, depth + 1);
  out += "</";
  out += x.name;
  out += '>';
}

void put_fmt(std::string& out, const std::string& tab, const xml& x, int depth) {
  Types::check_depth(depth, "Xml.to_string_fmt");
  if (!x.is_element()) {
    append_escaped(out, x.text());
    return;
  }
  out += tab;
  out += '<';
  out += x.name;
  put_attrs(out, x);
  if (x.children.empty()) {
    out += "/>";
    return;
  }
  if (x.children.size() == 1 && !x.children.front().is_element()) {
    out += '>';
    append_escaped(out, x.children.front().text());
    out += "</";
    out += x.name;
    out += '>';
    return;
  }
  out += ">\n";
  const std::string inner = tab + "  ";
  for (const xml& c : x.children) {
    put_fmt(out, inner, c, depth + 1);
    out += '\n';
  }
  out += tab;
  out += "</";
  out += x.name;
  out += '>';
}

}  // namespace

std::string to_string(const xml& x) {
  std::string out;
  put_compact(out, x, 0);
  return out;
}

std::string to_string_fmt(const xml& x) {
  std::string out;
  put_fmt(out, "", x, 0);
  return out;
}

// ------------------------------------------------- names of siblings

namespace {

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

const std::string* sibling_names::clash(const std::string& n) {
  for (const std::string& k : known_)
    if (k == n) return nullptr;
  const auto [it, added] = by_upper_.emplace(upper_ascii(n), n);
  if (!added) return it->second == n ? nullptr : &it->second;
  if (known_.size() < 16) known_.push_back(n);
  return nullptr;
}

void case_clash(const std::string& a, const std::string& b, const std::string& kind,
                const std::string& where) {
  throw Velk::Fehler("xml: the " + kind + "s \"" + a + "\" and \"" + b + "\" of " + where +
                     " differ only in letter case; names are read in upper case, so one would hide the other");
}

// ------------------------------------------------------------- DTD items

dtd_child DTDTag(std::string n) { return dtd_child{dtd_child::kind_t::Tag, std::move(n), {}}; }
dtd_child DTDPCData() { return dtd_child{dtd_child::kind_t::PCData, {}, {}}; }
dtd_child DTDOptional(dtd_child c) {
  return dtd_child{dtd_child::kind_t::Optional, {}, {std::move(c)}};
}
dtd_child DTDZeroOrMore(dtd_child c) {
  return dtd_child{dtd_child::kind_t::ZeroOrMore, {}, {std::move(c)}};
}
dtd_child DTDOneOrMore(dtd_child c) {
  return dtd_child{dtd_child::kind_t::OneOrMore, {}, {std::move(c)}};
}
dtd_child DTDChoice(std::vector<dtd_child> l) {
  return dtd_child{dtd_child::kind_t::Choice, {}, std::move(l)};
}
dtd_child DTDChildren(std::vector<dtd_child> l) {
  return dtd_child{dtd_child::kind_t::Children, {}, std::move(l)};
}

namespace {

using ck = dtd_child::kind_t;

bool is_wrapper(const dtd_child& c) {
  return c.kind == ck::Optional || c.kind == ck::ZeroOrMore || c.kind == ck::OneOrMore;
}
bool is_group(const dtd_child& c) { return c.kind == ck::Choice || c.kind == ck::Children; }

const char* mark_of(const dtd_child& c) {
  switch (c.kind) {
    case ck::Optional:
      return "?";
    case ck::ZeroOrMore:
      return "*";
    case ck::OneOrMore:
      return "+";
    default:
      return "";
  }
}

std::string child_text(const dtd_child& c, int depth) {
  Types::check_depth(depth, "Xml.to_string_child");
  switch (c.kind) {
    case ck::Tag:
      return c.name;
    case ck::PCData:
      return "#PCDATA";
    case ck::Optional:
    case ck::ZeroOrMore:
    case ck::OneOrMore:
      return child_text(c.parts.front(), depth + 1) + mark_of(c);
    case ck::Choice:
    case ck::Children: {
      if (c.parts.size() == 1) return child_text(c.parts.front(), depth + 1);
      std::string out = "(";
      const char* sep = c.kind == ck::Choice ? "|" : ",";
      for (size_t i = 0; i < c.parts.size(); ++i) {
        if (i > 0) out += sep;
        out += child_text(c.parts[i], depth + 1);
      }
      return out + ")";
    }
  }
  return {};
}

// The model of an element declaration: the wrappers' marks go behind the
// core, inside parentheses unless the core is a group of other than one.
std::string element_model(const dtd_child& c) {
  const dtd_child* core = &c;
  std::vector<const char*> marks;  // outermost first
  while (is_wrapper(*core)) {
    marks.push_back(mark_of(*core));
    core = &core->parts.front();
  }
  std::string m;
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) m += *it;
  if (is_group(*core) && core->parts.size() != 1) return child_text(*core, 0) + m;
  return "(" + child_text(*core, 0) + m + ")";
}

std::string default_text(const dtd_attr_default& d) {
  switch (d.kind) {
    case dtd_attr_default::kind_t::Required:
      return "#REQUIRED";
    case dtd_attr_default::kind_t::Implied:
      return "#IMPLIED";
    case dtd_attr_default::kind_t::Default:
      return "\"" + d.value + "\"";
    case dtd_attr_default::kind_t::Fixed:
      return "#FIXED \"" + d.value + "\"";
  }
  return {};
}

}  // namespace

std::string to_string_child(const dtd_child& c) { return child_text(c, 0); }

std::string to_string_dtd_item(const dtd_item& d) {
  if (d.kind == dtd_item::kind_t::Attribute)
    return "<!ATTLIST " + d.element + " " + d.attribute + " " + d.attr_type + " " +
           default_text(d.def) + ">";
  std::string model;
  switch (d.content.kind) {
    case dtd_element_type::kind_t::Empty:
      model = "EMPTY";
      break;
    case dtd_element_type::kind_t::Any:
      model = "ANY";
      break;
    case dtd_element_type::kind_t::Child:
      model = element_model(d.content.child);
      break;
  }
  return "<!ELEMENT " + d.element + " " + model + ">";
}

// --------------------------------------------------------------- failures

void raise(const std::string& text) { throw Maketbt::XML_Exception(text); }
void raise_at(const std::string& text, int64_t line) { throw Maketbt::XML_Exception_at(text, line); }

// ------------------------------------------------------ libxml2 settings

void secure_libxml() { Xml_lib::api(); }

// --------------------------------------------------------- document parse

namespace {

struct error_log {
  std::vector<std::string> messages;
  int64_t first_line = 0;  // the line of the first message

  // A message repeated at once (an entity expansion stopped at every level
  // of its nesting) is kept once.
  void add(std::string m) {
    if (messages.size() >= 10 || (!messages.empty() && messages.back() == m)) return;
    messages.push_back(std::move(m));
  }
};

std::string trim_end(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

void collect_error(void* user, xmlErrorPtr err) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(user);
  if (ctxt == nullptr || ctxt->_private == nullptr || err == nullptr) return;
  if (err->level < XML_ERR_ERROR) return;
  auto* log = static_cast<error_log*>(ctxt->_private);
  if (log->messages.empty()) log->first_line = err->line;
  log->add("line " + std::to_string(err->line) + ": " +
           trim_end(err->message != nullptr ? err->message : "unknown error"));
}

// Errors that libxml2 raises outside the parser context (I/O, memory) go to
// the thread's handler; while a document is read they land in its log too,
// so that nothing is written to the console.
void collect_global(void* user, xmlErrorPtr err) {
  auto* log = static_cast<error_log*>(user);
  if (log == nullptr || err == nullptr || err->level < XML_ERR_ERROR) return;
  log->add("line " + std::to_string(err->line) + ": " +
           trim_end(err->message != nullptr ? err->message : "unknown error"));
}

struct global_route {
  explicit global_route(error_log* log) { Xml_lib::api().xmlSetStructuredErrorFunc(log, collect_global); }
  ~global_route() { Xml_lib::api().xmlSetStructuredErrorFunc(nullptr, nullptr); }
  global_route(const global_route&) = delete;
  global_route& operator=(const global_route&) = delete;
};

struct ctxt_free {
  void operator()(xmlParserCtxtPtr c) const { Xml_lib::api().xmlFreeParserCtxt(c); }
};
struct doc_free {
  void operator()(xmlDocPtr d) const { Xml_lib::api().xmlFreeDoc(d); }
};
using doc_ptr = std::unique_ptr<xmlDoc, doc_free>;

}  // namespace

bool valid_utf8_without_nul(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0) return false;
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

namespace {

// Parses a document safely. Texts whose bytes are UTF-8 are read as UTF-8
// whatever their declaration says (earlier versions declared ISO-8859-1 and
// wrote UTF-8); other texts are read as their declaration says. Internal
// entities are expanded in place under libxml2's limits on expansion (no
// huge mode): a document that would grow beyond them is not well formed.
doc_ptr read_doc(const std::string& text) {
  secure_libxml();
  if (text.size() > static_cast<size_t>(INT_MAX)) raise("document too large");
  std::unique_ptr<xmlParserCtxt, ctxt_free> ctxt(Xml_lib::api().xmlNewParserCtxt());
  if (!ctxt) raise("libxml: can't allocate memory");
  error_log log;
  const global_route route(&log);
  ctxt->_private = &log;
  ctxt->sax->serror = collect_error;
  int options = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOENT;
  const char* encoding = nullptr;
  if (valid_utf8_without_nul(text)) {
    encoding = "UTF-8";
    options |= XML_PARSE_IGNORE_ENC;
  }
  doc_ptr doc(Xml_lib::api().xmlCtxtReadMemory(ctxt.get(), text.data(), static_cast<int>(text.size()), nullptr,
                                encoding, options));
  const bool ok = doc && ctxt->wellFormed;
  ctxt->_private = nullptr;
  if (!ok) {
    if (log.messages.empty()) raise("document not well formed");
    raise_at("document not well formed: " + Util::join(log.messages, "; "), log.first_line);
  }
  return doc;
}

std::string qualified(const xmlNs* ns, const xmlChar* name) {
  std::string n = name != nullptr ? reinterpret_cast<const char*>(name) : "";
  if (ns != nullptr && ns->prefix != nullptr)
    return reinterpret_cast<const char*>(ns->prefix) + (":" + n);
  return n;
}

std::string node_text(const xmlNode* n) {
  return n->content != nullptr ? reinterpret_cast<const char*>(n->content) : "";
}

// The text of an attribute value (texts only; entity references are
// expanded while the document is read).
std::string attr_value(const xmlAttr* a) {
  std::string v;
  for (const xmlNode* c = a->children; c != nullptr; c = c->next) {
    if (c->type == XML_TEXT_NODE) v += node_text(c);
  }
  return v;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Blanks and line ends in front of a text are dropped; a text of them only
// gives no node.
void add_text(std::vector<xml>& out, std::string t) {
  size_t i = 0;
  while (i < t.size() && blank(t[i])) ++i;
  if (i == t.size()) return;
  out.push_back(PCData(t.substr(i)));
}

// The element names from the document element down to one element.
struct element_path {
  const element_path* up;
  const std::string* name;
};

std::string path_text(const element_path& p) {
  return (p.up != nullptr ? path_text(*p.up) : std::string()) + "/" + *p.name;
}

// Each child of n is freed as soon as it is converted, so that the
// document and its converted twin are never both held whole.
xml convert(xmlNode* n, int depth, const element_path* up) {
  Types::check_depth(depth, "Xml.parse_string");
  const std::string name = qualified(n->ns, n->name);
  const element_path self{up, &name};
  sibling_names attr_names;
  sibling_names child_names;
  std::vector<std::pair<std::string, std::string>> attrs;
  for (const xmlNs* ns = n->nsDef; ns != nullptr; ns = ns->next) {
    const std::string href = ns->href != nullptr ? reinterpret_cast<const char*>(ns->href) : "";
    attrs.emplace_back(ns->prefix != nullptr
                           ? "xmlns:" + std::string(reinterpret_cast<const char*>(ns->prefix))
                           : "xmlns",
                       href);
  }
  for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
    attrs.emplace_back(qualified(a->ns, a->name), attr_value(a));
    if (const std::string* other = attr_names.clash(attrs.back().first))
      case_clash(*other, attrs.back().first, "attribute", path_text(self));
  }
  std::vector<xml> children;
  // Room for the elements at once: a long list of rows is not moved while
  // it grows.
  children.reserve(static_cast<size_t>(Xml_lib::api().xmlChildElementCount(n)));
  std::string pending;
  bool in_text = false;
  bool elements = false;
  for (xmlNode* c = n->children; c != nullptr;) {
    xmlNode* const next = c->next;
    switch (c->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        pending += node_text(c);
        in_text = true;
        break;
      case XML_ELEMENT_NODE:
        if (in_text) add_text(children, std::move(pending));
        pending.clear();
        in_text = false;
        elements = true;
        children.push_back(convert(c, depth + 1, &self));
        if (const std::string* other = child_names.clash(children.back().name))
          case_clash(*other, children.back().name, "element", path_text(self));
        break;
      case XML_ENTITY_REF_NODE:
        raise("entity reference not allowed: &" +
              std::string(reinterpret_cast<const char*>(c->name)) + ";");
      default:
        break;  // comments, processing instructions
    }
    Xml_lib::api().xmlUnlinkNode(c);
    Xml_lib::api().xmlFreeNode(c);
    c = next;
  }
  if (in_text) {
    // The text of an element without elements is its value, blanks and all.
    if (elements)
      add_text(children, std::move(pending));
    else if (!pending.empty())
      children.push_back(PCData(std::move(pending)));
  }
  xml x = Element(name, std::move(attrs), std::move(children));
  x.line = n->line;
  return x;
}

// The end of the markup declaration that begins at i ("<!" ...): the ">"
// that follows outside quoted values, or `end` when there is none.
size_t declaration_end(const std::string& text, size_t i, size_t end) {
  for (size_t j = i + 2; j < end; ++j) {
    const char c = text[j];
    if (c == '"' || c == '\'') {
      j = text.find(c, j + 1);
      if (j == std::string::npos || j >= end) return end;
    } else if (c == '>') {
      return j + 1;
    }
  }
  return end;
}

// The document with the inside of its internal DTD reduced to its entity
// declarations and its line ends: the element and attribute declarations
// are read on their own (parse_dtd), since libxml2 would refuse the content
// models the system writes, while the entities are left to libxml2, which
// expands them. The line numbers of messages stay.
std::string without_internal_dtd(const std::string& text) {
  size_t rest = 0;
  std::string out = reduced_head(text, rest);
  out.append(text, rest, std::string::npos);
  return out;
}

}  // namespace

size_t internal_dtd_start(const std::string& text) {
  const size_t p = text.find("<!DOCTYPE");
  if (p == std::string::npos) return std::string::npos;
  for (size_t i = p + 9; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') return i;
    if (c == '>') return std::string::npos;
    if (c == '"' || c == '\'') {
      i = text.find(c, i + 1);
      if (i == std::string::npos) return i;
    }
  }
  return std::string::npos;
}

std::string reduced_head(const std::string& text, size_t& rest) {
  rest = 0;
  const size_t q = internal_dtd_start(text);
  if (q == std::string::npos) return {};
  const size_t r = text.find("]>", q + 1);
  if (r == std::string::npos) return {};
  std::string out = text.substr(0, q + 1);
  size_t i = q + 1;
  while (i < r) {
    if (text.compare(i, 2, "<!") != 0) {
      if (text[i] == '\n') out += '\n';
      ++i;
      continue;
    }
    size_t stop = r;
    if (text.compare(i, 4, "<!--") == 0) {
      const size_t f = text.find("-->", i + 4);
      if (f != std::string::npos && f + 3 <= r) stop = f + 3;
    } else {
      stop = declaration_end(text, i, r);
    }
    if (text.compare(i, 8, "<!ENTITY") == 0) {
      out.append(text, i, stop - i);
    } else {
      for (size_t k = i; k < stop; ++k)
        if (text[k] == '\n') out += '\n';
    }
    i = stop;
  }
  rest = r;
  return out;
}

namespace {

// Only internal general entities are expanded: an entity of any other kind
// (external, unparsed, a parameter entity) refuses the document, whatever
// reached libxml2.
void refuse_other_entities(const xmlDtd* sub) {
  if (sub == nullptr) return;
  if (sub->pentities != nullptr && Xml_lib::api().xmlHashSize(static_cast<xmlHashTablePtr>(sub->pentities)) > 0)
    raise("parameter entities are not processed");
  if (sub->entities == nullptr) return;
  std::string refused;
  Xml_lib::api().xmlHashScan(
      static_cast<xmlHashTablePtr>(sub->entities),
      [](void* payload, void* data, const xmlChar* name) {
        const auto* e = static_cast<const xmlEntity*>(payload);
        auto* first = static_cast<std::string*>(data);
        if (e->etype != XML_INTERNAL_GENERAL_ENTITY && first->empty())
          *first = name != nullptr ? reinterpret_cast<const char*>(name) : "?";
      },
      &refused);
  if (!refused.empty()) raise("external entities are not loaded: " + refused);
}

}  // namespace

xml parse_string(const std::string& text) {
  doc_ptr doc = read_doc(without_internal_dtd(text));
  const xmlDtd* sub = doc->intSubset;
  if (sub != nullptr && (sub->ExternalID != nullptr || sub->SystemID != nullptr)) {
    const char* id =
        reinterpret_cast<const char*>(sub->SystemID != nullptr ? sub->SystemID : sub->ExternalID);
    raise(std::string("external DTD not loaded: ") + id);
  }
  refuse_other_entities(sub);
  xmlNode* root = Xml_lib::api().xmlDocGetRootElement(doc.get());
  if (root == nullptr) raise("document without root element");
  return convert(root, 0, nullptr);
}

// ------------------------------------------------------------ DTD parse
//
// The declarations of an internal DTD are read here rather than by libxml2:
// the system's own DTDs use content models that the XML standard does not
// allow (#PCDATA in sequences, "(#PCDATA*)", "(ITEM?*)"), and earlier
// versions wrote them that way. Only element and attribute declarations are
// read. Declarations of internal general entities are checked and passed
// over (libxml2 expands them in the document); external and parameter
// entities, notation declarations and parameter entity references are
// refused, so nothing is ever loaded.

namespace {

class dtd_reader {
 public:
  explicit dtd_reader(const std::string& s) : s_(s) {}

  std::vector<dtd_item> items() {
    std::vector<dtd_item> out;
    for (;;) {
      skip_ws();
      if (at_end()) return out;
      if (starts("<!--")) {
        skip_past("-->", "unterminated comment in DTD");
      } else if (starts("<?")) {
        skip_past("?>", "unterminated processing instruction in DTD");
      } else if (starts("<!ELEMENT")) {
        pos_ += 9;
        out.push_back(element());
      } else if (starts("<!ATTLIST")) {
        pos_ += 9;
        attlist(out);
      } else if (starts("<!ENTITY")) {
        pos_ += 8;
        internal_entity();
      } else if (starts("%")) {
        fail("parameter entity references are not processed");
      } else {
        fail("unexpected text");
      }
    }
  }

 private:
  const std::string& s_;
  size_t pos_ = 0;

  static constexpr int max_nesting = 200;

  bool at_end() const { return pos_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[pos_]; }
  bool starts(const char* p) const { return s_.compare(pos_, std::strlen(p), p) == 0; }
  static bool ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  void skip_ws() {
    while (!at_end() && ws(s_[pos_])) ++pos_;
  }

  int line() const {
    int l = 1;
    for (size_t i = 0; i < pos_ && i < s_.size(); ++i)
      if (s_[i] == '\n') ++l;
    return l;
  }

  [[noreturn]] void fail(const std::string& what) const {
    // What stands there, up to the end of its line.
    const std::string near = s_.substr(pos_, std::min<size_t>(40, s_.find('\n', pos_) - pos_));
    raise_at("DTD error (line " + std::to_string(line()) + "): " + what + " at \"" + near + "\"", line());
  }

  void skip_past(const char* end, const char* what) {
    const size_t p = s_.find(end, pos_);
    if (p == std::string::npos) fail(what);
    pos_ = p + std::strlen(end);
  }

  void expect(char c) {
    skip_ws();
    if (peek() != c) fail(std::string("expected \"") + c + "\"");
    ++pos_;
  }

  static bool name_char(char c) {
    return !ws(c) && c != '\0' && std::strchr("()|,?*+>\"'<%", c) == nullptr;
  }

  std::string name() {
    skip_ws();
    const size_t b = pos_;
    while (!at_end() && name_char(s_[pos_])) ++pos_;
    if (pos_ == b) fail("expected a name");
    return s_.substr(b, pos_ - b);
  }

  dtd_child suffixes(dtd_child c) {
    for (;;) {
      switch (peek()) {
        case '?':
          ++pos_;
          c = DTDOptional(std::move(c));
          break;
        case '*':
          ++pos_;
          c = DTDZeroOrMore(std::move(c));
          break;
        case '+':
          ++pos_;
          c = DTDOneOrMore(std::move(c));
          break;
        default:
          return c;
      }
    }
  }

  // A content particle: a name, #PCDATA or a group, followed by its marks.
  // A group of one member is that member.
  dtd_child particle(int depth) {
    if (depth > max_nesting) fail("content model nested too deeply");
    skip_ws();
    if (peek() != '(') {
      const std::string n = name();
      return suffixes(n == "#PCDATA" ? DTDPCData() : DTDTag(n));
    }
    ++pos_;
    skip_ws();
    if (peek() == ')') {  // "()": the model the writer gives an element of attributes only
      ++pos_;
      return suffixes(DTDChildren({}));
    }
    std::vector<dtd_child> members{particle(depth + 1)};
    char sep = '\0';
    for (;;) {
      skip_ws();
      const char c = peek();
      if (c == ')') break;
      if ((c != '|' && c != ',') || (sep != '\0' && c != sep))
        fail("expected \"|\", \",\" or \")\"");
      sep = c;
      ++pos_;
      members.push_back(particle(depth + 1));
    }
    ++pos_;
    if (members.size() == 1) return suffixes(std::move(members.front()));
    return suffixes(sep == '|' ? DTDChoice(std::move(members)) : DTDChildren(std::move(members)));
  }

  // <!ENTITY name "text">: an internal general entity. A parameter entity
  // ("%") and an external one (SYSTEM, PUBLIC) are refused.
  void internal_entity() {
    skip_ws();
    if (peek() == '%') fail("parameter entities are not processed");
    name();
    skip_ws();
    if (starts("SYSTEM") || starts("PUBLIC")) fail("external entities are not loaded");
    quoted();
    expect('>');
  }

  dtd_item element() {
    dtd_item d;
    d.kind = dtd_item::kind_t::Element;
    d.element = name();
    skip_ws();
    if (starts("EMPTY")) {
      pos_ += 5;
      d.content.kind = dtd_element_type::kind_t::Empty;
    } else if (starts("ANY")) {
      pos_ += 3;
      d.content.kind = dtd_element_type::kind_t::Any;
    } else {
      d.content.kind = dtd_element_type::kind_t::Child;
      d.content.child = particle(0);
    }
    expect('>');
    return d;
  }

  std::string quoted() {
    skip_ws();
    const char q = peek();
    if (q != '"' && q != '\'') fail("expected a quoted value");
    const size_t e = s_.find(q, pos_ + 1);
    if (e == std::string::npos) fail("unterminated quoted value");
    std::string v = s_.substr(pos_ + 1, e - pos_ - 1);
    pos_ = e + 1;
    return v;
  }

  std::string attr_type() {
    skip_ws();
    if (peek() == '(') {
      const size_t e = s_.find(')', pos_);
      if (e == std::string::npos) fail("unterminated enumeration");
      std::string t = s_.substr(pos_, e + 1 - pos_);
      pos_ = e + 1;
      return t;
    }
    std::string t = name();
    if (t == "NOTATION") {
      skip_ws();
      t += " " + attr_type();
    }
    return t;
  }

  void attlist(std::vector<dtd_item>& out) {
    const std::string elem = name();
    for (;;) {
      skip_ws();
      if (peek() == '>') {
        ++pos_;
        return;
      }
      dtd_item d;
      d.kind = dtd_item::kind_t::Attribute;
      d.element = elem;
      d.attribute = name();
      d.attr_type = attr_type();
      skip_ws();
      if (starts("#REQUIRED")) {
        pos_ += 9;
        d.def.kind = dtd_attr_default::kind_t::Required;
      } else if (starts("#IMPLIED")) {
        pos_ += 8;
        d.def.kind = dtd_attr_default::kind_t::Implied;
      } else if (starts("#FIXED")) {
        pos_ += 6;
        d.def.kind = dtd_attr_default::kind_t::Fixed;
        d.def.value = quoted();
      } else {
        d.def.kind = dtd_attr_default::kind_t::Default;
        d.def.value = quoted();
      }
      out.push_back(std::move(d));
    }
  }
};

}  // namespace

std::vector<dtd_item> parse_dtd(const std::string& dtd_text) {
  return dtd_reader(dtd_text).items();
}

}  // namespace Xml
