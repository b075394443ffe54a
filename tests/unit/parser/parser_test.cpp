#include <gtest/gtest.h>
#include <fstream>
#include <iostream>
#include <regex>
#include "core/types/types_print.hpp"
#include "parser/velk_parser.hpp"
static std::string norm(const std::string& s) {
  std::string o; bool sp = false;
  for (char c : s) { if (c==' '||c=='\n'||c=='\t') { sp = true; continue; } if (sp && !o.empty()) o += ' '; sp = false; o += c; }
  return o;
}
TEST(Dump, All) {
  std::vector<std::string> ps{"aus A + 1","aus A, B := X","=: A, B","=: $ V","$ V := 5","$V + 1","comp N","tag0 N","untag A B /C/D","X untag A, B","delete x.ram","save out.csv","X save N","tag N ! A, B","onrs N ! 1","inside 1 ! 2","include \"f.vlk\"","defop $ X, $ Y myop.sum2 = X + Y","defop myop.f = 1","3 myop.sum2","for $ X inside L ! X + 1",":= A + 1 at X Ym","A := B + 1 leftat /P","A, B := 1 next preds","A := 1 nextonr A pred","Am := 1 while N < 3 ! 2","A := while X","sel 3","sel- 3","sel W1 W2 W3","sel A B ! W1 W2 W3","sel- A ! W1 W2","sel A < 3","sel= A ! 1","/P/Q ::= 1","A ::= 1","A, B ::= 1","rename A ! B","X rename /A ! B","proj A B","proj- A","gib A m","gib A m B = C, D X := E ! ++: F : atom","giball A m","gibtup A ! B","X gibtup A ! B","X gibtup 1 ! 2","cross A, ++ m","X total (A | max, min) l","cross A, linreg","A pos","/A pos","A ~~","A ,.., B","A pred","A nthpred 2","A nthsucc 1","/X/Ym","/X/Y?","/X/Yz","A?","Al","As","Al-","Ab-","$ X","time","begin\n    X\n    Y\nend","|","a.tab","a.tab ,.., b.tab","<TAB!\nA\n!TAB> + X","x.ram","wiki","\"a b\"","\"ab\"","\"1.2.3\"","red","si","<>","sepl","1, 2","[1, 2 3, 4]","<1> <2>","A :=\n    B + 1","A := B\n+ 1","A\n  B","(A +\nB)","A, B m := 1","A | B m := 1","(A, B) m := 1","A, B | C := 1","A | B, C := 1","A | B | C := 1","A ,.., B := 1","X x","1 . 2"};
  for (auto& p : ps) {
    try {
      std::cout << "@@" << p << "\n=> " << norm(Types_print::str_tree_com(Velk_parser::parse_string(p))) << "\n";
    } catch (const Velk::Exn& e) { std::cout << "@@" << p << "\n=> EXN " << e.identity() << " " << norm(e.what()) << "\n"; }
  }
}
