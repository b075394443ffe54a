#!/usr/bin/env python3
"""The memory of answers and of runs, end to end on the real server:
twenty clients that do not read their answers of 16 MB (forms tab, csv,
json, hsq and xml) add no more than a few MB to the server's memory and
make no other run fail, and each gets its whole answer in the end;
smaller answers that wait in memory take no room from runs either; eight
runs that grow at once keep the server's peak memory within a few percent
of the budget of all runs. Memory figures are the server's own, from
/proc/PID/status.

    answer_memory_test.py PATH_OF_VELK [SlowReaders or RunsThatGrowAtOnce]
"""
import os
import shutil
import socket
import sys
import tempfile
import threading
import time
import unittest

import server_test
from server_test import Server, post

RUN_HEAD = (b"HTTP/1.1 200 OK\naccess-control-allow-headers: Accept, Content-Type\n"
            b"access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n"
            b"Content-Type: text/plain; charset=utf-8\n\n")
FORMS = ("tab", "csv", "json", "hsq", "xml")


def doubled(times):
    """A program whose answer is the text "ab" doubled `times` times."""
    return '"ab"\nfor $ N inside 1 .. %d ! TABMENT, TABMENT ++text\n' % times


def status_mb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        return int(next(l for l in f if l.startswith(key + ":")).split()[1]) / 1024


def open_answer_files(pid, folder):
    """The descriptors of the server that lead into the folder (its unnamed
    answer files)."""
    n = 0
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            n += os.readlink("/proc/%d/fd/%s" % (pid, fd)).startswith(folder)
        except OSError:
            pass
    return n


def ask_without_reading(port, body):
    """Posts a run and takes no more than the first bytes of its answer
    (which come once the run has finished): the socket and what came."""
    body = body.encode()
    c = socket.socket()
    c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    c.settimeout(300 * server_test.SLOW)
    c.connect(("127.0.0.1", port))
    c.sendall(b"POST /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: %d\r\n\r\n"
              % (port, len(body)) + body)
    return c, [c.recv(1024)]


def read_rest(c, got):
    while got[-1]:
        got.append(c.recv(1 << 20))
    c.close()
    return b"".join(got)


def settle(measure, below, tries=100):
    """The measure once it is below the bound (or after a few seconds)."""
    for _ in range(tries):
        value = measure()
        if value < below:
            return value
        time.sleep(0.05)
    return value


class SlowReaders(unittest.TestCase):
    def test_unread_answers_wait_in_files_and_take_no_room_from_runs(self):
        tmp = tempfile.mkdtemp(prefix="velk-answer-memory-")
        srv = Server({"TMPDIR": tmp, "VELK_RUN_MEMORY_MB": "256",
                      "VELK_RECEIVE_TIMEOUT_MS": str(int(300000 * server_test.SLOW))})
        pid = srv.proc.pid
        clients = []
        try:
            program = doubled(23)
            # One run at a time: each takes about 70 MB of the budget.
            whole = {}
            for form in FORMS:
                whole[form] = post(srv.port, "/web/calc.cgi", "%s\n100\nno\n%s" % (form, program), timeout=300)
                self.assertTrue(whole[form].startswith(RUN_HEAD), whole[form][:300])
                self.assertGreater(len(whole[form]), 16 << 20, form)
            base = settle(lambda: status_mb(pid, "VmRSS"), 40)
            # Twenty clients ask, one after the other, and take no more than
            # the first bytes of their answers.
            for i in range(20):
                form = FORMS[i % len(FORMS)]
                clients.append((form,) + ask_without_reading(srv.port, "%s\n100\nno\n%s" % (form, program)))
            # Once every run has finished, its answer waits in a file.
            deadline = time.time() + 300 * server_test.SLOW
            while open_answer_files(pid, tmp) < 20 and time.time() < deadline:
                time.sleep(0.1)
            self.assertEqual(open_answer_files(pid, tmp), 20)
            waiting = settle(lambda: status_mb(pid, "VmRSS"), base + 8)
            self.assertLess(waiting - base, 8, (base, waiting))
            # Another run of the same size is answered whole meanwhile
            # (counted as the runs' memory, the unread answers would take 320
            # MB of a budget of 256).
            beside = post(srv.port, "/web/calc.cgi", "tab\n100\nno\n" + program, timeout=300)
            self.assertEqual(beside, whole["tab"], beside[:300])
            for form, c, got in clients:
                self.assertEqual(read_rest(c, got), whole[form], form)
            self.assertEqual(settle(lambda: open_answer_files(pid, tmp), 1), 0)
        finally:
            for _, c, _ in clients:
                c.close()
            srv.stop()
            shutil.rmtree(tmp, ignore_errors=True)

    def test_unread_answers_in_memory_take_no_room_from_runs(self):
        # Answers of 4 MB wait in memory; twenty of them hold more than the
        # budget of all runs, and a run beside them is still answered whole.
        srv = Server({"VELK_RUN_MEMORY_MB": "64", "VELK_RECEIVE_TIMEOUT_MS": str(int(300000 * server_test.SLOW))})
        clients = []
        try:
            body = "tab\n100\nno\n" + doubled(21)
            size = len(RUN_HEAD) + 2 + (2 << 21)
            for _ in range(20):
                clients.append(ask_without_reading(srv.port, body))
            beside = post(srv.port, "/web/calc.cgi", body, timeout=300)
            self.assertEqual(len(beside), size, beside[:300])
            for c, got in clients:
                answer = read_rest(c, got)
                self.assertEqual(len(answer), size, answer[:300])
                self.assertEqual(answer, beside)
        finally:
            for c, _ in clients:
                c.close()
            srv.stop()


class RunsThatGrowAtOnce(unittest.TestCase):
    def test_peak_memory_keeps_within_the_budget_of_all_runs(self):
        budget_mb = 400
        srv = Server({"VELK_RUN_MEMORY_MB": str(budget_mb)})
        try:
            base = status_mb(srv.proc.pid, "VmRSS")
            answers = [None] * 8

            def run(i):
                answers[i] = post(srv.port, "/web/calc.cgi", "tab\n100\nno\n" + doubled(40), timeout=300)

            threads = [threading.Thread(target=run, args=(i,)) for i in range(8)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            for a in answers:
                self.assertEqual(a, RUN_HEAD + b"* [not enough memory] in program Zeile: 2\n")
            # The runs did fill the budget together, and no more than that.
            peak = status_mb(srv.proc.pid, "VmHWM")
            self.assertGreater(peak - base, budget_mb / 2, (base, peak))
            self.assertLess(peak - base, budget_mb * 1.05, (base, peak))
            self.assertEqual(post(srv.port, "/web/calc.cgi", "tab\n100\nno\n1 + 2\n"), RUN_HEAD + b"\n\n3")
        finally:
            srv.stop()


if __name__ == "__main__":
    server_test.VELK = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
