// Cross tables, total tables and their minus and hierarchical variants.

#include "core/stroke/cross.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "core/stroke/total.hpp"
#include "../tab_oper/norm_test_util.hpp"

namespace {

using namespace tab_test;

Tabment spec(const scheme& s) { return Coll_t(S1, s, Empty_c); }
const scheme sum_cnt = Ts({I("Sum"), I("Cnt")});

Tabment row3(const std::string& n, int64_t a, int64_t b) {
  return Tu({Tg("Name", Txt(n)), Tg("W1", Z(a)), Tg("W2", Z(b))});
}
const scheme abc = Ts({I("Name"), I("W1"), I("W2")});
const Tabment table = Tr(Set, abc, {row3("a", 1, 2), row3("b", 3, 4)});

TEST(Scratch, Print) {
  std::cout << str(Stroke::cross_t(table, spec(sum_cnt))) << "\n";
  std::cout << str(Stroke::total_t(table, spec(sum_cnt))) << "\n";
  std::cout << str(Stroke::crossminus_t(table, spec(sum_cnt))) << "\n";
  std::cout << str(Stroke::totalminus_t(table, spec(sum_cnt))) << "\n";
  std::cout << str(Stroke::totalhierar_t(table, spec(sum_cnt))) << "\n";
}

}  // namespace
