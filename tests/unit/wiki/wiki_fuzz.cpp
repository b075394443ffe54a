// Fuzz entry for the markup lexer and the title and name functions. Any
// page text either gives a page record or ends in the lexer's SyntaxError.
// A finding is: any other failure, a record without its opening section, or
// whatever the sanitizers and the fuzzer see (crash, leak, undefined
// behaviour, hang, memory use). Deeply nested markup must not overflow the
// stack: the lexer reads in constant stack depth. (The page entries built
// from the records need the corpus unit, whose counting allocator the
// fuzzer's own allocations do not pair with; the unit tests cover them.)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "wiki/wiki_pg_lexer.hpp"
#include "wiki/wiki_pg_parser.hpp"
#include "wiki/wiki_util.hpp"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "wiki_fuzz finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

// One page read with the given entry rule; the names of its pairs and its
// title normalised as the page table does.
template <typename Entry>
void read_page(const char* name, const std::string& text, Entry entry) {
  try {
    Wiki_pg_lexer::lexbuf b(text, "fuzz");
    const Wikitypes::wikidoc d = Wiki_pg_parser::main(entry, b);
    if (d.sections.empty() || d.sections.front().snr != std::vector<int64_t>{0})
      finding(name, "a record without its opening section");
    for (const auto& [k, v] : d.infobox_kvs) Wiki_util::makename(k);
    Wiki_util::makespaceunderscore(Wiki_util::fixpgtitle(text.substr(0, 64)));
  } catch (const Wiki_pg_lexer::SyntaxError&) {
  } catch (const Velk::Exn& e) {
    finding(name, std::string(e.identity()) + ": " + e.text());
  } catch (const std::exception& e) {
    finding(name, std::string("foreign exception: ") + e.what());
  } catch (...) {
    finding(name, "exception of unknown type");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  read_page("start", text, Wiki_pg_lexer::start);
  read_page("start_with_index", Wiki_util::replaceReferences(text),
            Wiki_pg_lexer::start_with_index);
  return 0;
}
