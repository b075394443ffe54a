#!/usr/bin/env python3
"""End-to-end tests of the run limits in the readers and writers of every
output form: a list nested 3,000 deep (a program or a JSON file) and tables
of 100,000 column names (a .tab file or a <TAB! literal) are answered, or
stopped by a 3 s time limit soon after it, and runs of such requests whose
clients have gone give their workers back.

    writer_limits_test.py PATH_OF_VELK

The bounds leave room for a busy machine: a run answers or is stopped within
half a minute of its limit (on an idle machine within a second or two), where
work without safe points took one to three minutes or more whatever the limit.
A run that must be stopped, or whose client must leave while it runs, is
first run to its end alone, and its limit or the clients' stay is a share of
that time: it holds on a fast machine and on a busy one.
"""
import os
import socket
import sys
import time
import unittest

import server_test
from server_test import Server, limit_ms_for, post, sent_runs, unanswered

FORMS = ["tab", "tabh", "tab2022", "json", "xml", "html", "web", "edit", "ment", "ocaml", "bild", "hsq",
         "csv", "diagramm"]
LIMIT_S = 3
# Room after the limit: ten times what a machine with every core busy took.
ROOM_S = 30
STOPPED = b"* [run stopped: its time limit of 3 s has passed]"
# A server whose runs end, far beyond what they take on a busy machine.
AMPLE_MS = "300000"
# The html forms refuse data nested this deep, naming the depth.
REFUSED = b'VelkFehler: "Fehler bei der Ausgabe: das Ergebnis ist 3000 Ebenen tief geschachtelt'


def slow():
    return server_test.SLOW


def run_form(port, form, program, timeout=300):
    """The body of the answer to a run request and the seconds it took."""
    t0 = time.time()
    r = post(port, "/web/calc.cgi", "%s\n80\nno\n%s" % (form, program), timeout=timeout)
    took = time.time() - t0
    head, body = r.split(b"\n\n", 1)
    assert head.startswith(b"HTTP/1.1 200 OK\n"), r[:300]
    return took, body


def deep_list(n):
    return "[" * n + "1" + "]" * n


def wide_table(n, rows=2):
    """A table text of n columns: the header and the rows of numbers."""
    names = ",".join("C%06d" % i for i in range(n)) + " m\n\n"
    return names + "".join("".join(str(i + r).ljust(8) for i in range(n)) + "\n" for r in range(rows))


