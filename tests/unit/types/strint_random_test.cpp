// Randomized cross-checks of Strint: against 128-bit machine arithmetic for
// operands that fit, against GMP directly for large ones, and against a
// plain digit-by-digit model for texts kept as written (leading zeros,
// negative zero).
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/types/strint.hpp"

namespace {

using Strint::t;

t S(const std::string& s) { return Strint::strint_of_string(s); }
std::string P(const t& x) { return Strint::string_of_strint(x); }

// Decimal text of a 128-bit value, which std::to_string does not cover. Digits come out lowest
// first and the sign last, then the whole is reversed.
std::string str128(__int128 v) {
  if (v == 0) return "0";
  const bool neg = v < 0;
  // The negation is done in unsigned arithmetic, where the magnitude of the most negative value
  // still fits; negating it as a signed value would overflow.
  unsigned __int128 m = neg ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  std::string s;
  while (m) {
    s += static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  }
  if (neg) s += '-';
  std::reverse(s.begin(), s.end());
  return s;
}

int sgn(__int128 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Operands of every size up to 64 bits, with zero, ones and the extremes.
int64_t random_operand(std::mt19937_64& rng) {
  // Three quarters of the draws (picks 4 to 15) fall through to the random bit length below; the
  // rest aim at zero, at -1 to 1 and at the three values nearest each end of the range.
  const int pick = static_cast<int>(rng() % 16);
  if (pick == 0) return 0;
  if (pick == 1) return static_cast<int64_t>(rng() % 3) - 1;
  if (pick == 2) return INT64_MIN + static_cast<int64_t>(rng() % 3);
  if (pick == 3) return INT64_MAX - static_cast<int64_t>(rng() % 3);
  const int bits = 1 + static_cast<int>(rng() % 63);
  // With bits from 1 to 63 the shift is 63 to 1, so m is never negative and -m cannot overflow.
  // For bits = 3 the shift is 61 and m lies in 0 to 7.
  const int64_t m = static_cast<int64_t>(rng() >> (64 - bits));
  return (rng() & 1) ? -m : m;
}

TEST(StrintRandom, MatchesInt128) {
  // A fixed seed, so a failure comes back with the same operands on the next run.
  std::mt19937_64 rng(20261212);
  for (int i = 0; i < 40000; ++i) {
    const int64_t x = random_operand(rng), y = random_operand(rng);
    const t a = S(std::to_string(x)), b = S(std::to_string(y));
    const __int128 X = x, Y = y;
    ASSERT_EQ(P(Strint::add(a, b)), str128(X + Y)) << x << " + " << y;
    ASSERT_EQ(P(Strint::sub(a, b)), str128(X - Y)) << x << " - " << y;
    // The largest product, INT64_MIN squared, is 2^126 and still fits in __int128.
    ASSERT_EQ(P(Strint::mul(a, b)), str128(X * Y)) << x << " * " << y;
    ASSERT_EQ(Strint::compare(a, b), sgn(X - Y)) << x << " <> " << y;
    // Division by zero is undefined for the machine type. Otherwise C++ truncates toward zero and
    // the remainder takes the dividend's sign: -7 by 2 gives -3 and -1.
    if (y != 0) {
      const auto [q, r] = Strint::div_mod(a, b);
      ASSERT_EQ(P(q), str128(X / Y)) << x << " / " << y;
      ASSERT_EQ(P(r), str128(X % Y)) << x << " % " << y;
    }
    // Results that reach past 64 bits come back to the inline form.
    ASSERT_EQ(Strint::sub(Strint::add(a, b), b), a);
  }
}

std::string mpz_text(mpz_srcptr z) {
  // mpz_sizeinbase leaves out the sign and the terminator, hence the 2 extra, and may be one too
  // high in base 10, so the text is cut to its real length afterwards.
  std::string s(mpz_sizeinbase(z, 10) + 2, '\0');
  mpz_get_str(s.data(), 10, z);
  s.resize(std::char_traits<char>::length(s.c_str()));
  return s;
}

TEST(StrintRandom, MatchesGmpOnLargeOperands) {
  std::mt19937_64 rng(77);
  gmp_randstate_t st;
  gmp_randinit_mt(st);
  gmp_randseed_ui(st, 4242);
  mpz_t x, y, r, q, m;
  mpz_inits(x, y, r, q, m, nullptr);
  for (int i = 0; i < 3000; ++i) {
    mpz_urandomb(x, st, 1 + static_cast<mp_bitcnt_t>(rng() % 1400));
    // About half of the second operands have at most 70 bits, so that long numbers also meet short
    // ones, above all in division.
    mpz_urandomb(y, st, 1 + static_cast<mp_bitcnt_t>(rng() % (rng() % 2 ? 1400 : 70)));
    if (rng() & 1) mpz_neg(x, x);
    if (rng() & 1) mpz_neg(y, y);
    const t a = S(mpz_text(x)), b = S(mpz_text(y));
    mpz_add(r, x, y);
    ASSERT_EQ(P(Strint::add(a, b)), mpz_text(r));
    mpz_sub(r, x, y);
    ASSERT_EQ(P(Strint::sub(a, b)), mpz_text(r));
    mpz_mul(r, x, y);
    ASSERT_EQ(P(Strint::mul(a, b)), mpz_text(r));
    // mpz_cmp promises only the sign of its result, so it is brought to -1, 0 or 1 before the
    // comparison.
    const int c = mpz_cmp(x, y);
    ASSERT_EQ(Strint::compare(a, b), c < 0 ? -1 : (c > 0 ? 1 : 0));
    if (mpz_sgn(y) != 0) {
      // The tdiv form truncates toward zero, the same rule as the machine division in the test
      // above.
      mpz_tdiv_qr(q, m, x, y);
      const auto [sq, sr] = Strint::div_mod(a, b);
      ASSERT_EQ(P(sq), mpz_text(q));
      ASSERT_EQ(P(sr), mpz_text(m));
    }
    ASSERT_EQ(Strint::sub(Strint::add(a, b), b), a);
  }
  mpz_clears(x, y, r, q, m, nullptr);
  gmp_randclear(st);
}

// ---- A plain model of the digit algorithms (digit lists, least significant first)

using L = std::vector<char>;

// Only a list made up of zeros shrinks to a single one, and an empty list becomes zero too.
// Leading zeros before other digits stay: the list for 0042 is returned unchanged.
L collapse(const L& l) {
  return std::all_of(l.begin(), l.end(), [](char c) { return c == '0'; }) ? L{'0'} : l;
}

// Whether a is at least as large as b, with the digit count deciding first. Leading zeros count as
// digits, so 0042 ranks above 100; only at equal length are digits compared, from the highest
// down.
bool m_age(L a, L b) {
  a = collapse(a);
  b = collapse(b);
  if (a.size() != b.size()) return a.size() > b.size();
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] > b[i];
  return true;
}

L m_add_abs(const L& a, const L& b) {
  L r;
  int carry = 0;
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const int s = (i < a.size() ? a[i] - '0' : 0) + (i < b.size() ? b[i] - '0' : 0) + carry;
    carry = s / 10;
    r.push_back(static_cast<char>('0' + s % 10));
  }
  // The carry is at most 1, since 9 + 9 + 1 = 19.
  if (carry) r.push_back('1');
  return r;
}

