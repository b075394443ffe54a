// The two timing logs: totals of processor time per label, and the optional
// trace of every timed call.
//
// Invariants: the totals lists are changed and read only under their own
// lock, held for the moment of one change or copy; the nesting depth of
// timed calls only indents the trace.
#include "core/util/timed_func.hpp"

#include <time.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <ostream>

#include "core/util/base/exn.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_array.hpp"

namespace {

// The lock of both totals lists. Nothing else is done while it is held, so
// runs that time their steps at once wait only for one list change.
std::mutex totals_mutex;

template <class F>
auto under_lock(F&& f) {
  const std::lock_guard lock(totals_mutex);
  return f();
}

void add_to(Timed_func::totals& list, const std::string& label, double seconds) {
  for (auto& entry : list) {
    if (entry.first == label) {
      entry.second += seconds;
      return;
    }
  }
  list.insert(list.begin(), {label, seconds});
}

// "%.12g", with a point added to a text of digits and minus signs only.
std::string number_text(double seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.12g", seconds);
  std::string text(buf);
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += '.';
  return text;
}

std::string totals_text(const Timed_func::totals& list) {
  std::string text = Timed_func::print_truncated(32, "FUNCTION_LABEL") + " -> " +
                     Timed_func::print_truncated(16, "TOTAL_TIME");
  for (const auto& [label, total] : list) {
    text += '\n';
    text += Timed_func::print_truncated(32, label) + " -> " +
            Timed_func::print_truncated(16, number_text(total));
  }
  return text + "\nEND OF TIMED FUNCTION TOTALS";
}

void print_text(const Timed_func::printer& print, const std::string& text) {
  if (print) {
    print(text);
    return;
  }
  Trace::out_text() << text << '\n' << std::flush;
}

// Each log's totals; touched only under totals_mutex.
Timed_func::totals util_totals;
Timed_func::totals dev_totals;
// Timed_func's call numbers and nesting depth.
std::atomic<int64_t> id_counter{1};
std::atomic<int64_t> depth{0};

}  // namespace

namespace Timed_func {

double process_time() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  const int64_t ms = static_cast<int64_t>(t.tv_sec) * 1000 + static_cast<int64_t>(t.tv_nsec) / 1000000;
  return static_cast<double>(ms) / 1000.0;
}

totals timed_function_totals() {
  return under_lock([] { return dev_totals; });
}

int64_t timed_function_id_counter() { return id_counter.load(); }

int64_t timed_function_depth() { return depth.load(); }

void add_tft(const std::string& label, double seconds) {
  under_lock([&] { add_to(dev_totals, label, seconds); });
}

void clear_tft() {
  under_lock([] { dev_totals.clear(); });
}

std::string str_tft() { return totals_text(timed_function_totals()); }

void println_timed_function_totals(const printer& print) { print_text(print, str_tft()); }

void println_with_indent(int64_t n, std::string_view text) {
  Trace::out_text() << std::string(static_cast<std::size_t>(n < 0 ? 0 : n), ' ') << text << '\n'
            << std::flush;
}

std::string print_truncated(int64_t n, std::string_view text) {
  if (n < 0) Raise::sub();
  std::string out(text.substr(0, static_cast<std::size_t>(n)));
  out.resize(static_cast<std::size_t>(n), ' ');
  return out;
}

namespace detail {

Call::Call(std::string_view label, bool verbose)
    : label_(label), verbose_(verbose), id_(id_counter.fetch_add(1)), depth_(depth.fetch_add(1) + 1) {
  if (!verbose_) return;
  println_with_indent(depth_,
                      "Starting [ID: #" + std::to_string(id_) + "] \"" + label_ + "\".");
}

Call::~Call() { depth.fetch_sub(1); }

void Call::finish(double seconds, bool add_to_totals) const {
  if (verbose_) {
    println_with_indent(depth_, "Finishing [ID: #" + std::to_string(id_) + "] \"" + label_ +
                                    "\" after " + number_text(seconds) + " seconds.");
  }
  if (add_to_totals) add_tft(label_, seconds);
}

}  // namespace detail

}  // namespace Timed_func

namespace Util {

Timed_func::totals timed_function_totals() {
  return under_lock([] { return util_totals; });
}

void add_tft(const std::string& label, double seconds) {
  under_lock([&] { add_to(util_totals, label, seconds); });
}

void clear_tft() {
  under_lock([] { util_totals.clear(); });
}

std::string str_tft() { return totals_text(timed_function_totals()); }

void println_timed_function_totals(const Timed_func::printer& print) {
  print_text(print, str_tft());
}

void print_if_verbose(std::string_view text) {
  if (debug) Trace::out_text() << text << '\n' << std::flush;
}

void println_with_indent(int64_t n, std::string_view text) {
  Timed_func::println_with_indent(n, text);
}

std::string print_truncated(int64_t n, std::string_view text) {
  return Timed_func::print_truncated(n, text);
}

}  // namespace Util
