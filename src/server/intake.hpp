// The intake: one thread that accepts every connection and reads its
// request whole (head and body) with an event loop, and sends the workers'
// answers on the same loop, so that a slow or idle client never occupies a
// worker. A complete request goes to the workers
// as a job; a request that breaks a limit or a time limit is answered with
// its 4xx status by the intake itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "server/http_head.hpp"
#include "server/server.hpp"

namespace Server {

// One request read whole, waiting for a worker. The worker owns `fd` from
// then on.
struct job {
  int fd = -1;
  std::string bytes;  // head and body
  size_t body_start = 0;
  head h;
  int64_t reserved = 0;  // body bytes counted against the intake's bound
};

// Accepts and reads on the calling thread; `hand_off` takes each complete
// request. Never returns.
[[noreturn]] void run_intake(int listen_fd, const settings& s, const std::function<void(job&&)>& hand_off);

// Gives back what a finished job held against the bound on the body bytes
// that may be held at once.
void release_job(const job& j);

// Sends a worker's whole answer on the intake's loop and closes the
// connection, so that a client that reads slowly holds no worker either;
// the answer must arrive within the receive time limit. Takes `fd`.
void send_answer(int fd, std::string answer);

}  // namespace Server
