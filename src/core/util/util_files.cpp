// Util: the two working-directory files ("workdir.txt", "save_lock.txt"),
// the checks that keep every file name inside the current directory, and
// the one safe way to open, read and write files of that directory.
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
#include <optional>
#include <string>
#include <vector>

#include "core/util/util.hpp"

namespace Util {

namespace {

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

// Opens `path` (relative) below the current directory; no step may leave it.
int open_beneath(const std::string& path, int flags) {
  static std::atomic<bool> no_openat2{false};
  if (path.find('\0') != std::string::npos) {
    errno = ENOENT;
    return -1;
  }
  if (!no_openat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != ENOSYS && errno != EPERM) return -1;
    no_openat2.store(true, std::memory_order_relaxed);
  }
  return open_each_step(AT_FDCWD, path, flags);
}

std::string reason_of(int err) {
  if (err == EXDEV) return "leads outside the working directory";
  if (err == ELOOP) return "a symbolic link that is not followed (it leads outside the working directory, or in a loop)";
  return std::strerror(err);
}

// The directory part of a name ("" for the current directory) opened
// below the current directory.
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

}  // namespace

void goworkdir() {
  // Non-blocking: a FIFO in the place of the file never holds the caller.
  const int fd = ::open("workdir.txt", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  std::string dir;
  bool got = false;
  try {
    got = read_first_line(fd, dir);
  } catch (const Velk::Sys_error&) {
    ::close(fd);
    return;  // an unreadable file counts as no file
  }
  if (!got) {
    ::close(fd);
    throw Velk::End_of_file();
  }
  ::close(fd);
  // A NUL would cut the name short at the system call: no such directory.
  const bool has_nul = dir.find('\0') != std::string::npos;
  if (has_nul || ::chdir(dir.c_str()) != 0) {
    const int err = has_nul ? ENOENT : errno;
    throw Velk::Sys_error("chdir \"" + dir + "\": " + std::strerror(err));
  }
}

bool locked() {
  // Non-blocking: a FIFO in the place of the file never holds the caller.
  const int fd = ::open("save_lock.txt", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A name is accepted only when it stays inside the current directory: no root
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

namespace H {

bool h(const std::string& name, const std::string& suffix) { return check_suffix_ic(name, suffix) && isFileOK(name); }

bool h2(const std::string& name, const std::string& suffix1, const std::string& suffix2) {
  return (check_suffix_ic(name, suffix1) || check_suffix_ic(name, suffix2)) && isFileOK(name);
}

// The name passes the path check and ends in one of the suffixes.
bool hs(const std::string& name, const std::vector<std::string>& suffixes) {
  return isFileOK(name) && exists([&name](const std::string& s) { return check_suffix_ic(name, s); }, suffixes);
}

}  // namespace H

const std::vector<std::string>& request_suffixes() {
  static const std::vector<std::string> l = {".velk", ".tab",  ".tabh", ".ment", ".xml",  ".csv", ".hsq",
                                             ".hsqh", ".txt",  ".html", ".json", ".jpg",  ".tabs"};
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

bool isSaveFile(const std::string& name) { return H::hs(name, request_suffixes()) && !is_control_file(name); }

bool isNotRiskFile(const std::string& name) {
  return isFileOK(name) && !check_suffix_ic(name, ".exe") && !check_suffix_ic(name, ".ml");
}

bool isVelkFile(const std::string& name) { return H::h(name, ".velk"); }
bool isiVelkFile(const std::string& name) { return H::h(name, ".ivelk"); }
bool isXmlFile(const std::string& name) { return H::h(name, ".xml"); }
bool isMentFile(const std::string& name) { return H::h(name, ".ment"); }
bool isJsonFile(const std::string& name) { return H::h(name, ".json"); }
bool isTabhFile(const std::string& name) { return H::h(name, ".tabh"); }
bool isJsFile(const std::string& name) { return H::h(name, ".js"); }
bool isCssFile(const std::string& name) { return H::h(name, ".css"); }
bool isJpgFile(const std::string& name) { return H::h2(name, ".jpg", ".jpeg"); }
bool isHtmlFile(const std::string& name) { return H::h2(name, ".html", ".htm"); }
bool isGifFile(const std::string& name) { return H::h(name, ".gif"); }
bool isPngFile(const std::string& name) { return H::h(name, ".png"); }
bool isTabsFile(const std::string& name) { return H::h(name, ".tabs"); }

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

std::string read_file_inside(const std::string& name) {
  std::string why;
  const int fd = open_inside(name, &why);
  if (fd < 0) throw Velk::Sys_error(name + ": " + why);
  struct stat st {};
  std::string data;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size) + 1);  // readers may append a line end
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      throw Velk::Sys_error(name + ": " + std::strerror(e));
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

std::optional<std::string> write_file_atomically(const std::string& name, const std::string& data) {
  std::string why;
  const int dir = open_dir_inside(name, &why);
  if (dir < 0) return name + ": " + why;
  const std::string base = base_name(name);
  const auto fail = [&](int err) {
    ::close(dir);
    return name + ": " + reason_of(err);
  };
  if (base.empty() || base == "." || base == "..") return fail(EISDIR);
  std::string tmp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    tmp = temp_name();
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
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return give_up(fd);
    done += static_cast<size_t>(n);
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
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  DIR* d = ::fdopendir(dfd);
  if (d == nullptr) {
    ::close(dfd);
    return 0;
  }
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, stale_prefix, sizeof stale_prefix - 1) != 0) continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(dfd, e->d_name, 0) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

}  // namespace Util
