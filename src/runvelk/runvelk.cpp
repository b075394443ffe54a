// The program driver: parse, run in a fresh environment, render, and the
// answer of a failure with its kind and line. Also the output form
// dispatch, the public run and the unit start-up.
#include "runvelk/runvelk.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "core/tab_oper/tuples.hpp"
#include "core/types/contents.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_array.hpp"
#include "core/util/timed_func.hpp"
#include "expression/expression.hpp"
#include "html/htmlprint.hpp"
#include "io/formats.hpp"
#include "parser/velk_parser.hpp"
#include "core/syntax/syntax_print.hpp"

namespace Runvelk {

using namespace Types;
using namespace Syntax;

namespace {

// The failure kind of the HTML writers, known here by its identity text.
inline constexpr char Format_exception_id[] = "Htmlprint.FormatException";
using Format_exception = Velk::Kind<Format_exception_id>;

bool is_format_exception(const Velk::Exn& x) { return std::strcmp(x.identity(), Format_exception_id) == 0; }

// ------------------------------------------------------------ output forms

// The meta modes a run is answered in; a run asked for another word is
// refused before its program runs, as no form could answer it.
void check_meta_mode(const std::string& meta) {
  for (const char* m : {"no", "only", "normal", "both"})
    if (meta == m) return;
  throw Fehler("Unbekannter Meta-Modus \"" + meta + "\": erlaubt sind no, only, normal und both");
}

// The format of an output form name; none for a name that is no form.
const Formats::format* output_form(const std::string& form) {
  const Formats::format* f = Formats::find(form);
  return f != nullptr && f->write != nullptr ? f : nullptr;
}

// How deep a result each output form writes, in levels of nesting (a list
// of values is one deep, a list of lists two), in every meta mode: the
// depth at which the form's walks meet the one depth guard or the scheme
// printers' bound. The table texts, tab2022, the chart data and json's
// META block stop where the scheme text does; hsq, hsqh, xml, ment and
// ocaml where their walks do, which take two levels of the guard to a level
// of the result; the HTML pages where their element tree does, four
// elements to a level. 0 for csv, which meets no bound below the depth a
// program or a reader builds.
int64_t nesting_limit(Formats::id form) {
  using Formats::id;
  switch (form) {
    case id::Tab: case id::Tabh: case id::Tab2022: case id::Diagramm: case id::Json:
      return 5001;
    case id::Hsq: case id::Hsqh: case id::Xml: case id::Ment: case id::Ocaml:
      return 5000;
    case id::Html: case id::Bild: case id::Web:
      return 2499;
    case id::Edit:
      return 2498;
    default:
      return 0;
  }
}

// What the form f writes the rules of in meta "only": the result, or, for
// a list made on first use and not made yet that offers an element whose
// form every element has (a picture's pixels), a list of that element
// twice, which has the same rules and declares them alike, so that the
// elements are neither made nor written only to be left out.
Tabment rules_of_what(const Formats::format* f, const std::string& meta, const Tabment& result) {
  if (meta != "only" || f == nullptr || !f->rules_alone) return result;
  if (!Fast_ways::on(Fast_ways::way::meta_only_sample)) return result;
  if (result.kind() != tbt_kind::Coll_t || result.coll_sym() != List || !result.coll_knows(coll_facts::one_form))
    return result;
  const std::optional<Tabment> e = result.coll_contents().list_form_sample();
  if (!e) return result;
  uint8_t facts = 0;
  for (const uint8_t fact : {coll_facts::names_upper, coll_facts::value_rows, coll_facts::one_form})
    if (result.coll_knows(fact)) facts |= fact;
  return Coll_t_known(List, result.coll_scheme(), List_c(clist{2, {*e, *e}}), facts);
}

// The levels of nesting of t: the collections, tuples, tags and alternates
// on its deepest path. Walked with a list of its own, as t may be nested
// deeper than a recursive walk may go.
int64_t nesting_depth(const Tabment& t) {
  int64_t deepest = 0;
  std::vector<std::pair<const Tabment*, int64_t>> todo{{&t, 0}};
  uint32_t steps = 0;
  while (!todo.empty()) {
    const auto [x, above] = todo.back();
    todo.pop_back();
    if ((++steps & 0xFFFF) == 0) Run_limits::safe_point();
    const int64_t d = above + 1;
    switch (x->kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        continue;
      case tbt_kind::Tuple_t:
        for (const Tabment& c : x->tuple()) todo.emplace_back(&c, d);
        break;
      case tbt_kind::Coll_t:
        Types_util::tabc_iter([&](const Tabment& e) { todo.emplace_back(&e, d); }, x->coll_contents());
        break;
      case tbt_kind::Alternate_t:
        todo.emplace_back(&x->alt_tbt(), d);
        break;
      case tbt_kind::Tag0:
        todo.emplace_back(&x->tag_tbt(), d);
        break;
    }
    deepest = std::max(deepest, d);
  }
  return deepest;
}

// The failure of an output whose walk went deeper than it may: the
// result's depth and the form's bound, which no width changes.
Fehler nested_too_deep(const std::string& form, const Formats::format* f, const Tabment& t) {
  const int64_t depth = nesting_depth(t);
  const int64_t limit = f != nullptr ? nesting_limit(f->kind) : 0;
  std::string why = "Fehler bei der Ausgabe: das Ergebnis ist " + std::to_string(depth) + " Ebenen tief geschachtelt, ";
  why += limit > 0 && depth > limit ? "die Form " + form + " gibt hoechstens " + std::to_string(limit) + " Ebenen aus"
                                    : "zu tief fuer die Form " + form;
  return Fehler(why + " (eine groessere width hilft nicht; probieren Sie ggf. eine andere Ausgabeform!)");
}


// ------------------------------------------------------------- driver

// What the last run on this thread left behind: its program (with the
// tables written into it), its state (variables, tables read from files)
// and its result. They are let go of after the answer is out, so that
// freeing a large table does not hold the answer back; a new run lets go
// of what the one before left. Each is kept from the moment it exists, so
// that a run stopped by its limits leaves them here too instead of freeing
// them on its way out, before its answer.
struct Leftovers {
  std::vector<tree_com> programs;
  std::vector<env> envs;
  std::vector<Tabment> results;
};
thread_local std::shared_ptr<Leftovers> leftovers_;

Leftovers& leftovers() {
  if (!leftovers_) leftovers_ = std::make_shared<Leftovers>();
  return *leftovers_;
}

// The answer of a failure: its text, kind and line.
struct failure_answer {
  std::string text;
  answer_kind kind;
  int64_t line = 0;
};

failure_answer syntax_error(int64_t line, int64_t col, const std::string& lexeme) {
  return {Velk_parser::syntax_error_text(line, col, lexeme), answer_kind::syntax_error, line};
}

// The answer of a failure that left the parse, the run or the rendering;
// none when the debug switch lets it through.
std::optional<failure_answer> driver_answer(const std::exception_ptr& p, const std::string& output_type,
                                            const Velk_lexer::lexbuf& b) {
  try {
    std::rethrow_exception(p);
  } catch (const Run_error& x) {
    return failure_answer{"* [" + x.message + "] in " + x.context + " Zeile: " + std::to_string(x.line) + "\n",
                          answer_kind::run_error, x.line};
  } catch (const Velk_parser::Error& x) {
    return syntax_error(x.pos.line, x.pos.col, x.lexeme);
  } catch (const Velk_lexer::Lexical_error& x) {
    return syntax_error(x.pos.line, x.pos.col, x.lexeme);
  } catch (const Velk::Failure&) {
    return syntax_error(b.token_start().line, b.token_start().col, b.lexeme());
  } catch (const Velk::Velk_parse_error& x) {
    return failure_answer{"* <unusual> Syntaktischer Fehler in Zeile: " + x.text() + "\n", answer_kind::syntax_error};
  } catch (const Velk::Fehler& x) {
    return failure_answer{"VelkFehler: \"" + x.text() + "\"\n", answer_kind::failure};
  } catch (const Velk::Exn& x) {
    if (is_format_exception(x))
      return failure_answer{"* Htmlprint.FormatException " + x.text() + "\n", answer_kind::failure};
  } catch (...) {
  }
  if (Util::debug) return std::nullopt;
  return failure_answer{"* Fehler beim Parsen\noutput_type: " + output_type, answer_kind::failure};
}

// The trace with each line as an integer of any size.
std::vector<std::pair<dtd, Strint::t>> conversion_strange(const trace_list& tl) {
  std::vector<std::pair<dtd, Strint::t>> out;
  out.reserve(tl.size());
  for (const auto& [d, line] : tl) out.emplace_back(d, Strint::strint_of_string(std::to_string(line)));
  return out;
}

// The top-level run without letting go of what the run before left: the
// caller has done so before it kept anything of this run.
Tabment run_fresh(const std::optional<files_map>& files, bool trace, trace_list& tl, const tree_com& s,
                  const Tabment& start) {
  env e = toplevel_env(files, start);
  leftovers().envs.push_back(e);
  if (Util::debug) Trace::out_text() << Syntax_print::str_tree_com(true, "", s) << '\n' << std::flush;
  return run_program(trace, tl, e, s, start).second;
}

Tabment run_public_fresh(const std::optional<files_map>& files, const tree_com& s, const Tabment& start) {
  return Util::timed_function(
      [&] {
        trace_list tl;
        return run_fresh(files, false, tl, s, start);
      },
      "Runvelk.run (public)", false, true);
}

void run_driver(run_answer& r, const std::optional<files_map>& files, const std::string& output_type,
                int64_t width, const std::string& meta, Velk_lexer::lexbuf& b) {
  Answer::sink& out = r.answer;
  release_leftovers();
  check_meta_mode(meta);
  const tree_com program = Velk_parser::main(b);
  leftovers().programs.push_back(program);
  if (output_type == "debug") {
    trace_list tl;
    run_fresh(files, true, tl, program, Empty_t);
    out.take(Htmlprint::debug_of_dtdlist(conversion_strange(tl)));
    return;
  }
  const Tabment result = run_public_fresh(files, program, Empty_t);
  leftovers().results.push_back(result);
  print_tbt_to(out, output_type, width, meta, result, &r.not_saveable);
}

// Parses, runs and renders into r.answer; a failure's answer replaces
// what was written, with its kind and line.
void answer_program(run_answer& r, const std::optional<files_map>& files, const std::string& output_type,
                    int64_t width, const std::string& meta, Velk_lexer::lexbuf& b) {
  Answer::sink& out = r.answer;
  try {
    run_driver(r, files, output_type, width, meta, b);
    out.finish();
  } catch (...) {
    // Nothing of an answer that failed half-way is given out.
    out.clear();
    r.not_saveable.clear();
    // A run past its memory budget lets go of its tables before it
    // answers: the answer needs memory that they would hold.
    if (Run_limits::current_stop() == Run_limits::stop_kind::memory) release_leftovers();
    const std::exception_ptr p = std::current_exception();
    std::optional<failure_answer> failure = driver_answer(p, output_type, b);
    if (!failure) std::rethrow_exception(p);
    out.take(std::move(failure->text));
    r.kind = failure->kind;
    r.line = failure->line;
  }
}

// The answer of a run that its limits stopped.
void stopped(run_answer& r, const std::string& stop) {
  r.answer.clear();
  r.not_saveable.clear();
  r.answer.append("* [" + stop + "]\n");
  r.kind = answer_kind::stopped;
  r.line = 0;
}

// The answer of a stop by the run's limits, once the answer is written: a
// stop that the driver could not put into its answer (it came while parsing
// or rendering, or was only marked) replaces the answer by "* [", the stop's
// text and "]".
void answer_stop(run_answer& r) {
  const auto stop = Run_limits::stop_text();
  if (!stop) return;
  // The driver's own answer of a failure is short and kept in memory: an
  // answer in a file is a finished result. A statement's run error that
  // carries the stop keeps its text and line.
  if (r.failed() && !r.answer.in_file() && r.answer.memory_text().find(*stop) != std::string::npos) {
    r.kind = answer_kind::stopped;
    return;
  }
  stopped(r, *stop);
}

}  // namespace

void release_leftovers() {
  const std::shared_ptr<Leftovers> l = std::move(leftovers_);
}

std::shared_ptr<void> take_leftovers() { return std::move(leftovers_); }

void keep_until_answered(Tabment t) { leftovers().results.push_back(std::move(t)); }

std::string print_tbt(const std::string& form, int64_t width, const std::string& meta, const Tabment& result,
                      std::string* not_saveable) {
  Answer::sink out(Answer::unbounded);
  print_tbt_to(out, form, width, meta, result, not_saveable);
  return std::move(out).text();
}

void print_tbt_to(Answer::sink& out, const std::string& form, int64_t width, const std::string& meta,
                  const Tabment& result, std::string* not_saveable) {
  if (not_saveable != nullptr) not_saveable->clear();
  check_meta_mode(meta);
  // Forms that do not keep tuples, known or not, get the tuples of their
  // RGB and TUP tags joined into words first.
  const Formats::format* f = output_form(form);
  const Tabment t = Formats::answer_tabment(f, rules_of_what(f, meta, result));
  if (t.kind() == tbt_kind::Empty_t) {
    out.append(empty_result_text);
    return;
  }
  try {
    if (f == nullptr) throw Fehler("unbekanter Dateityp");
    Formats::write_answer(out, *f, width, meta, t, not_saveable);
    out.finish();
    return;
  } catch (const Velk::Fehler& x) {
    out.clear();
    throw Fehler("Ausgabefehler2: " + x.text());
  } catch (const Velk::Not_found&) {
    out.clear();
    throw Fehler("Ausgabefehler3: Uncaught Not_Found Exception.");
  } catch (const Velk::Stack_overflow&) {
    // Deep data is named in every mode, as the statements name it.
    out.clear();
    throw nested_too_deep(form, f, t);
  } catch (const Velk::Exn& x) {
    out.clear();
    if (is_format_exception(x)) throw Format_exception("Ausgabefehler1: " + x.text());
    if (Util::debug) throw;
  } catch (...) {
    out.clear();
    if (Util::debug) throw;
  }
  throw Fehler("Fehler bei der Ausgabe. (erhoehen Sie width oder probieren Sie ggf. eine andere Ausgabeform!)");
}

env toplevel_env(const std::optional<files_map>& files, const Tabment& start) {
  env e = Syntax_util::make_env(nullptr, "program", start);
  if (files) *e.global->files = *files;
  return e;
}

Tabment run_public(const std::optional<files_map>& files, const tree_com& s, const Tabment& start) {
  release_leftovers();
  return run_public_fresh(files, s, start);
}

run_answer run_lexbuf_to(Answer::sink out, const std::optional<files_map>& files, const std::string& output_type,
                         int64_t width, const std::string& meta, Velk_lexer::lexbuf& b) {
  run_answer r{std::move(out)};
  try {
    answer_program(r, files, output_type, width, meta, b);
    answer_stop(r);
  } catch (const Run_limits::Stopped& x) {
    stopped(r, x.what());
  }
  return r;
}

run_answer run_string_to(Answer::sink out, const std::string& output_type, int64_t width, const std::string& meta,
                         const std::function<std::string()>& program) {
  std::optional<Velk_lexer::lexbuf> b;
  try {
    b.emplace(program());
  } catch (const Run_limits::Stopped& x) {
    run_answer r{std::move(out)};
    stopped(r, x.what());
    return r;
  }
  return run_lexbuf_to(std::move(out), std::nullopt, output_type, width, meta, *b);
}

std::string run_string(const std::string& output_type, int64_t width, const std::string& meta,
                       const std::string& program) {
  Velk_lexer::lexbuf b(program);
  run_answer r{Answer::sink(Answer::unbounded)};
  answer_program(r, std::nullopt, output_type, width, meta, b);
  return std::move(r.answer).text();
}

Tabment runtab(const std::string& program) { return run_public(std::nullopt, Velk_parser::parse_string(program), Empty_t); }

void init() {
  Expression::velk_run_env_ = run_env;
  Expression::velk_infun_ = run_infun;
}

}  // namespace Runvelk
