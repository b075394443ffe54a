// Reading large table files: a .tab file (fixed columns, a nested list) and
// a .hsq file (indented levels), each generated in a temporary directory.
// The size is VELK_READ_BENCH_MB megabytes (100 by default). Reported: bytes
// per second and the peak resident memory of the process (getrusage).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>

#include "io/tab/tab2tbt.hpp"

namespace {

size_t target_bytes() {
  const char* mb = std::getenv("VELK_READ_BENCH_MB");
  const long n = mb ? std::atol(mb) : 100;
  return static_cast<size_t>(n > 0 ? n : 100) << 20;
}

// The temporary working directory of the benchmark, removed at exit.
struct temp_dir {
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("velk_read_bench_" + std::to_string(::getpid()));
  temp_dir() {
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
  }
  ~temp_dir() {
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
};

temp_dir& workdir() {
  static temp_dir d;
  return d;
}

// s followed by blanks up to w characters (at least one blank).
std::string pad(std::string s, size_t w) {
  size_t chars = 0;
  for (const char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  s.append(chars < w ? w - chars : 1, ' ');
  return s;
}

// A list of orders, each with its positions: key, customer text with a
// blank, amount; positions of article word and quantity on their own lines.
size_t write_tab(const std::string& name, size_t bytes) {
  std::ofstream out(name, std::ios::binary);
  std::string text = "ORDER     ,CUSTOMER            ,AMOUNT    ,(ARTICLE   ,QTY l) l\n";
  size_t total = text.size();
  out << text;
  for (size_t k = 0; total < bytes; ++k) {
    std::string line = pad("o" + std::to_string(k), 11) + pad("Müller " + std::to_string(k % 997), 21) +
                       pad(std::to_string(k % 1000) + "." + std::to_string(k % 7), 12) +
                       pad("art" + std::to_string(k % 53), 11) + std::to_string(k % 9) + "\n";
    for (size_t p = 1; p <= k % 4; ++p)
      line += std::string(44, ' ') + pad("art" + std::to_string((k + p) % 53), 11) + std::to_string(p) + "\n";
    total += line.size();
    out << line;
  }
  return total;
}

size_t write_hsq(const std::string& name, size_t bytes) {
  std::ofstream out(name, std::ios::binary);
  const std::string head = "ORDER,CUSTOMER,AMOUNT,(ARTICLE,QTY l) l\n";
  size_t total = head.size();
  out << head;
  for (size_t k = 0; total < bytes; ++k) {
    std::string line = "o" + std::to_string(k) + " \"Müller " + std::to_string(k % 997) + "\" " +
                       std::to_string(k % 1000) + "." + std::to_string(k % 7) + "\n";
    for (size_t p = 0; p <= k % 4; ++p)
      line += " art" + std::to_string((k + p) % 53) + " " + std::to_string(p) + "\n";
    total += line.size();
    out << line;
  }
  return total;
}

double peak_mb() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_maxrss) / 1024.0;
}

void BM_read_tab(benchmark::State& state) {
  workdir();
  const size_t bytes = write_tab("orders.tab", target_bytes());
  for (auto _ : state) benchmark::DoNotOptimize(Tab2tbt::tab2tbt_t("orders.tab", "", false));
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_MB"] = peak_mb();
}

void BM_read_hsq(benchmark::State& state) {
  workdir();
  const size_t bytes = write_hsq("orders.hsq", target_bytes());
  for (auto _ : state) benchmark::DoNotOptimize(Tab2tbt::hsqfile2tbt(false, "orders.hsq", "", false));
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_MB"] = peak_mb();
}

BENCHMARK(BM_read_tab)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_read_hsq)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
