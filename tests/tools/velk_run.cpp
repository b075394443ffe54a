// velk-run: runs a program from standard input and prints the answer.
//
//   velk-run FORM WIDTH META [DATADIR] < program
//
// The program runs as a run request would run it: its text followed by one
// line end, the width (100 when WIDTH is not a number), in a fresh temporary
// working directory that holds a copy of the files of DATADIR, on a thread
// with a worker-sized stack, holding the interpreter lock. The answer text
// is written to standard output as it is; the directory is removed after,
// and the process ends without freeing the run's tables.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/maketbt/maketbt_init.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/heap_setup.hpp"
#include "core/util/util.hpp"
#include "core/util/velk_lock.hpp"
#include "core/util/worker_stack.hpp"
#include "io/tab2tbt_init.hpp"
#include "ram/update.hpp"
#include "runvelk/runvelk.hpp"

namespace fs = std::filesystem;

namespace {

struct Job {
  std::string form;
  int64_t width = 100;
  std::string meta;
  std::string program;
  std::string answer;
  std::string failure;
  std::shared_ptr<void> leftovers;  // the run's tables, never freed
};

int64_t width_of(const std::string& s) {
  try {
    size_t used = 0;
    const long long w = std::stoll(s, &used);
    return used == s.size() ? w : 100;
  } catch (const std::exception&) {
    return 100;
  }
}

void run_job(Job& job) {
  try {
    const Velk_lock::Guard lock;
    job.answer = Runvelk::run_string(job.form, job.width, job.meta, job.program + "\n");
    job.leftovers = Runvelk::take_leftovers();
  } catch (const std::exception& x) {
    job.failure = x.what();
  } catch (...) {
    job.failure = "unknown failure";
  }
}

// Runs the job on a thread with a worker's stack, as a server worker would.
bool run_on_worker(Job& job) {
  try {
    Util::on_worker_stack([&job] { run_job(job); });
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Heap_setup::restart_with_big_pages(argv);
  if (argc < 4 || argc > 5) {
    std::cerr << "usage: velk-run FORM WIDTH META [DATADIR] < program\n";
    return 2;
  }
  Job job;
  job.form = argv[1];
  job.width = width_of(argv[2]);
  job.meta = argv[3];
  job.program.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());

  std::string dir_template = (fs::temp_directory_path() / "velk-run-XXXXXX").string();
  if (mkdtemp(dir_template.data()) == nullptr) {
    std::perror("velk-run: mkdtemp");
    return 2;
  }
  const fs::path dir = dir_template;
  if (argc == 5) fs::copy(fs::path(argv[4]), dir, fs::copy_options::recursive);
  fs::current_path(dir);

  Util::init();
  Velk_int::init();
  Update::init();
  Tab2tbt::init();
  Maketbt::init();
  Runvelk::init();

  const bool started = run_on_worker(job);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
  if (!started) {
    std::cerr << "velk-run: cannot start the worker thread\n";
    return 2;
  }
  if (!job.failure.empty()) {
    std::cerr << "velk-run: failure passed the driver: " << job.failure << '\n';
    return 1;
  }
  std::cout << job.answer << std::flush;
  std::fflush(nullptr);
  // The answer is out: the run's tables go back to the system with the
  // process, as a whole, instead of node by node.
  std::_Exit(0);
}
