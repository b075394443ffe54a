// The document element's children one by one while the document is parsed.
#include "io/xml/xml_stream.hpp"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <utility>

#include "io/xml/xml_lib.hpp"

namespace Xml {

namespace {

// The nesting depth that libxml2 allows a document without its huge mode.
constexpr size_t max_depth = 256;

// The text handed to the parser at a time.
constexpr size_t piece = size_t{1} << 18;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// As parse_string: blanks and line ends in front of a text are dropped, and
// a text of them only gives no node.
template <class Out>
void add_text(Out& out, std::string& t) {
  size_t i = 0;
  while (i < t.size() && blank(t[i])) ++i;
  if (i < t.size()) out.push_back(PCData(t.substr(i)));
  t.clear();
}

const char* chars(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// Any complaint of libxml2 while the stream parses makes it give up.
void on_global_error(void* user, xmlErrorPtr err) {
  if (err == nullptr || err->level < XML_ERR_ERROR) return;
  *static_cast<bool*>(user) = true;
}

struct error_route {
  explicit error_route(bool* flag) { Xml_lib::api().xmlSetStructuredErrorFunc(flag, on_global_error); }
  ~error_route() { Xml_lib::api().xmlSetStructuredErrorFunc(nullptr, nullptr); }
  error_route(const error_route&) = delete;
  error_route& operator=(const error_route&) = delete;
};

}  // namespace

struct child_stream::parser {
  xmlSAXHandler sax{};
  xmlParserCtxtPtr ctxt = nullptr;
  ~parser() {
    if (ctxt != nullptr) {
      if (ctxt->myDoc != nullptr) Xml_lib::api().xmlFreeDoc(ctxt->myDoc);
      ctxt->myDoc = nullptr;
      Xml_lib::api().xmlFreeParserCtxt(ctxt);
    }
  }
};

struct child_stream::events {
  static child_stream* self(void* ctx) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    return ctxt != nullptr ? static_cast<child_stream*>(ctxt->_private) : nullptr;
  }

  static void stop(child_stream* s) {
    s->failed_ = true;
    Xml_lib::api().xmlStopParser(s->p_->ctxt);
  }

  // No C++ exception passes through libxml2: a failure inside a callback
  // stops the parser and is raised once it has returned.
  template <class F>
  static void guarded(void* ctx, F&& f) {
    child_stream* s = self(ctx);
    if (s == nullptr || s->failed_) return;
    try {
      f(s);
    } catch (...) {
      s->raised_ = std::current_exception();
      stop(s);
    }
  }

  static void start(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                    int nb_namespaces, const xmlChar** namespaces, int nb_attributes,
                    int nb_defaulted, const xmlChar** attributes) {
    guarded(ctx, [&](child_stream* s) {
      start_element(s, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                    nb_defaulted, attributes);
    });
  }

  static void start_element(child_stream* s, const xmlChar* localname, const xmlChar* prefix,
                            const xmlChar*, int nb_namespaces, const xmlChar**, int nb_attributes,
                            int nb_defaulted, const xmlChar** attributes) {
    if (prefix != nullptr || nb_namespaces != 0 || nb_defaulted != 0 || s->root_closed_)
      return stop(s);
    std::vector<std::pair<std::string, std::string>> attrs;
    attrs.reserve(static_cast<size_t>(nb_attributes));
    for (int i = 0; i < nb_attributes; ++i) {
      const xmlChar** a = attributes + 5 * i;
      if (a[1] != nullptr) return stop(s);
      attrs.emplace_back(chars(a[0]), std::string(chars(a[3]), static_cast<size_t>(a[4] - a[3])));
    }
    xml e = Element(chars(localname), std::move(attrs), {});
    sibling_names attr_names;
    for (const auto& a : e.attrs)
      if (const std::string* other = attr_names.clash(a.first))
        case_clash(*other, a.first, "attribute", s->path() + "/" + e.name);
    if (!s->root_open_) {
      // The declarations are all read once the document element starts.
      const xmlDoc* doc = s->p_->ctxt->myDoc;
      const xmlDtd* sub = doc != nullptr ? doc->intSubset : nullptr;
      if (sub != nullptr &&
          (sub->ExternalID != nullptr || sub->SystemID != nullptr || sub->entities != nullptr ||
           sub->pentities != nullptr))
        return stop(s);
      s->root_ = std::move(e);
      s->root_open_ = true;
      return;
    }
    s->root_elements_ = true;
    // Deeper than libxml2 lets a document go: parse_string says so.
    if (s->open_.size() + 2 > max_depth) return stop(s);
    sibling_names& names = s->names_.empty() ? s->root_names_ : s->names_.back();
    if (const std::string* other = names.clash(e.name))
      case_clash(*other, e.name, "element", s->path());
    if (s->open_.empty()) {
      add_text(s->ready_, s->root_text_);
      s->building_ = std::move(e);
      s->open_.push_back(&s->building_);
    } else {
      xml& parent = *s->open_.back();
      add_text(parent.children, s->texts_.back());
      parent.children.push_back(std::move(e));
      s->open_.push_back(&parent.children.back());
    }
    s->texts_.emplace_back();
    s->names_.emplace_back();
  }

  static void end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    guarded(ctx, [](child_stream* s) { end_element(s); });
  }

