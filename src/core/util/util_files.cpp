// Util: the working directory of a request (a directory descriptor per
// thread, resolved from the -d directory and its "workdir.txt"), the
// "save_lock.txt" switch, the checks that keep every file name inside the
// working directory, and the one safe way to open, read and write files of
// that directory.
#include "core/util/util_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/util/format_names.hpp"
#include "core/util/heap_setup.hpp"
#include "core/util/util.hpp"

namespace Util {

namespace {

// The calling thread's working directory.
thread_local int t_dir = AT_FDCWD;

// Reads the first line of the open file fd (without its LF or CR LF end).
// Returns false when the file is empty; throws Sys_error on a read error.
bool read_first_line(int fd, std::string& line) {
  char buf[512];
  bool any = false;
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Velk::Sys_error(std::string("workdir.txt: ") + std::strerror(errno));
    }
    if (n == 0) break;
    any = true;
    const char* nl = static_cast<const char*>(std::memchr(buf, '\n', static_cast<std::size_t>(n)));
    if (nl != nullptr) {
      line.append(buf, static_cast<std::size_t>(nl - buf));
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    line.append(buf, static_cast<std::size_t>(n));
  }
  return any;
}

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// True when some "/"-separated component of the name is "..".
bool has_parent_component(const std::string& name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

const char stale_prefix[] = ".velk-save-";

std::string base_name(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string lower(std::string s) {
  for (char& c : s) c = lower_ascii(c);
  return s;
}

// The error of a failed open of `step`: a symbolic link is reported as
// one (ELOOP), whatever the open said about it.
int link_error(int dirfd, const std::string& step) {
  const int e = errno;
  struct stat st {};
  if (::fstatat(dirfd, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return ELOOP;
  return e;
}

// Opens `path` below the directory `dirfd` the way the kernel's
// RESOLVE_BENEATH does, for kernels without openat2 (or where a sandbox
// forbids it): each step is opened without following symbolic links, so a
// link anywhere in the name is refused, also one that stays inside.
int open_each_step(int dirfd, const std::string& path, int flags) {
  if (path.empty() || path[0] == '/') {
    errno = path.empty() ? ENOENT : EXDEV;
    return -1;
  }
  std::vector<std::string> steps;
  for (std::size_t from = 0; from <= path.size();) {
    std::size_t to = path.find('/', from);
    if (to == std::string::npos) to = path.size();
    const std::string step = path.substr(from, to - from);
    if (step == "..") {
      errno = EXDEV;
      return -1;
    }
    if (!step.empty() && step != ".") steps.push_back(step);
    from = to + 1;
  }
  if (steps.empty()) return ::openat(dirfd, ".", flags | O_NOFOLLOW);
  int cur = dirfd;
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    const int next = ::openat(cur, steps[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int e = next < 0 ? link_error(cur, steps[i]) : 0;
    if (cur != dirfd) ::close(cur);
    if (next < 0) {
      errno = e;
      return -1;
    }
    cur = next;
  }
  const int fd = ::openat(cur, steps.back().c_str(), flags | O_NOFOLLOW);
  const int e = fd < 0 ? link_error(cur, steps.back()) : 0;
  if (cur != dirfd) ::close(cur);
  errno = e;
  return fd;
}

// Opens `path` (relative) below the working directory; no step may leave it.
int open_beneath(const std::string& path, int flags) {
  const int dirfd = t_dir;
  static std::atomic<bool> no_openat2{false};
  if (path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  if (!no_openat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, dirfd, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != ENOSYS && errno != EPERM) return -1;
    no_openat2.store(true, std::memory_order_relaxed);
  }
  return open_each_step(dirfd, path, flags);
}

std::string reason_of(int err) {
  if (err == EXDEV) return "leads outside the working directory";
  if (err == ELOOP) return "a symbolic link that is not followed (it leads outside the working directory, or in a loop)";
  return std::strerror(err);
}

// The directory part of a name ("" for the working directory itself)
// opened below the working directory.
int open_dir_inside(const std::string& name, std::string* why) {
  const std::size_t slash = name.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const int fd = open_beneath(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && why != nullptr) *why = reason_of(errno);
  return fd;
}

// A name for a temporary file that no other save uses at the same time.
std::string temp_name() {
  static std::atomic<uint64_t> counter{0};
  const uint64_t t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  uint64_t x = t ^ (static_cast<uint64_t>(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s = stale_prefix;
  for (int i = 0; i < 10; ++i) {
    s += digits[x % 36];
    x /= 36;
  }
  return s;
}

// The temporary files of the saves in progress in this process, which a
// cleaning leaves alone, and the directories cleaned so far. A save
// registers its temporary name before it creates the file, and a cleaning
// holds the lock for its whole pass, so it never takes a file of a save
// that runs beside it.
struct save_registry {
  std::mutex m;
  std::set<std::string> in_progress;
  std::set<std::string> cleaned;
};

// What tells a directory apart for as long as the process lives: device,
// inode and birth time (an inode number comes back when a directory is
// removed and another one made); empty when unknown.
std::string identity_of(int dfd) {
  struct statx sx {};
  if (::statx(dfd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return "";
  std::string id = std::to_string(sx.stx_dev_major) + ':' + std::to_string(sx.stx_dev_minor) + ':' +
                   std::to_string(sx.stx_ino);
  if ((sx.stx_mask & STATX_BTIME) != 0)
    id += ':' + std::to_string(sx.stx_btime.tv_sec) + '.' + std::to_string(sx.stx_btime.tv_nsec);
  return id;
}

save_registry& saves() {
  static save_registry r;
  return r;
}

// Removes the stale temporary files of the open directory dfd (regular
// files whose names begin with the prefix, not of a save in progress); the
// number removed. The caller holds the registry's lock.
int remove_stale_in(int dfd, save_registry& r) {
  if (const std::string id = identity_of(dfd); !id.empty()) r.cleaned.insert(id);
  const int list_fd = ::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return 0;
  DIR* d = ::fdopendir(list_fd);
  if (d == nullptr) {
    ::close(list_fd);
    return 0;
  }
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, stale_prefix, sizeof stale_prefix - 1) != 0) continue;
    if (r.in_progress.count(e->d_name) != 0) continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(dfd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

// The first save into a directory in this process cleans it.
void clean_before_first_save(int dfd) {
  const std::string id = identity_of(dfd);
  save_registry& r = saves();
  const std::lock_guard lock(r.m);
  if (id.empty() || r.cleaned.count(id) == 0) remove_stale_in(dfd, r);
}

// Registers the temporary name of a save for its lifetime.
class Save_in_progress {
 public:
  Save_in_progress() = default;
  Save_in_progress(const Save_in_progress&) = delete;
  Save_in_progress& operator=(const Save_in_progress&) = delete;
  ~Save_in_progress() { set(""); }
  void set(const std::string& name) {
    save_registry& r = saves();
    const std::lock_guard lock(r.m);
    if (!name_.empty()) r.in_progress.erase(name_);
    name_ = name;
    if (!name_.empty()) r.in_progress.insert(name_);
  }

 private:
  std::string name_;
};

}  // namespace

Dir& Dir::operator=(Dir&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Dir::~Dir() {
  if (fd_ >= 0) ::close(fd_);
}

Dir open_dir(const std::string& path, int base) {
  // A NUL would cut the name short at the system call: no such directory.
  const int fd = path.find('\0') != std::string::npos
                     ? (errno = ENOENT, -1)
                     : ::openat(base == -1 ? t_dir : base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw Velk::Sys_error("open \"" + path + "\": " + std::strerror(errno));
  return Dir(fd);
}

Dir workdir_of(int base) {
  // Non-blocking: a FIFO in the place of the file never holds the caller.
  const int fd = ::openat(base, "workdir.txt", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  std::string dir;
  bool got = false;
  bool readable = fd >= 0;
  if (readable) {
    try {
      got = read_first_line(fd, dir);
    } catch (const Velk::Sys_error&) {
      readable = false;  // an unreadable file counts as no file
    }
    ::close(fd);
  }
  if (!readable) return open_dir(".", base);
  if (!got) throw Velk::End_of_file();
  return open_dir(dir, base);
}

In_dir::In_dir(int fd) : before_(t_dir) { t_dir = fd; }
In_dir::~In_dir() { t_dir = before_; }

int current_dir() { return t_dir; }

bool locked() {
  // Non-blocking: a FIFO in the place of the file never holds the caller.
  const int fd = ::openat(t_dir, "save_lock.txt", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A name is accepted only when it stays inside the working directory: no root
// or drive ("/x", "\x", "C:x"), no leading "./" or "../" (either slash), no
// ".." step anywhere, no "/.." or "\.." inside, no backslash at all (a
// separator on Windows, a trap on POSIX) and no NUL byte (which would cut the
// name short at the system call).
bool isFileOK(const std::string& name) {
  if (name.find('\0') != std::string::npos) return false;
  if (name.find('\\') != std::string::npos) return false;
  if (starts_with(name, "/")) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  if (starts_with(name, "./") || starts_with(name, "../")) return false;
  if (findsub("/..", name, 0) != -1) return false;
  return !has_parent_component(name);
}

bool check_suffix_ic(const std::string& name, const std::string& suffix) {
  if (name.size() < suffix.size()) return false;
  const std::size_t off = name.size() - suffix.size();
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (lower_ascii(name[off + i]) != lower_ascii(suffix[i])) return false;
  }
  return true;
}

const std::vector<std::string>& request_suffixes() {
  static const std::vector<std::string> l = [] {
    std::vector<std::string> r;
    for (const Format_names::format& f : Format_names::all())
      if ((f.uses & Format_names::in_requests) != 0) r.push_back("." + std::string(f.name));
    return r;
  }();
  return l;
}

std::string save_refusal_text() {
  std::string t = "this filename is not allowed (only ";
  const auto& l = request_suffixes();
  for (std::size_t i = 0; i < l.size(); ++i) t += (i > 0 ? ", " : "") + l[i];
  return t + ")";
}

bool is_control_file(const std::string& name) {
  const std::string b = lower(base_name(name));
  return b == "workdir.txt" || b == "save_lock.txt" || b == "wiki.txt";
}

bool isSaveFile(const std::string& name) {
  if (!isFileOK(name) || is_control_file(name)) return false;
  for (const std::string& s : request_suffixes())
    if (check_suffix_ic(name, s)) return true;
  return false;
}

bool isNotRiskFile(const std::string& name) {
  return isFileOK(name) && !check_suffix_ic(name, ".exe") && !check_suffix_ic(name, ".ml");
}

int open_inside(const std::string& name, std::string* why) {
  const int fd = open_beneath(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (why != nullptr) *why = reason_of(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool dir = S_ISDIR(st.st_mode);
    ::close(fd);
    if (why != nullptr) *why = dir ? std::strerror(EISDIR) : "not a regular file";
    errno = dir ? EISDIR : EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool read_file_inside(const std::string& name, std::string& out, std::string* why) {
  const int fd = open_inside(name, why);
  if (fd < 0) return false;
  struct stat st {};
  out.clear();
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    out.reserve(static_cast<std::size_t>(st.st_size) + 1);  // readers may append a line end
    Heap_setup::map_now(out.data(), out.capacity());
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (why != nullptr) *why = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::string read_file_inside(const std::string& name) {
  std::string why;
  std::string data;
  if (!read_file_inside(name, data, &why)) throw Velk::Sys_error(name + ": " + why);
  return data;
}

bool stat_inside(const std::string& name, struct stat& st) {
  const int fd = open_beneath(name, O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fstat(fd, &st) == 0;
  ::close(fd);
  return ok;
}

std::optional<std::string> write_file_atomically(const std::string& name, const std::string& data) {
  return write_file_atomically(name, [&data](const piece_writer& put) { put(data); });
}

std::optional<std::string> write_file_atomically(const std::string& name,
                                                 const std::function<void(const piece_writer&)>& produce) {
  std::string why;
  const int dir = open_dir_inside(name, &why);
  if (dir < 0) return name + ": " + why;
  const std::string base = base_name(name);
  const auto fail = [&](int err) {
    ::close(dir);
    return name + ": " + reason_of(err);
  };
  if (base.empty() || base == "." || base == "..") return fail(EISDIR);
  clean_before_first_save(dir);
  Save_in_progress registered;
  std::string tmp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    tmp = temp_name();
    registered.set(tmp);
    fd = ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return fail(errno);
  const auto give_up = [&](int open_fd) {
    const int e = errno;
    if (open_fd >= 0) ::close(open_fd);
    ::unlinkat(dir, tmp.c_str(), 0);
    return fail(e);
  };
  // A failed write keeps its errno; the pieces after it are not written.
  int write_error = 0;
  const piece_writer put = [&](std::string_view piece) {
    size_t done = 0;
    while (write_error == 0 && done < piece.size()) {
      const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) write_error = n < 0 ? errno : EIO;
      else done += static_cast<size_t>(n);
    }
  };
  try {
    produce(put);
  } catch (...) {
    ::close(fd);
    ::unlinkat(dir, tmp.c_str(), 0);
    ::close(dir);
    throw;
  }
  if (write_error != 0) {
    errno = write_error;
    return give_up(fd);
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) return give_up(fd);
  if (::close(fd) != 0) return give_up(-1);
  if (::renameat(dir, tmp.c_str(), dir, base.c_str()) != 0) return give_up(-1);
  ::close(dir);
  return std::nullopt;
}

int remove_stale_saves(const std::string& dir) {
  const int dfd = ::openat(t_dir, dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  save_registry& r = saves();
  int removed = 0;
  {
    const std::lock_guard lock(r.m);
    removed = remove_stale_in(dfd, r);
  }
  ::close(dfd);
  return removed;
}

}  // namespace Util
