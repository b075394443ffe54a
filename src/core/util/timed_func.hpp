// Timing logs: processor time spent in named steps, summed per label for the
// life of the process. Util's log is the one the system reads (the table
// "time.ram"); Timed_func keeps a second, independent log that can in
// addition trace every timed call on standard output.
//
// Both totals lists are process-wide and shared by the runs of every worker:
// each change and each copy is made under the lists' own lock, held for that
// moment only. The processor time measured is the whole process's, so steps
// timed while other runs work beside them count those runs' time too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Timed_func {

// Label and total seconds; the most recently introduced label first.
using totals = std::vector<std::pair<std::string, double>>;
// Receives the totals text; an empty printer writes it and a line feed to
// standard output.
using printer = std::function<void(const std::string&)>;

// Processor time (user plus system) the whole process has used, counted in
// whole milliseconds, in seconds. One system call.
double process_time();

// A copy of this log's totals.
totals timed_function_totals();
// The number the next timed call gets (starts at 1, only grows).
int64_t timed_function_id_counter();
// The number of timed calls in progress.
int64_t timed_function_depth();

// Adds seconds to the label's total; a new label goes to the front.
void add_tft(const std::string& label, double seconds);
// Empties the totals.
void clear_tft();
// The totals as a text table, see Util::str_tft.
std::string str_tft();
void println_timed_function_totals(const printer& print = {});
// Writes n spaces, the text and a line feed to standard output, flushed.
void println_with_indent(int64_t n, std::string_view text);
// The text cut or filled with spaces on the right to n bytes; a negative n
// fails with Invalid_argument.
std::string print_truncated(int64_t n, std::string_view text);

namespace detail {

// One traced call: takes its number and raises the depth when made, lowers
// the depth when it ends, whether the timed function returned or failed.
class Call {
 public:
  Call(std::string_view label, bool verbose);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  // Writes the finishing line and adds to the totals as asked.
  void finish(double seconds, bool add_to_totals) const;

 private:
  std::string label_;
  bool verbose_;
  int64_t id_;
  int64_t depth_;
};

// The labels of Util's timed calls in progress on this thread, outermost
// first. A call under a label that is open already is not timed again: its
// time is part of the open call's, and a step timed per cell (the typing of
// a table's cells) costs no clock reading when its reader times the whole
// pass under the same label.
inline constexpr int max_open_labels = 16;
struct Open_labels {
  std::string_view label[max_open_labels];
  int count = 0;
};
inline thread_local Open_labels open_labels;

inline bool label_open(std::string_view label) {
  for (int k = 0; k < open_labels.count; ++k)
    if (open_labels.label[k] == label) return true;
  return false;
}

// Keeps a label open for the life of a timed call (also when it fails).
class Open_label {
 public:
  explicit Open_label(std::string_view label) : kept_(open_labels.count < max_open_labels) {
    if (kept_) open_labels.label[open_labels.count++] = label;
  }
  ~Open_label() {
    if (kept_) --open_labels.count;
  }
  Open_label(const Open_label&) = delete;
  Open_label& operator=(const Open_label&) = delete;

 private:
  bool kept_;
};

}  // namespace detail

// Calls f once and returns its result. Every call takes a number; with
// verbose it writes a starting and a finishing line, indented by its nesting
// depth; with add_to_totals the processor time it took is added under the
// label. A failure of f passes through and adds nothing.
template <class F>
std::invoke_result_t<F> timed_function(F&& f, std::string_view label, bool verbose = false,
                                       bool add_to_totals = true) {
  using R = std::invoke_result_t<F>;
  const detail::Call call(label, verbose);
  const double start = process_time();
  if constexpr (std::is_void_v<R>) {
    std::forward<F>(f)();
    call.finish(process_time() - start, add_to_totals);
  } else {
    R result = std::forward<F>(f)();
    call.finish(process_time() - start, add_to_totals);
    return std::forward<R>(result);
  }
}

}  // namespace Timed_func

namespace Util {

// A copy of the system's timing totals; the most recently introduced label
// first.
Timed_func::totals timed_function_totals();
// Adds seconds to the label's total; a new label goes to the front.
void add_tft(const std::string& label, double seconds);
// Empties the totals.
void clear_tft();
// The totals as a text table: a heading line, one line per entry (label cut
// or filled to 32 bytes, " -> ", the total cut or filled to 16 bytes) and
// "END OF TIMED FUNCTION TOTALS", joined by line feeds.
std::string str_tft();
// Passes the text of str_tft to the printer once.
void println_timed_function_totals(const Timed_func::printer& print = {});

// Writes the text and a line feed to standard output, flushed, when the
// debug switch is set.
void print_if_verbose(std::string_view text);
// Writes n spaces, the text and a line feed to standard output, flushed.
void println_with_indent(int64_t n, std::string_view text);
// The text cut or filled with spaces on the right to n bytes; a negative n
// fails with Invalid_argument.
std::string print_truncated(int64_t n, std::string_view text);

// Calls f once and returns its result; with add_to_totals the processor
// time it took is added under the label (also when it measures 0). verbose
// is accepted and writes nothing. A failure of f passes through and adds
// nothing. A call made while a call of the same label is in progress on
// this thread only calls f: the outer call measures its time.
template <class F>
std::invoke_result_t<F> timed_function(F&& f, std::string_view label,
                                       [[maybe_unused]] bool verbose = false,
                                       bool add_to_totals = true) {
  using R = std::invoke_result_t<F>;
  if (!add_to_totals || Timed_func::detail::label_open(label)) return std::forward<F>(f)();
  const Timed_func::detail::Open_label open(label);
  const double start = Timed_func::process_time();
  if constexpr (std::is_void_v<R>) {
    std::forward<F>(f)();
    if (add_to_totals) add_tft(std::string(label), Timed_func::process_time() - start);
  } else {
    R result = std::forward<F>(f)();
    if (add_to_totals) add_tft(std::string(label), Timed_func::process_time() - start);
    return std::forward<R>(result);
  }
}

}  // namespace Util
