// Expression engine: the two file operands of an operator read at once.
//
// An operator's second operand is computed before its first. Where both are
// large files and the run's budget has room for both reads at once, the
// first is read on a thread of its own meanwhile, under a run of the
// caller's budget (the rest of its time, its memory budget, which every run
// checks against the whole process), in the caller's working directory, its
// console text kept back. Once both reads have ended, what the caller sees
// is what reading the second and then the first gives: a failure of the
// second is raised and the first's outcome dropped (its read is told to
// stop early); otherwise the first's console text comes out, both files
// enter the cache, second first, and the first's failure, if any, is
// raised. A stop of the helper's run stops the caller's run, and a stop of
// the caller's run (its client gone, its time up) while it waits for the
// helper stops the helper's read within a poll of its own.
#include "expression/files_at_once.hpp"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "core/util/fast_ways.hpp"
#include "core/util/parallel.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_files.hpp"
#include "expression/expression.hpp"
#include "expression/expression_load.hpp"

namespace Expression {

using namespace Types;
using namespace Syntax;

namespace {

// Below this size a file is read within a few milliseconds: a thread of its
// own gains nothing there.
constexpr off_t least_bytes = off_t{256} << 10;

// The formats whose readers are read side by side (in runs of the server
// they are so every day): tables, texts, data and pictures, not the
// registry of in-memory tables.
bool read_beside(Formats::id k) {
  switch (k) {
    case Formats::id::Tab:
    case Formats::id::Tabh:
    case Formats::id::Hsq:
    case Formats::id::Hsqh:
    case Formats::id::Csv:
    case Formats::id::Json:
    case Formats::id::Txt:
    case Formats::id::Xml:
    case Formats::id::Jpg: return true;
    default: return false;
  }
}

// A reader takes some times a file's size while it reads (its text, the
// rows, the tree of a set): reading two at once takes the run's memory for
// both at the same time, which a run close to its budget does not have.
constexpr int64_t bytes_per_byte_read = 32;

std::atomic<uint64_t> pairs_read{0};

// How often the caller looks at its own run while it waits for the helper.
constexpr std::chrono::milliseconds wait_step{50};

struct large_file {
  const std::string* name = nullptr;
  int64_t bytes = 0;
};

// A file operand worth reading beside the other one; none for any other
// expression, a file read before in the run, a small one or one of another
// format (which is then read as always, failing as always).
std::optional<large_file> large_file_of(const env& e, const ex& x) {
  if (x.kind() != ex_kind::File_ex) return std::nullopt;
  const std::string& name = x.as<file_r>().name;
  if (e.global->files->count(name) != 0 || !Util::isFileOK(name)) return std::nullopt;
  try {
    if (!read_beside(reader_of(name, "load_file_by_name"))) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  struct stat st {};
  if (::fstatat(Util::current_dir(), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode) || st.st_size < least_bytes)
    return std::nullopt;
  return large_file{&name, static_cast<int64_t>(st.st_size)};
}

// What one read gave: the file's Tabment or its failure.
struct outcome {
  Tabment t;
  std::exception_ptr failure;
};

outcome read(const std::string& name) {
  try {
    return {file_tabment_read(name), nullptr};
  } catch (...) {
    return {Tabment(), std::current_exception()};
  }
}

// The Tabment of an outcome, or its failure raised on this thread: a stop of
// the helper's run stops this thread's run.
Tabment value_of(outcome& o) {
  if (o.failure) {
    try {
      std::rethrow_exception(o.failure);
    } catch (const Run_limits::Stopped& s) {
      Run_limits::stop_for(s.kind());
    }
  }
  return std::move(o.t);
}

}  // namespace

std::optional<std::pair<Tabment, Tabment>> files_at_once(const env& e, const ex& arg1, const ex& arg2) {
  if (!Fast_ways::on(Fast_ways::way::files_at_once)) return std::nullopt;
  const std::optional<large_file> f1 = large_file_of(e, arg1);
  if (!f1) return std::nullopt;
  const std::optional<large_file> f2 = large_file_of(e, arg2);
  if (!f2 || *f1->name == *f2->name) return std::nullopt;
  if (const std::optional<int64_t> room = Run_limits::room_left();
      room && *room / bytes_per_byte_read < f1->bytes + f2->bytes)
    return std::nullopt;
  const std::string* const first = f1->name;
  const std::string* const second = f2->name;
  const std::optional<Run_limits::budget> left = Run_limits::budget_left();
  const int dir = Util::current_dir();
  std::atomic<bool> abandoned{false};
  Trace::Held held;
  outcome one;
  Util::Beside helper([&] {
    try {
      const Util::In_dir in(dir);
      std::optional<Run_limits::Scope> run;
      if (left) run.emplace(*left, [&abandoned] { return abandoned.load(std::memory_order_relaxed); });
      const Trace::Hold hold(held);
      one = read(*first);
    } catch (...) {
      one.failure = std::current_exception();
    }
  });
  if (!helper.started()) return std::nullopt;
  outcome two = read(*second);
  if (two.failure) abandoned.store(true, std::memory_order_relaxed);
  // The caller's run is looked at while the first file is still read, as
  // in any other loop of the run: its stop ends the helper's read too.
  std::exception_ptr stop;
  while (!abandoned.load(std::memory_order_relaxed) && !helper.wait_for(wait_step)) {
    try {
      Run_limits::safe_point();
    } catch (...) {
      stop = std::current_exception();
      abandoned.store(true, std::memory_order_relaxed);
    }
  }
  helper.join();
  if (stop) std::rethrow_exception(stop);
  pairs_read.fetch_add(1, std::memory_order_relaxed);
  auto& files = *e.global->files;
  Tabment b = value_of(two);
  held.pass_on();
  files.emplace(*second, b);
  Tabment a = value_of(one);
  files.emplace(*first, a);
  return std::make_pair(std::move(a), std::move(b));
}

uint64_t file_pairs_read_at_once() { return pairs_read.load(std::memory_order_relaxed); }

}  // namespace Expression
