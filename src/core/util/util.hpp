// Util: the general list, text, number-text, array, table and file-name
// functions that the whole system calls by name, the debug switches read at
// start and the process-wide random generator.
//
// Texts are std::string holding UTF-8 bytes; a character is one byte.
// Positions count bytes from 0; searches answer -1 for "not found".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/util/util_array.hpp"
#include "core/util/util_generic.hpp"
#include "core/util/util_list.hpp"

struct stat;

namespace Util {

// ---- start-up -----------------------------------------------------------------

// Settles the debug switches (debug_verbose, debug_silent, debug; declared in
// util_array.hpp) from the environment. Called once by main before any worker
// exists; the switches stay fixed afterwards.
void init();

// Map keyed by texts in byte order.
template <class V>
using Sm = std::map<std::string, V>;

// The special float words: "inf", "infinity", "-inf", "-infinity", "nan", "NaN".
extern Sm<double> s2f;

// ---- characters, whitespace, trimming -------------------------------------------

std::vector<char> explode(const std::string& s);
std::string implode(const std::vector<char>& l);
// Tab, line feed and space; nothing else (no carriage return, no byte >= 128).
bool is_whitespace(char c);
bool is_blanko(const std::string& s);
int64_t index_minus(const std::string& s);
// Length of s when s is all whitespace.
int64_t get_pos_first_non_whitespace(const std::string& s);
// -1 when s is all whitespace.
int64_t get_pos_last_non_whitespace(const std::string& s);
std::string trim(const std::string& s);
std::string left_trim(const std::string& s);
std::string right_trim(const std::string& s);

// ---- number texts ----------------------------------------------------------------

std::string remove_hochkomma(const std::string& s);
// Reads a 63-bit integer (apostrophes ignored; 0x/0o/0b/0u prefixes; '_'
// after the first digit); Failure "int_of_string" otherwise.
int64_t int_of_string(const std::string& s);
// Failure "float_of_string" on any text that is not wholly a number.
double float_of_string(const std::string& s);
// A special float word of s2f, else float_of_string.
double f_of_str(const std::string& s);
// "inf", "-inf", "nan", or "%.12g" with a three-digit exponent and a "."
// after an integral text (3.0 gives "3.", 1e20 gives "1e+020").
std::string str_of_f(double x);
std::string remove_nullenvorn(const std::string& s);

// Apostrophe grouping in groups of n bytes (n >= 1, else Fehler).
std::string insert_hochkomma_von_vorn(int64_t n, const std::string& s);
std::string insert_hochkomma_von_hinten(int64_t n, const std::string& s);
std::string insert_hochkomma_von_vorn_china(const std::string& s);
std::string insert_hochkomma_von_hinten_china(const std::string& s);
std::string insert_hochkomma_von_vorn_swiss(const std::string& s);
std::string insert_hochkomma_von_hinten_swiss(const std::string& s);

// ---- characters, blanks and markers ---------------------------------------------

std::string remove_last_blank(const std::string& s);
int64_t index(const std::string& s, char c);
std::string char_omit(const std::string& s, char c);
std::string ohne_und(const std::string& s);
std::string char_omit_utf8(const std::string& s, const std::string& c);
std::string char_omit_u(const std::string& s, char c);
bool stern(const std::string& s);
std::string ohne_stern(const std::string& s);
bool quest(const std::string& s);
std::string ohne_quest(const std::string& s);

// ---- splitting and substrings ---------------------------------------------------

std::vector<std::string> splitoncharlist_utf8(const std::string& s, const std::vector<std::string>& seps);
std::vector<std::string> splitonchar_utf8(const std::string& s, const std::string& sep);
// The parts between commas outside parentheses, blanks dropped.
std::vector<std::string> split(const std::string& s);
std::string string_end(const std::string& s, int64_t n);
int64_t findsub(const std::string& p, const std::string& s, int64_t i);
std::string minus_str(const std::string& s, const std::string& t);
std::string minusplus_str(const std::string& s, const std::string& t, const std::string& u);

// ---- time and character sequences ------------------------------------------------

// The local time of day as "h:m:s" without leading zeros.
std::string time();
std::string str_of_c(char c);

// A lazy, re-traversable sequence: forcing it gives nothing (the end) or the
// first element and the rest.
template <class T>
struct Seq {
  std::function<std::optional<std::pair<T, Seq<T>>>()> force;
};

Seq<char> explode_seq(const std::string& s);
Seq<char> cseq_of_str(const std::string& s);
std::string implode_seq(const Seq<char>& q);
std::string str_of_cseq(const Seq<char>& q);

// The sequence from the first element satisfying p onwards; p is tested as
// the result is consumed.
template <class P, class T>
Seq<T> seq_skip_until(P p, Seq<T> q) {
  return Seq<T>{[p, q]() -> std::optional<std::pair<T, Seq<T>>> {
    Seq<T> cur = q;
    while (true) {
      auto node = cur.force();
      if (!node) return std::nullopt;
      if (p(node->first)) return node;
      cur = std::move(node->second);
    }
  }};
}

// ---- the working directory of a request -------------------------------------------

// Every file that a request or its run names is relative to the request's
// working directory: the -d directory, or the directory that "workdir.txt"
// in it names, resolved for that request alone. The process's current
// directory never changes once the server runs; instead the worker sets the
// working directory of the thread that serves the request (In_dir), and
// every file helper below (open_inside, read_file_inside, stat_inside,
// write_file_atomically, locked) names files relative to it. A thread
// without one uses the process's current directory.

// An open directory; the descriptor is closed with it.
class Dir {
 public:
  Dir() = default;
  explicit Dir(int fd) : fd_(fd) {}
  Dir(Dir&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Dir& operator=(Dir&& o) noexcept;
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  ~Dir();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens the directory `path`, absolute or relative to the directory `base`
// (a descriptor such as AT_FDCWD, or the calling thread's working directory
// when base is -1). Sys_error "open \"path\": reason" when it cannot be entered.
Dir open_dir(const std::string& path, int base = -1);
// The working directory of a request whose base directory is `base`: the
// directory that the first line of base's "workdir.txt" names (a relative
// name taken from base, spaces kept, a CR LF end dropped), or base itself
// when there is no such file. An empty workdir.txt is End_of_file; a
// directory that cannot be entered is Sys_error. Changes nothing: the
// next request resolves it afresh.
Dir workdir_of(int base);

// Sets the calling thread's working directory to the open directory `fd`
// for its lifetime; the one before comes back at its end.
class In_dir {
 public:
  explicit In_dir(int fd);
  ~In_dir();
  In_dir(const In_dir&) = delete;
  In_dir& operator=(const In_dir&) = delete;

 private:
  int before_;
};
// The calling thread's working directory: a descriptor for openat and its
// kin (AT_FDCWD, the process's current directory, when none is set).
int current_dir();

// ---- working-directory files and file-name checks -----------------------------------

// True when "save_lock.txt" of the working directory can be opened for
// reading.
bool locked();
// True for a name that stays inside the working directory.
bool isFileOK(const std::string& name);
// Writes data to the file through a temporary file in the same directory,
// flushed and renamed over the target (permission 0666 less the creation
// mask), so a failed write leaves the old file as it was. The directory is
// opened as open_inside opens files, so no symbolic link leads the write
// out of the working directory. The first save into a directory in a
// process removes what saves killed half-way left there. The text of the
// failure ("name: reason"), or nothing on success.
std::optional<std::string> write_file_atomically(const std::string& name, const std::string& data);
// Opens a file of the working directory for reading, the one safe way every
// file named by a request or a program is opened: no step of the name may
// leave the working directory, also not through a symbolic link (checked by
// the kernel while it opens, so a link planted later is caught too), and
// the file must be a regular file (checked on the opened descriptor, so a
// FIFO never blocks and a device never floods the reader). The descriptor,
// or -1 with the reason in `why`.
int open_inside(const std::string& name, std::string* why = nullptr);
// The whole content of a file opened by open_inside; Sys_error with the
// text "name: reason" otherwise.
std::string read_file_inside(const std::string& name);
// The same without a failure: false, with the reason in `why`, when the
// file cannot be read.
bool read_file_inside(const std::string& name, std::string& out, std::string* why = nullptr);
// The status of a file of the working directory, found as open_inside
// finds it (no step out of the directory, no symbolic link followed out).
// False when there is no such file.
bool stat_inside(const std::string& name, struct stat& st);
// The files that steer the server ("workdir.txt", "save_lock.txt",
// "wiki.txt", in any letter case and any directory): never written
// through a request.
bool is_control_file(const std::string& name);
// The suffixes of the files that the file request saves, tests and opens,
// and the refusal text of "save" that names them.
const std::vector<std::string>& request_suffixes();
std::string save_refusal_text();
// Removes the temporary files that saves killed half-way left in the
// directory (not in its subdirectories); the number removed. Saves clean
// every directory they write in the same way, the first time they write
// there in a process (write_file_atomically).
int remove_stale_saves(const std::string& dir);
bool check_suffix_ic(const std::string& name, const std::string& suffix);

namespace H {
bool h(const std::string& name, const std::string& suffix);
bool h2(const std::string& name, const std::string& suffix1, const std::string& suffix2);
bool hs(const std::string& name, const std::vector<std::string>& suffixes);
}  // namespace H

// The names the file request saves, tests and opens: isFileOK, one of the
// request suffixes, and no control file.
bool isSaveFile(const std::string& name);
bool isNotRiskFile(const std::string& name);
bool isVelkFile(const std::string& name);
bool isiVelkFile(const std::string& name);
bool isXmlFile(const std::string& name);
bool isMentFile(const std::string& name);
bool isJsonFile(const std::string& name);
bool isTabhFile(const std::string& name);
bool isJsFile(const std::string& name);
bool isCssFile(const std::string& name);
bool isJpgFile(const std::string& name);
bool isHtmlFile(const std::string& name);
bool isGifFile(const std::string& name);
bool isPngFile(const std::string& name);
bool isTabsFile(const std::string& name);

}  // namespace Util
