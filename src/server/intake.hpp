// The intake: one thread that reads requests whole (head and body) with an
// event loop, and sends the workers' answers on the same loop, so that a
// slow or idle client never occupies a worker. An idle worker takes a new
// connection itself when its request has arrived whole (the common case of
// a small request, worked at once without a hand-over); every other
// connection is read by the intake, which accepts too when no worker is
// idle. A complete request goes to the workers as a job; a request that
// breaks a limit or a time limit is answered with its 4xx status by the
// intake itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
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

// Readies what the workers hand to the intake (answers, connections), so
// that they may start before the intake runs; run_intake does it too.
void prepare_intake();

// Accepts and reads on the calling thread; `hand_off` takes each complete
// request. Never returns.
[[noreturn]] void run_intake(int listen_fd, const settings& s, const std::function<void(job&&)>& hand_off);

// A worker's way in: takes one waiting connection from the listening socket
// (non-blocking) and reads what has arrived of its request. A request that
// is there whole and may go on is the job, to be worked by the caller;
// any other (a part of a request, one to be refused) goes to the intake,
// which reads on as if it had accepted it. Nothing when no connection
// waits or the intake took it.
std::optional<job> take_connection(int listen_fd, const settings& s);

// Gives back what a finished job held against the bound on the body bytes
// that may be held at once.
void release_job(const job& j);

// Sends a worker's whole answer on the intake's loop and closes the
// connection, so that a client that reads slowly holds no worker either;
// the answer must arrive within the receive time limit. Takes `fd`.
void send_answer(int fd, std::string answer);

}  // namespace Server
