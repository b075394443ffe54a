// The answer text of a run while it is written and until it is handed on.
//
// A writer appends its text piece by piece to a sink, or hands it over
// whole. The first few MB stay in memory; an answer that grows past them,
// or a whole text that is larger, goes on into a temporary file of the
// temp directory ($TMPDIR, else /tmp) that has no name from the start, so
// it vanishes with the sink and leaves nothing behind, whatever ends the
// process. The place that hands the answer on (standard output, the
// server's connection) takes it from the sink once the writer has
// finished, so a large answer of any form waits on disk, not in memory,
// however slowly its client reads it.
//
// A sink belongs to one run on one thread; it can be moved to the thread
// that sends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Answer {

// The bytes an answer keeps in memory before it goes on into its file.
inline constexpr size_t memory_bound = size_t{8} << 20;
// A sink that never uses a file.
inline constexpr size_t unbounded = static_cast<size_t>(-1);

class sink {
 public:
  explicit sink(size_t memory = memory_bound);
  ~sink();
  sink(sink&& o) noexcept;
  sink& operator=(sink&& o) noexcept;
  sink(const sink&) = delete;
  sink& operator=(const sink&) = delete;

  void append(std::string_view s) {
    if (buf_.size() + s.size() <= room_) {
      buf_.append(s);
    } else {
      overflow(s);
    }
  }
  void append(const char* p, size_t n) { append(std::string_view(p, n)); }
  void append(size_t n, char c);
  void push_back(char c) {
    if (buf_.size() < room_) {
      buf_.push_back(c);
    } else {
      overflow(std::string_view(&c, 1));
    }
  }
  sink& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  sink& operator+=(char c) {
    push_back(c);
    return *this;
  }
  // Appends a whole text, which the sink lets go of. An empty sink takes a
  // text that it keeps in memory over as it is, without copying it; a
  // larger one goes into the file at once, and its memory is freed.
  void take(std::string&& s);

  // The bytes written so far.
  size_t size() const { return written_ + buf_.size(); }
  bool empty() const { return size() == 0; }
  // Whether the answer went on into its file.
  bool in_file() const { return fd_ >= 0; }
  // Drops everything written, the file too; the sink starts afresh.
  void clear();

  // The writer has finished: what waits in memory goes into the file (for
  // an answer in a file), and the sink holds no buffer beyond its text.
  void finish();
  // The text of an answer kept in memory (empty for one in a file).
  const std::string& memory_text() const { return buf_; }
  // The file of a finished answer in a file: size() bytes from offset 0;
  // -1 for one in memory.
  int file() const { return fd_; }

  // The whole answer as one text (read back from its file).
  std::string text() &&;
  // Bytes [pos, pos + n) of the answer, n cut to what there is.
  std::string read(size_t pos, size_t n) const;
  // The position of the last byte c, or npos.
  size_t rfind(char c) const;
  // Copies the whole answer to the descriptor (blocking). False, with
  // errno set, when a write fails.
  bool copy_to(int out) const;

 private:
  void overflow(std::string_view s);
  void open_file();
  void flush();
  void put(const char* p, size_t n);

  std::string buf_;
  size_t limit_;    // bytes kept in memory before the file is used
  size_t room_;     // what buf_ may hold before overflow
  size_t written_ = 0;  // bytes in the file
  int fd_ = -1;
};

// The temp directory answers go into.
std::string temp_dir();

}  // namespace Answer