// Subtracts from digit i upward, with borrow 0 or -1, and returns the borrow left at the top
// together with the digits.
std::pair<int, L> m_sub_rec(const L& a, const L& b, size_t i, int borrow) {
  if (i >= std::max(a.size(), b.size())) return {borrow, {}};
  int d = (i < a.size() ? a[i] - '0' : 0) - (i < b.size() ? b[i] - '0' : 0) + borrow;
  const int nb = d < 0 ? -1 : 0;
  if (d < 0) d += 10;
  auto [fb, rest] = m_sub_rec(a, b, i + 1, nb);
  L res{static_cast<char>('0' + d)};
  // An upper part that is just one zero is dropped, and this repeats on the way back, which
  // removes leading zeros: 0042 - 1 gives 41, and 7 - 7 keeps its single 0.
  if (rest != L{'0'}) res.insert(res.end(), rest.begin(), rest.end());
  return {fb, res};
}

// Absolute difference for either order of operands. If a borrow is left, r holds 10^n + a - b for
// n digits, and taking it from 10^n gives b - a. For 42 - 100, r is 942 and 1000 - 942 = 58.
L m_sub_abs(const L& a, const L& b) {
  auto [fb, r] = m_sub_rec(a, b, 0, 0);
  if (fb == 0) return r;
  L p(std::max(a.size(), b.size()), '0');
  p.push_back('1');
  return m_sub_rec(p, r, 0, 0).second;
}

// Long division by recursion: split off the lowest digit, divide the rest, then bring that digit
// down behind the remainder. 0042 by 3 gives the quotient digits 0, 1 and 4, so the text is 014
// with remainder 0. The divisor must not be zero, or the subtraction loop never ends.
std::pair<L, L> m_div_mod_abs(L a, const L& b) {
  a = collapse(a);
  if (a.size() >= b.size() + 2) {
    const char x = a[0];
    const auto [q1, r1] = m_div_mod_abs(L(a.begin() + 1, a.end()), b);
    L partial{x};
    // The remainder's leading zeros must go, because m_age would count them as digits and rank the
    // partial dividend too high.
    L rc = r1;
    while (!rc.empty() && rc.back() == '0') rc.pop_back();
    partial.insert(partial.end(), rc.begin(), rc.end());
    auto [q2, r2] = m_div_mod_abs(partial, b);
    q2.insert(q2.end(), q1.begin(), q1.end());
    return {q2, r2};
  }
  L q{'0'};
  // Repeated subtraction is affordable here, as a has at most one digit more than b.
  while (m_age(a, b)) {
    q = m_add_abs(q, L{'1'});
    a = m_sub_abs(a, b);
  }
  return {q, a};
}

