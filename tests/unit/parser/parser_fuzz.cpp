// Fuzz entry for the lexer and parser: any text either parses or ends in
// one of the system's failures (a syntax error, a Fehler, a failure of a
// conversion); an internal failure or any other exception is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "parser/velk_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string program(reinterpret_cast<const char*>(data), size);
  try {
    Velk_parser::parse_string(program);
  } catch (const Velk::Never&) {
    __builtin_trap();
  } catch (const Velk::Assert_failure&) {
    __builtin_trap();
  } catch (const Velk::Exn&) {
  } catch (const std::exception&) {
    __builtin_trap();
  }
  return 0;
}
