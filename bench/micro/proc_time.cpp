// One whole process timed: proc_time -o FILE COMMAND [ARG...] runs COMMAND
// with this process's standard input, output and error, waits for it, and
// appends one line to FILE:
//
//   WALL_S USER_S SYS_S PEAK_KIB STATUS
//
// wall seconds from just before the fork to the end of the wait (to the
// microsecond, unlike /usr/bin/time's hundredths, which hide a start-up of
// a few milliseconds), the child's processor time, its peak resident
// memory and its exit status (128 + the signal when a signal ended it).
// The exit status of proc_time is the child's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[1], "-o") != 0) {
    std::fprintf(stderr, "usage: proc_time -o FILE COMMAND [ARG...]\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 2;
  }
  if (pid == 0) {
    execvp(argv[3], argv + 3);
    std::perror(argv[3]);
    _exit(127);
  }
  int status = 0;
  rusage use{};
  while (wait4(pid, &status, 0, &use) < 0) {
  }
  const auto t1 = std::chrono::steady_clock::now();
  const double wall = std::chrono::duration<double>(t1 - t0).count();
  auto secs = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* out = std::fopen(argv[2], "a");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 2;
  }
  std::fprintf(out, "%.6f %.6f %.6f %ld %d\n", wall, secs(use.ru_utime), secs(use.ru_stime), use.ru_maxrss, code);
  std::fclose(out);
  return code;
}