// The sign is kept apart from the digits, so that negative zero and leading zeros can be
// represented.
struct M {
  bool nonneg;
  L d;
};

// A plus sign is dropped and a minus becomes the flag: -0042 gives nonneg false and the digits 2,
// 4, 0, 0.
M parse(const std::string& s) {
  const bool has_sign = s[0] == '-' || s[0] == '+';
  const std::string body = has_sign ? s.substr(1) : s;
  return {s[0] != '-', L(body.rbegin(), body.rend())};
}

std::string show(const M& m) { return (m.nonneg ? "" : "-") + std::string(m.d.rbegin(), m.d.rend()); }

// Only an empty number or exactly -0 becomes plain zero; -00 has two digits and stays.
M m_sanitize(M m) {
  if (m.d.empty() || (!m.nonneg && m.d == L{'0'})) return {true, {'0'}};
  return m;
}

M m_add(const M& a, const M& b) {
  if (a.nonneg == b.nonneg) return {a.nonneg, m_add_abs(a.d, b.d)};
  // With mixed signs the operand that m_age ranks higher gives the sign, so 0042 + -100 is 58 and
  // not -58. On a tie both branches yield true, and 5 + -5 is 0 without a sign.
  const bool nonneg = a.nonneg ? m_age(a.d, b.d) : m_age(b.d, a.d);
  return {nonneg, m_sub_abs(a.d, b.d)};
}

int m_compare(const M& a, const M& b) {
  // The sign decides before any digit is looked at, so -0 is less than 0.
  if (a.nonneg != b.nonneg) return a.nonneg ? 1 : -1;
  const int c = !m_age(a.d, b.d) ? -1 : (m_age(b.d, a.d) ? 0 : 1);
  return a.nonneg ? c : -c;
}

// Texts with leading zeros, negative zeros and plain numbers, mixed.
std::string random_text(std::mt19937_64& rng, int max_body, bool nonzero) {
  std::string s;
  const int sign = static_cast<int>(rng() % 3);
  if (sign == 1) s += '-';
  if (sign == 2 && (rng() & 1)) s += '+';
  const int zeros = static_cast<int>(rng() % 3);
  s.append(static_cast<size_t>(zeros), '0');
  // The body has 0 to max_body digits, or 1 to max_body + 1 when nonzero is asked for, on top of
  // up to two leading zeros.
  const int len = (nonzero ? 1 : 0) + static_cast<int>(rng() % static_cast<uint64_t>(max_body + 1));
  for (int i = 0; i < len; ++i) s += static_cast<char>('0' + rng() % 10);
  // A last digit from 1 to 9 keeps the divisor from being zero, which m_div_mod_abs relies on to
  // end.
  if (nonzero) s.back() = static_cast<char>('1' + rng() % 9);
  if (s.empty() || s == "-" || s == "+") s += '0';
  return s;
}

TEST(StrintRandom, TextsKeptAsWrittenFollowTheDigitAlgorithms) {
  std::mt19937_64 rng(99);
  for (int i = 0; i < 20000; ++i) {
    const std::string sa = random_text(rng, 8, false), sb = random_text(rng, 8, false);
    const t a = S(sa), b = S(sb);
    const M ma = parse(sa), mb = parse(sb);
    ASSERT_EQ(P(a), show(ma));
    ASSERT_EQ(P(Strint::add(a, b)), show(m_add(ma, mb))) << sa << " + " << sb;
    // Subtraction is addition with the second sign flipped, also for zero: the flipped 0 enters as
    // -0, without sanitizing.
    ASSERT_EQ(P(Strint::sub(a, b)), show(m_add(ma, M{!mb.nonneg, mb.d}))) << sa << " - " << sb;
    ASSERT_EQ(Strint::compare(a, b), m_compare(ma, mb)) << sa << " <> " << sb;
  }
  // Shorter operands and fewer rounds, since the model divides by repeated subtraction.
  for (int i = 0; i < 4000; ++i) {
    const std::string sa = random_text(rng, 6, false), sb = random_text(rng, 3, true);
    const M ma = parse(sa), mb = parse(sb);
    const auto [mq, mr] = m_div_mod_abs(ma.d, mb.d);
    const auto [q, r] = Strint::div_mod(S(sa), S(sb));
    // Equal signs make the quotient positive, while the remainder follows the dividend. Sanitizing
    // turns a -0 result into 0, which addition above does not do.
    ASSERT_EQ(P(q), show(m_sanitize({ma.nonneg == mb.nonneg, mq}))) << sa << " / " << sb;
    ASSERT_EQ(P(r), show(m_sanitize({ma.nonneg, mr}))) << sa << " % " << sb;
  }
}

}  // namespace
