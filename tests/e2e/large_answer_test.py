#!/usr/bin/env python3
"""Answers larger than the memory an answer keeps (8 MB), end to end: the
page of a table of 60,000 rows through velk-run, the run request and the
form run of the real server on a loopback port is the same text everywhere,
sent whole after the head, also to a client that reads it slowly while
other requests are answered; a temp directory that cannot take the answer
gives the failure answer (small answers are not touched), and no temporary
file is left behind.

    large_answer_test.py PATH_OF_VELK PATH_OF_VELK_RUN
"""
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

import server_test
from server_test import Server, exchange, post

VELK_RUN = None
ROWS = 60000
RUN_HEAD = (b"HTTP/1.1 200 OK\naccess-control-allow-headers: Accept, Content-Type\n"
            b"access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n"
            b"Content-Type: text/plain; charset=utf-8\n\n")
FORM_HEAD = (b"HTTP/1.1 200 OK\naccess-control-allow-headers: Accept, Content-Type\n"
             b"access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n"
             b"Content-Type: application/xhtml+xml; charset=utf-8\n\n")
FAILURE = b'VelkFehler: "Ausgabefehler2: the answer cannot be kept in the temp directory '


def write_rows(folder):
    r = random.Random(5)
    for name, n in (("rows.csv", ROWS), ("more.csv", 4 * ROWS)):
        with open(os.path.join(folder, name), "w") as f:
            f.write("a;b;c\n")
            for _ in range(n):
                f.write("%d;w%d;%d,5\n" % (r.randint(0, 1000), r.randint(0, 50), r.randint(0, 100)))


def velk_run(folder, form, program, tmp):
    env = dict(os.environ, TMPDIR=tmp)
    return subprocess.run([VELK_RUN, form, "100", "no", folder], input=program.encode(),
                          capture_output=True, env=env, timeout=300 * server_test.SLOW)


class LargeAnswers(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="velk-large-")
        self.tmp = os.path.join(self.root, "tmp")
        os.makedirs(self.tmp)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_same_page_through_velk_run_and_both_server_routes(self):
        data = os.path.join(self.root, "data")
        os.makedirs(data)
        write_rows(data)
        r = velk_run(data, "html", "rows.csv", self.tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        page = r.stdout
        self.assertGreater(len(page), 8 << 20)
        self.assertTrue(page.startswith(b"\n\n<html xmlns=") and page.endswith(b"</html>\n"), page[:80])
        self.assertEqual(page.count(b"<td class=\"A ZAHL TBT-F TBT\">"), ROWS)
        # The xml form hands its text over whole.
        r = velk_run(data, "xml", "more.csv", self.tmp)
        self.assertEqual(r.returncode, 0, r.stderr)
        xml = r.stdout
        self.assertGreater(len(xml), 8 << 20)
        self.assertTrue(xml.startswith(b"\n\n<MORE>") and xml.endswith(b"</MORE>"), xml[-80:])
        # The slow clients below take their pages only after every page is
        # made: on a busy machine that is minutes after the first is sent.
        srv = Server(env={"TMPDIR": self.tmp, "VELK_RECEIVE_TIMEOUT_MS": str(int(600000 * server_test.SLOW))},
                     prepare=write_rows)
        try:
            self.assertEqual(post(srv.port, "/web/calc.cgi", "html\n100\nno\nrows.csv\n", timeout=60),
                             RUN_HEAD + page)
            self.assertEqual(post(srv.port, "/calc_direct.cgi", "velk=html\n100\nno\nrows.csv\n", timeout=60),
                             FORM_HEAD + page)
            self.assertEqual(post(srv.port, "/web/calc.cgi", "xml\n100\nno\nmore.csv\n", timeout=60), RUN_HEAD + xml)
            # Clients that read their pages slowly hold no worker: with as
            # many of them as there are workers (8), small runs are answered
            # meanwhile (a held worker would wait for its slow client, which
            # reads only after them, for the send time limit).
            body = b"html\n100\nno\nrows.csv\n"
            slow = []
            try:
                for _ in range(8):
                    c = socket.create_connection(("127.0.0.1", srv.port), timeout=60)
                    c.sendall(b"POST /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: %d\r\n\r\n"
                              % (srv.port, len(body)) + body)
                    slow.append((c, [c.recv(4096)]))
                for _ in range(4):
                    self.assertEqual(post(srv.port, "/web/calc.cgi", "tab\n80\nno\n1 + 2\n", timeout=30),
                                     RUN_HEAD + b"\n\n3")
                for c, got in slow:
                    while got[-1]:
                        got.append(c.recv(1 << 20))
                    self.assertEqual(b"".join(got), RUN_HEAD + page)
            finally:
                for c, _ in slow:
                    c.close()
        finally:
            srv.stop()
        self.assertEqual(os.listdir(self.tmp), [])

    def test_temp_directory_that_cannot_take_the_answer_gives_the_failure(self):
        missing = os.path.join(self.tmp, "missing")
        data = os.path.join(self.root, "data")
        os.makedirs(data)
        write_rows(data)
        r = velk_run(data, "html", "rows.csv", missing)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertTrue(r.stdout.startswith(FAILURE), r.stdout[:200])
        self.assertLess(len(r.stdout), 1000)
        srv = Server(env={"TMPDIR": missing}, prepare=write_rows)
        try:
            a = post(srv.port, "/web/calc.cgi", "html\n100\nno\nrows.csv\n", timeout=60)
            self.assertTrue(a.startswith(RUN_HEAD + FAILURE), a[:300])
            self.assertLess(len(a), 1000)
            self.assertEqual(post(srv.port, "/web/calc.cgi", "tab\n80\nno\n1 + 2\n"), RUN_HEAD + b"\n\n3")
        finally:
            srv.stop()
        self.assertEqual(os.listdir(self.tmp), [])


if __name__ == "__main__":
    server_test.VELK = os.path.abspath(sys.argv.pop(1))
    VELK_RUN = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
