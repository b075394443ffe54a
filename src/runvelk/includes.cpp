// Includes and user functions: both run a statement tree in a child
// environment of the caller. An include shares the includer's functions and
// global frame and starts from a copy of its variables; a function call
// starts from copies of the caller's variables and functions, with the
// parameters bound.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/tab_oper/aggregates.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/runvelk.hpp"

namespace Runvelk {

using namespace Types;
using namespace Syntax;

namespace {

// Fails with "Stackoverflow" once includes and calls nest deeper than the
// run allows; a function that calls itself without end stops here.
void check_call_depth(const env& e) {
  int depth = 0;
  for (const env* p = &e; p != nullptr; p = p->parent.get())
    if (++depth > max_call_depth) throw Stack_overflow("Runvelk: calls nested too deep");
}

// The include file name that the expression's value stands for; the empty
// name when it is not one text or word.
std::string include_name(const env& e, const ex& file, const Tabment& t) {
  const Tabment v = Expression::val_ex(e, Expression::occupy_ex(e, std::nullopt, file, t));
  const Tabment joined = Tab_oper::plusplustext2_t(v, El_tab(String_v("")));
  if (joined.kind() != tbt_kind::El_tab) return "";
  const value& x = joined.el();
  if (x.kind() == value_kind::String_v || x.kind() == value_kind::Stringi_v) return x.as_text();
  return "";
}

// The text of the include file, a carriage return before a line feed
// dropped. Only names inside the working directory are read.
std::string read_include(const std::string& name) {
  if (!Util::isFileOK(name)) throw Sys_error(name + ": Dateiname nicht erlaubt");
  const std::string raw = Util::read_file_inside(name);
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text.push_back(raw[i]);
  return text;
}

// The cache key of an include file: its name and its modification time, so
// that a file changed during the run is read again.
std::string cache_key(const std::string& name) {
  struct stat st {};
  if (!Util::isFileOK(name) || !Util::stat_inside(name, st)) return name;
  return name + '\n' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
}

// The statement tree of an include file, parsed once per run and version.
tree_com include_tree(const env& e, const std::string& name) {
  auto& cache = *e.global->includes;
  const std::string key = cache_key(name);
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  Velk_lexer::lexbuf b(read_include(name), name);
  tree_com tree;
  try {
    tree = Velk_parser::main(b);
  } catch (const Velk_parser::Error& x) {
    throw Fehler("Syntaktischer Fehler in " + name + " (Zeile " + std::to_string(x.pos.line) + ", Position " +
                 std::to_string(x.pos.col) + "): \"" + x.lexeme + "\"");
  } catch (const Velk_lexer::Lexical_error& x) {
    throw Fehler("Syntaktischer Fehler in " + name + " (Zeile " + std::to_string(x.pos.line) + ", Position " +
                 std::to_string(x.pos.col) + "): \"" + x.lexeme + "\"");
  }
  cache[key] = tree;
  return tree;
}

}  // namespace

void run_include(const env& e, const ex& file, const Tabment& t) {
  const std::string name = include_name(e, file, t);
  check_call_depth(e);
  env inc;
  inc.parent = std::make_shared<const env>(e);
  inc.context = name;
  inc.vars = std::make_shared<StringMap<Tabment>>(*e.vars);
  inc.funs = e.funs;
  inc.input = t;
  inc.global = e.global;
  try {
    run_env(inc, include_tree(inc, name), t);
  } catch (const Not_found&) {
    throw Fehler("in Include " + name);
  }
}

Tabment run_infun(const std::string& name, const env& e, const Tabment& arg) {
  const auto found = e.funs->find(name);
  if (found == e.funs->end()) throw Fehler("function " + name + " not defined");
  const user_fun f = found->second;
  check_call_depth(e);
  env call;
  call.parent = std::make_shared<const env>(e);
  call.context = name;
  call.vars = std::make_shared<StringMap<Tabment>>(*e.vars);
  call.funs = std::make_shared<StringMap<user_fun>>(*e.funs);
  call.input = arg;
  call.global = e.global;
  if (f.params.size() == 1) {
    (*call.vars)[f.params.front()] = arg;
  } else if (f.params.size() >= 2) {
    if (arg.kind() != tbt_kind::Tuple_t)
      throw Fehler("kein Tupel als Parameter an Funktion " + name + " übergeben");
    if (arg.tuple().size() != f.params.size())
      throw Fehler("falsche Anzahl Parameter an Funktion " + name + " übergeben");
    for (size_t i = 0; i < f.params.size(); ++i) (*call.vars)[f.params[i]] = arg.tuple()[i];
  }
  return run_env(call, f.body, arg);
}

}  // namespace Runvelk
