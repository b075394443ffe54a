// Failure translation: every failure that leaves a statement becomes a run
// error carrying the statement's context and line and a message that tells
// the kind of failure. A run error of a nested statement passes through
// unchanged, so the run error that reaches the driver names the innermost
// statement that failed.
#include <cstring>
#include <new>
#include <regex>
#include <system_error>

#include "core/util/run_limits.hpp"
#include "core/util/util_array.hpp"
#include "runvelk/runvelk.hpp"

namespace Runvelk {

const char* const internal_error_text =
    "Es ist ein interner Fehler des Systems aufgetreten; bitte melden Sie ihn mit Ihrem "
    "Programm den Entwicklern.";

namespace {

// Kinds raised by writers and readers that this unit knows only by their
// identity text.
bool has_identity(const Velk::Exn& x, const char* id) { return std::strcmp(x.identity(), id) == 0; }

// The message of an assertion failure. Its text names the source, line and
// column as "\"src\", line L, column C"; a text of another shape is shown as
// the source with line and column 0.
std::string assertion_message(const std::string& text) {
  static const std::regex shape(R"re(^"(.*)", line (-?\d+), column (-?\d+)$)re");
  std::smatch m;
  if (std::regex_match(text, m, shape))
    return "Assertion Failure: " + m[1].str() + "; line: " + m[2].str() + "; character: " + m[3].str();
  return "Assertion Failure: " + text + "; line: 0; character: 0";
}

// A failed system call: the operation named by the failure's own text, the
// parameter (none is recorded) and the system's message for the error code.
std::string unix_error_message(const std::system_error& x) {
  std::string function = x.what();
  const std::string code_text = x.code().message();
  const auto cut = function.rfind(": " + code_text);
  if (cut != std::string::npos) function.erase(cut);
  return "Unix_error: \" Function [" + function + "] was called with parameter [] --> The resulting error: " +
         code_text;
}

// The message of a failure of the system's own kinds; none for a run error
// and for kinds that none of the rows names.
std::optional<std::string> exn_message(const Velk::Exn& x) {
  const std::string& s = x.text();
  if (has_identity(x, "Maketbt.XML_Exception")) return "xml fehler: " + s;
  if (has_identity(x, "Htmlprint.FormatException")) return "format fehler: " + s;
  if (dynamic_cast<const Velk::Sys_error*>(&x)) return "Sys.error: " + s;
  if (dynamic_cast<const Velk::Failure*>(&x)) return "Failure " + s;
  if (dynamic_cast<const Velk::Not_found*>(&x)) return std::string("wahrscheinlich falscher Spaltenname (runvelk)");
  if (dynamic_cast<const Velk::Fehler*>(&x)) return "Fehler: " + s;
  if (dynamic_cast<const Velk::Assert_failure*>(&x)) return assertion_message(s);
  if (dynamic_cast<const Velk::Not_Coll*>(&x)) return "In " + s + " wird eine Kollektion verlangt";
  if (dynamic_cast<const Velk::Type_mis*>(&x)) return "Operanden vom falschen Typ in " + s;
  if (dynamic_cast<const Velk::Never*>(&x))
    return "In Funktion " + s + " ist eine Situation aufgetreten, die niemals auftreten duerfte.";
  if (dynamic_cast<const Run_error*>(&x)) return std::nullopt;
  if (dynamic_cast<const Velk::Invalid_argument*>(&x)) return "Invalid Argument: " + s;
  if (dynamic_cast<const Velk::Stack_overflow*>(&x)) return std::string("Stackoverflow");
  return std::string(internal_error_text);
}

// A run stopped by its limits (memory budget, time limit, client gone)
// ends with the stop's text, whatever failure the stop became on its way
// up (a reader may have turned it into one of its own). A run error passes
// through unchanged: it already carries that text.
std::optional<std::string> stop_message(const std::exception_ptr& p) {
  try {
    std::rethrow_exception(p);
  } catch (const Run_error&) {
    return std::nullopt;
  } catch (const Run_limits::Stopped& x) {
    return std::string(x.what());
  } catch (...) {
  }
  return Run_limits::stop_text();
}

// Stack and memory exhaustion are reported in every mode.
bool always_translated(const std::exception_ptr& p) {
  try {
    std::rethrow_exception(p);
  } catch (const Velk::Stack_overflow&) {
    return true;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::optional<std::string> failure_message(const std::exception_ptr& p) {
  if (auto stop = stop_message(p)) return stop;
  if (Util::debug && !always_translated(p)) return std::nullopt;
  try {
    std::rethrow_exception(p);
  } catch (const Velk::Exn& x) {
    return exn_message(x);
  } catch (const std::system_error& x) {
    return unix_error_message(x);
  } catch (const std::bad_alloc&) {
    return std::string("not enough memory");
  } catch (...) {
    return std::string(internal_error_text);
  }
}

void raise_translated(const Syntax::env& e, int64_t line, const std::exception_ptr& p) {
  const std::optional<std::string> m = failure_message(p);
  if (!m) std::rethrow_exception(p);
  throw Run_error(e.context, line, *m);
}

}  // namespace Runvelk
