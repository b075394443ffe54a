// velk-run: runs a program from standard input and prints the answer.
//
//   velk-run FORM WIDTH META [DATADIR] < program
//
// The program runs as a run request would run it: its text followed by one
// line end, the width (a whole number), in the data folder
// as the working directory (the current directory when none is given), with
// "workdir.txt" there obeyed as the server obeys it, on a thread with a
// worker-sized stack, under the run limits that the server's settings give
// (VELK_RUN_TIME_MS, VELK_RUN_MEMORY_MB), with the fast ways that
// VELK_FAST_OFF turns off left out: a run stopped by the limits answers
// "* [" and the stop's text "]", as the server answers it. So a `save` lands
// in the data folder: a caller that wants its files untouched runs on a
// copy. The answer text is written to standard output as it is, once the
// run has finished (a large answer waits in an unnamed temporary file, as
// the server keeps it), and the process ends without freeing the run's
// tables. Standard output holds the answer alone: the console lines of the
// run (the lines a server shows on its console) go to standard error.
//
// The exit status says how the run went, so that scripts can tell:
//   0  the answer is the program's result;
//   1  the program failed (a syntax error, a run failure, a stop by the run
//      limits): the answer is the failure's text, as the server answers it;
//   2  velk-run could not run the program or give its answer (usage, a
//      width or a setting of another shape, a data folder that cannot be
//      entered, a failure that passes the driver, standard output that
//      cannot be written), with a line on standard error, never with an
//      uncaught exception.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/types/velk_int.hpp"
#include "core/util/base/exn.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "core/util/worker_stack.hpp"
#include "ram/update.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"

namespace {

struct Job {
  std::string form;
  int64_t width = 100;
  std::string meta;
  std::string program;
  Answer::sink answer;
  bool failed = false;  // the answer is a failure's text
  std::string failure;  // what passed the driver
  std::shared_ptr<void> leftovers;  // the run's tables, never freed
};

// The width WIDTH names: a whole number, or none for a text of another
// shape (a caller that typed one would get an answer of another width).
std::optional<int64_t> width_of(const std::string& s) {
  try {
    size_t used = 0;
    const long long w = std::stoll(s, &used);
    if (used == s.size() && !std::isspace(static_cast<unsigned char>(s.front()))) return w;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// One line on standard error.
void say(const std::string& line) {
  const std::string s = line + '\n';
  std::fwrite(s.data(), 1, s.size(), stderr);
}

// Standard input to its end (or to the first failure to read it).
std::string read_input() {
  std::string text;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return text;
    }
  }
}

void run_job(Job& job) {
  try {
    const Run_limits::Scope limits;
    // A stop is the answer, as with the server.
    Runvelk::run_answer run =
        Runvelk::run_string_to(Answer::sink(), job.form, job.width, job.meta, [&job] { return job.program + "\n"; });
    job.answer = std::move(run.answer);
    job.failed = run.failed();
    job.leftovers = Runvelk::take_leftovers();
  } catch (const std::exception& x) {
    job.failure = x.what();
  } catch (...) {
    job.failure = "unknown failure";
  }
}

// Gives the job's answer (or the failure that passed the driver) and ends
// the process with the status that tells how the run went.
[[noreturn]] void finish(const Job& job, int answer_fd) {
  // The run's console lines (on standard error) come out before the answer,
  // as a server's console shows them before the answer is sent.
  Trace::flush();
  std::fflush(nullptr);
  if (!job.failure.empty()) {
    say("velk-run: failure passed the driver: " + job.failure);
    std::_Exit(2);
  }
  if (!job.answer.copy_to(answer_fd)) {
    say(std::string("velk-run: the answer cannot be written: ") + std::strerror(errno));
    std::_Exit(2);
  }
  // The answer is out: the run's tables go back to the system with the
  // process, as a whole, instead of node by node.
  std::_Exit(job.failed ? 1 : 0);
}

// Runs the job on a thread with a worker's stack, as a server worker would,
// and ends the process there once its answer is out: the worker's thread,
// its heap cache and its stack are not taken down first. Returns only when
// no thread can be started.
void run_on_worker(Job& job, int answer_fd) {
  try {
    Util::on_worker_stack([&job, answer_fd] {
      run_job(job);
      finish(job, answer_fd);
    });
  } catch (const std::runtime_error&) {
  }
}

// Enters the data folder and then the directory "workdir.txt" names, as the
// server enters its -d directory and, per request, its working directory.
// The reason when one of them cannot be entered, or nothing.
std::string enter_data_folder(const char* dir) {
  if (dir != nullptr && ::chdir(dir) != 0)
    return std::string("the data folder \"") + dir + "\" cannot be entered: " + std::strerror(errno);
  try {
    // velk-run serves one run, so it may enter the directory for good.
    const Util::Dir wd = Util::workdir_of(AT_FDCWD);
    if (::fchdir(wd.fd()) != 0) return std::string("the working directory cannot be entered: ") + std::strerror(errno);
  } catch (const Velk::End_of_file&) {
    return "workdir.txt is empty: its first line must name the working directory";
  } catch (const Velk::Sys_error& e) {
    return "workdir.txt names a directory that cannot be entered: " + e.text();
  }
  return {};
}

// Standard output keeps the answer alone: from here on everything written to
// descriptor 1 (the console lines of the run, and any stream on it) goes to
// standard error, and the answer is written to the descriptor returned.
// -1 when the descriptors cannot be arranged.
int answer_descriptor() {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return -1;
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int run_main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    say("usage: velk-run FORM WIDTH META [DATADIR] < program");
    return 2;
  }
  Job job;
  job.form = argv[1];
  const std::optional<int64_t> width = width_of(argv[2]);
  if (!width) {
    say(std::string("velk-run: the width must be a whole number, not \"") + argv[2] + "\"");
    return 2;
  }
  job.width = *width;
  job.meta = argv[3];
  job.program = read_input();

  const int answer_fd = answer_descriptor();
  if (answer_fd < 0) {
    say(std::string("velk-run: standard output cannot be set apart for the answer: ") + std::strerror(errno));
    return 2;
  }

  if (const std::string why = enter_data_folder(argc == 5 ? argv[4] : nullptr); !why.empty()) {
    say("velk-run: " + why);
    return 2;
  }

  Run_limits::budget limits = Run_limits::configured();
  if (const auto why = Run_limits::read_settings(limits)) {
    say("velk-run: " + *why);
    return 2;
  }
  Run_limits::configure(limits);
  if (const auto why = Fast_ways::setting_error()) {
    say("velk-run: " + *why);
    return 2;
  }

  Util::init();
  Velk_int::init();
  Update::init();
  Startup::wire();
  Runvelk::init();

  run_on_worker(job, answer_fd);
  say("velk-run: cannot start the worker thread");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run_main(argc, argv);
  } catch (const std::exception& x) {
    say(std::string("velk-run: ") + x.what());
  } catch (...) {
    say("velk-run: unknown failure");
  }
  return 2;
}
