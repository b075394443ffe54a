// Util: the two working-directory files ("workdir.txt", "save_lock.txt") and
// the checks that keep every file name inside the current directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

const std::vector<std::string>& save_suffixes() {
  static const std::vector<std::string> l = {".velk", ".tab", ".ment", ".json", ".xml", ".csv",
                                             ".hsq",  ".tabh", ".hsqh", ".html", ".tabs"};
  return l;
}

}  // namespace

void goworkdir() {
  const int fd = ::open("workdir.txt", O_RDONLY | O_CLOEXEC);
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
  const int fd = ::open("save_lock.txt", O_RDONLY | O_CLOEXEC);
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

bool isSaveFile(const std::string& name) { return H::hs(name, save_suffixes()); }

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

std::optional<std::string> write_file_atomically(const std::string& name, const std::string& data) {
  const auto fail = [&name] { return name + ": " + std::strerror(errno); };
  const size_t slash = name.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string tmp = dir + ".velk-save-XXXXXX";
  std::vector<char> buf(tmp.begin(), tmp.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) return fail();
  tmp = buf.data();
  const auto give_up = [&](int open_fd) {
    const std::string e = fail();
    if (open_fd >= 0) ::close(open_fd);
    ::unlink(tmp.c_str());
    return e;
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
  if (::rename(tmp.c_str(), name.c_str()) != 0) return give_up(-1);
  return std::nullopt;
}

}  // namespace Util
