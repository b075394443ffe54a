// The parser of the command language: it reads the tokens of a program and
// returns the whole program as one TCBlock statement. Constants (numbers,
// texts, value tables, inline table literals, .ram names) are made while
// parsing; the recursive extension statements get their rules rewritten
// here, before any statement runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"
#include "core/syntax/par.hpp"
#include "core/util/depth_guard.hpp"
#include "core/util/format_names.hpp"
#include "parser/velk_lexer.hpp"

namespace Velk_parser {

// ----------------------------------------------------------- entry points

// A syntax error: the token at which the program can no longer continue,
// with its line and column. Its text is the report the driver gives:
// "* Syntaktischer Fehler (Zeile L, Position P): " + the token in double
// quotes + a line end.
class Error : public Velk::Velk_parse_error {
 public:
  Error(Velk_lexer::position p, std::string lexeme);
  Velk_lexer::position pos;
  std::string lexeme;
};

// The report text of a syntax error at a line and column.
std::string syntax_error_text(int64_t line, int64_t col, const std::string& lexeme);

// Deepest nesting of expressions, schemes and blocks a program may have;
// deeper programs fail with Fehler.
inline constexpr int max_nesting = Depth_guard::max_depth;

// Parses the program of the buffer: the statements in source order in one
// TCBlock with line 0. A syntax or lexical error raises Error; failures of
// the parse-time work (Fehler of a table reader, a zero denominator) pass
// through. The buffer's nesting depth is 0 afterwards in every case.
Syntax::tree_com main(Velk_lexer::lexbuf& b);
// The same over a program text.
Syntax::tree_com parse_string(const std::string& program);

// The line of a source position.
inline int64_t line2(const Velk_lexer::position& p) { return p.line; }

// ---------------------------------------- readers registered by later units

// Forms whose reading belongs to other units: the inline table literals of
// the formats (the argument is the body between the marks), .ram names (the
// name as written) and the wiki objects (the RAM object name, "wiki.ram" ...).
enum class reader_form : uint8_t { RAM, WIKI_OPEN, WIKI_INIT };
using reader = std::function<Types::Tabment(const std::string&)>;

// Installs the reader of a form; done once at start-up, before any parse.
// A form whose reader is missing fails with Fehler
// "Kein Leser für <form> vorhanden".
void register_reader(reader_form f, reader r);
// The name of a form as it is written (".ram", "wiki").
std::string reader_form_name(reader_form f);
// Installs the reader of the inline table literal of a format (those of
// core/util/format_names with a literal mark); the start-up wiring gives
// each the literal reader of the table of formats (io/formats), which
// returns the literal's Tabment as it stands in the program (for TAB with
// its comma texts split, tag names in upper case). A literal whose reader
// is missing fails with Fehler "Kein Leser für <mark> vorhanden" ("<CSV!").
void register_literal_reader(Format_names::id f, reader r);

// --------------------------------------------------- aggregation schemes

// The scheme written after "cross", "cross-", "total", "totalhierar" and
// "gibagg", with aggregates standing where names would.
struct aggscheme_node;
struct aggscheme {
  enum class kind_t : uint8_t { Name, Agg, Coll, Tuple, Alternate };
  kind_t kind = kind_t::Name;
  std::string name;
  Syntax_util::agg agg = Syntax_util::agg::Sum;
  Types::collsym coll = Types::Set;
  std::vector<aggscheme> parts;  // Coll: the one element; Tuple, Alternate
};

// The result scheme of an aggregation scheme: aggregates become names,
// then the normal form. "linreg" and "+|" are refused with Fehler
// "Linreg und ++| sind nicht zugelassen".
Types::scheme sagg2scheme(const aggscheme& a);

// ----------------------------------------------------- parse-time rewrites

// "preds" replaced by the reference tuple of the names (V_recext_ex of
// each, right-nested with Op2_comma); replace_preds2_ex refers to the
// "+1" columns (V_ex) instead.
Syntax::ex replace_preds_ex(const std::vector<std::string>& names, const Syntax::ex& e);
Syntax::ex replace_preds2_ex(const std::vector<std::string>& names, const Syntax::ex& e);
// Predecessor lookups of the name (resp. of any of the names) turned into
// Succ2_ex references.
Syntax::ex replace_pred_by_recpred(const std::string& name, const Syntax::ex& e);
Syntax::ex replace_pred_by_recpred_tup(const std::vector<std::string>& names, const Syntax::ex& e);
// Succ2_ex predecessor references on one of the names become V_recext_ex.
Syntax::ex rec_ext_replacer1(const std::vector<std::string>& names, const Syntax::ex& e);
// Every Succ2_ex becomes V_ex on its "+1" column.
Syntax::ex rec_ext_replacer2(const Syntax::ex& e);
// The counter start (name-tagged 1, e) and step ((pred N + 1), e).
Syntax::ex first_ex(const std::string& name, const Syntax::ex& e);
Syntax::ex next_ex(const std::string& name, const Syntax::ex& e);
// A TCExt; a tagged nested block without at paths gets the path of its
// first statement's value.
Syntax::tree_com make_tcext(int64_t line, const Syntax::ex& e, std::vector<Types::mpath> at,
                           bool leftat);
std::vector<Types::mpath> fnames_to_mpaths(const std::vector<std::string>& names);
// An operand of side-by-side value tables as a list collection of scheme s;
// `first` names the operand in the failure ("Valuetabs t1" / "Valuetabs t2").
Types::Tabment make_coll(bool first, const Types::scheme& s, const Types::Tabment& t);

// A fresh successor reference on a path, with step and body.
Syntax::ex fresh_succ(const Types::mpath& p, int64_t step, const Syntax::ex& body);
// The name tag of a text: C_ex (Tag0 (n, Empty_t)).
Syntax::ex name_tag(const std::string& n);
// The scheme constant of a scheme: C_ex (Coll_t (S1, s, Empty_c)).
Syntax::ex scheme_const(const Types::scheme& s);

}  // namespace Velk_parser
