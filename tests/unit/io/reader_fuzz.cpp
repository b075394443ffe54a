// Fuzz entry for the readers of outside data: the table text (.tab and
// .tabh), hierarchical-sequence text (.hsq and .hsqh), plain text, XML with
// its internal DTD, .ment, JSON in both dialects and CSV (as text and as
// the rows of a .csv file). The low four bits of the first byte pick the
// reader (so the seeds can start with a digit "0" to "9" or ":"), the rest
// is the content it reads; no file is opened.
//
// The hierarchical-sequence reader is called through its guard, as the
// system calls it: the guard turns the failures it knows into a Fehler with
// its message, the internal ones included, so that message is looked at too.
//
// A content that reads is then saved in every form a program saves (.tab,
// .hsq, .xml, .ment) and written as the json answer: each save is refused
// by its writer (a failure with a text) or read back by the reader of its
// form, and the json text reads as JSON. A save whose text reads back
// otherwise is refused by save itself (Read_back), so it is a finding only
// where READER_FUZZ_SAVES=strict asks for the writers' own faults.
//
// Any content is either read or ends in one of the system's failures with a
// text (Fehler, Failure, Invalid_argument, Not_found, End_of_file, Type_mis,
// Stack_overflow, the XML failure, ...). A finding is: an internal failure
// (Never, Assert_failure), a control-flow exception of the algorithms
// escaping (Found_entry_exception, Cant_determine_position), any other
// exception, or whatever the sanitizers
// and the fuzzer see (crash, leak, undefined behaviour, hang, memory use).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "io/xml/maketbt.hpp"
#include "core/util/base/exn.hpp"
#include "io/json/json.hpp"
#include "io/csv/ocsv.hpp"
#include "io/formats.hpp"
#include "io/read_back.hpp"
#include "io/tab/tab2tbt.hpp"

namespace {

[[noreturn]] void finding(const char* reader, const std::string& detail) {
  std::fprintf(stderr, "reader_fuzz finding: %s: %s\n", reader, detail.c_str());
  std::abort();
}

struct reader {
  const char* name;
  std::function<Types::Tabment(const std::string&)> read;
};

// The hierarchical-sequence reader through its guard: the Fehler it turns
// the internal failures into is a finding too.
Types::Tabment guarded_hsq(const std::string& c, bool horizontal) {
  try {
    return Tab2tbt::hsqfile2tbt(true, "", c, horizontal);
  } catch (const Velk::Fehler& e) {
    for (const char* internal : {"<hsqfile2tbt> Assertion Failure", "<hsqfile2tbt> In Funktion "})
      if (e.text().rfind(internal, 0) == 0) finding(horizontal ? "hsqh" : "hsq", e.text());
    throw;
  }
}

const reader readers[] = {
    {"tab", [](const std::string& c) { return Tab2tbt::tab2tbt_t("", c, false); }},
    {"tabh", [](const std::string& c) { return Tab2tbt::tab2tbt_t("", c, true); }},
    {"hsq", [](const std::string& c) { return guarded_hsq(c, false); }},
    {"hsqh", [](const std::string& c) { return guarded_hsq(c, true); }},
    {"txt", [](const std::string& c) { return Tab2tbt::txt2tbt("", c); }},
    {"xml", [](const std::string& c) { return Maketbt::xmlstring2tbt(c); }},
    {"ment", [](const std::string& c) { return Maketbt::mentstring2tbt(c); }},
    {"json", [](const std::string& c) { return Json::json2tbt(c); }},
    {"json typed", [](const std::string& c) { return Json::json2tbt(c, {.typed = true}); }},
    {"csv", [](const std::string& c) { return Ocsv::tabment_of_csv1(c); }},
    // A .csv file's content, read as a .csv file is.
    {"csv file", [](const std::string& c) {
       return Ocsv::tabment_of_file_content(c);
     }},
};
constexpr size_t reader_count = sizeof readers / sizeof readers[0];

// Runs f, a step of reading or writing named `what`; the system's expected
// failures end it quietly (false).
template <class F>
bool guarded(const std::string& what, F&& f) {
  const char* const name = what.c_str();
  try {
    f();
    return true;
  } catch (const Velk::Never& e) {
    finding(name, std::string("Never: ") + e.what());
  } catch (const Velk::Assert_failure& e) {
    finding(name, std::string("Assert_failure: ") + e.what());
  } catch (const Velk::Found_entry_exception&) {
    finding(name, "Found_entry_exception escaped");
  } catch (const Velk::Cant_determine_position&) {
    finding(name, "Cant_determine_position escaped");
  } catch (const Velk::Exn&) {
  } catch (const std::exception& e) {
    finding(name, std::string("foreign exception: ") + e.what());
  } catch (...) {
    finding(name, "exception of unknown type");
  }
  return false;
}

bool strict_saves() {
  static const bool strict = [] {
    const char* v = std::getenv("READER_FUZZ_SAVES");
    return v != nullptr && std::string(v) == "strict";
  }();
  return strict;
}

// The table saved in every form a program saves, and written as json.
void save_everywhere(const reader& r, const Types::Tabment& t) {
  for (const Formats::format& f : Formats::all()) {
    if (f.save == nullptr) continue;
    const std::string what = std::string(r.name) + " saved as " + std::string(f.name);
    std::string text;
    if (!guarded(what, [&] { text = f.save(t); })) continue;
    std::optional<std::string> why;
    guarded(what + " read back", [&] { why = Read_back::refusal(f, "fuzz." + std::string(f.name), text, t); });
    if (why && strict_saves()) finding(what.c_str(), *why + "\n--- the text saved:\n" + text);
  }
  std::string json;
  if (!guarded(std::string(r.name) + " as json", [&] { json = Json::tbt2json(t); })) return;
  try {
    Json::json2tbt(json);
  } catch (const Velk::Exn& e) {
    if (e.text().find("<Syntax error>") != std::string::npos || e.text().find("<Parser error>") != std::string::npos)
      finding((std::string(r.name) + " as json").c_str(), e.text() + "\n--- the json:\n" + json);
  }
}

// Runs one reader, and saves what it reads.
void run_reader(const reader& r, const std::string& content) {
  Types::Tabment t;
  if (guarded(r.name, [&] { t = r.read(content); })) save_everywhere(r, t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const reader& r = readers[(data[0] & 0x0f) % reader_count];
  run_reader(r, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  return 0;
}
