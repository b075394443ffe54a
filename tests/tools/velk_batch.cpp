// velk-batch: runs many programs one after the other in one process, each
// as velk-run runs one, and writes every answer with how it went.
//
//   velk-batch < cases > answers 2> console
//
// A case on standard input is a head line and the program's bytes:
//   #case ID FORM WIDTH META DIR BYTES\n<BYTES bytes of program>\n
// The program runs as a run request would run it (its text followed by one
// line end), in the folder DIR as the working directory, on a thread with a
// worker-sized stack, under the run limits that the server's settings give
// (VELK_RUN_TIME_MS, VELK_RUN_MEMORY_MB) and with the fast ways that
// VELK_FAST_OFF turns off left out.
//
// For each case standard output gets
//   #answer ID KIND LINE BYTES\n<BYTES bytes of the answer>\n
// where KIND tells the answer's kind (result, syntax, run, failure, stop)
// and LINE the program line a failure names. The console lines of the runs
// go to standard error, each case's after a line "#console ID", so that two
// batches of the same cases (with the fast ways on and off, say) can be
// compared case by case: answers, failures, failure lines and console lines.
// The cases run in the order given, so process-wide state (the random
// generator, the .ram tables) goes the same way in both batches.
//
// Exit status: 0 when every case ran (whatever its answer), 2 when the
// input is malformed or the process could not be set up.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include "core/types/velk_int.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "core/util/worker_stack.hpp"
#include "ram/update.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"

namespace {

struct Case {
  std::string id, form, meta, dir;
  int64_t width = 100;
  std::string program;
};

void say(const std::string& line) {
  const std::string s = line + '\n';
  std::fwrite(s.data(), 1, s.size(), stderr);
}

// The next case of the input, or false at its end; a malformed head ends
// the process.
bool next_case(std::istream& in, Case& c) {
  std::string head;
  if (!std::getline(in, head)) return false;
  std::istringstream h(head);
  std::string mark;
  std::size_t bytes = 0;
  if (!(h >> mark >> c.id >> c.form >> c.width >> c.meta >> c.dir >> bytes) || mark != "#case") {
    say("velk-batch: not a case head: " + head);
    std::_Exit(2);
  }
  c.program.assign(bytes, '\0');
  if (!in.read(c.program.data(), static_cast<std::streamsize>(bytes))) {
    say("velk-batch: the program of case " + c.id + " ends early");
    std::_Exit(2);
  }
  in.ignore(1);  // the line end after the program
  return true;
}

const char* kind_name(Runvelk::answer_kind k) {
  switch (k) {
    case Runvelk::answer_kind::result: return "result";
    case Runvelk::answer_kind::syntax_error: return "syntax";
    case Runvelk::answer_kind::run_error: return "run";
    case Runvelk::answer_kind::failure: return "failure";
    case Runvelk::answer_kind::stopped: return "stop";
  }
  return "?";
}

void write_all(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      say(std::string("velk-batch: the answers cannot be written: ") + std::strerror(errno));
      std::_Exit(2);
    }
    done += static_cast<std::size_t>(n);
  }
}

void run_case(const Case& c, int answer_fd) {
  Trace::err("#console " + c.id);
  std::string kind = "passed";
  std::string text;
  int64_t line = 0;
  if (::chdir(c.dir.c_str()) != 0) {
    kind = "nodir";
  } else {
    try {
      const Run_limits::Scope limits;
      Runvelk::run_answer run = Runvelk::run_string_to(Answer::sink(), c.form, c.width, c.meta,
                                                       [&c] { return c.program + "\n"; });
      kind = kind_name(run.kind);
      line = run.line;
      text = std::move(run.answer).text();
    } catch (const std::exception& x) {
      text = x.what();
    } catch (...) {
      text = "unknown failure";
    }
    Runvelk::release_leftovers();
  }
  Trace::flush();
  write_all(answer_fd, "#answer " + c.id + " " + kind + " " + std::to_string(line) + " " +
                           std::to_string(text.size()) + "\n" + text + "\n");
}

int run_main() {
  // Standard output keeps the answers alone: the console lines (written to
  // descriptor 1 by the runs) go to standard error.
  const int answer_fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (answer_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    say("velk-batch: standard output cannot be set apart for the answers");
    return 2;
  }
  Run_limits::budget limits = Run_limits::configured();
  if (const auto why = Run_limits::read_settings(limits)) {
    say("velk-batch: " + *why);
    return 2;
  }
  Run_limits::configure(limits);
  if (const auto why = Fast_ways::setting_error()) {
    say("velk-batch: " + *why);
    return 2;
  }
  Util::init();
  Velk_int::init();
  Update::init();
  Startup::wire();
  Runvelk::init();

  int status = 0;
  Util::on_worker_stack([&] {
    Case c;
    while (next_case(std::cin, c)) run_case(c, answer_fd);
    Trace::flush();
  });
  return status;
}

}  // namespace

int main() {
  try {
    return run_main();
  } catch (const std::exception& x) {
    say(std::string("velk-batch: ") + x.what());
  } catch (...) {
    say("velk-batch: unknown failure");
  }
  return 2;
}