  static void end_element(child_stream* s) {
    if (s->open_.empty()) {
      // A document element without elements keeps its text whole.
      if (!s->root_elements_ && !s->root_text_.empty()) s->ready_.push_back(PCData(std::move(s->root_text_)));
      add_text(s->ready_, s->root_text_);
      s->root_closed_ = true;
      return;
    }
    xml& e = *s->open_.back();
    // Children are only elements and the texts before them: an element
    // without children so far holds no elements, and keeps its text whole.
    if (e.children.empty() && !s->texts_.back().empty())
      e.children.push_back(PCData(std::move(s->texts_.back())));
    add_text(e.children, s->texts_.back());
    s->open_.pop_back();
    s->texts_.pop_back();
    s->names_.pop_back();
    if (s->open_.empty()) s->ready_.push_back(std::move(s->building_));
  }

  static void text(void* ctx, const xmlChar* ch, int len) {
    guarded(ctx, [&](child_stream* s) {
      if (!s->root_open_ || s->root_closed_ || len <= 0) return;
      std::string& t = s->open_.empty() ? s->root_text_ : s->texts_.back();
      t.append(chars(ch), static_cast<size_t>(len));
    });
  }

  // An entity reference left as it is: parse_string knows what to say.
  static void reference(void* ctx, const xmlChar*) {
    if (child_stream* s = self(ctx)) stop(s);
  }
};

child_stream::child_stream(const std::string& text) {
  size_t at = 0;
  head_ = reduced_head(text, at);
  rest_ = std::string_view(text).substr(at);
  // Entities are left to parse_string, and so are texts that are not UTF-8
  // throughout (read as their declaration says).
  failed_ = head_.find("<!ENTITY") != std::string::npos || text.size() > static_cast<size_t>(INT_MAX) ||
            !valid_utf8_without_nul(text);
}

child_stream::~child_stream() = default;

std::string child_stream::path() const {
  std::string p = "/" + root_.name;
  for (const xml* e : open_) p += "/" + e->name;
  return p;
}

void child_stream::give_up() {
  failed_ = true;
  if (p_ && p_->ctxt != nullptr) Xml_lib::api().xmlStopParser(p_->ctxt);
}

bool child_stream::open() {
  if (failed_) return false;
  secure_libxml();
  p_ = std::make_unique<parser>();
  Xml_lib::api().xmlSAXVersion(&p_->sax, 2);  // libxml2's own handling of the document and its DTD
  p_->sax.startElementNs = events::start;
  p_->sax.endElementNs = events::end;
  p_->sax.characters = events::text;
  p_->sax.ignorableWhitespace = events::text;
  p_->sax.cdataBlock = events::text;
  p_->sax.reference = events::reference;
  p_->sax.comment = nullptr;
  p_->sax.processingInstruction = nullptr;
  p_->sax.serror = nullptr;
  p_->sax.error = nullptr;
  p_->sax.warning = nullptr;
  p_->ctxt = Xml_lib::api().xmlCreatePushParserCtxt(&p_->sax, nullptr, nullptr, 0, nullptr);
  if (p_->ctxt == nullptr) {
    failed_ = true;
    return false;
  }
  p_->ctxt->_private = this;
  Xml_lib::api().xmlCtxtUseOptions(p_->ctxt,
                    XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_NOENT | XML_PARSE_IGNORE_ENC);
  while (!failed_ && !root_open_ && feed()) {
  }
  if (!root_open_) failed_ = true;
  return !failed_;
}

bool child_stream::feed() {
  if (failed_ || done_) return false;
  const error_route route(&failed_);
  int rc = 0;
  if (!head_fed_) {
    head_fed_ = true;
    if (!head_.empty()) {
      rc = Xml_lib::api().xmlParseChunk(p_->ctxt, head_.data(), static_cast<int>(head_.size()), 0);
      std::string().swap(head_);
      if (rc != 0) give_up();
      if (raised_) std::rethrow_exception(std::exchange(raised_, nullptr));
      return !failed_;
    }
  }
  const size_t n = std::min(piece, rest_.size() - fed_);
  const bool last = fed_ + n == rest_.size();
  rc = Xml_lib::api().xmlParseChunk(p_->ctxt, rest_.data() + fed_, static_cast<int>(n), last ? 1 : 0);
  fed_ += n;
  done_ = last;
  if (rc != 0) give_up();
  if (raised_) std::rethrow_exception(std::exchange(raised_, nullptr));
  return !failed_;
}

const xml* child_stream::child(size_t i) {
  while (!failed_ && i >= base_ + ready_.size() && !root_closed_ && feed()) {
  }
  if (failed_ || i < base_ || i >= base_ + ready_.size()) {
    if (i < base_) give_up();  // asked for again after all: not for this stream
    return nullptr;
  }
  return &ready_[i - base_];
}

void child_stream::release_before(size_t i) {
  while (base_ < i && !ready_.empty()) {
    ready_.pop_front();
    ++base_;
  }
}

bool child_stream::finish() {
  while (!failed_ && feed()) {
  }
  return !failed_ && done_ && root_closed_ && p_->ctxt->wellFormed != 0 && p_->ctxt->errNo == 0;
}

}  // namespace Xml
