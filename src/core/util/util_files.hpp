// Util: the working directory of a request (a directory descriptor per
// thread, resolved from the -d directory and its "workdir.txt"), the
// "save_lock.txt" switch, the checks that keep every file name inside the
// working directory, and the one safe way to open, read and write files of
// that directory.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace Util {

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
// The same with the data made while it is written: produce is called once
// with a function that writes one piece after the other to the temporary
// file, so that a large text need not be held whole. A failure that
// produce raises removes the temporary file and goes on to the caller.
using piece_writer = std::function<void(std::string_view)>;
std::optional<std::string> write_file_atomically(const std::string& name,
                                                 const std::function<void(const piece_writer&)>& produce);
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
// The suffixes of the files that the file request saves, tests and opens
// (".velk", ".tab", ...: the formats of the table in core/util/format_names
// whose endings count in requests), and the refusal text of "save" that
// names them.
const std::vector<std::string>& request_suffixes();
std::string save_refusal_text();
// Removes the temporary files that saves killed half-way left in the
// directory (not in its subdirectories); the number removed. Saves clean
// every directory they write in the same way, the first time they write
// there in a process (write_file_atomically).
int remove_stale_saves(const std::string& dir);
bool check_suffix_ic(const std::string& name, const std::string& suffix);

// The names the file request saves, tests and opens: isFileOK, one of the
// request suffixes, and no control file.
bool isSaveFile(const std::string& name);
// A name the server may send from the working directory: isFileOK, and no
// program or executable of another system.
bool isNotRiskFile(const std::string& name);

}  // namespace Util
