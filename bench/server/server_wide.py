#!/usr/bin/env python3
"""Wide tables and long single steps against the real binary: how long a
table of very many column names takes in each output form, how soon after
its time limit a run ends, and how long another client waits meanwhile.

Part 1 (no limit to speak of): an inline JSON object of N column names
({"k0":0,...}) in every output form, a .csv file and an .xml file of N
columns in the forms tab and json; prints the seconds until the whole
answer was in and the first bytes of the answer.

Part 2 (VELK_RUN_TIME_MS = LIMIT): runs that cannot end within the limit
(a million column names read and written, five million rows as HTML, a
loop without end); prints for each the time from the limit to the answer
("stop after limit") and the time a client posting "1 + 2" meanwhile waited.

    bench/server/server_wide.py [VELK [N [LIMIT_MS]]]   (build/velk, 100000, 1000)
"""
import os
import shutil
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


def show(body):
    return body[:60].decode("utf-8", "replace").replace("\n", "|")


def wide_forms(velk, n):
    srv = Server(velk, 600000)
    try:
        program = wide_json(n)
        print("%d column names in one object (seconds, start of the answer):" % n)
        for form in FORMS:
            took, body = run(srv.port, form, program, "both")
            print("  %-9s %7.2f  %s" % (form, took, show(body)), flush=True)
        srv.write("wide.csv", ",".join("c%d" % i for i in range(n)) + "\n" + ",".join(str(i) for i in range(n)) + "\n")
        srv.write("wide.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ELEMENT r (" + ",".join("e%d" % i for i in range(n)) +
                  ")>\n" + "".join("<!ELEMENT e%d (#PCDATA)>\n" % i for i in range(n)) + "]>\n<r>" +
                  "".join("<e%d>%d</e%d>" % (i, i, i) for i in range(n)) + "</r>\n")
        for name in ["wide.csv", "wide.xml"]:
            for form in ["tab", "json", "csv"]:
                took, body = run(srv.port, form, name + "\n")
                print("  %-9s %-5s %7.2f  %s" % (name, form, took, show(body)), flush=True)
    finally:
        srv.stop()


def stops(velk, limit_ms):
    srv = Server(velk, limit_ms)
    limit = limit_ms / 1000.0
    try:
        print("runs past a time limit of %d ms (stop after limit, wait of another client):" % limit_ms)
        cases = [("json", "1M names", wide_json(1000000)), ("csv", "1M names", wide_json(1000000)),
                 ("html", "1 .. 5000000", "1 .. 5000000\n"), ("tab", "3 ^ 20000000", "3 ^ 20000000\n"),
                 ("tab", "endless", "for $ A inside 1 .. 1000000 ! for $ B inside 1 .. 1000000 ! TABMENT\n")]
        for form, what, program in cases:
            result = {}
            t = threading.Thread(target=lambda: result.update(zip(("took", "body"), run(srv.port, form, program))))
            t.start()
            time.sleep(min(0.2, limit / 2))
            waited, small = run(srv.port, "tab", "1 + 2\n")
            t.join()
            print("  %-5s %-13s %6.2f s  %6.3f s  %s%s" % (form, what, result["took"] - limit, waited, show(result["body"]),
                                                       "" if small == b"\n\n3" else "  (wrong small answer)"), flush=True)
    finally:
        srv.stop()


def main():
    velk = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "velk"))
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    limit_ms = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    wide_forms(velk, n)
    stops(velk, limit_ms)


if __name__ == "__main__":
    main()
