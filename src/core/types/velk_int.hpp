// Velk_int: the integer operations most of the system uses, over Strint
// values: conversions from and to text, machine integers and floats,
// comparisons, the four operations, gcd, powers and the integer square root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/types/strint.hpp"

namespace Velk_int {

using big_int = Strint::t;

// Machine integers are 63-bit signed.
inline constexpr int64_t max_int = 4611686018427387903LL;
inline constexpr int64_t min_int = -4611686018427387903LL - 1;

const big_int& zero_big_int();
const big_int& unit_big_int();
// Plus and minus the number written with 99 nines: infinity among integers.
const big_int& greatest_big_int();
const big_int& least_big_int();

// Settles the unit's constants; called once at start-up (the constants are
// also settled on first use).
void init();

std::string string_of_big_int(const big_int& x);
big_int big_int_of_string(std::string_view s);
big_int big_int_of_int(int64_t n);
int64_t int_of_big_int(const big_int& x);
double float_of_big_int(const big_int& x);
big_int big_int_of_float(double f);

big_int minus_big_int(const big_int& x);
big_int abs_big_int(const big_int& x);
big_int succ_big_int(const big_int& x);
big_int pred_big_int(const big_int& x);

int compare_big_int(const big_int& a, const big_int& b);
int sign_big_int(const big_int& x);
bool lt_big_int(const big_int& a, const big_int& b);
bool le_big_int(const big_int& a, const big_int& b);
bool eq_big_int(const big_int& a, const big_int& b);
bool ge_big_int(const big_int& a, const big_int& b);
bool gt_big_int(const big_int& a, const big_int& b);
big_int max_big_int(const big_int& a, const big_int& b);
big_int min_big_int(const big_int& a, const big_int& b);

big_int add_big_int(const big_int& a, const big_int& b);
big_int sub_big_int(const big_int& a, const big_int& b);
big_int mult_big_int(const big_int& a, const big_int& b);
big_int div_big_int(const big_int& a, const big_int& b);
big_int mod_big_int(const big_int& a, const big_int& b);
std::pair<big_int, big_int> quomod_big_int(const big_int& a, const big_int& b);
big_int gcd_big_int(const big_int& a, const big_int& b);

big_int power_int_positive_int(int64_t base, int64_t e);
big_int power_big_int_positive_int(const big_int& base, int64_t e);
big_int power_int_positive_big_int(int64_t base, const big_int& e);
big_int power_big_int_positive_big_int(const big_int& base, const big_int& e);
big_int sqrt_big_int(const big_int& x);

}  // namespace Velk_int