class WriterLimits(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.srv = Server({"VELK_RUN_TIME_MS": str(LIMIT_S * 1000)})
        cls.port = cls.srv.port
        with open(cls.srv.path("deep.json"), "w") as f:
            f.write(deep_list(3000) + "\n")
        with open(cls.srv.path("wide.tab"), "w") as f:
            f.write(wide_table(100000))

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()

    def answered_in_time(self, form, program, took, body):
        # The limit and room for the stop on a busy machine.
        self.assertLess(took, LIMIT_S + ROOM_S * slow(), (form, program[:30]))
        return not body.startswith(STOPPED)

    def test_deep_nesting_in_every_form(self):
        program = deep_list(3000) + "\n"
        # The start and the end of each form's answer.
        expected = {
            "tab": (b"\n\n1", b"\n\n1"), "tabh": (b"\n\n1", b"\n\n1"), "csv": (b"\n\n1;\n", b"\n\n1;\n"),
            "tab2022": (b"\n\n   1  ", b"  "), "json": (b"\n\n[\n[\n[\n", b"]\n\n]\n"),
            "xml": (b"\n\n<TABM>\n  <TABM.0>\n", b"  </TABM.0>\n</TABM>"),
            "ment": (b"\n\n<TABM>\n  <TABM.0>\n", b"  </TABM.0>\n</TABM>"),
            "ocaml": (b"\n\nColl_t (List,Coll_s (List, ", b"   ])\n\n])\n"), "hsq": (b"\n\n_\n _\n  _\n", b"1 "),
            "diagramm": (b" #0 1 1 #1 ZAHLl l l", b"#2 1 ZAHL ZAHL 0 #3 0 1 $ #0 1 "),
        }
        for form in FORMS:
            took, body = run_form(self.port, form, program)
            if not self.answered_in_time(form, program, took, body):
                continue
            if form in expected:
                starts, ends = expected[form]
                self.assertTrue(body.startswith(starts) and body.endswith(ends), (form, body[:80], body[-80:]))
            else:
                self.assertTrue(body.startswith(REFUSED), (form, body[:200]))
        # The same list from a JSON file.
        for form in ["tab", "json"]:
            took, body = run_form(self.port, form, "deep.json\n")
            if self.answered_in_time(form, "deep.json", took, body):
                self.assertTrue(body.startswith(expected[form][0]), (form, body[:80]))

    def test_a_hundred_thousand_columns_in_the_forms_that_build_a_dtd(self):
        for form in ["json", "xml", "html", "web", "edit", "ment", "ocaml", "bild"]:
            took, body = run_form(self.port, form, "wide.tab\n")
            if self.answered_in_time(form, "wide.tab", took, body):
                self.assertIn(b"C099999", body, form)
                self.assertIn(b"100000", body, form)
        literal = "<TAB!\n" + wide_table(100000) + "!TAB>\n"
        for form in ["html", "bild"]:
            took, body = run_form(self.port, form, literal)
            if self.answered_in_time(form, "<TAB!", took, body):
                self.assertIn(b"C099999", body, form)

    def test_the_limit_stops_what_cannot_end_in_time(self):
        # 400,000 columns in the html form, under a limit of a tenth of the
        # time the same run takes without it.
        program = "<TAB!\n" + wide_table(400000) + "!TAB>\n"
        whole = Server({"VELK_RUN_TIME_MS": AMPLE_MS})
        try:
            took, body = run_form(whole.port, "html", program)
            self.assertIn(b"C399999", body)
        finally:
            whole.stop()
        limit_ms = limit_ms_for(took)
        limited = Server({"VELK_RUN_TIME_MS": str(limit_ms)})
        try:
            took, body = run_form(limited.port, "html", program)
        finally:
            limited.stop()
        self.assertTrue(body.startswith(b"* [run stopped: its time limit of "), body[:200])
        self.assertLess(took, limit_ms / 1000 + ROOM_S * slow())


def answers_so_far(sockets):
    """The start of what each connection has been answered so far (for the
    message of a failed check)."""
    seen = []
    for s in sockets:
        s.setblocking(False)
        try:
            seen.append(s.recv(200, socket.MSG_PEEK))
        except BlockingIOError:
            seen.append(None)
        finally:
            s.setblocking(True)
    return seen


class ClientsThatLeave(unittest.TestCase):
    def leave_eight(self, srv, form, program):
        """The run is made twice to its end (the second with the server's
        heap warm, as the eight find it); then eight clients send it and
        leave after a sixteenth of the shorter time, while their runs still
        go on. On a loaded machine a run's time varies by more than that:
        where one of the eight was answered before they left, the clients
        are sent again (the check is of the test's own premise), at most
        three times."""
        took = min(run_form(srv.port, form, program)[0] for _ in range(2))
        body = ("%s\n80\nno\n%s" % (form, program)).encode()
        seen = []
        for attempt in range(3):
            gone = sent_runs(srv.port, body)
            time.sleep(took / 16)
            left_in_time = unanswered(gone)
            if not left_in_time:
                seen.append(answers_so_far(gone))
            for s in gone:
                s.close()
            if left_in_time:
                return
            # The eight answered or abandoned are let go before the next try.
            time.sleep(took)
        self.fail((form, program[:20], took, seen))

    def test_their_runs_give_the_workers_back(self):
        srv = Server({"VELK_RUN_TIME_MS": AMPLE_MS})
        try:
            # Eight lists nested 4,000 deep in the tab form (these held every
            # worker for minutes): another request is answered.
            self.leave_eight(srv, "tab", deep_list(4000) + "\n")
            took, answer = run_form(srv.port, "tab", "1 + 2\n", timeout=60)
            self.assertEqual(answer, b"\n\n3")
            self.assertLess(took, 10 * slow())
            # Eight tables of 400,000 columns in the html form, seconds of work
            # each: their runs are still going when their clients leave, and
            # another request is answered at once, not after them.
            self.leave_eight(srv, "html", "<TAB!\n" + wide_table(400000) + "!TAB>\n")
            took, answer = run_form(srv.port, "tab", "1 + 2\n", timeout=60)
            self.assertEqual(answer, b"\n\n3")
            self.assertLess(took, 5 * slow())
            self.assertIsNone(srv.proc.poll())
        finally:
            srv.stop()


if __name__ == "__main__":
    server_test.VELK = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
