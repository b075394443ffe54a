// The statements that walk the scheme tree (extension at given and at found
// positions, the recursive extension, replacement, forget and selection)
// run on generated schemes and data, their answers compared with answers
// recorded in recorded_answers.txt. The generator draws from its own fixed
// sequence, so every run sees the same cases; a changed answer shows the
// case's program and input.
//
// VELK_RECORD=1 in the environment writes the answers of this build into
// the recorded file instead (review the difference before committing it).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ext_helpers.hpp"

namespace {

using namespace Types;
using namespace test_builders::schemes;
using namespace tabment_text;

// splitmix64: the same numbers on every platform.
class Draw {
 public:
  explicit Draw(uint64_t seed) : s_(seed) {}
  uint64_t next() {
    uint64_t z = (s_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }

 private:
  uint64_t s_;
};

// A generated input: its rules (the root first) and data of that scheme.
struct input {
  dtd rules;
  Tabment data;
  bool recursive = false;
};

class Generator {
 public:
  explicit Generator(uint64_t seed) : d_(seed) {}

  input make() {
    input in;
    rules_.clear();
    rules_.push_back({"A", I("ZAHL")});
    rules_.push_back({"B", I("ZAHL")});
    rules_.push_back({"C", I("WORT")});
    in.recursive = d_.chance(30);
    if (in.recursive) {
      rules_.push_back({"N", I("ZAHL")});
      const collsym kids = d_.chance(50) ? List : Set;
      switch (d_.below(4)) {
        case 0: rules_.push_back({"K", T({I("N"), C(kids, I("K"))})}); break;
        case 1: rules_.push_back({"K", T({C(kids, I("K")), I("N")})}); break;
        case 2: rules_.push_back({"K", T({I("N"), I("A"), C(kids, I("K"))})}); break;
        default: rules_.push_back({"K", T({I("N"), Q(I("K"))})}); break;
      }
    }
    for (const char* n : {"P", "Q", "R"})
      if (d_.chance(60)) rules_.push_back({n, scheme_of(1)});
    scheme root;
    if (in.recursive) {
      root = d_.chance(60) ? C(List, I("K")) : T({I("A"), C(Set, I("K"))});
    } else if (d_.chance(25)) {
      root = scheme_of(0);
    } else {
      // Rows that hold A and B beside what the rules make of the rest.
      std::vector<scheme> row{I("A")};
      if (d_.chance(60)) row.push_back(I("B"));
      const int more = d_.below(3);
      for (int i = 0; i < more; ++i) row.push_back(scheme_of(1));
      root = T(std::move(row));
    }
    if (root.kind() != scheme_kind::Coll_s && d_.chance(70)) root = C(d_.chance(50) ? Set : List, root);
    in.rules.push_back({"TABMENT", root});
    for (const rule& r : rules_) in.rules.push_back(r);
    in.data = data_of(root, 0);
    return in;
  }

  Draw& draw() { return d_; }

 private:
  scheme name_of() {
    // The names defined so far, the recursive K left to the root.
    std::vector<std::string> names;
    for (const rule& r : rules_)
      if (r.first != "K" && r.first != "N") names.push_back(r.first);
    return I(names[static_cast<size_t>(d_.below(static_cast<int>(names.size())))]);
  }

  scheme scheme_of(int depth) {
    const int k = depth >= 3 ? 0 : d_.below(100);
    if (k < 40) return name_of();
    if (k < 65) {
      std::vector<scheme> l;
      const int n = 2 + d_.below(2);
      for (int i = 0; i < n; ++i) l.push_back(scheme_of(depth + 1));
      return T(std::move(l));
    }
    if (k < 92) {
      static const collsym syms[] = {Set, List, Bag, S1};
      return C(syms[d_.below(4)], scheme_of(depth + 1));
    }
    const scheme a = name_of();
    scheme b = name_of();
    if (generic_equal(a, b)) return a;
    return Types::Alternate_s({a, b});
  }

  const scheme& rule_of(const std::string& n) const {
    for (const rule& r : rules_)
      if (r.first == n) return r.second;
    throw std::logic_error("no rule " + n);
  }

