// Whole-file reading with the checks made on the file actually opened.
#include "io/data_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <memory>

#include "core/types/exn.hpp"

namespace Data_file {

namespace {

struct fd_closer {
  int fd;
  ~fd_closer() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void fail(const std::string& name, const std::string& reason) {
  throw Velk::Sys_error(name + ": " + reason);
}

// The real path of the open file, or nothing where the system does not tell.
std::string real_path_of(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buf[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string current_dir() {
  std::unique_ptr<char, decltype(&std::free)> p(::realpath(".", nullptr), &std::free);
  return p ? std::string(p.get()) : std::string();
}

bool inside(const std::string& dir, const std::string& path) {
  if (dir == "/") return true;
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

}  // namespace

std::string read(const std::string& name) {
  const fd_closer f{::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
  if (f.fd < 0) fail(name, std::strerror(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) fail(name, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) fail(name, "not a regular file");
  const std::string real = real_path_of(f.fd);
  const std::string dir = current_dir();
  if (!real.empty() && !dir.empty() && !inside(dir, real)) fail(name, "outside the working directory");
  // Sized by the file; a file that grows while it is read is read on to
  // its end.
  std::string data(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  char more[65536];
  while (true) {
    const bool room = got < data.size();
    const ssize_t n = room ? ::read(f.fd, data.data() + got, data.size() - got) : ::read(f.fd, more, sizeof more);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(name, std::strerror(errno));
    if (n == 0) break;
    if (room) {
      got += static_cast<size_t>(n);
    } else {
      data.append(more, static_cast<size_t>(n));
      got = data.size();
    }
  }
  data.resize(got);
  return data;
}

}  // namespace Data_file
