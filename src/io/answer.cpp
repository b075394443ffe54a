// The answer sink: memory first, then an unnamed temporary file.
#include "io/answer.hpp"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/util/base/exn.hpp"

namespace Answer {

namespace {

// What an answer in a file collects in memory between two writes.
constexpr size_t chunk = size_t{1} << 20;

[[noreturn]] void file_failure(const std::string& dir, int err) {
  throw Velk::Fehler("the answer cannot be kept in the temp directory " + dir + ": " + std::strerror(err));
}

// A file of the directory that has no name: it is gone when closed.
int unnamed_file(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // These three errors mean that the kernel or the file system lacks O_TMPFILE. Any other, such as
  // a missing directory, would stop a named file too and is reported at once.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) file_failure(dir, errno);
  // A file system without unnamed files: a named one, unlinked at once.
  std::string name = dir + "/velk-answer-XXXXXX";
  // mkostemp writes the chosen name over the X's, so the unlink below removes the file really
  // made.
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named < 0) file_failure(dir, errno);
  ::unlink(name.c_str());
  return named;
}

}  // namespace

std::string temp_dir() {
  const char* d = std::getenv("TMPDIR");
  return d != nullptr && d[0] != '\0' ? d : "/tmp";
}

sink::sink(size_t memory) : limit_(memory), room_(memory) {}

sink::~sink() {
  if (fd_ >= 0) ::close(fd_);
}

// The source gives up its descriptor, so only one destructor closes it, and goes back to an empty
// sink with its old limit.
sink::sink(sink&& o) noexcept
    : buf_(std::move(o.buf_)), limit_(o.limit_), room_(o.room_), written_(o.written_), fd_(o.fd_) {
  o.buf_.clear();
  o.room_ = o.limit_;
  o.written_ = 0;
  o.fd_ = -1;
}

sink& sink::operator=(sink&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    buf_ = std::move(o.buf_);
    limit_ = o.limit_;
    room_ = o.room_;
    written_ = o.written_;
    fd_ = o.fd_;
    o.buf_.clear();
    o.room_ = o.limit_;
    o.written_ = 0;
    o.fd_ = -1;
  }
  return *this;
}

void sink::append(size_t n, char c) {
  if (buf_.size() + n <= room_) {
    buf_.append(n, c);
    return;
  }
  // A long run is built once as a block of at most 1 MB and appended repeatedly: 2.5 MB goes in as
  // 1, 1 and 0.5 MB.
  const std::string s(std::min(n, chunk), c);
  for (size_t left = n; left > 0;) {
    const size_t k = std::min(left, s.size());
    append(std::string_view(s.data(), k));
    left -= k;
  }
}

void sink::take(std::string&& s) {
  if (empty() && fd_ < 0 && s.size() <= limit_) {
    buf_ = std::move(s);
    return;
  }
  // Moving the text into a local frees its memory on return; the reference alone would leave it
  // with the caller.
  const std::string whole = std::move(s);
  append(whole);
}

void sink::clear() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  written_ = 0;
  room_ = limit_;
  // Swapping with a fresh string gives the memory back, which a plain clear() would not promise.
  std::string().swap(buf_);
}

void sink::open_file() {
  fd_ = unnamed_file(temp_dir());
  // From now on the memory holds one chunk at a time.
  std::string held;
  // The swap lets the large first buffer be freed on return, while buf_ starts again with room for
  // one chunk.
  held.swap(buf_);
  buf_.reserve(chunk);
  room_ = chunk;
  put(held.data(), held.size());
}

void sink::put(const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      file_failure(temp_dir(), errno);
    }
    p += w;
    n -= static_cast<size_t>(w);
    written_ += static_cast<size_t>(w);
  }
}

void sink::flush() {
  put(buf_.data(), buf_.size());
  buf_.clear();
}

// Reached when the text does not fit in room_. Once a file is open, the buffered bytes always
// follow those in the file, so the buffer must be flushed before a large text is written directly.
void sink::overflow(std::string_view s) {
  if (fd_ < 0) {
    if (limit_ == unbounded || buf_.size() + s.size() <= limit_) {
      buf_.append(s);
      return;
    }
    open_file();
  }
  if (buf_.size() + s.size() > room_) flush();
  // No bytes can be overtaken here: if the flush was skipped, a text this long fits only beside an
  // empty buffer.
  if (s.size() >= room_) {
    put(s.data(), s.size());
  } else {
    buf_.append(s);
  }
}

void sink::finish() {
  if (fd_ < 0) return;
  flush();
  std::string().swap(buf_);
}

std::string sink::text() && {
  if (fd_ < 0) return std::move(buf_);
  std::string out = read(0, size());
  clear();
  return out;
}

// Joins the file part and the buffered part. With 100 bytes in the file and 20 in memory, read(90,
// 50) is cut to 30: 10 from the file, then 20 from the buffer. pread leaves the file offset alone,
// so later writes still go to the end.
std::string sink::read(size_t pos, size_t n) const {
  pos = std::min(pos, size());
  n = std::min(n, size() - pos);
  std::string out;
  out.reserve(n);
  while (n > 0 && pos < written_) {
    char b[65536];
    const ssize_t r = ::pread(fd_, b, std::min({sizeof b, n, written_ - pos}), static_cast<off_t>(pos));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) file_failure(temp_dir(), r < 0 ? errno : EIO);
    out.append(b, static_cast<size_t>(r));
    pos += static_cast<size_t>(r);
    n -= static_cast<size_t>(r);
  }
  if (n > 0) out.append(buf_, pos - written_, n);
  return out;
}

size_t sink::rfind(char c) const {
  const size_t in_buf = buf_.rfind(c);
  if (in_buf != std::string::npos) return written_ + in_buf;
  char b[65536];
  // Searches backwards in windows of 64 KB: for 100000 bytes first [34464, 100000), then [0,
  // 34464).
  for (size_t end = written_; end > 0;) {
    const size_t from = end > sizeof b ? end - sizeof b : 0;
    const ssize_t r = ::pread(fd_, b, end - from, static_cast<off_t>(from));
    if (r < 0 && errno == EINTR) continue;
    if (r != static_cast<ssize_t>(end - from)) file_failure(temp_dir(), r < 0 ? errno : EIO);
    for (size_t i = end - from; i > 0; --i)
      if (b[i - 1] == c) return from + i - 1;
    end = from;
  }
  return std::string::npos;
}

namespace {

bool write_all(int out, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(out, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

bool sink::copy_to(int out) const {
  off_t at = 0;
  bool plain = false;  // sendfile cannot write to this descriptor
  while (static_cast<size_t>(at) < written_) {
    const size_t left = written_ - static_cast<size_t>(at);
    if (!plain) {
      // sendfile advances at itself, so a partial copy resumes where it stopped, also when the
      // plain path takes over.
      const ssize_t s = ::sendfile(out, fd_, &at, left);
      if (s > 0) continue;
      if (s < 0 && errno == EINTR) continue;
      // Zero means the file ended before written_ bytes; errno is set because the call reported no
      // error.
      if (s == 0) {
        errno = EIO;
        return false;
      }
      if (errno != EINVAL && errno != ENOSYS) return false;
      plain = true;
    }
    const std::string piece = read(static_cast<size_t>(at), std::min(left, chunk));
    if (!write_all(out, piece.data(), piece.size())) return false;
    at += static_cast<off_t>(piece.size());
  }
  // Sends the bytes not yet flushed, or the whole answer if it never left memory.
  return write_all(out, buf_.data(), buf_.size());
}

}  // namespace Answer
