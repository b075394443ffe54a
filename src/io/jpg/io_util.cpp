// Io_util: whole-file reading for the picture reader.
#include "io/jpg/io_util.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/util/base/exn.hpp"
#include "core/util/util_files.hpp"

namespace Io_util {

namespace {

[[noreturn]] void sys_error(const std::string& name, int err) {
  throw Velk::Sys_error(name + ": " + std::strerror(err));
}

// Closes the descriptor when the read ends, also by a failure.
struct fd_closer {
  int fd;
  ~fd_closer() { ::close(fd); }
};

}  // namespace

std::string file2string(const std::string& name) {
  if (name.find('\0') != std::string::npos) sys_error(name, ENOENT);
  const int fd = Util::open_inside(name);
  if (fd < 0) sys_error(name, errno);
  const fd_closer closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) sys_error(name, errno);
  if (!S_ISREG(st.st_mode)) sys_error(name, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // Read straight into the result; a file that grows meanwhile is read on.
  std::string out(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  while (true) {
    if (got == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      sys_error(name, errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

}  // namespace Io_util