  Tabment data_of(const scheme& s, int depth) {
    switch (s.kind()) {
      case scheme_kind::Inj: {
        const std::string& n = s.inj_name();
        if (n == "ZAHL") return Z(d_.below(7));
        if (n == "WORT") return W(std::string(1, static_cast<char>('a' + d_.below(3))));
        return G(n, data_of(rule_of(n), depth + 1));
      }
      case scheme_kind::Tuple_s: {
        std::vector<Tabment> l;
        for (const scheme& m : s.schemes()) l.push_back(data_of(m, depth + 1));
        return U(std::move(l));
      }
      case scheme_kind::Coll_s: {
        // Deep down collections stay empty, so that recursive rules end.
        const int n = depth > 8 ? 0 : s.coll_sym() == S1 ? d_.below(2) : d_.below(4) + (depth < 3);
        std::vector<Tabment> l;
        for (int i = 0; i < n; ++i) l.push_back(data_of(s.coll_elem(), depth + 1));
        return coll(s.coll_sym(), s.coll_elem(), std::move(l));
      }
      case scheme_kind::Alternate_s: {
        const size_t i = static_cast<size_t>(d_.below(static_cast<int>(s.schemes().size())));
        return Alternate_t(s.schemes(), data_of(s.schemes()[i], depth + 1));
      }
      default: return Empty_t;
    }
  }

  Draw d_;
  dtd rules_;
};

const std::vector<std::string> flat_lines = {
    "X := A + 1", "X := A + B", "X := A", ":= A + 1", "X := C", "X := (A > 3) & (B < 5)",
    "X := A + 1 at A", "X := 1 at P", "X := A leftat A", "X := A * 2 at P/A", "X := B at A",
    ":= A at A", "X := 7 at Q", "X := A + 1 at R//A", "A ::= A * 10", "A ::= B", "proj- A",
    "proj- P//A", "proj- P", "sel A > 3", "sel- A > 3", "sel B = 2", "sel- P ! ./A > 2"};
const std::vector<std::string> recursive_lines = {
    "X := 1 next X pred + 1 at N", "X := N next X pred + N at N",
    "X := 1 next X pred + 1 leftat N", "X, Y := (1, 0) next ((X pred + 1), (Y pred - 1)) at N",
    "X := N + 1", "X := N + A", "X := 1 at K", "X := N at N", "proj- N", "sel N > 3",
    "sel- K ! ./N > 2"};

std::string answer(const Tabment& t, const std::string& line) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const std::string r = test_builders::result_or_failure([&] { return ext_helpers::run_line(t, line); });
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return r;
}

// One line per case: number, program, answer.
std::vector<std::string> answers(std::vector<std::string>& inputs) {
  Generator g(20260214);
  std::vector<std::string> out;
  for (int i = 0; i < 120; ++i) {
    const input in = g.make();
    const std::vector<std::string>& lines = in.recursive ? recursive_lines : flat_lines;
    for (const std::string& line : lines) {
      out.push_back(std::to_string(i) + " " + line + " => " + answer(in.data, line));
      inputs.push_back(text(in.data));
    }
  }
  return out;
}

using Recorded = ext_helpers::Unit;

TEST_F(Recorded, AnswersOnGeneratedSchemesAndData) {
  const std::string file = std::string(VELK_RECORDED_DIR) + "/recorded_answers.txt";
  std::vector<std::string> inputs;
  const std::vector<std::string> now = answers(inputs);
  if (std::getenv("VELK_RECORD") != nullptr) {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    for (const std::string& l : now) f << l << '\n';
    GTEST_SKIP() << "recorded " << now.size() << " answers in " << file;
  }
  std::ifstream f(file, std::ios::binary);
  ASSERT_TRUE(f) << file;
  std::vector<std::string> recorded;
  for (std::string l; std::getline(f, l);) recorded.push_back(l);
  ASSERT_EQ(recorded.size(), now.size());
  int shown = 0;
  for (size_t i = 0; i < now.size() && shown < 10; ++i) {
    if (now[i] == recorded[i]) continue;
    ++shown;
    ADD_FAILURE() << "input " << inputs[i] << "\nrecorded " << recorded[i] << "\nnow      " << now[i];
  }
}

}  // namespace
