// The failure of a reader of outside data (a table file, a table text, an
// inline table literal) at a place of what it read: the source (the file's
// name, or the kind of text given: "TAB-Text", "XML-Text", ...), the line,
// counted from 1, and the cause in words. It is a Fehler, so the runner
// reports it as one ("Fehler: x.tab, Zeile 3: ..."), and every caller that
// catches Fehler catches it; its fields let the one who handed the text
// over name the place as its user sees it: the loader the file, the parser
// the literal and its line in the program (moved).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "core/util/base/exn.hpp"

namespace Read_failure {

// "source, Zeile n: cause", or "source: cause" for a failure of the whole
// text (line 0).
inline std::string placed(const std::string& source, int64_t line, const std::string& cause) {
  if (line <= 0) return source + ": " + cause;
  return source + ", Zeile " + std::to_string(line) + ": " + cause;
}

class refusal : public Velk::Fehler {
 public:
  // lead: a text that stands before the place (a reader's own prefix, as
  // the hsq reader's "<hsqfile2tbt> Fehler: ").
  refusal(std::string source, int64_t line, std::string cause, std::string lead = {})
      : Velk::Fehler(lead + placed(source, line, cause)),
        source_(std::move(source)),
        line_(line),
        cause_(std::move(cause)),
        lead_(std::move(lead)) {}

  const std::string& source() const noexcept { return source_; }
  int64_t line() const noexcept { return line_; }
  const std::string& cause() const noexcept { return cause_; }
  const std::string& lead() const noexcept { return lead_; }

  // The same failure of a text that stands in `source` from its line
  // `first` on (line 1 of the text read is line `first` there).
  refusal moved(std::string source, int64_t first) const {
    return refusal(std::move(source), line_ > 0 ? first + line_ - 1 : first, cause_, lead_);
  }
  // The same failure with a lead put before it.
  refusal led(const std::string& lead) const { return refusal(source_, line_, cause_, lead + lead_); }

 private:
  std::string source_;
  int64_t line_;
  std::string cause_;
  std::string lead_;
};

// A failure that a reader let pass, told as a cause: the words the runner
// gives its kind, and its text ("Invalid Argument: index out of bounds").
inline std::string cause_of(const Velk::Exn& e) {
  const char* id = e.identity();
  const std::string& s = e.text();
  if (std::strcmp(id, Velk::Fehler_id) == 0) return s;
  if (std::strcmp(id, Velk::Failure_id) == 0) return "Failure " + s;
  if (std::strcmp(id, Velk::Invalid_argument_id) == 0) return "Invalid Argument: " + s;
  if (std::strcmp(id, Velk::Not_found_id) == 0) return "ein gesuchter Name fehlt (Not_found)";
  if (std::strcmp(id, Velk::Sys_error_id) == 0) return "Sys.error: " + s;
  if (std::strcmp(id, "Maketbt.XML_Exception") == 0) return "xml fehler: " + s;
  if (std::strcmp(id, Velk::Type_mis_id) == 0) return "Operanden vom falschen Typ in " + s;
  if (std::strcmp(id, Velk::Not_Coll_id) == 0) return "In " + s + " wird eine Kollektion verlangt";
  return std::string(id) + ": " + s;
}

// Whether a failure passes a reader's placing unchanged: it already names
// its place (a refusal; a file that cannot be read names itself), or it is
// no fault of the text (a walk too deep, which the runner reports as
// "Stackoverflow").
inline bool keeps_its_text(const Velk::Exn& e) {
  return dynamic_cast<const refusal*>(&e) != nullptr || dynamic_cast<const Velk::Stack_overflow*>(&e) != nullptr ||
         dynamic_cast<const Velk::Sys_error*>(&e) != nullptr;
}

// Runs f, a step of reading `source`; a failure of it that names no place
// becomes a refusal at `line` whose cause is `what` followed by the
// failure in parentheses (or the failure alone when `what` is empty).
template <class F>
auto at(const std::string& source, int64_t line, const std::string& what, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Velk::Exn& e) {
    // (A reader whose own texts name the source, as the JSON reader's do.)
    if (keeps_its_text(e) || e.text().find(source) != std::string::npos) throw;
    throw refusal(source, line, what.empty() ? cause_of(e) : what + " (" + cause_of(e) + ")");
  }
}

}  // namespace Read_failure
