// Reads one .json or .csv file of the current directory the way a program
// names it (Expression::load_file_by_name) and prints the seconds the
// reading took, the number of rows of the table read and the file's size.
// Used by bench/versus/json_csv_compare.sh; run on a worker-sized stack like the
// server's workers.
//
//   json_csv_read FILE
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/types/types.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"
#include "core/util/worker_stack.hpp"
#include "expression/expression.hpp"

namespace {

struct job {
  std::string name;
  double seconds = 0;
  size_t rows = 0;
  std::string failure;
  Types::Tabment* table = nullptr;
};

size_t rows_of(const Types::tabc& c) {
  switch (c.kind()) {
    case Types::tabc_kind::Empty_c: return 0;
    case Types::tabc_kind::One_c: return 1;
    case Types::tabc_kind::List_c: return static_cast<size_t>(c.list().count);
    case Types::tabc_kind::Tree_c: return static_cast<size_t>(c.tree().count);
  }
  return 0;
}

void run(job& j) {
  try {
    const auto start = std::chrono::steady_clock::now();
    Types::Tabment t = Expression::load_file_by_name(j.name);
    j.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (t.kind() == Types::tbt_kind::Tag0) t = t.tag_tbt();
    if (t.kind() == Types::tbt_kind::Coll_t) j.rows = rows_of(t.coll_contents());
    // The table is not taken apart: the process ends once the figures
    // are printed, and its teardown is no part of the reading.
    j.table = new Types::Tabment(std::move(t));
  } catch (const std::exception& e) {
    j.failure = e.what();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: json_csv_read FILE\n");
    return 2;
  }
  Util::init();
  Velk_int::init();
  job j;
  j.name = argv[1];
  try {
    Util::on_worker_stack([&j] { run(j); });
  } catch (const std::runtime_error&) {
    return 2;
  }
  if (!j.failure.empty()) {
    std::fprintf(stderr, "json_csv_read: %s\n", j.failure.c_str());
    return 1;
  }
  std::printf("%.3f %zu %ju\n", j.seconds, j.rows, static_cast<uintmax_t>(std::filesystem::file_size(j.name)));
  std::fflush(stdout);
  std::_Exit(0);
}
