// The document element's children one by one while the document is parsed.
//
// parse_string holds the whole document twice over (libxml2's tree and its
// converted twin); a long list of rows under the document element then takes
// many times the size of its file. This reader parses the text piece by piece
// with libxml2's push parser and builds the same element tree (Xml::xml), but
// hands out the children of the document element as they are complete and
// forgets those that its reader no longer needs.
//
// It takes the plain documents the system writes: text in UTF-8, no entity
// declarations, no namespaces. Everything else, and every fault of the
// document, makes it give up (usable() false), and the caller reads the text
// with parse_string instead, which gives the answer or failure of record.
// The parse settings are those of parse_string (no network, no external
// resources, libxml2's limits on depth).
#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "io/xml/xml.hpp"

namespace Xml {

class child_stream {
 public:
  // text: the document (kept by the caller while the stream lives).
  explicit child_stream(const std::string& text);
  ~child_stream();
  child_stream(const child_stream&) = delete;
  child_stream& operator=(const child_stream&) = delete;

  // Parses up to the start of the document element. False when the stream
  // cannot read this document (see above).
  bool open();
  // The document element: its name and attributes (its children come from
  // child()).
  const xml& root() const { return root_; }
  // Child i of the document element (texts as parse_string gives them), or
  // null past the last one or once the stream gave up; parses on as needed.
  const xml* child(size_t i);
  // The children before i are not asked for again.
  void release_before(size_t i);
  // Parses the rest of the document. True when the whole document was read
  // and nothing made the stream give up.
  bool finish();
  bool usable() const { return !failed_; }

  // libxml2's callbacks (public for the C callbacks only).
  struct events;

 private:
  struct parser;

  bool feed();  // parses the next piece; false when the text is done
  void give_up();

  std::string head_;       // the reduced text up to the end of the internal DTD
  std::string_view rest_;  // the text after it
  size_t fed_ = 0;         // how much of rest_ the parser has had
  bool head_fed_ = false;
  bool done_ = false;      // the whole text went to the parser
  bool failed_ = false;
  bool root_open_ = false;
  bool root_closed_ = false;
  bool root_elements_ = false;  // an element began inside the document element

  xml root_;
  std::deque<xml> ready_;  // children from index base_ on
  size_t base_ = 0;

  // The element under construction below the document element: the path of
  // open elements (each the newest child of the one before it) and the text
  // collected in each since its last child element.
  xml building_;
  std::deque<xml*> open_;
  std::deque<std::string> texts_;
  std::string root_text_;
  // The names of the children met so far, of the document element and of
  // each open element.
  sibling_names root_names_;
  std::deque<sibling_names> names_;
  // The path of the innermost open element.
  std::string path() const;

  std::exception_ptr raised_;  // a failure inside a callback, raised after the parser returned

  std::unique_ptr<parser> p_;
};

}  // namespace Xml
