#!/usr/bin/env python3
"""End-to-end tests of the wiki corpus: the real velk binary started in a
temporary copy of the fixture corpus (its "wiki.txt" is read from the start
directory), then asked over HTTP for the wiki objects.

    wiki_server_test.py PATH_OF_VELK

The expected answers are in tests/e2e/wiki/ (reviewed by hand); UPDATE=1
writes them anew from the answers.
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "unit", "wiki", "corpus")
EXPECT = os.path.join(HERE, "wiki")
sys.path.insert(0, HERE)
from server_test import free_port, get, post  # noqa: E402

VELK = None


class WikiServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="velk-wiki-")
        cls.dir = os.path.join(cls.root, "start")
        shutil.copytree(FIXTURE, cls.dir)
        # Files outside the start directory that the refused names point at.
        with open(os.path.join(cls.root, "p1.txt"), "w") as f:
            f.write("outside\n")
        cls.port = free_port()
        e = dict(os.environ)
        e.pop("VELK_DEBUG", None)
        e.pop("VELK_DEBUG_SILENT", None)
        cls.proc = subprocess.Popen([VELK, "-p", str(cls.port)], cwd=cls.dir, env=e,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        cls.lines = [cls.proc.stdout.readline().decode(), cls.proc.stdout.readline().decode()]
        cls.log = []
        threading.Thread(target=cls.proc.stdout.read, daemon=True).start()
        def read_log():
            for line in cls.proc.stderr:
                cls.log.append(line.decode())
        threading.Thread(target=read_log, daemon=True).start()
        for _ in range(200):
            try:
                socket.create_connection(("127.0.0.1", cls.port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.02)
        raise RuntimeError("server did not start")

    @classmethod
    def tearDownClass(cls):
        cls.proc.kill()
        cls.proc.wait()
        shutil.rmtree(cls.root, ignore_errors=True)

    def run_program(self, program, form="tab", width=250, meta="no"):
        r = post(self.port, "/web/calc.cgi", "%s\n%d\n%s\n%s\n" % (form, width, meta, program))
        head, body = r.split(b"\n\n", 1)
        self.assertTrue(head.startswith(b"HTTP/1.1 200 OK"), head)
        return body.decode("utf-8")

    def check(self, name, answer):
        path = os.path.join(EXPECT, name + ".txt")
        if os.environ.get("UPDATE"):
            with open(path, "w", encoding="utf-8") as f:
                f.write(answer)
        with open(path, encoding="utf-8") as f:
            self.assertEqual(answer, f.read(), name)

    def test_start_lines_and_progress(self):
        self.assertEqual(self.lines[0], "Server running on port %d (public:false)\n" % self.port)
        # The start-up log shows the load's steps before the server starts.
        for _ in range(100):
            if any("WIKI table built" in line for line in self.log):
                break
            time.sleep(0.02)
        log = "".join(self.log)
        self.assertIn("wiki: 7 pages listed in 3 sources (", log)
        self.assertIn("wiki: 5 pages read and parsed, 850 bytes (", log)
        self.assertIn("wiki: WIKI table built (", log)
        # Other requests are answered as usual.
        self.assertTrue(get(self.port, "/web/index.html").startswith(b"HTTP/1.1 200 OK"))

    def test_wiki_table(self):
        self.check("wiki", self.run_program("wiki"))
        self.check("wiki-meta", self.run_program("wiki", meta="only"))

    def test_message_lists(self):
        # error.ram in message order (newest first after "TEST"), missing.ram
        # with the titles of the unreadable and the refused page file.
        self.check("wikifail", self.run_program("wikifail"))
        self.check("wikimiss", self.run_program("wikimiss"))

    def test_index_and_content_tables(self):
        self.check("index1", self.run_program("initindex1\nindex1"))
        self.check("content1", self.run_program("initcontent1\ncontent1"))

    def test_timing_labels(self):
        # Each label goes to the front when first recorded; the whole load
        # ends last.
        answer = self.run_program("functime")
        labels = [line.rsplit(None, 1)[0].strip() for line in answer.strip().splitlines()]
        order = [labels.index(l) for l in ["loadwiki", "sort_wiki_set", "build_wiki_list",
                                           "parse blobs", "read blobs", "read info"]]
        self.assertEqual(order, sorted(order), labels)

    def test_unknown_names(self):
        self.assertEqual(self.run_program("initwiki"),
                         "\n\nWarning: Unknown identifier. No RAM-Obj initialized.")


if __name__ == "__main__":
    VELK = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
