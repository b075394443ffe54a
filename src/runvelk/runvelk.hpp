// The program runner: from program text to one answer text. It parses a
// program, runs its statements one after another on the current Tabment in
// a fresh environment, and renders the final Tabment in the requested
// output form. Every failure of a statement comes back as a run error that
// names the statement's context and line; the answer of a run says whether
// it is a failure's, of which kind and on which line (run_answer).
//
// Everything a run changes lives in the run's own environment and global
// frame (variables, functions, include cache, file cache, expression cells);
// the parsed statement tree is shared and never written.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/util/base/exn.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"
#include "core/syntax/par.hpp"
#include "core/stroke/row_extension.hpp"
#include "io/answer.hpp"
#include "parser/velk_lexer.hpp"

namespace Runvelk {

// ------------------------------------------------------------- run error

// The failure of one statement: the context it ran in ("program", an
// include file name or a user function name), its source line and the
// failure in words.
inline constexpr char Run_error_id[] = "Runvelk.Run_error";
class Run_error : public Velk::Kind<Run_error_id> {
 public:
  Run_error(std::string context, int64_t line, std::string message)
      : Velk::Kind<Run_error_id>(message),
        context(std::move(context)),
        line(line),
        message(std::move(message)) {}
  std::string context;
  int64_t line;
  std::string message;
};

// The message of a failure as the run reports it for a statement; none for
// a run error, which passes through unchanged, and none for a failure that
// the debug switch lets through untranslated.
std::optional<std::string> failure_message(const std::exception_ptr& p);

// Raises the run error of the failure p for a statement on `line` in the
// environment e, or p itself when it is a run error or the debug switch
// lets it through.
[[noreturn]] void raise_translated(const Syntax::env& e, int64_t line, const std::exception_ptr& p);

// The fixed sentence for failures that no other message names.
extern const char* const internal_error_text;

// ------------------------------------------------------------ evaluation

// The dtd of each completed statement's result with the statement's line,
// newest first.
using trace_list = std::deque<std::pair<Types::dtd, int64_t>>;
// Files the caller has already read, by name.
using files_map = Syntax::StringMap<Types::Tabment>;
using known_dtd = std::optional<Types::dtd>;

// Runs one statement on the current Tabment; returns the dtd known for the
// result (if any) and the new current Tabment.
std::pair<known_dtd, Types::Tabment> run(bool trace, trace_list& tl, const Syntax::env& e,
                                         const Syntax::tree_com& s, const Types::Tabment& cur,
                                         const known_dtd& known);

// The run of the program of a top-level run: its own block lets go of what its
// last statement replaces after the answer (keep_until_answered).
std::pair<known_dtd, Types::Tabment> run_program(bool trace, trace_list& tl, const Syntax::env& e,
                                                 const Syntax::tree_com& s, const Types::Tabment& cur);
// Keeps t until the run on this thread has answered (until the next run
// starts, or release_leftovers); a run stopped for memory lets go of it
// before it answers.
void keep_until_answered(Types::Tabment t);

// The run hook of the expression engine: runs a statement tree in the
// given environment without trace.
Types::Tabment run_env(const Syntax::env& e, const Syntax::tree_com& s, const Types::Tabment& t);

// The environment of a top-level run: context "program", empty variables
// and functions, a fresh global frame whose file cache starts as `files`.
Syntax::env toplevel_env(const std::optional<files_map>& files, const Types::Tabment& start);
// The top-level run, its processor time added to the totals under
// "Runvelk.run (public)" when it succeeds.
Types::Tabment run_public(const std::optional<files_map>& files, const Syntax::tree_com& s,
                          const Types::Tabment& start);

// The dtd known for t, or the dtd of t.
Types::dtd get_dtd(const Types::Tabment& t, const known_dtd& known);
// The elements a for-each loop walks over.
std::vector<Types::Tabment> getlist(const Types::Tabment& t);
// Fills the restructuring record from the items of a gib statement and
// extends t by the columns that the items compute.
// A name of the gib target that is neither a rule of the target nor an
// aggregate is taken from the source: each must be a name of the source
// (else Fehler naming it), as a target name of nothing would answer an
// empty table without a word. Not checked for an empty source, a target
// with ".." names or any-collections, or a source of mixed values.
// deferred: the computed columns that gen_parm left to the restructuring.
// source_names: names the rules of the source are known to hold (gen_parm
// tells them), which the check takes without deriving those rules.
void check_gib_names(const Types::dtd& target, const Syntax_util::par& p, const Types::Tabment& source,
                     Stroke::row_extension* deferred = nullptr,
                     const std::set<std::string>* source_names = nullptr);
// With deferred given, computed columns that the grouping can take row by
// row are left in *deferred for Stroke::stroke and t comes back as it is;
// else t comes back extended by them. source_names, when given: names that
// the rules of the table it gives back hold for certain, where the rules
// of t were derived for the computed columns (none otherwise).
std::pair<Types::Tabment, Syntax_util::par> gen_parm(const Syntax::env& e, Syntax_util::par p,
                                                    const Types::Tabment& t, const known_dtd& known,
                                                    const std::vector<Syntax::par>& items,
                                                    std::shared_ptr<Stroke::row_extension>* deferred = nullptr,
                                                    std::optional<std::set<std::string>>* source_names = nullptr);

// --------------------------------------------------- includes, functions

// The include statement: runs the include file that the expression names,
// in a child environment that shares the includer's functions and global
// frame.
void run_include(const Syntax::env& e, const Syntax::ex& file, const Types::Tabment& t);
// Calls a user function known to e with the argument Tabment.
Types::Tabment run_infun(const std::string& name, const Syntax::env& e, const Types::Tabment& arg);
// How deep user-function calls and includes may nest in one run.
inline constexpr int max_call_depth = 1000;

// ------------------------------------------------------------- output

// The answer text of the result t in the output form. A table text that
// would not read back as a file is written all the same; not_saveable, where
// given, gets the refusal that save would give (see run_answer), or empty.
// Fehler for a meta mode other than "no", "only", "normal" and "both", and
// for a result nested deeper than the form writes, naming the result's
// depth and the form's bound.
std::string print_tbt(const std::string& form, int64_t width, const std::string& meta,
                      const Types::Tabment& t, std::string* not_saveable = nullptr);
// The same written into out, the pages of the HTML forms row by row. A
// failure leaves out empty and passes on.
void print_tbt_to(Answer::sink& out, const std::string& form, int64_t width, const std::string& meta,
                  const Types::Tabment& t, std::string* not_saveable = nullptr);
// The text of an empty result, whatever the form.
inline constexpr const char* empty_result_text = "empty_s \n\nempty_t";

// ------------------------------------------------------------- driver

// What kind of answer a run gave.
enum class answer_kind {
  result,        // the program's result in the output form
  syntax_error,  // the program could not be parsed
  run_error,     // a statement failed
  failure,       // a failure outside the statements (rendering the result, say)
  stopped,       // the run's limits stopped it (time, memory budget, client gone)
};

// The answer of a run: its text (the result, or the failure's text in its
// place), its kind and the program line that a syntax or run error names,
// or the line of the statement that a stop ended (0 for the other
// answers). Callers tell a failure by its kind, never by its text.
// not_saveable: where the result is a table text that would not read back
// as a file (a cell with a line end, a collection of collections, ...), the
// refusal that save would give, naming the cell: the answer is shown, and
// the client refuses to save it; empty otherwise.
struct run_answer {
  Answer::sink answer;
  answer_kind kind = answer_kind::result;
  int64_t line = 0;
  std::string not_saveable = {};
  bool failed() const { return kind != answer_kind::result; }
};

// Parses, runs and renders one program into out (which starts empty), under
// the run limits the caller has set; a meta mode that no form answers in is
// refused before the program is parsed. A failure that comes while the answer
// is written replaces all of it by its own answer, and a stop that the
// driver could not put into its answer (it came while parsing or rendering,
// or was only marked) replaces it by "* [", the stop's text and "]". With the
// debug switch set, failures it cannot name pass on.
run_answer run_lexbuf_to(Answer::sink out, const std::optional<files_map>& files, const std::string& output_type,
                         int64_t width, const std::string& meta, Velk_lexer::lexbuf& b);
// The same for the program that `program` gives; a stop while it makes the
// text (copying a large request body can break the budget) is the answer too.
run_answer run_string_to(Answer::sink out, const std::string& output_type, int64_t width, const std::string& meta,
                         const std::function<std::string()>& program);
// The answer text alone, kept in memory, without the answer of a stop.
std::string run_string(const std::string& output_type, int64_t width, const std::string& meta,
                       const std::string& program);

// A run keeps its state and its result until its answer is out: the
// caller that sends the answer lets go of them after (release_leftovers),
// or takes them (take_leftovers) to let go of them when it likes; a new
// run on the same thread lets go of what the one before left.
void release_leftovers();
std::shared_ptr<void> take_leftovers();
// Parses and runs a program from the empty Tabment; failures pass through.
Types::Tabment runtab(const std::string& program);

// Unit start-up: installs run_env and run_infun into the expression
// engine's hooks, in this order.
void init();

}  // namespace Runvelk
