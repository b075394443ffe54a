#!/usr/bin/env python3
"""Wide tables and long single steps against the real binary: how long a
table of very many column names takes in each output form, how soon after
its time limit a run ends, and how long another client waits meanwhile.
The end-to-end tests (tests/e2e/server_hostile_test.py) check these
behaviours without a clock; the speed goals they once held are printed here
beside each figure ("goal").

Part 1 (no limit to speak of): an inline JSON object of N column names
({"k0":0,...}) in every output form, two rows of N names in the text-table
forms, a .csv file and an .xml file of N columns in the forms tab, json and
csv; prints the seconds until the whole answer was in and the first bytes
of the answer. Goal: 2 s each for N = 100,000 (written, or refused by the
999 columns of tab and tabh).

Part 2 (no limit to speak of): an integer of 30 million digits read from a
file and written back, subtracted, and a product refused; the big-number
steps refused by their number of digits. Goals: 2 s for the read and write,
1 s for each refusal.

Part 3 (VELK_RUN_TIME_MS = LIMIT): runs that cannot end within the limit
(a million column names read and written, millions of rows written as HTML
and as text tables, 100 million digits read, a long division, a loop
without end); prints for each the time from the limit to the answer ("stop
after limit") and the time a client posting "1 + 2" meanwhile waited.
Goals: the stop within 0.5 s of the limit (plus the time to send a long
program), the other client within 1.5 s. Then two runs stopped by the
limit side by side, one holding three million rows in a variable: goal,
the one that holds them answers within 0.05 s of the other (its tables are
freed after its answer).

Part 4: velk-run (beside VELK) under the limit, reading 30 million digits
and running a loop without end: the stop after the limit, goal 0.5 s.

    bench/server/server_wide.py [VELK [N [LIMIT_MS]]]   (build/velk, 100000, 1000)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import velk_server

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
FORMS = ["tab", "tabh", "tab2022", "hsq", "hsqh", "csv", "ment", "diagramm", "html", "bild", "web", "edit",
         "json", "xml", "ocaml"]


def run(port, form, program, meta="no"):
    """Seconds until the whole answer was in, and the answer's body."""
    body = ("%s\n80\n%s\n" % (form, meta)).encode() + program.encode()
    t0 = time.time()
    answer = velk_server.post(port, "/web/calc.cgi", body, 900)
    took = time.time() - t0
    return took, answer.split(b"\n\n", 1)[1] if b"\n\n" in answer else answer


class Server:
    def __init__(self, velk, limit_ms):
        self.dir = tempfile.mkdtemp(prefix="velk-wide-")
        env = dict(os.environ, VELK_RUN_TIME_MS=str(limit_ms))
        env.pop("VELK_DEBUG", None)
        env.pop("VELK_DEBUG_SILENT", None)
        self.proc, self.port = velk_server.start(velk, self.dir, env)

    def write(self, name, text):
        with open(os.path.join(self.dir, name), "w") as f:
            f.write(text)

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def wide_json(n):
    return "<JSON!\n{" + ",".join('"k%d":%d' % (i, i) for i in range(n)) + "}\n!JSON>\n"


def wide_rows(n):
    """Two rows of n column names each, as an inline JSON list."""
    row = lambda r: "{" + ",".join('"k%d":%d' % (i, i + r) for i in range(n)) + "}"
    return "<JSON!\n[" + row(0) + "," + row(1) + "]\n!JSON>\n"


ENDLESS = "for $ A inside 1 .. 1000000 ! for $ B inside 1 .. 1000000 ! TABMENT\n"


def show(body):
    return body[:60].decode("utf-8", "replace").replace("\n", "|")


def wide_forms(velk, n):
    srv = Server(velk, 600000)
    try:
        program = wide_json(n)
        print("%d column names in one object (seconds, start of the answer; goal 2 s):" % n)
        for form in FORMS:
            took, body = run(srv.port, form, program, "both")
            print("  %-9s %7.2f  %s" % (form, took, show(body)), flush=True)
        print("two rows of %d column names (goal 2 s):" % n)
        rows = wide_rows(n)
        for form, meta in [("tab", "both"), ("tabh", "both"), ("tab2022", "normal"), ("diagramm", "no")]:
            took, body = run(srv.port, form, rows, meta)
            print("  %-9s %7.2f  %s" % (form, took, show(body)), flush=True)
        srv.write("wide.csv", ",".join("c%d" % i for i in range(n)) + "\n" + ",".join(str(i) for i in range(n)) + "\n")
        srv.write("wide.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ELEMENT r (" + ",".join("e%d" % i for i in range(n)) +
                  ")>\n" + "".join("<!ELEMENT e%d (#PCDATA)>\n" % i for i in range(n)) + "]>\n<r>" +
                  "".join("<e%d>%d</e%d>" % (i, i, i) for i in range(n)) + "</r>\n")
        print("files of %d columns (goal 2 s):" % n)
        for name in ["wide.csv", "wide.xml"]:
            for form in ["tab", "json", "csv"]:
                took, body = run(srv.port, form, name + "\n")
                print("  %-9s %-5s %7.2f  %s" % (name, form, took, show(body)), flush=True)
    finally:
        srv.stop()


