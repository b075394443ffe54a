#!/usr/bin/env python3
"""End-to-end tests of the HTTP server under hostile and careless use:
traversal, symbolic links, special files, stalled and slow clients, runs
without end, memory, an unread console, malformed requests, foreign sites
and files left by killed saves.

The tests pass on a fast machine and on a busy one: a run that a limit must
stop has no end of its own, or is first run to its end without the limit and
then given a limit of a tenth of that time. Where time is the behaviour (a
limit stops a run, a slow client holds nobody up) they compare with the same
work at the same time (a run stopped by its limit answers while the same run
without the limit still runs; a small run answers while a long one runs;
stalled clients are still waiting for their time-out when others have been
answered), and every other time is a liveness bound far beyond what the work
takes. How soon is measured by bench/server/server_wide.py.

    server_hostile_test.py PATH_OF_VELK
"""
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import server_test
from server_test import FILE_HEAD, FORBIDDEN, NOT_FOUND, Server, exchange, get, limit_ms_for, post, sent_runs, unanswered

RUN_HEAD = (b"HTTP/1.1 200 OK\naccess-control-allow-headers: Accept, Content-Type\n"
            b"access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n"
            b"Content-Type: text/plain; charset=utf-8\n\n")
ENDLESS = "for $ A inside 1 .. 1000000 ! for $ B inside 1 .. 1000000 ! TABMENT\n"


def run(port, program, timeout=20):
    r = exchange(port, b"POST /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n"
                 % len(b"tab\n80\nno\n" + program.encode()) + b"tab\n80\nno\n" + program.encode(),
                 timeout=timeout)
    assert r.startswith(RUN_HEAD), r[:300]
    return r[len(RUN_HEAD):]


def file_cmd(port, body):
    r = post(port, "/web/file.cgi", body)
    assert r.startswith(FILE_HEAD), r[:300]
    return r[len(FILE_HEAD):]


def status(answer):
    return answer.split(b"\n", 1)[0]


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Files(unittest.TestCase):
    """Traversal, symbolic links and special files: what lies outside the
    working directory (the root around it) is never read or written."""

    @classmethod
    def setUpClass(cls):
        cls.srv = Server(nested=True)
        cls.port = cls.srv.port
        root, work = cls.srv.root, cls.srv.dir
        write(os.path.join(root, "secret.txt"), b"outside\n")
        write(os.path.join(root, "lib.velk"), b"1 + 1\n")
        os.makedirs(os.path.join(root, ".ssh"))
        write(os.path.join(root, ".ssh", "id"), b"key\n")
        write(os.path.join(work, "inside.txt"), b"eins\nzwei\n")
        os.symlink(os.path.join(root, "secret.txt"), os.path.join(work, "link.txt"))
        os.symlink(root, os.path.join(work, "outdir"))
        os.symlink("/dev/zero", os.path.join(work, "zero.txt"))
        os.mkfifo(os.path.join(work, "pipe.txt"))

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()

    def test_traversal_through_the_web_prefix(self):
        for path in ["/web./secret.txt", "/web./.ssh/id", "/web."]:
            self.assertEqual(get(self.port, path), FORBIDDEN, path)
        # "/web.." maps to a file named "..." inside, which there is not.
        self.assertEqual(get(self.port, "/web../secret.txt"), NOT_FOUND)
        self.assertTrue(get(self.port, "/web/inside.txt").endswith(b"\n\neins\nzwei\n"))

    def test_links_out_of_the_directory_are_refused_everywhere(self):
        for path in ["/link.txt", "/outdir/secret.txt", "/web/outdir/.ssh/id", "/zero.txt"]:
            self.assertEqual(get(self.port, path), FORBIDDEN, path)
        self.assertEqual(file_cmd(self.port, "exist\nlink.txt\n"), b"\nno")
        body = file_cmd(self.port, "open\noutdir/secret.txt\ntrue\n")
        self.assertIn(b"outside the working directory", body)
        self.assertNotIn(b"outside\n", body.split(b":", 1)[0])
        # A save through a link to a directory outside writes nothing there.
        body = file_cmd(self.port, "save\noutdir/planted.txt\ndata")
        self.assertIn(b"outside the working directory", body)
        self.assertFalse(os.path.exists(os.path.join(self.srv.root, "planted.txt")))
        # A program reads neither files nor includes through such links.
        self.assertIn(b"outside the working directory", run(self.port, "link.txt\n"))
        self.assertIn(b"outside the working directory", run(self.port, 'include "outdir/lib.velk"\n'))
        self.assertEqual(run(self.port, "inside.txt\n"), b"\n\neins\nzwei")

    def test_link_planted_later_and_saves_over_links(self):
        # A file that was fine is swapped for a link after the first read.
        p = self.srv.path("later.txt")
        write(p, b"first\n")
        self.assertTrue(get(self.port, "/later.txt").endswith(b"\n\nfirst\n"))
        os.remove(p)
        os.symlink(os.path.join(self.srv.root, "secret.txt"), p)
        self.assertEqual(get(self.port, "/later.txt"), FORBIDDEN)
        # Saving onto a link replaces the link; the file it named is untouched.
        self.assertEqual(file_cmd(self.port, "save\nlater.txt\nmine"), b'\nwrote the file "later.txt"')
        self.assertEqual(read(p), b"mine")
        self.assertFalse(os.path.islink(p))
        self.assertEqual(read(os.path.join(self.srv.root, "secret.txt")), b"outside\n")

    def test_special_files_never_hang_or_flood(self):
        # A hang would end in the client's time-out.
        self.assertEqual(get(self.port, "/pipe.txt"), NOT_FOUND)
        self.assertEqual(file_cmd(self.port, "exist\npipe.txt\n"), b"\nno")
        self.assertIn(b"not a regular file", file_cmd(self.port, "open\npipe.txt\ntrue\n"))
        self.assertIn(b"not a regular file", run(self.port, "pipe.txt\n"))
        self.assertIn(b"outside the working directory", run(self.port, "zero.txt\n"))


