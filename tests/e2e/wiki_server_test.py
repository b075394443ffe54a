#!/usr/bin/env python3
"""End-to-end tests of the wiki corpus: the real velk binary started in a
temporary copy of the fixture corpus (its "wiki.txt" is read from the start
directory, not from the -d directory), then asked over HTTP for the wiki
objects; and the load of a larger generated corpus, which runs in the
background while the server answers, within the run memory budget.

    wiki_server_test.py PATH_OF_VELK

The expected answers are in tests/e2e/wiki/ (reviewed by hand); UPDATE=1
writes them anew from the answers.
"""
import os
import random
import shutil
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "unit", "wiki", "corpus")
EXPECT = os.path.join(HERE, "wiki")
sys.path.insert(0, HERE)
from server_test import SLOW, get, post, start_velk  # noqa: E402

VELK = None


class Started:
    """The real binary started in `start` (where it reads wiki.txt), serving
    the directory `work`, with its start-up log collected."""

    def __init__(self, start, work, env=None):
        e = dict(os.environ)
        e.pop("VELK_DEBUG", None)
        e.pop("VELK_DEBUG_SILENT", None)
        e.update(env or {})
        self.proc, self.port, self.lines = start_velk(["-d", work], env=e, cwd=start, velk=VELK)
        self.log = []
        threading.Thread(target=self.proc.stdout.read, daemon=True).start()

        def read_log():
            for line in self.proc.stderr:
                self.log.append(line.decode())
        threading.Thread(target=read_log, daemon=True).start()

    def wait_for_log(self, *texts):
        """The log line that holds one of the texts, once it is there (within
        two minutes: a corpus load on a busy machine)."""
        for _ in range(int(6000 * SLOW)):
            for line in list(self.log):
                if any(t in line for t in texts):
                    return line
            time.sleep(0.02)
        raise AssertionError("no log line with %r in %r" % (texts, self.log))

    def run_program(self, program, form="tab", width=250, meta="no"):
        r = post(self.port, "/web/calc.cgi", "%s\n%d\n%s\n%s\n" % (form, width, meta, program))
        head, body = r.split(b"\n\n", 1)
        assert head.startswith(b"HTTP/1.1 200 OK"), head
        return body.decode("utf-8")

    def rss_mb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            return int(next(l for l in f if l.startswith("VmRSS:")).split()[1]) // 1024

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()


class WikiServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="velk-wiki-")
        cls.dir = os.path.join(cls.root, "start")
        shutil.copytree(FIXTURE, cls.dir)
        # The directory the server serves holds no corpus.
        cls.work = os.path.join(cls.root, "work")
        os.makedirs(cls.work)
        # Files outside the start directory that the refused names point at.
        with open(os.path.join(cls.root, "p1.txt"), "w") as f:
            f.write("outside\n")
        cls.srv = Started(cls.dir, cls.work)
        cls.port = cls.srv.port
        cls.lines = cls.srv.lines
        cls.log = cls.srv.log
        cls.srv.wait_for_log("wiki: WIKI table built", "wiki: the")

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def run_program(self, program, form="tab", width=250, meta="no"):
        return self.srv.run_program(program, form, width, meta)

    def check(self, name, answer):
        path = os.path.join(EXPECT, name + ".txt")
        if os.environ.get("UPDATE"):
            with open(path, "w", encoding="utf-8") as f:
                f.write(answer)
        with open(path, encoding="utf-8") as f:
            self.assertEqual(answer, f.read(), name)

    def test_start_lines_and_progress(self):
        self.assertEqual(self.lines[0], "Server running on port %d (public:false)\n" % self.port)
        # The start-up log shows the load's steps.
        log = "".join(self.log)
        self.assertIn("wiki: loading the corpus in the background", log)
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