def write_numbers(directory):
    with open(os.path.join(directory, "n30.json"), "wb") as f:
        f.write(b"7" + b"1" * 29999999)
    with open(os.path.join(directory, "n100.json"), "wb") as f:
        f.write(b"9" + b"8" * 99999999)


def long_numbers(velk):
    srv = Server(velk, 600000)
    try:
        write_numbers(srv.dir)
        print("integers of many digits (seconds, goal, start of the answer):")
        cases = [("n30.json read and written", "n30.json\n", 2.0),
                 ("n30.json: X - (X - 1)", "$ X := n30.json\n$ X - ($ X - 1)\n", None),
                 ("n30.json: X * 2 refused", "$ X := n30.json\n$ X * 2\n", None),
                 ("3 ^ 20000000 refused", "3 ^ 20000000\n", 1.0),
                 ("2 ^ 1000000000000 refused", "2 ^ 1000000000000\n", 1.0),
                 ("(7 ^ 800000) squared refused", "$ X := 7 ^ 800000\n$ X * $ X\n", 1.0),
                 ("10 ^ 999999", "10 ^ 999999\n", None)]
        for what, program, goal in cases:
            took, body = run(srv.port, "tab", program)
            print("  %-30s %7.2f  %-5s %s" % (what, took, "%.1f" % goal if goal else "-", show(body)), flush=True)
    finally:
        srv.stop()


def stops(velk, limit_ms):
    srv = Server(velk, limit_ms)
    limit = limit_ms / 1000.0
    try:
        write_numbers(srv.dir)
        print("runs past a time limit of %d ms (stop after limit, goal, wait of another client, goal 1.5 s):"
              % limit_ms)
        cases = [("json", "1M names", wide_json(1000000)), ("csv", "1M names", wide_json(1000000)),
                 ("html", "1 .. 5000000", "1 .. 5000000\n"), ("tab2022", "1 .. 4000000", "1 .. 4000000\n"),
                 ("diagramm", "1 .. 4000000", "1 .. 4000000\n"), ("tabh", "1 .. 4000000", "1 .. 4000000\n"),
                 ("tab", "n100.json", "n100.json\n"), ("tab", "n30.json div 7", "$ X := n30.json\n$ X div 7\n"),
                 ("tab", "3 ^ 20000000", "3 ^ 20000000\n"), ("tab", "endless", ENDLESS)]
        for form, what, program in cases:
            result = {}
            t = threading.Thread(target=lambda: result.update(zip(("took", "body"), run(srv.port, form, program))))
            t.start()
            time.sleep(min(0.2, limit / 2))
            waited, small = run(srv.port, "tab", "1 + 2\n")
            t.join()
            goal = 0.5 + len(program) / 20e6
            print("  %-8s %-15s %6.2f s  %4.2f  %6.3f s  %s%s" % (
                form, what, result["took"] - limit, goal, waited, show(result["body"]),
                "" if small == b"\n\n3" else "  (wrong small answer)"), flush=True)
    finally:
        srv.stop()


def freed_after_answer(velk):
    loop = "for $ A inside 1 .. 1000 ! for $ B inside 1 .. 1000 ! for $ C inside 1 .. 1000 ! TABMENT\n"
    srv = Server(velk, 2500)
    try:
        answers = {}
        runs = [threading.Thread(target=lambda name=name, program=program: answers.update({name: run(srv.port, "tab", program)}))
                for name, program in [("plain", loop), ("held", "$ X := 1 .. 3000000\n" + loop)]]
        for t in runs:
            t.start()
        for t in runs:
            t.join()
        print("two runs stopped by a limit of 2500 ms, one holding 3,000,000 rows: it answers %.3f s after the other"
              " (goal 0.05 s)" % (answers["held"][0] - answers["plain"][0]), flush=True)
    finally:
        srv.stop()


def runner_stops(velk):
    runner = os.path.join(os.path.dirname(velk), "velk-run")
    if not os.path.exists(runner):
        print("velk-run: not beside %s" % velk)
        return
    d = tempfile.mkdtemp(prefix="velk-wide-run-")
    try:
        with open(os.path.join(d, "n30.json"), "wb") as f:
            f.write(b"9" + b"8" * 29999999)
        print("velk-run past its time limit (stop after limit, goal 0.5 s):")
        for what, program, limit_ms in [("n30.json", "n30.json\n", 200), ("endless", ENDLESS, 300)]:
            t0 = time.time()
            p = subprocess.run([runner, "tab", "80", "no", d], input=program.encode(), capture_output=True,
                               env=dict(os.environ, VELK_RUN_TIME_MS=str(limit_ms)))
            print("  %-9s %4d ms  %6.2f s  status %d  %s" % (what, limit_ms, time.time() - t0 - limit_ms / 1000.0,
                                                             p.returncode, show(p.stdout)), flush=True)
    finally:
        shutil.rmtree(d, ignore_errors=True)


def main():
    velk = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "velk"))
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    limit_ms = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    wide_forms(velk, n)
    long_numbers(velk)
    stops(velk, limit_ms)
    freed_after_answer(velk)
    runner_stops(velk)


if __name__ == "__main__":
    main()