class Requests(unittest.TestCase):
    """Malformed, stalled and slow requests: clear answers, no stalled
    workers."""

    @classmethod
    def setUpClass(cls):
        cls.srv = Server({"VELK_HEAD_TIMEOUT_MS": "4000", "VELK_RECEIVE_TIMEOUT_MS": "6000"})
        cls.port = cls.srv.port
        write(cls.srv.path("a.txt"), b"hello\n")

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()

    def test_malformed_requests_get_a_400_at_once(self):
        # At once: a request kept until a time-out would get a 408.
        cases = [
            b"GET /a.txt\r\n\r\n",                                         # no version
            b"GET /a.txt HTTP/1.1\nHost: 127.0.0.1\n\n",                   # LF-only lines
            b"GET /a.txt HTTP/9.9\r\n\r\n",                                # unknown version
            b"GET /a.txt HTTP/1.1\r\nno colon\r\n\r\n",                     # header without name
            b"POST /forward.cgi HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcdef",  # body too long
            b"POST /forward.cgi HTTP/1.1\r\nContent-Length: abc\r\n\r\n",
            b"POST /forward.cgi HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
            b"POST /forward.cgi HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nx",
        ]
        for data in cases:
            r = exchange(self.port, data)
            self.assertTrue(r.startswith(b"HTTP/1.1 400 Bad Request\n"), (data, r))
            self.assertEqual(len(r.split(b"\n\n", 1)[1].splitlines()), 1, r)

    def test_cgi_routes_take_only_complete_posts(self):
        for method in [b"GET", b"HEAD"]:
            r = exchange(self.port, method + b" /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            self.assertTrue(r.startswith(b"HTTP/1.1 405 "), r)
            self.assertIn(b"\nAllow: POST\n", r)
        r = exchange(self.port, b"PUT /a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.assertIn(b"\nAllow: GET, POST\n", r)
        # A body one line short is answered at once with a 400, not after a
        # time-out with a 408.
        r = post(self.port, "/web/file.cgi", "open\na.txt")
        self.assertTrue(r.startswith(b"HTTP/1.1 400 "), r)
        r = post(self.port, "/web/calc.cgi", "tab\n80")
        self.assertTrue(r.startswith(b"HTTP/1.1 400 "), r)

    def test_bodies_that_do_not_arrive_stall_nobody(self):
        # Sixteen clients announce a body and send half of it: the other
        # requests are served meanwhile (while the stalled ones still wait
        # for their time-out), and each stalled one gets a 408.
        stalled = []
        for _ in range(16):
            s = socket.create_connection(("127.0.0.1", self.port))
            s.sendall(b"POST /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 40\r\n\r\ntab\n80\n")
            stalled.append(s)
        self.assertEqual(run(self.port, "1 + 2\n"), b"\n\n3")
        self.assertTrue(unanswered(stalled))
        for s in stalled:
            s.settimeout(60 * server_test.SLOW)
            self.assertTrue(s.recv(100).startswith(b"HTTP/1.1 408 "))
            s.close()

    def test_slow_clients_hold_no_worker(self):
        # 500 connections that trickle their heads: a normal request still
        # goes through while they wait, and each slow one ends at the head
        # time limit.
        slow = []
        for i in range(500):
            s = socket.create_connection(("127.0.0.1", self.port))
            s.sendall(b"G")
            slow.append(s)
        self.assertTrue(get(self.port, "/a.txt").endswith(b"\n\nhello\n"))
        self.assertEqual(run(self.port, "2 * 3\n"), b"\n\n6")
        self.assertTrue(unanswered(slow))
        for s in slow[:50]:
            s.sendall(b"E")
        for s in slow:
            s.settimeout(60 * server_test.SLOW)
            self.assertTrue(s.recv(100).startswith(b"HTTP/1.1 408 "))
            s.close()

    def test_header_names_in_any_case_and_foreign_sites(self):
        body = b"html=abc\r\n"
        base = b"POST /forward.cgi HTTP/1.1\r\ncontent-length: %d\r\n" % len(body)
        ok = exchange(self.port, base + b"host: 127.0.0.1:%d\r\norigin: http://127.0.0.1:%d\r\n\r\n"
                      % (self.port, self.port) + body)
        self.assertTrue(ok.endswith(b"\n\nabc"), ok)
        refused = [
            b"host: 127.0.0.1\r\norigin: http://evil.example\r\n",
            b"Host: 127.0.0.1\r\nOrigin: http://127.0.0.1\r\nOrigin: http://evil.example\r\n",
            b"Host: 127.0.0.1\r\nOrigin: \r\n",
            b"Host: 127.0.0.1\r\nOrigin: null\r\n",
            b"HOST: evil.example\r\n",
            b"Host: [::1]evil\r\n",
            b"Host: localhost.evil.example\r\n",
            b"Host: 127.0.0.1@evil.example\r\n",
        ]
        for extra in refused:
            self.assertEqual(exchange(self.port, base + extra + b"\r\n" + body), FORBIDDEN, extra)
        self.assertTrue(get(self.port, "/a.txt", host="[::1]:%d" % self.port).startswith(b"HTTP/1.1 200"))
        r = exchange(self.port, b"GET /a.txt HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n")
        self.assertTrue(r.startswith(b"HTTP/1.1 400 "), r)


class SlowReaders(unittest.TestCase):
    def test_clients_that_do_not_read_their_answer_hold_no_worker(self):
        # Sixteen clients (two for each worker) ask for a file larger than
        # the socket buffers hold and read nothing of it, for longer than
        # the run below may take: a worker that waited on them would hold
        # it up for the whole minute of the send time limit, so the run is
        # answered within half of it.
        srv = Server({"VELK_RECEIVE_TIMEOUT_MS": "60000"})
        readers = []
        try:
            write(srv.path("large.txt"), b"x" * (3 << 20))
            for _ in range(16):
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.connect(("127.0.0.1", srv.port))
                s.sendall(b"GET /large.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
                readers.append(s)
            time.sleep(0.2)
            t0 = time.time()
            self.assertEqual(run(srv.port, "1 + 2\n", timeout=30), b"\n\n3")
            self.assertLess(time.time() - t0, 30)
        finally:
            for s in readers:
                s.close()
            srv.stop()


class Files23(unittest.TestCase):
    """The file request's save, exist and open accept one list of suffixes:
    every file that can be saved can be opened again."""

    @classmethod
    def setUpClass(cls):
        cls.srv = Server()
        cls.port = cls.srv.port

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()

    def test_every_suffix_that_saves_opens(self):
        refusal = file_cmd(self.port, "save\nnotes.md\nx")
        self.assertTrue(refusal.startswith(b"\nthis filename is not allowed (only ."), refusal)
        suffixes = refusal[len(b"\nthis filename is not allowed (only "):].rstrip(b")").split(b", ")
        self.assertIn(b".velk", suffixes)
        self.assertIn(b".txt", suffixes)
        for suffix in suffixes:
            name = "f" + suffix.decode()
            self.assertEqual(file_cmd(self.port, "save\n%s\nline\n" % name), b'\nwrote the file "%s"' % name.encode())
            self.assertEqual(file_cmd(self.port, "exist\n%s\n" % name), b"\nyes", name)
            self.assertEqual(file_cmd(self.port, "open\n%s\ntrue\n" % name), b"\nline\n", name)
        # Names of another kind are refused alike by all three.
        self.assertEqual(file_cmd(self.port, "exist\nnotes.md\n"), b"\nyou are not allowed to write that file")
        self.assertEqual(file_cmd(self.port, "open\nnotes.md\ntrue\n"), b"\nyou are not allowed to load that file")

    def test_control_files_in_any_case(self):
        for name in ["WORKDIR.TXT", "Save_Lock.txt", "sub/wiki.TXT"]:
            self.assertTrue(file_cmd(self.port, "save\n%s\nx" % name).startswith(b"\nthis filename is not allowed"),
                            name)
            self.assertFalse(os.path.exists(self.srv.path(name)))
        r = post(self.port, "/web/calc.cgi", "save\nWorkdir.Xml.TXT\n{[TAG, TYPE]}\n{[NAME], [x]}")
        self.assertTrue(r.endswith(b"this filename is not allowed (only .xml)"), r)


class Runs(unittest.TestCase):
    """Runs without end and runs past their memory budget end with a clear
    text, and the server answers the next request."""

    def test_time_limit(self):
        # The loop has no end of its own: that it answers is the limit's work.
        srv = Server({"VELK_RUN_TIME_MS": "1000"})
        try:
            self.assertEqual(run(srv.port, ENDLESS),
                             b"* [run stopped: its time limit of 1 s has passed] in program Zeile: 1\n")
            self.assertEqual(run(srv.port, "1 + 2\n"), b"\n\n3")
        finally:
            srv.stop()


class Memory(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.srv = Server({"VELK_RUN_MEMORY_MB": "64"})
        cls.port = cls.srv.port

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()

    def test_memory_budget(self):
        cases = [
            # A function that calls itself on a tuple of two of its arguments.
            "defop myop.f = (TABMENT, TABMENT) myop.f\n1 myop.f\n",
            # A text doubled until it would take gigabytes.
            '"ab"\nfor $ N inside 1 .. 40 ! TABMENT, TABMENT ++text\n',
            # A program of ten megabytes.
            "1\n" * 5000000,
        ]
        for program in cases:
            self.assertIn(b"not enough memory", run(self.port, program, timeout=120), program[:60])
        # A table file that takes many times the budget to read.
        with open(self.srv.path("big.txt"), "wb") as f:
            f.write(b"a line of text that repeats\n" * 2000000)
        self.assertIn(b"not enough memory", run(self.port, "big.txt\n"))
        self.assertEqual(run(self.port, "1 + 2\n"), b"\n\n3")
        self.assertEqual(self.srv.proc.poll(), None)
        # After the large runs their memory goes back to the system (once
        # the answers are out).
        self.assertLess(self.settled_rss_mb(), 48)


    def rss_mb(self):
        with open("/proc/%d/status" % self.srv.proc.pid) as f:
            return int(next(l for l in f if l.startswith("VmRSS:")).split()[1]) / 1024

    def settled_rss_mb(self, below=48):
        """The server's resident memory once it is below `below` MB, or after
        half a minute (the memory goes back in the background)."""
        for _ in range(600):
            mb = self.rss_mb()
            if mb < below:
                break
            time.sleep(0.05)
        return mb

    def test_unread_answers_count_and_are_given_back(self):
        # Twenty-five clients ask for a text of 4 MB each and read only its
        # first bytes: the answers waiting for them count against the
        # budget, so the later runs stop, and once the clients are gone the
        # memory goes back to the system.
        program = b'"ab"\nfor $ N inside 1 .. 21 ! TABMENT, TABMENT ++text\n'
        body = b"tab\n80\nno\n" + program
        clients = []
        try:
            for _ in range(25):
                s = socket.socket()
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                s.settimeout(20)
                s.connect(("127.0.0.1", self.port))
                s.sendall(b"POST /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n"
                          % len(body) + body)
                clients.append(s)
            firsts = [s.recv(4096) for s in clients]
            self.assertTrue(all(f.startswith(b"HTTP/1.1 200 OK\n") for f in firsts))
            stopped = [f for f in firsts if b"not enough memory" in f]
            self.assertGreater(len(stopped), 0)
            self.assertLess(len(stopped), 25)
            self.assertLess(self.rss_mb(), 160)
            # A table that stays for good, made after the answers: their
            # memory then lies below memory in use, which only an explicit
            # give-back returns to the system.
            self.assertEqual(run(self.port, "1 .. 20000\nload pin.ram\n"), b"\n\nPIN.RAM  geladen")
        finally:
            for s in clients:
                s.close()
        self.assertLess(self.settled_rss_mb(), 48)
        self.assertEqual(run(self.port, "1 + 2\n"), b"\n\n3")


class Cancel(unittest.TestCase):
    def test_runs_of_clients_that_left_are_cancelled(self):
        # Eight endless runs hold every worker until their clients leave;
        # kept on, they would hold them for ten minutes.
        srv = Server({"VELK_RUN_TIME_MS": "600000"})
        try:
            body = b"tab\n80\nno\n" + ENDLESS.encode()
            gone = sent_runs(srv.port, body)
            time.sleep(0.3)
            for s in gone:
                s.close()
            self.assertEqual(run(srv.port, "1 + 2\n", timeout=60), b"\n\n3")
        finally:
            srv.stop()


def tab_rows(path, n):
    """A .tab file of n rows (ID, TAG), about 15 bytes a row."""
    with open(path, "w") as f:
        f.write("ID        ,TAG m\n\n")
        f.write("".join(("%d" % (i * 7919 % (n - n // 4))).ljust(11) + "t%d\n" % (i % 97) for i in range(n)))


def threads_of(proc):
    return len(os.listdir("/proc/%d/task" % proc.pid))


class SideBySide(unittest.TestCase):
    def test_a_read_beside_the_run_stops_when_its_client_leaves(self):
        # The left file is read on a thread of its own while the run reads
        # the small right one and then waits for it. The client leaves while
        # the left file is read: the thread ends soon after, not when it has
        # read the whole file. How soon is set against the whole read.
        def prepare(d):
            tab_rows(os.path.join(d, "left.tab"), 800000)
            tab_rows(os.path.join(d, "right.tab"), 30000)

        srv = Server({"VELK_RUN_TIME_MS": "600000"}, prepare=prepare)
        try:
            program = "left.tab +coll right.tab\n++1\n"
            t0 = time.monotonic()
            self.assertRegex(run(srv.port, program, timeout=300), rb"^\n\n\d+$")
            whole = time.monotonic() - t0
            # The workers and the threads that a run leaves are there now.
            self.assertEqual(run(srv.port, "1 + 2\n"), b"\n\n3")
            idle = threads_of(srv.proc)
            left = sent_runs(srv.port, b"tab\n80\nno\n" + program.encode(), 1)
            deadline = time.monotonic() + whole
            while threads_of(srv.proc) == idle and time.monotonic() < deadline:
                time.sleep(0.005)
            self.assertGreater(threads_of(srv.proc), idle, "the left file is not read beside the run")
            left[0].close()
            gone = time.monotonic()
            while threads_of(srv.proc) > idle and time.monotonic() - gone < whole:
                time.sleep(0.01)
            took = time.monotonic() - gone
            self.assertLess(took, whole / 3, (took, whole))
            self.assertEqual(run(srv.port, "1 + 2\n"), b"\n\n3")
        finally:
            srv.stop()


class Busy(unittest.TestCase):
    def test_a_short_run_answers_while_the_workers_run_long_ones(self):
        # Ten runs without end: more than the pool's workers. A short run
        # sent after them answers while they all still run.
        srv = Server({"VELK_RUN_TIME_MS": "600000"})
        long_runs = []
        try:
            long_runs = sent_runs(srv.port, b"tab\n80\nno\n" + ENDLESS.encode(), 10)
            time.sleep(0.3)
            self.assertEqual(run(srv.port, "1 + 2\n", timeout=60), b"\n\n3")
            self.assertTrue(unanswered(long_runs))
        finally:
            for s in long_runs:
                s.close()
            srv.stop()


class HalfClose(unittest.TestCase):
    """A client that shuts down its sending side after the request is no
    client that has gone: its run goes on and it gets the whole answer."""

    def test_half_closed_clients_get_their_answers(self):
        srv = Server({"VELK_RUN_TIME_MS": "60000"})
        try:
            cases = [
                # Longer than the run's checks for a gone client (100 ms apart).
                ("for $ A inside 1 .. 1000000 ! TABMENT\n", "calc"),
                ("1 .. 3\n", "calc"),
                ("locked\n", "file"),
            ]
            for program, route in cases:
                if route == "calc":
                    body = b"tab\n80\nno\n" + program.encode()
                    expected = run(srv.port, program)
                else:
                    body = program.encode()
                    expected = file_cmd(srv.port, program)
                s = socket.create_connection(("127.0.0.1", srv.port), timeout=20)
                s.sendall(b"POST /web/%s.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n"
                          % (route.encode(), len(body)) + body)
                s.shutdown(socket.SHUT_WR)
                chunks = []
                while True:
                    b = s.recv(65536)
                    if not b:
                        break
                    chunks.append(b)
                s.close()
                answer = b"".join(chunks)
                self.assertTrue(answer.startswith(b"HTTP/1.1 200 OK\n"), (program, answer[:200]))
                self.assertTrue(answer.endswith(expected), (program, answer[-200:]))
            # A request cut short by a half-close is answered, not dropped.
            with socket.create_connection(("127.0.0.1", srv.port), timeout=20) as s:
                s.sendall(b"POST /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 40\r\n\r\ntab\n")
                s.shutdown(socket.SHUT_WR)
                self.assertTrue(s.recv(100).startswith(b"HTTP/1.1 400 "))
        finally:
            srv.stop()


class Console(unittest.TestCase):
    def test_an_unread_console_blocks_nothing(self):
        # Nobody reads the server's console: table saves print their table
        # there, far more than a pipe holds, and still every answer comes.
        srv = Server(drain=False)
        try:
            table = "{[TAG, TYPE]}\n{[NAME], " + ", ".join("[%s]" % ("x" * 50) for _ in range(2000)) + "}"
            for i in range(12):
                r = post(srv.port, "/web/calc.cgi", "save\nt%d.xml\n%s" % (i, table))
                self.assertTrue(r.endswith(b"\n\nwrote t%d.xml" % i), r[-200:])
            self.assertEqual(run(srv.port, "1 + 2\n"), b"\n\n3")
        finally:
            srv.stop()


class StartUp(unittest.TestCase):
    def velk(self, *args):
        return subprocess.run([server_test.VELK, *args], capture_output=True, text=True, timeout=10)

    def test_directories_that_cannot_be_entered_stop_the_start(self):
        d = tempfile.mkdtemp(prefix="velk-e2e-")
        try:
            write(os.path.join(d, "file"), b"")
            for bad in [os.path.join(d, "missing"), os.path.join(d, "file")]:
                r = self.velk("-p", "1", "-d", bad)
                self.assertEqual(r.returncode, 2, bad)
                self.assertEqual(r.stdout, "")
                self.assertIn("cannot be entered", r.stderr)
        finally:
            shutil.rmtree(d)

    def test_workdir_txt_naming_a_missing_directory_gets_an_answer(self):
        srv = Server()
        try:
            write(srv.path("workdir.txt"), b"no-such-dir\n")
            r = post(srv.port, "/web/file.cgi", "locked\n")
            self.assertTrue(r.startswith(b"HTTP/1.1 500 "), r)
            self.assertIn(b"workdir.txt names a directory that cannot be entered", r)
        finally:
            srv.stop()

    def test_ports_outside_the_range_are_refused(self):
        for port in ["70000", "-5", "abc", "0", "65536", "", "''"]:
            r = self.velk("-p", port)
            self.assertEqual(r.returncode, 2, port)
            self.assertEqual(r.stdout, "", port)
            self.assertTrue(r.stderr.startswith("Fatal error: exception Failure(\"the port must be a number"),
                            r.stderr)

    def test_stale_save_files_are_removed_where_saves_write(self):
        def leave_stale(d):
            write(os.path.join(d, ".velk-save-k1ll3d"), b"half a file")
            write(os.path.join(d, "data.tab"), b"kept")
            os.makedirs(os.path.join(d, "sub", "deeper"))
            write(os.path.join(d, "sub", "deeper", ".velk-save-s1gk1ll"), b"half a file")

        srv = Server(prepare=leave_stale)
        try:
            # The working directory at the start, every other directory at
            # the first save into it.
            self.assertEqual(sorted(os.listdir(srv.dir)), ["data.tab", "sub"])
            self.assertEqual(file_cmd(srv.port, "save\nsub/deeper/t.tab\nx"), b'\nwrote the file "sub/deeper/t.tab"')
            self.assertEqual(os.listdir(srv.path("sub/deeper")), ["t.tab"])
        finally:
            srv.stop()


import threading  # noqa: E402 (the wide-table cases below run two clients at once)


def calc_request(form, program, meta="no"):
    body = ("%s\n80\n%s\n" % (form, meta)).encode() + program.encode()
    return b"POST /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n" % len(body) + body


def run_form(port, form, program, meta="no", timeout=30):
    """A run in the given output form: (seconds until the whole answer was
    in, the answer's body)."""
    t0 = time.time()
    r = exchange(port, calc_request(form, program, meta), timeout=timeout)
    took = time.time() - t0
    assert r.startswith(RUN_HEAD), r[:300]
    return took, r[len(RUN_HEAD):]


def run_form_started(port, form, program, timeout=30):
    """As run_form, but the seconds until the answer's first byte came: the
    time the run worked, without the time its answer took to be sent and
    taken (a gigabyte of html takes longer to take than to make)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout * server_test.SLOW) as s:
        t0 = time.time()
        s.sendall(calc_request(form, program))
        chunks = [s.recv(65536)]
        started = time.time() - t0
        while chunks[-1]:
            chunks.append(s.recv(65536))
    r = b"".join(chunks)
    assert r.startswith(RUN_HEAD), r[:300]
    return started, r[len(RUN_HEAD):]


def wide_json(n):
    return "<JSON!\n{" + ",".join('"k%d":%d' % (i, i) for i in range(n)) + "}\n!JSON>\n"


def stopped_by_time(body):
    return body.startswith(b"* [run stopped: its time limit of ")


# A time limit of a server whose runs must end: far beyond what they take
# on a busy machine. The time an answer may take to be sent is as ample: a
# client reading a gigabyte of html on a busy machine takes longer than the
# usual half minute, and the server would cut it off.
AMPLE_LIMIT = {"VELK_RUN_TIME_MS": "300000", "VELK_RUN_MEMORY_MB": "2048", "VELK_RECEIVE_TIMEOUT_MS": "300000"}


class StopRace:
    """A run that a limit must stop is first run to its end without the
    limit; then it goes at the same time to a server whose limit is a tenth
    of that time and to one without: the limited run is stopped and answers
    while the same run without the limit still runs, so it stopped soon
    after its limit whatever it was doing, however fast or busy the machine.
    A small run sent meanwhile answers while the long one still runs."""

    @classmethod
    def setUpClass(cls):
        cls.unlimited = Server(AMPLE_LIMIT)

    @classmethod
    def tearDownClass(cls):
        cls.unlimited.stop()

    def race(self, form, program):
        what = (form, program[:30])
        # The limit is a tenth of the time the run worked (until its answer
        # began): the same run without the limit, which is not read, has not
        # begun to answer when the limited one has ended.
        took, whole = run_form_started(self.unlimited.port, form, program, timeout=330)
        self.assertFalse(stopped_by_time(whole), (what, whole[:200]))
        limited = Server({"VELK_RUN_TIME_MS": str(limit_ms_for(took))}, beside=self.unlimited)
        other = socket.create_connection(("127.0.0.1", self.unlimited.port), timeout=60 * server_test.SLOW)
        try:
            other.sendall(calc_request(form, program))
            answer = {}
            t = threading.Thread(target=lambda: answer.update(
                body=run_form(limited.port, form, program, timeout=120)[1]))
            t.start()
            small = run_form(self.unlimited.port, "tab", "1 + 2\n")[1]
            t.join()
            unlimited_runs = unanswered([other])
        finally:
            # The client leaves: that run stops too.
            other.close()
            limited.stop()
        self.assertEqual(small, b"\n\n3", what)
        self.assertTrue(stopped_by_time(answer["body"]), (what, took, answer["body"][:200]))
        self.assertTrue(unlimited_runs, ("the run without a limit ended first", what))


class WideTablesAndLongSteps(StopRace, unittest.TestCase):
    """Tables of very many columns are written or refused by a stated limit,
    a run stops soon after its limit whatever it is doing, and big-number
    steps are bounded by a stated number of digits."""

    def test_a_hundred_thousand_column_names(self):
        # Written, or refused by the 999 columns of the text tables; a step
        # that walked all the rules for each name would take hours.
        srv = Server(AMPLE_LIMIT)
        try:
            program = wide_json(100000)
            row = b"0;1;2;3;4;5;6;7;8;9;"
            for form, meta, starts in [("csv", "no", b"\n\n" + row), ("json", "no", b'\n\n{\n"K0":0, "K1":1, '),
                                       ("html", "no", b"\n\n<html"), ("csv", "both", b"<META!\nTABMENT ! K0,K1,K2,")]:
                body = run_form(srv.port, form, program, meta, timeout=150)[1]
                self.assertTrue(body.startswith(starts), (form, body[:100]))
                self.assertIn(b"K99999" if form != "csv" or meta == "both" else b";99999;", body)
            # The text-table forms say that they cannot write it.
            for form in ["tab", "tabh"]:
                body = run_form(srv.port, form, program, timeout=150)[1]
                self.assertIn(b"Tabelle hat mehr als 999 Spalten", body, form)
            # Files of 10,000 columns: a .csv file and an .xml file with
            # 10,000 child elements.
            n = 10000
            write(srv.path("wide.csv"), (",".join("c%d" % i for i in range(n)) + "\n" +
                                          ",".join(str(i + 2) for i in range(n)) + "\n").encode())
            write(srv.path("wide.xml"), ("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ELEMENT r (" +
                                          ",".join("e%d" % i for i in range(n)) + ")>\n" +
                                          "".join("<!ELEMENT e%d (#PCDATA)>\n" % i for i in range(n)) + "]>\n<r>" +
                                          "".join("<e%d>%d</e%d>" % (i, i, i) for i in range(n)) + "</r>\n").encode())
            for name, last in [("wide.csv", b'"C9999":10001'), ("wide.xml", b'"E9999":9999')]:
                body = run_form(srv.port, "tab", name + "\n", timeout=150)[1]
                self.assertIn(b"Tabelle hat mehr als 999 Spalten", body, name)
                body = run_form(srv.port, "json", name + "\n", timeout=150)[1]
                self.assertIn(last, body, (name, body[-200:]))
        finally:
            srv.stop()

    def test_runs_stop_soon_after_their_limit_and_others_go_on(self):
        # A run that reads a million column names, one that writes ten
        # million rows as HTML.
        for form, program in [("json", wide_json(1000000)), ("csv", wide_json(1000000)),
                              ("html", "1 .. 10000000\n")]:
            self.race(form, program)

    def test_a_stopped_run_answers_before_its_tables_are_freed(self):
        # Freeing three million rows held in a variable takes a good part of
        # a second; a run stopped by its limit answers first and frees them
        # after, as a run that ends does. Two runs side by side, one without
        # such a variable, see the same load; as one pair may meet a moment
        # when the machine is busy elsewhere, the pair is run up to three
        # times. The loop has no end of its own.
        loop = ENDLESS
        srv = Server({"VELK_RUN_TIME_MS": "2500"})
        try:
            gaps = []
            for _ in range(3):
                answers = {}
                runs = [threading.Thread(target=lambda name=name, program=program:
                                         answers.update({name: run_form(srv.port, "tab", program)}))
                        for name, program in [("plain", loop), ("held", "$ X := 1 .. 3000000\n" + loop)]]
                for t in runs:
                    t.start()
                for t in runs:
                    t.join()
                for name, (took, body) in answers.items():
                    self.assertTrue(stopped_by_time(body), (name, body[:200]))
                gaps.append(answers["held"][0] - answers["plain"][0])
                if gaps[-1] < 0.25:
                    break
            self.assertLess(min(gaps), 0.25, gaps)
        finally:
            srv.stop()

    def test_big_number_steps_are_bounded(self):
        # Refused before they are computed: computed, they would answer their
        # digits or run out of the budget.
        srv = Server(AMPLE_LIMIT)
        try:
            power = b"* [Fehler: Potenz (hoch): Ergebnis zu gross (mehr als 1000000 Ziffern)] in program Zeile: 1\n"
            product = (b"* [Fehler: Multiplikation: Ergebnis zu gross (mehr als 1000000 Ziffern)] in program "
                       b"Zeile: 2\n")
            for program, expected in [("3 ^ 20000000\n", power), ("2 ^ 1000000000000\n", power),
                                      ("$ X := 7 ^ 800000\n$ X * $ X\n", product)]:
                body = run_form(srv.port, "tab", program, timeout=150)[1]
                self.assertEqual(body, expected, program)
            body = run_form(srv.port, "tab", "10 ^ 999999\n", timeout=150)[1]
            self.assertEqual(body, b"\n\n1" + b"0" * 999999)
        finally:
            srv.stop()

    def test_long_numbers_from_files(self):
        # A file holding one integer of millions of digits is read and
        # written back in linear passes (its digits are kept as written;
        # digit by digit in square time it would take days), and work on it
        # stops soon after the run's limit.
        digits = b"7" + b"1" * 29999999
        srv = Server(AMPLE_LIMIT)
        try:
            write(srv.path("n30.json"), digits)
            body = run_form(srv.port, "tab", "n30.json\n", timeout=150)[1]
            self.assertEqual(body, b"\n\n" + digits)
            body = run_form(srv.port, "tab", "$ X := n30.json\n$ X - ($ X - 1)\n", timeout=150)[1]
            self.assertEqual(body, b"\n\n1")
            body = run_form(srv.port, "tab", "$ X := n30.json\n$ X * 2\n", timeout=150)[1]
            self.assertEqual(body, b"* [Fehler: Multiplikation: Ergebnis zu gross (mehr als 1000000 Ziffern)] in "
                                   b"program Zeile: 2\n")
        finally:
            srv.stop()
        write(self.unlimited.path("n30.json"), digits)
        write(self.unlimited.path("n100.json"), b"9" + b"8" * 99999999)
        for program in ["n100.json\n", "$ X := n30.json\n$ X div 7\n"]:
            self.race("tab", program)

    def test_the_program_runner_applies_the_same_limits(self):
        # velk-run (built beside the server) takes the run limits from the
        # same settings and answers a stop as the server does, while the same
        # run without the limit still runs: a run without end, and one whose
        # limit is a tenth of what it took without it.
        runner = os.path.join(os.path.dirname(server_test.VELK), "velk-run")
        if not os.path.exists(runner):
            self.skipTest("no velk-run beside " + server_test.VELK)
        unlimited_env = dict(os.environ)
        unlimited_env.pop("VELK_RUN_TIME_MS", None)
        with tempfile.TemporaryDirectory() as d:
            write(os.path.join(d, "n30.json"), b"9" + b"8" * 29999999)
            t0 = time.time()
            whole = subprocess.run([runner, "tab", "80", "no", d], input=b"n30.json\n", capture_output=True,
                                   env=unlimited_env, timeout=120)
            self.assertEqual(whole.returncode, 0, whole.stdout[:200])
            for program, limit in [("n30.json\n", limit_ms_for(time.time() - t0)), (ENDLESS, 300)]:
                other = subprocess.Popen([runner, "tab", "80", "no", d], stdin=subprocess.PIPE,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=unlimited_env)
                try:
                    other.stdin.write(program.encode())
                    other.stdin.close()
                    p = subprocess.run([runner, "tab", "80", "no", d], input=program.encode(), capture_output=True,
                                       env=dict(os.environ, VELK_RUN_TIME_MS=str(limit)), timeout=120)
                    unlimited_runs = other.poll() is None
                finally:
                    other.kill()
                    other.wait()
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertTrue(p.stdout.startswith(b"* [run stopped: its time limit of %d ms has passed]" % limit),
                                p.stdout[:200])
                self.assertTrue(unlimited_runs, ("the run without a limit ended first", program[:20]))
            p = subprocess.run([runner, "tab", "80", "no", d], input=b"1\n", capture_output=True,
                               env=dict(os.environ, VELK_RUN_MEMORY_MB="x"), timeout=30)
            self.assertEqual((p.returncode, p.stderr),
                             (2, b'velk-run: the setting VELK_RUN_MEMORY_MB must be a whole number above 0, not "x"\n'))


def wide_rows(n):
    """Two rows of n column names each, as an inline JSON list."""
    row = lambda r: "{" + ",".join('"k%d":%d' % (i, i + r) for i in range(n)) + "}"
    return "<JSON!\n[" + row(0) + "," + row(1) + "]\n!JSON>\n"


class WideTextTables(StopRace, unittest.TestCase):
    """The text-table forms tab, tabh, tab2022 and diagramm with 100,000
    column names: written or refused by a stated limit, and a run that
    cannot end in time stops soon after its limit while it is written."""

    def test_a_hundred_thousand_names_in_the_text_table_forms(self):
        srv = Server(AMPLE_LIMIT)
        try:
            n = 100000
            refused = b"Tabelle hat mehr als 999 Spalten (Spalte 1000: K999)"
            cases = [
                # form, program, meta, the start of the answer, a text in it
                ("tab", wide_json(n), "no", None, refused),
                ("tabh", wide_rows(n), "both", None, refused),
                ("tab2022", wide_json(n), "both", b"<META!\nTABMENT ! K0,K1,K2,", b"K99998,K99999\n\n"),
                ("tab2022", wide_rows(n), "normal", b"K0,K1,K2,", b"99998  99999  \n 1  2  3"),
                ("diagramm", wide_json(n), "no", b" #0 100000 1 #1 K0,K1,K2,", b"$ #0 0 1 2 3 "),
                ("diagramm", wide_rows(n), "no", b" #0 100000 1 #1 K0,K1,K2,", b"99999 #0 1 2 3 "),
            ]
            for form, program, meta, starts, contains in cases:
                body = run_form(srv.port, form, program, meta, timeout=150)[1]
                if starts is not None:
                    self.assertTrue(body.startswith(starts), (form, body[:100]))
                self.assertIn(contains, body, (form, program[:20], body[:200]))
        finally:
            srv.stop()

    def test_runs_stop_soon_after_their_limit_while_written(self):
        # Millions of rows, made in a fraction of the limit and written for
        # longer: the writers check the run's limits as they go.
        for form, program in [("tab2022", "1 .. 4000000\n"), ("diagramm", "1 .. 8000000\n"),
                              ("tabh", "1 .. 4000000\n")]:
            self.race(form, program)


class NestedLists(StopRace, unittest.TestCase):
    def test_a_list_of_nested_rows_stops_soon_after_its_limit(self):
        # Customers each with a list of orders, flattened by a gib into a
        # list of one row per order: the list grows row by row. Enough of
        # them that the run takes seconds without a limit, many times the
        # limit the race gives it, now that the list grows in place.
        rnd = random.Random(5)
        customers = ",\n".join(
            '{"ID": %d, "CITY": "%s", "ORDERS": [%s]}'
            % (i, rnd.choice(["Bonn", "Mainz", "Trier"]),
               ", ".join('{"SKU": "S%d", "QTY": %d}' % (rnd.randint(1, 5000), rnd.randint(1, 9))
                         for _ in range(1 + i % 5)))
            for i in range(150000))
        write(self.unlimited.path("cust.json"), ("[" + customers + "]\n").encode())
        self.race("tab", "cust.json\ngib (ID, SKU, QTY, CITY) l\n++1\n")


if __name__ == "__main__":
    server_test.VELK = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