def make_corpus(d, pages):
    """A corpus of generated pages (about 3.5 KB each) in two sources:
    sections, links, an infobox on every third page, a category."""
    rnd = random.Random(47)
    words = ["".join(rnd.choice("aeioulmnrstbdgk") for _ in range(rnd.randint(3, 9))) for _ in range(3000)]
    with open(os.path.join(d, "wiki.txt"), "w") as f:
        f.write("a\nb\n")
    for src in ["a", "b"]:
        os.makedirs(os.path.join(d, src))
        with open(os.path.join(d, src, "idx.csv"), "w") as idx:
            idx.write("file;title;id\n")
            for i in range(pages // 2):
                name = "p%d.txt" % i
                idx.write("%s;%s %s %d;%d\n" % (name, src.upper(), rnd.choice(words).capitalize(), i, i))
                parts = []
                if i % 3 == 0:
                    parts.append("{{Infobox Ort\n| Name = %s\n| Land = %s\n}}\n" % (rnd.choice(words), rnd.choice(words)))
                for _ in range(4):
                    parts.append("== %s ==\n" % rnd.choice(words).capitalize())
                    parts.append(" ".join(rnd.choice(words) if rnd.random() > 0.1 else
                                          "[[%s]]" % rnd.choice(words).capitalize() for _ in range(120)) + ".\n")
                parts.append("[[Kategorie:%s]]\n" % rnd.choice(words).capitalize())
                with open(os.path.join(d, src, name), "w") as f:
                    f.write("".join(parts))


class WikiLoad(unittest.TestCase):
    """A corpus of 4,000 pages (about 50 MB once loaded): the server listens
    and answers at once while it loads, and a budget it does not fit into
    refuses it without stopping anything else."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="velk-wiki-load-")
        cls.dir = os.path.join(cls.root, "start")
        os.makedirs(cls.dir)
        make_corpus(cls.dir, 4000)
        # A sanitized binary loads a tenth of the corpus in about the time
        # the plain one takes for all of it.
        cls.loaded_pages = 4000 if SLOW == 1 else 400
        cls.loaded_dir = cls.dir
        if cls.loaded_pages != 4000:
            cls.loaded_dir = os.path.join(cls.root, "small")
            os.makedirs(cls.loaded_dir)
            make_corpus(cls.loaded_dir, cls.loaded_pages)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_answers_at_once_while_the_corpus_loads(self):
        # The answers that say "still loading" came while the load ran.
        srv = Started(self.loaded_dir, self.loaded_dir)
        try:
            self.assertTrue(get(srv.port, "/web/index.html").startswith(b"HTTP/1.1 200 OK"))
            self.assertEqual(srv.run_program("1 + 2"), "\n\n3")
            # The lists of missing pages and of problems are filled by the
            # load as it goes: they too wait for its end.
            for program in ["wiki", "initindex1\nindex1", "content2", "wikimiss", "wikifail"]:
                answer = srv.run_program(program)
                self.assertIn("the wiki corpus is still loading", answer, program)
                self.assertIn("ask again in a moment", answer, program)
            srv.wait_for_log("wiki: WIKI table built")
            self.assertEqual(srv.run_program("wikimiss"), "\n\nTEST")
            self.assertIn("wiki: %d pages listed in 2 sources (" % self.loaded_pages, "".join(srv.log))
            self.assertTrue(srv.run_program("wiki", form="hsq", meta="only").startswith(
                "TABMENT ! TITEL,ABSCHNITTE,META,INFOBOX,INFO m"))
            self.assertIn("loadwiki", srv.run_program("functime"))
        finally:
            srv.stop()

    def test_the_lists_answer_whole_or_wait_for_the_load(self):
        # One page that exists and one that does not, asked for at once and
        # again until the load has ended: each answer is the whole list, or
        # says that the load still goes on, never the list of the pages tried
        # so far.
        d = os.path.join(self.root, "two-pages")
        os.makedirs(os.path.join(d, "src"))
        with open(os.path.join(d, "wiki.txt"), "w") as f:
            f.write("src\n")
        with open(os.path.join(d, "src", "idx.csv"), "w") as f:
            f.write("file;title;id\nhere.txt;Da;1\ngone.txt;Fort;2\n")
        with open(os.path.join(d, "src", "here.txt"), "w") as f:
            f.write("== Teil ==\nText.\n")
        srv = Started(d, d)
        try:
            whole = {"wikimiss": "\n\nTEST\nFort",
                     "wikifail": "\n\nTEST\n{read_wikiblob}[wiki]<Sys.Error> src/gone.txt: "
                                 "No such file or directory"}
            for _ in range(int(3000 * SLOW)):
                answers = {program: srv.run_program(program) for program in whole}
                for program, answer in answers.items():
                    if "the wiki corpus is still loading" not in answer:
                        self.assertEqual(answer, whole[program])
                if answers == whole:
                    break
            self.assertEqual(answers, whole)
        finally:
            srv.stop()

    def test_a_corpus_beyond_the_budget_is_refused(self):
        srv = Started(self.dir, self.dir, {"VELK_RUN_MEMORY_MB": "16"})
        try:
            # The outcome is in place when the console reports it: a program
            # asked right after the line is no longer told to wait.
            line = srv.wait_for_log("wiki: the corpus does not fit")
            self.assertEqual(srv.run_program("wiki"), "empty_s \n\nempty_t")
            self.assertEqual(line, "wiki: the corpus does not fit into the memory budget of 16 MB "
                                   "(VELK_RUN_MEMORY_MB): it is not loaded\n")
            self.assertNotIn("WIKI table built", "".join(srv.log))
            self.assertIn("it is not loaded", srv.run_program("wikifail"))
            # Without the corpus the WIKI table is empty, as with no wiki.txt.
            self.assertEqual(srv.run_program("wiki"), "empty_s \n\nempty_t")
            self.assertEqual(srv.run_program("1 + 2"), "\n\n3")
            # The load's memory goes back to the system after the report
            # (within half a minute). A sanitizer's shadow memory says nothing
            # about what the load gave back.
            if SLOW == 1:
                for _ in range(1500):
                    if srv.rss_mb() < 32:
                        break
                    time.sleep(0.02)
                self.assertLess(srv.rss_mb(), 32)
        finally:
            srv.stop()


if __name__ == "__main__":
    VELK = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
