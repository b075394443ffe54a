// How often a file is opened while some work runs, counted by inotify:
// the check that a statement reads its file once, whatever way runs it.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace runvelk_test {

// The opens of `file` while `work` runs; -1 (and work not run) where the
// file cannot be watched.
inline int opens_while(const std::string& file, const std::function<void()>& work) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;
  if (::inotify_add_watch(fd, file.c_str(), IN_OPEN) < 0) {
    ::close(fd);
    return -1;
  }
  work();
  int opens = 0;
  alignas(inotify_event) char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if ((e->mask & IN_OPEN) != 0) ++opens;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  ::close(fd);
  return opens;
}

}  // namespace runvelk_test
