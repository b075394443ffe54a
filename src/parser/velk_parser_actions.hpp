// The semantic actions of the parser: which operator constant each keyword
// token stands for, and the constants built from literal tokens and value
// tables. Used by the parser only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"
#include "core/syntax/par.hpp"
#include "parser/velk_lexer.hpp"
#include "parser/velk_parser.hpp"

namespace Velk_parser {

// Operator groups of the grammar: each keyword token of a group gives one
// constant; nullopt for a token outside the group.
std::optional<Syntax::oper1> oper1_of(Velk_lexer::tok t);
std::optional<Syntax::oper2> oper2_of(Velk_lexer::tok t);      // tight binary
std::optional<Syntax::oper2> oper2_cmp_of(Velk_lexer::tok t);  // comparisons and ";"
std::optional<Syntax::oper2> oper2_log_of(Velk_lexer::tok t);  // logic
std::optional<Syntax::oper2> oper3_of(Velk_lexer::tok t);      // ternary
std::optional<Syntax_util::agg> agg_of(Velk_lexer::tok t);
// The single comparisons: another one right after a comparison is an error.
bool is_single_comparison(Velk_lexer::tok t);

// The token is a literal value (one Value of a value table).
bool is_literal(Velk_lexer::tok t);
// The Tabment of a literal token.
Types::Tabment literal_value(const Velk_lexer::token& t);

// Value-table constructions.
Types::Tabment s1_of_value(const Types::Tabment& v);
Types::Tabment list_literal(const std::vector<Types::Tabment>& newest_first);
Types::Tabment set_literal(const std::vector<Types::Tabment>& newest_first);
Types::Tabment bag_literal(const std::vector<Types::Tabment>& newest_first);
Types::Tabment empty_coll(Types::collsym c);
// Two value tables side by side united into one list.
Types::Tabment union_values(const Types::Tabment& first, const std::vector<Types::Tabment>& rest);
// The constant expression of a value table written in the text.
Syntax::ex valuetabs_const(const Types::Tabment& v);
// A bar list of n bars.
Syntax::ex bar_list(int64_t n);

// The Tabment of an inline table literal token, of a .ram name and of a
// wiki object keyword, read by the registered readers.
Types::Tabment inline_table(const Velk_lexer::token& t);
Types::Tabment ram_value(const std::string& name);
std::optional<Types::Tabment> wiki_value(Velk_lexer::tok t);

// The collection symbol of a collection letter ("m", "b", "l", "?", "a", "s").
Types::collsym collsym_of_letter(char c);
// The symbol of a NAMECMINUS text: Set_minus for "m", List_minus for "l",
// Bag_minus for any other letter.
Types::collsym collsym_minus_of(const std::string& t);
// The collection symbol of a COLL token number.
Types::collsym collsym_of_number(int n);

// The names joined with "!" between them.
std::string verbinden(const std::vector<std::string>& names);
// The scheme of a numbered range of names (A1 ,.., A3).
Types::scheme gen_names_n(const std::string& first, const std::string& last);
// The and-chain (resp. or-chain) of constant words, nested to the right.
Syntax::ex build_condwords2(const std::vector<Types::Tabment>& l, bool conj);
// A function name as written ("myop.sum2") in its stored form (".SUM2").
std::string function_name(const std::string& funname);

}  // namespace Velk_parser
