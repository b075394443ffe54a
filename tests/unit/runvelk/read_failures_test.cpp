// What a program is told when a table file cannot be read: mutated files of
// every reader (cut after each line, a character dropped or doubled,
// brackets swapped, empty and META-only files) are loaded by a program, and
// every failure must name the file and say its cause in words, never a bare
// internal name ("index out of bounds", "getschem", "tab lesen", "Failure
// hd", "handle_inj: something left in" with the element's whole content).
// The failures of inline literals name the literal and its line in the
// program.
//
// With VELK_READ_FAILURES_REPORT set to a file name, every mutation of every
// seed is run and each reader's failure texts are written there, one per
// line, for a review of the texts; the test then checks nothing else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "runvelk/runvelk.hpp"
#include "wired_suite.hpp"

namespace {

struct seed {
  const char* file;
  const char* text;
};

// Small files of every reader, each read well as it stands.
const seed seeds[] = {
    {"s.tab", "NAME ,ALTER ,(KIND l) m\nanna  31      ben\n              carl\nbert  40      dora\n"},
    {"m.tab",
     "<META!\nTABMENT ! NAME, ALTER, (KIND l) m\nNAME KIND ! WORT\nALTER ! ZAHL\n!META>\n"
     "NAME ,ALTER ,(KIND l) m\nanna  31      ben\n              carl\nbert  40      dora\n"},
    {"s.tabh", "NAME ,(KIND l) m\nanna   ben carl\nbert   dora\n"},
    {"s.hsq", "(NAME,ALTER,KINDl) m\nanna 31\n ben\n carl\nbert 40\n dora\n"},
    {"m.hsq",
     "<META!\nTABMENT ! NAME,ALTER,KIND l\nNAME ! WORT\nALTER ! ZAHL\nKIND ! WORTl\n!META>\nanna 31\n ben\nbert 40\n"},
    {"s.hsqh", "(NAME,KINDl) l\nanna ben carl\nbert dora\n"},
    {"s.txt", "eine Zeile\nnoch eine\n"},
    {"s.xml",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE LISTE [\n<!ELEMENT LISTE (P*)>\n<!ELEMENT P (NAME, ALTER)>\n"
     "<!ATTLIST P ID CDATA #REQUIRED>\n<!ELEMENT NAME (#PCDATA)>\n<!ELEMENT ALTER (#PCDATA)>\n]>\n<LISTE>\n"
     "<P ID=\"1\"><NAME>anna</NAME><ALTER>31</ALTER></P>\n<P ID=\"2\"><NAME>bert</NAME><ALTER>40</ALTER></P>\n"
     "</LISTE>\n"},
    {"s.ment",
     "<META!\nTABMENT ! LISTE\nLISTE ! P m\nP ! NAME, ALTER\nNAME ! WORT\nALTER ! ZAHL\n!META>\n<LISTE>\n"
     "  <P>\n    <NAME>anna</NAME>\n    <ALTER>31</ALTER>\n  </P>\n</LISTE>"},
    {"s.json", "[\n  {\"NAME\": \"anna\", \"ALTER\": 31},\n  {\"NAME\": \"bert\", \"ALTER\": [1, 2]}\n]\n"},
};

// The texts that a failure must not be left at: the names of internal
// steps and the standard failures' fixed texts, alone.
const std::regex bare_cause(
    R"(^(Failure [^ ]+|Invalid Argument: [^ ]+( out of bounds)?|wahrscheinlich falscher Spaltenname.*|)"
    R"(getschem|tab lesen|tab2tbt:|yyyy|text2value|fix_el_type 0|first_t \*\*|int_of_colu \*?\*?|)"
    R"(index out of bounds|handle_inj: .*|hd|[a-z_0-9]+ nicht definiert ?|[a-zA-Z_0-9]+ \*+)$)");

// The mutations of a text: empty, its first k lines for every k, each of a
// few characters dropped and doubled, each bracket turned the other way,
// its META block alone.
std::vector<std::string> mutations(const std::string& t, bool all) {
  std::vector<std::string> out{""};
  for (size_t p = t.find('\n'); p != std::string::npos; p = t.find('\n', p + 1)) out.push_back(t.substr(0, p + 1));
  const size_t step = all ? 1 : 7;
  for (size_t i = 0; i < t.size(); i += step) {
    out.push_back(t.substr(0, i) + t.substr(i + 1));
    out.push_back(t.substr(0, i + 1) + t.substr(i));
  }
  const std::map<char, char> turned{{'(', ')'}, {')', '('}, {'<', '>'}, {'>', '<'},
                                    {'[', ']'}, {']', '['}, {'{', '}'}, {'}', '{'}};
  for (size_t i = 0; i < t.size(); ++i)
    if (const auto it = turned.find(t[i]); it != turned.end()) {
      std::string m = t;
      m[i] = it->second;
      out.push_back(m);
    }
  if (const size_t e = t.find("!META>"); e != std::string::npos) {
    out.push_back("<META!");
    out.push_back(t.substr(0, e + 7));
  }
  return out;
}

class Read_failures : public runvelk_test::Wired_suite {
 protected:
  test_builders::Scratch_dir dir_;

  // The answer of a program that loads the file holding the text; empty
  // when the file reads.
  std::string failure_of(const std::string& file, const std::string& text) {
    test_builders::write_file(file, text);
    const std::string answer =
        test_builders::quietly([&] { return Runvelk::run_string("tab", 80, "no", file + "\n"); });
    return answer.starts_with("*") || answer.find("Fehler") != std::string::npos ? answer : std::string();
  }
};

// The message of a failure answer: what follows the runner's word for the
// kind, on the answer's line that holds it.
std::string message_of(const std::string& answer) {
  for (const char* kind : {"Fehler: ", "Failure ", "Invalid Argument: ", "xml fehler: "}) {
    const size_t p = answer.find(kind);
    if (p == std::string::npos) continue;
    // The runner's frame: "* [message] in program Zeile: n".
    const size_t e = answer.rfind("] in ");
    return answer.substr(p, (e == std::string::npos || e < p ? answer.find('\n', p) : e) - p);
  }
  const size_t e = answer.find('\n');
  return answer.substr(0, e);
}

// The cause of a message that names its file: the text after the file's
// name and its line.
std::string cause_after(const std::string& message, const std::string& file) {
  static const std::regex place(R"(^, Zeile [0-9]+: |^: )");
  const size_t p = message.find(file);
  if (p == std::string::npos) return message;
  std::smatch m;
  const std::string rest = message.substr(p + file.size());
  return std::regex_search(rest, m, place) ? rest.substr(static_cast<size_t>(m.length(0))) : rest;
}

TEST_F(Read_failures, EveryFailureOfAMutatedFileNamesTheFileAndItsCause) {
  const char* report = std::getenv("VELK_READ_FAILURES_REPORT");
  std::ofstream out;
  if (report != nullptr) out.open(report);
  for (const seed& s : seeds) {
    EXPECT_EQ(failure_of(s.file, s.text), "") << s.file << " reads as it stands";
    std::set<std::string> seen;
    for (const std::string& m : mutations(s.text, report != nullptr)) {
      const std::string answer = failure_of(s.file, m);
      if (answer.empty()) continue;
      const std::string message = message_of(answer);
      if (report != nullptr) {
        if (seen.insert(message).second) out << s.file << "\t" << message << "\n";
        continue;
      }
      EXPECT_NE(message.find(s.file), std::string::npos) << "the file is not named:\n" << m << "\n" << answer;
      const std::string cause = cause_after(message, s.file);
      EXPECT_FALSE(std::regex_match(cause, bare_cause)) << "a bare cause:\n" << m << "\n" << answer;
      EXPECT_LT(message.size(), 600u) << "too long:\n" << answer;
    }
  }
}

// The cases met most often, each with its file, line and cause.
TEST_F(Read_failures, TheCommonFaultsNameTheirLineAndCause) {
  const struct {
    const char* file;
    const char* text;
    const char* message;
  } cases[] = {
      {"a.tab", "<META!", "Fehler: a.tab, Zeile 1: der META-Block wird nicht mit \"!META>\" geschlossen"},
      {"a.tab", "A,(B l\nx y\n",
       "Fehler: a.tab, Zeile 1: die Schemazeile \"A,(B l\" ist kein Schema: in \"(B\" wird eine Klammer \"(\" "
       "nicht geschlossen (getschem)"},
      {"a.tab", "\n\nA ,B\n1  2\n3  4\n",
       "Fehler: a.tab, Zeile 3: die Schemazeile \"A ,B\" beschreibt genau eine Zeile, die Tabelle hat aber 2 "
       "(tab lesen)"},
      {"a.tab", "<META!\nTABMENT ! A l\nA ! ZAHL\n!META>\nA\n1\nzwei\n",
       "Fehler: a.tab, Zeile 7: \"zwei\" in der Spalte A ist kein Wert vom Typ ZAHL ("},
      {"a.tab", "<META!\nTABMENT ! A l\nA ! B,C\nB C ! ZAHL\n!META>\nA\n1\n",
       "Fehler: a.tab, Zeile 3: die Spalte A steht in der Schemazeile als Wert, ihre META-Regel gibt ihr aber das "
       "Schema"},
      {"x.hsq", "A, B\n1 2\n3 4\n",
       "Fehler: <hsqfile2tbt> Fehler: x.hsq, Zeile 2: das Schema \"A,B\" beschreibt genau einen Datensatz, der Text "
       "hat aber 2 (keine Kollektion)"},
      {"a.tab", "<META!\nTABMENT ! A l\nA ! Zahl\n!META>\nA\n1\n",
       "Fehler: a.tab, Zeile 3: die META-Regel \"A ! Zahl\" hat kein lesbares Schema: \"Zahl\" ist kein Name "
       "(Namen haben keine Kleinbuchstaben) (getschem)"},
      {"a.xml",
       "<!DOCTYPE DOC [\n<!ELEMENT DOC (A*)>\n<!ELEMENT A (#PCDATA)>\n]>\n<DOC>\n<A>1</A>\n<B>2</B>\n</DOC>\n",
       "Fehler: a.xml, Zeile 7: das Element B ist in der DTD nicht deklariert (handle_inj: something left in DOC "
       "<B>2</B>)"},
      {"a.xml", "<!DOCTYPE DOC [\n<!ELEMENT DOC (A*)>\n<!ELEMENT A (#PCDATA)>\n]>\n<ROOT>\n<A>1</A>\n</ROOT>\n",
       "Fehler: a.xml, Zeile 5: das Dokumentelement ROOT ist in der DTD nicht deklariert (DOCTYPE nennt DOC) "
       "(element not declared in the DTD: ROOT)"},
  };
  // (The failure of a step in parentheses may say more than is shown here.)
  for (const auto& c : cases) EXPECT_TRUE(message_of(failure_of(c.file, c.text)).starts_with(c.message)) << c.text;
}

TEST_F(Read_failures, ALiteralNamesItselfAndItsLineInTheProgram) {
  const struct {
    const char* program;
    const char* message;
  } cases[] = {
      {"\n\n<TAB!\nA ,B\n1  2\n3  4\n!TAB>\n",
       "TAB-Literal, Zeile 4: die Schemazeile \"A ,B\" beschreibt genau eine Zeile, die Tabelle hat aber 2 (tab lesen)"},
      {"\n<HSQ!\nA l\n1\n 2\n!HSQ>\n",
       "<hsqfile2tbt> Fehler: HSQ-Literal, Zeile 5: die Zeile ist mit 1 Leerzeichen eingerueckt, das Schema hat aber "
       "1 Ebene (0 bis 0 Leerzeichen)"},
  };
  for (const auto& c : cases) {
    const std::string answer = test_builders::quietly([&] { return Runvelk::run_string("tab", 80, "no", c.program); });
    EXPECT_NE(answer.find(c.message), std::string::npos) << answer;
  }
}

}  // namespace
