// Fuzz entry for the lexer and parser. Any text either parses or ends in
// one of the system's failures (a syntax error, a lexing error, a Fehler,
// a failure of a number conversion). A finding is: an internal failure
// (Never, Assert_failure), any other exception, a nesting depth left
// behind in the buffer, a lexer that stops making progress, or whatever
// the sanitizers and the fuzzer see (crash, leak, undefined behaviour,
// hang, memory use).
//
// Two passes per input: the token stream of the whole text, so that the
// lexer also sees what follows the first syntax error, and then the parse.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "parser/velk_lexer.hpp"
#include "parser/velk_parser.hpp"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "parser_fuzz finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

// Runs one pass; the system's expected failures end it quietly.
template <typename Pass>
void run_pass(const char* name, Pass pass) {
  try {
    pass();
  } catch (const Velk::Never& e) {
    finding(name, std::string("Never: ") + e.what());
  } catch (const Velk::Assert_failure& e) {
    finding(name, std::string("Assert_failure: ") + e.what());
  } catch (const Velk::Exn&) {
  } catch (const std::exception& e) {
    finding(name, std::string("foreign exception: ") + e.what());
  } catch (...) {
    finding(name, "exception of unknown type");
  }
}

// Every token but the last takes at least one byte, save for a few made
// from nothing (a block end, a line end at the end of input); more tokens
// than twice the input plus a margin means the lexer is stuck.
void lex_all(const std::string& text) {
  Velk_lexer::lexbuf b(text);
  const size_t limit = 2 * text.size() + 16;
  for (size_t n = 0; n <= limit; ++n) {
    if (Velk_lexer::next_token(b).kind == Velk_lexer::tok::EOF_) return;
  }
  finding("lexer", "no end of input after " + std::to_string(limit) + " tokens");
}

void parse(const std::string& text) {
  Velk_lexer::lexbuf b(text);
  try {
    Velk_parser::main(b);
  } catch (...) {
    if (b.depth != 0) finding("parser", "nesting depth " + std::to_string(b.depth) + " left");
    throw;
  }
  if (b.depth != 0) finding("parser", "nesting depth " + std::to_string(b.depth) + " left");
}

// Stand-ins for the readers that other parts of the system install at
// start-up: the parse goes on past inline tables and .ram names, and the
// result is a plain text table.
void register_stand_in_readers() {
  const auto stand_in = [](const std::string& body) { return Types::El_tab(Types::String_v(body)); };
  for (const Format_names::format& f : Format_names::all())
    if (!f.literal_mark.empty()) Velk_parser::register_literal_reader(f.kind, stand_in);
  using F = Velk_parser::reader_form;
  for (const F f : {F::RAM, F::WIKI_OPEN, F::WIKI_INIT}) Velk_parser::register_reader(f, stand_in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  register_stand_in_readers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string program(reinterpret_cast<const char*>(data), size);
  run_pass("lexer", [&] { lex_all(program); });
  run_pass("parser", [&] { parse(program); });
  return 0;
}
