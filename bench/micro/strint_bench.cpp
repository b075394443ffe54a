// Strint multiplication and division at 10, 100 and 10,000 digits, with
// GMP's own multiplication of the same 10,000-digit numbers for comparison.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <random>
#include <string>

#include "core/types/strint.hpp"

namespace {

// The generator's sequence is fixed by its seed, so equal n and seed give the same digits on each
// run. Needs n of at least 1, because the first character is overwritten.
std::string random_digits(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, '0');
  for (char& c : s) c = static_cast<char>('0' + rng() % 10);
  // A leading digit of 1 to 9 keeps the number at its full n digits and above zero.
  s[0] = static_cast<char>('1' + rng() % 9);
  return s;
}

void BM_StrintMul(benchmark::State& st) {
  const size_t n = static_cast<size_t>(st.range(0));
  const Strint::t a = Strint::strint_of_string(random_digits(n, 1));
  const Strint::t b = Strint::strint_of_string("-" + random_digits(n, 2));
  for (auto _ : st) benchmark::DoNotOptimize(Strint::mul(a, b));
}
BENCHMARK(BM_StrintMul)->Arg(10)->Arg(100)->Arg(10000);

// An n-digit dividend by a divisor of half as many digits.
void BM_StrintDivMod(benchmark::State& st) {
  const size_t n = static_cast<size_t>(st.range(0));
  const Strint::t a = Strint::strint_of_string(random_digits(n, 3));
  // For n = 10 the divisor has 5 digits; its nonzero first digit rules out division by zero.
  const Strint::t b = Strint::strint_of_string(random_digits(n / 2, 4));
  for (auto _ : st) benchmark::DoNotOptimize(Strint::div_mod(a, b));
}
BENCHMARK(BM_StrintDivMod)->Arg(10)->Arg(100)->Arg(10000);

void BM_GmpMul(benchmark::State& st) {
  const size_t n = static_cast<size_t>(st.range(0));
  mpz_t a, b, r;
  mpz_init_set_str(a, random_digits(n, 1).c_str(), 10);
  // Seeds 1 and 2 and the minus sign match BM_StrintMul, so both multiply the same numbers.
  mpz_init_set_str(b, ("-" + random_digits(n, 2)).c_str(), 10);
  mpz_init(r);
  for (auto _ : st) {
    mpz_mul(r, a, b);
    benchmark::DoNotOptimize(r);
  }
  // The null pointer ends the variadic argument list.
  mpz_clears(a, b, r, nullptr);
}
BENCHMARK(BM_GmpMul)->Arg(10000);

}  // namespace
