#!/usr/bin/env python3
"""End-to-end tests of the HTTP server: the real velk binary on a free
loopback port with a temporary working directory.

    server_test.py PATH_OF_VELK

VELK_E2E_SLOW=N stretches every time-out N times, for a binary built with a
sanitizer (make tsan).
"""
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

VELK = None
# How many times slower than a plain build the binary under test runs.
SLOW = float(os.environ.get("VELK_E2E_SLOW", "1"))

FORBIDDEN = (b"HTTP/1.1 403 Forbidden\r\nContent_length:45\r\n\n <html><body><h1>403 : "
             b"Forbidden.</h1></body></html>\r\n\n")
NOT_FOUND = (b"HTTP/1.1 404 Not Found\r\nContent_length:44\r\n\n <html><body><h1>404 : Not "
             b"Found</h1></body></html>\r\n\n")
FILE_HEAD = (b"HTTP/1.1 200 OK\naccess-control-allow-headers: Accept, Content-Type\n"
             b"access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n"
             b"Content-Type: text/plain; charset=utf-8\n")


def free_port():
    """A port that is free now; another process may take it before it is
    used (start_velk chooses again then)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_velk(args, env=None, cwd=None, velk=None):
    """Starts velk on a port the system chooses, with the further command
    line arguments `args`: (the process, its port, its first two start
    lines). The start lines come only once the server listens; a port that
    another process took between its choice and the start (tests of
    `ctest -j` side by side) is chosen anew."""
    for _ in range(50):
        port = free_port()
        proc = subprocess.Popen([velk or VELK, "-p", str(port), *args], cwd=cwd, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = proc.stdout.readline().decode()
        if first:
            return proc, port, [first, proc.stdout.readline().decode()]
        why = proc.stderr.read().decode()
        proc.wait()
        proc.stdout.close()
        proc.stderr.close()
        if "Address already in use" not in why:
            raise RuntimeError("velk did not start (status %d): %s" % (proc.returncode, why))
    raise RuntimeError("velk found no free port")


def exchange(port, data, timeout=20):
    """Sends the bytes and returns everything the server answers until it closes."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout * SLOW) as s:
        s.sendall(data)
        chunks = []
        while True:
            b = s.recv(65536)
            if not b:
                break
            chunks.append(b)
        return b"".join(chunks)


def get(port, path, host="127.0.0.1", extra=b""):
    return exchange(port, b"GET " + path.encode() + b" HTTP/1.1\r\nHost: " + host.encode() +
                    b"\r\n" + extra + b"\r\n")


def post(port, path, body, extra=b"", timeout=20):
    if isinstance(body, str):
        body = body.encode()
    return exchange(port, b"POST " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % port +
                    b"Content-Length: " + str(len(body)).encode() + b"\r\n" + extra + b"\r\n" +
                    body, timeout)


def at_once(client, n):
    """Runs client(0) ... client(n - 1) on threads of their own, all at
    once, and waits for them."""
    threads = [threading.Thread(target=client, args=(i,)) for i in range(n)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()


def sent_runs(port, body, n=8):
    """n connections that each send the run request body (form, width, meta
    and program) and wait: the sockets, for the caller to leave."""
    sockets = []
    for _ in range(n):
        s = socket.create_connection(("127.0.0.1", port))
        s.sendall(b"POST /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n"
                  % len(body) + body)
        sockets.append(s)
    return sockets


def unanswered(sockets):
    """Whether none of the connections has had an answer yet: nothing to
    read and not closed (looked at without waiting)."""
    for s in sockets:
        timeout = s.gettimeout()
        s.setblocking(False)
        try:
            s.recv(1, socket.MSG_PEEK)
            return False
        except BlockingIOError:
            pass
        finally:
            s.settimeout(timeout)
    return True


def limit_ms_for(took):
    """The time limit, in ms, of a run that a test expects its limit to stop,
    when the same run took `took` seconds without a limit just before: a
    tenth of that, so that the work is ten times what the limit allows on
    whatever machine runs the test, fast or busy."""
    return max(1, int(took * 100))


class Server:
    """The real binary on a free port. With `nested` the working directory is
    a folder inside a temporary root (so that the root stands for what lies
    outside it); `prepare` is called with the working directory before the
    start; without `drain` nobody reads the console after the start lines.
    With `beside` it serves the working directory of that server, which
    keeps it."""

    def __init__(self, env=None, nested=False, drain=True, prepare=None, beside=None):
        self.root = None if beside else tempfile.mkdtemp(prefix="velk-e2e-")
        if beside:
            self.dir = beside.dir
        else:
            self.dir = os.path.join(self.root, "work") if nested else self.root
        os.makedirs(self.dir, exist_ok=True)
        if prepare:
            prepare(self.dir)
        e = dict(os.environ)
        e.update(env or {})
        e.pop("VELK_DEBUG", None)
        e.pop("VELK_DEBUG_SILENT", None)
        self.proc, self.port, self.lines = start_velk(["-d", self.dir], env=e)
        if drain:
            # Drain the console so a chatty run never blocks on a full pipe.
            threading.Thread(target=self.proc.stdout.read, daemon=True).start()
            threading.Thread(target=self.proc.stderr.read, daemon=True).start()

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()
        if self.root:
            shutil.rmtree(self.root, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)


class CommandLine(unittest.TestCase):
    def run_velk(self, *args):
        return subprocess.run([VELK, *args], capture_output=True, text=True, timeout=10)

    def test_usage_and_exit_codes(self):
        usage = ("Usage: velk [-p port] [-d dir] [-s]\n  -s : public server\n  -d : file directory\n"
                 "  -p : port\n  -help  Display this list of options\n"
                 "  --help  Display this list of options\n")
        r = self.run_velk("--help")
        self.assertEqual((r.returncode, r.stdout), (0, usage))
        r = self.run_velk("oops")
        self.assertEqual((r.returncode, r.stdout), (1, "wrong option\n"))
        r = self.run_velk("-x")
        self.assertEqual((r.returncode, r.stderr), (2, "%s: unknown option '-x'.\n" % VELK + usage))
        r = self.run_velk("-p")
        self.assertEqual((r.returncode, r.stderr),
                         (2, "%s: option '-p' needs an argument.\n" % VELK + usage))
        r = self.run_velk("-p", "eighty")
        self.assertEqual(r.returncode, 2)
        self.assertTrue(r.stderr.startswith("Fatal error: exception "), r.stderr)

    def test_port_in_use_ends_with_status_2(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            s.listen(1)
            port = s.getsockname()[1]
            r = self.run_velk("-p", str(port))
            self.assertEqual(r.returncode, 2)
            # The start lines come only once the server listens.
            self.assertEqual(r.stdout, "")
            self.assertTrue(r.stderr.startswith("Fatal error: exception "), r.stderr)

    def test_heap_settings_in_the_start_lines(self):
        # The heap is configured when the program is linked: the program is
        # not started again, the allocator settings of the environment stay
        # as they were given, and the third start line says what took effect.
        srv = Server({"GLIBC_TUNABLES": "glibc.malloc.tcache_count=5"}, drain=False)
        try:
            third = srv.proc.stdout.readline().decode()
            with open("/proc/%d/environ" % srv.proc.pid, "rb") as f:
                env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
            self.assertEqual(env.get(b"GLIBC_TUNABLES"), b"glibc.malloc.tcache_count=5")
            self.assertNotIn(b"VELK_HEAP_SET", env)
            self.assertEqual(srv.lines[0], "Server running on port %d (public:false)\n" % srv.port)
            self.assertTrue(third.startswith("Heap: "), third)
            if "sanitizer" not in third:
                self.assertRegex(third, r"^Heap: jemalloc 5\.\d+\.\d+, \d+ arenas, thread caches on, "
                                        r"transparent huge pages \w+, unused pages given back after \d+ ms\n$")
            self.assertEqual(get(srv.port, "/web/index.html")[:15], b"HTTP/1.1 200 OK")
        finally:
            srv.stop()

class Answers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.srv = Server({"VELK_RECEIVE_TIMEOUT_MS": "1500", "VELK_MAX_BODY": "100000"})
        cls.port = cls.srv.port
        with open(cls.srv.path("a.txt"), "wb") as f:
            f.write(b"hello\n")
        with open(cls.srv.path("empty.xml"), "wb") as f:
            pass
        os.mkdir(cls.srv.path("sub"))

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()

    def test_start_lines(self):
        self.assertEqual(self.srv.lines, ["Server running on port %d (public:false)\n" % self.port,
                                          "http://localhost:%d/web/index.html\n" % self.port])

    def test_disk_files(self):
        self.assertEqual(get(self.port, "/a.txt"),
                         b"HTTP/1.1 200 OK\nServer: Velk Webclient\nAccept-Ranges: none\n"
                         b"Connection: close\nContent-type: text/html; charset=UTF-8\n"
                         b"Content-Length: 6\n\nhello\n")
        # "/web" is replaced by "." for files that are not embedded.
        self.assertTrue(get(self.port, "/web/a.txt").endswith(b"Content-Length: 6\n\nhello\n"))
        self.assertIn(b"Content-type: application/xml\nContent-Length: 0\n\n",
                      get(self.port, "/empty.xml"))

    def test_embedded_files(self):
        # Served from memory, even when the working directory has a file of that name.
        with open(self.srv.path("index.html"), "wb") as f:
            f.write(b"disk copy")
        os.makedirs(self.srv.path("web"), exist_ok=True)
        r = get(self.port, "/web/index.html")
        head, body = r.split(b"\n\n", 1)
        self.assertTrue(head.startswith(b"HTTP/1.1 200 OK\nServer: Velk Webclient\nAccept-Ranges: none\n"
                                        b"Connection: close\nContent-type: text/html; charset=UTF-8\n"
                                        b"Content-Length: %d" % len(body)), head)
        self.assertNotEqual(body, b"disk copy")
        self.assertIn(b"<html", body.lower())
        self.assertIn(b"Content-type: text/plain\n", get(self.port, "/web/velk.js"))
        # Keys are case-sensitive: another spelling is looked up on disk.
        self.assertEqual(get(self.port, "/web/VELK.JS"), NOT_FOUND)
        r = get(self.port, "/web/chart2022/test.bmp")
        self.assertEqual(len(r.split(b"\n\n", 1)[1]), 1573002)

    def test_refusals_byte_for_byte(self):
        for path in ["/missing.txt", "/sub", "/a.txt?x=1"]:
            self.assertEqual(get(self.port, path), NOT_FOUND, path)
        for path in ["/../etc/passwd", "/web/../a.txt", "/x.EXE", "//etc/passwd", "/a/../../b"]:
            self.assertEqual(get(self.port, path), FORBIDDEN, path)

    def test_echo_and_frameset(self):
        r = post(self.port, "/forward.cgi", b"html=abc\r\n")
        self.assertEqual(r, b"HTTP/1.1 200 OK\naccess-control-allow-headers: Accept, Content-Type\n"
                         b"access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n"
                         b"Content-length: 3\nContent-type: application/xhtml+xml; charset=UTF8\n\nabc")
        r = post(self.port, "/forward.cgi", b"html=a+bcd",
                 b"Content-Type: application/x-www-form-urlencoded\r\n")
        self.assertTrue(r.endswith(b"\n\na b"), r)
        r = post(self.port, "/web/index.cgi", b"html=abc\r\n")
        head, body = r.split(b"\n\n", 1)
        self.assertIn(b"Content-length: %d\n" % len(body), head + b"\n")
        self.assertIn(b'<noframes id="fwdata">abc</noframes>', body)

    def test_file_protocol(self):
        def cmd(body):
            r = post(self.port, "/web/file.cgi", body)
            self.assertTrue(r.startswith(FILE_HEAD), r)
            return r[len(FILE_HEAD):]

        self.assertEqual(cmd("locked\n"), b"\nno")
        self.assertEqual(cmd("exist\na.txt\n"), b"\nyes")
        self.assertEqual(cmd("exist\nnone.txt\n"), b"\nno")
        self.assertEqual(cmd("save\nb.tab\nx\r\ny"), b'\nwrote the file "b.tab"')
        with open(self.srv.path("b.tab"), "rb") as f:
            self.assertEqual(f.read(), b"x\r\ny")
        self.assertEqual(cmd("open\nb.tab\nfalse\n"), b"\nb.tab\n")
        self.assertEqual(cmd("open\nb.tab\ntrue\n"), b"\nx\ny\n")
        with open(self.srv.path("p.velk"), "wb") as f:
            f.write(b"1 + 2")
        self.assertEqual(cmd("open\np.velk\nfalse\n"), b"\n1 + 2\n")
        with open(self.srv.path("c.tabh"), "wb") as f:
            pass
        listing = cmd("dir\ntab\n")
        self.assertTrue(listing.startswith(b"Content-Length: "), listing)
        length, body = listing[len(b"Content-Length: "):].split(b"\n\n", 1)
        self.assertEqual(int(length), len(body))
        self.assertEqual(body, b'["b.tab"];')
        self.assertEqual(cmd("dir\nrel\n"), b"Content-Length: 3\n\n[];")
        self.assertEqual(cmd("what\n"), b"\n...")
        # An unknown dir word fails the request with a clear answer.
        r = post(self.port, "/web/file.cgi", "dir\nfoo\n")
        self.assertTrue(r.startswith(b"HTTP/1.1 400 ") and r.endswith(b"\n\nfoo is not an allowed suffix\n"), r)
        # While save_lock.txt exists nothing is saved.
        with open(self.srv.path("save_lock.txt"), "wb") as f:
            pass
        try:
            self.assertEqual(cmd("locked\n"), b"\nyes")
            self.assertEqual(cmd("save\nc.tab\nz"), b"\nsaving files is disabled on this server")
            self.assertFalse(os.path.exists(self.srv.path("c.tab")))
        finally:
            os.remove(self.srv.path("save_lock.txt"))

    def test_names_refused_by_every_handler(self):
        names = ["../x.tab", "/etc/passwd", "a/../../x.tab", "workdir.txt", "save_lock.txt",
                 "wiki.txt", "x.exe", "sub/../../x.qry"]
        not_allowed = b"\nthis filename is not allowed (only"
        for n in names:
            r = post(self.port, "/web/file.cgi", "save\n%s\ndata" % n)
            self.assertTrue(r[len(FILE_HEAD):].startswith(not_allowed), (n, r))
            r = post(self.port, "/web/file.cgi", "open\n%s\ntrue\n" % n)
            body = r[len(FILE_HEAD):]
            if n in ("workdir.txt", "save_lock.txt", "wiki.txt", "x.exe"):
                continue  # inside the directory: reading them is allowed
            self.assertEqual(body, b"\nyou are not allowed to load that file", n)
            r = post(self.port, "/web/file.cgi", "exist\n%s\n" % n)
            self.assertEqual(r[len(FILE_HEAD):], b"\nyou are not allowed to write that file", n)
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.srv.dir), "x.tab")))
        # A saved file of a suffix the editor does not write is refused too.
        r = post(self.port, "/web/file.cgi", "save\nrun.sh\nrm -rf /")
        self.assertTrue(r[len(FILE_HEAD):].startswith(not_allowed), r)

    def test_run_request(self):
        head = (b"HTTP/1.1 200 OK\naccess-control-allow-headers: Accept, Content-Type\n"
                b"access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n"
                b"Content-Type: text/plain; charset=utf-8\n\n")
        self.assertEqual(post(self.port, "/web/calc.cgi", "tab\n80\nnormal\n1 + 2\n"),
                         head + b"ZAHL  \n\n3")
        # A width that is no number counts as 100; the meta mode "no" drops the scheme.
        self.assertEqual(post(self.port, "/web/calc.cgi", "tab\nabc\nno\n1 + 2"), head + b"\n\n3")
        # Program lines ending in CR LF run as plain lines; a syntax error names its line.
        r = post(self.port, "/web/calc.cgi", "tab\n80\nno\n1 + 2\r\n3 +\r\n")
        self.assertTrue(r.startswith(head + b"* Syntaktischer Fehler (Zeile 2"), r)

    def test_form_run(self):
        r = post(self.port, "/calc_direct.cgi", "velk=tab\n80\nno\n1 + 2\n")
        self.assertIn(b"Content-Type: application/xhtml+xml; charset=utf-8\n\n", r)
        # A message after the last ">" is shown on the error page, escaped.
        r = post(self.port, "/calc_direct.cgi", "velk=tab\n80\nno\n1 + <b>\n")
        page = r.split(b"\n\n", 1)[1]
        self.assertTrue(page.startswith(b'<html xmlns="http://www.w3.org/1999/xhtml"><head></head>'
                                        b'<script type="text/javascript" src="web/velk.js"></script>'
                                        b'<body id="error" onload="error_line()" style="color:red">'
                                        b"* Syntaktischer Fehler"), page)
        self.assertNotIn(b"<b>", page)

    def test_table_save(self):
        table = "{[TAG, TYPE]}\n{[NAME], [x], [y]}"
        r = post(self.port, "/web/calc.cgi", "save\nsaved.xml\n" + table)
        self.assertTrue(r.endswith(b"\n\nwrote saved.xml"), r)
        with open(self.srv.path("saved.xml"), "rb") as f:
            self.assertIn(b"<NAME>x</NAME>", f.read())
        for name in ["../saved.xml", "/tmp/saved.xml", "saved.tab", "workdir.txt", "run.sh"]:
            r = post(self.port, "/web/calc.cgi", "save\n%s\n%s" % (name, table))
            self.assertTrue(r.endswith(b"\n\nthis filename is not allowed (only .xml)"), (name, r))
        self.assertFalse(os.path.exists(self.srv.path("saved.tab")))
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.srv.dir), "saved.xml")))
        # A body with a second pair of tables writes nothing: the second
        # pair would be lost.
        r = post(self.port, "/web/calc.cgi", "save\ntwo.xml\n%s\n%s" % (table, table))
        self.assertTrue(r.endswith(b"\n\ntwo.xml was not saved: the table text goes on after its two tables "
                                   b"(the scheme table and the data table): \"{\" at character 34"), r)
        self.assertFalse(os.path.exists(self.srv.path("two.xml")))
        # The edit page's question before a save: the rules the saved file
        # would read back with (an empty cell is no value: its column keeps
        # its type and becomes optional); nothing is written.
        files = sorted(os.listdir(self.srv.dir))
        r = post(self.port, "/web/calc.cgi", "savetypes\n{[TAG, TYPE]}\n{[NAME, N], [x, 1], [y, ]}")
        self.assertTrue(r.endswith(b"\n\n<META!\nTABMENT ! TABM\nTABM ! NAME,N? l\nNAME ! WORT\nN ! ZAHL\n!META>"), r)
        self.assertEqual(sorted(os.listdir(self.srv.dir)), files)

    def test_limits(self):
        # A body over the limit, a POST without length, a too long header line.
        r = exchange(self.port, b"POST /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     b"Content-Length: 100001\r\n\r\n")
        self.assertTrue(r.startswith(b"HTTP/1.1 413 "), r)
        # Also on a path that is no .cgi route: the body is never taken in.
        r = exchange(self.port, b"POST /a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                     b"Content-Length: 99999999999\r\n\r\n")
        self.assertTrue(r.startswith(b"HTTP/1.1 413 "), r)
        r = exchange(self.port, b"POST /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.assertTrue(r.startswith(b"HTTP/1.1 411 "), r)
        r = exchange(self.port, b"GET /a.txt HTTP/1.1\r\nX-Long: " + b"x" * 9000 + b"\r\n\r\n")
        self.assertTrue(r.startswith(b"HTTP/1.1 431 "), r)
        r = exchange(self.port, b"GET /a.txt HTTP/1.1\r\n" + b"X-A: b\r\n" * 200 + b"\r\n")
        self.assertTrue(r.startswith(b"HTTP/1.1 431 "), r)

    def test_cross_site_requests_refused(self):
        r = post(self.port, "/forward.cgi", b"html=abc\r\n", b"Origin: http://evil.example\r\n")
        self.assertEqual(r, FORBIDDEN)
        r = post(self.port, "/forward.cgi", b"html=abc\r\n",
                 b"Origin: http://127.0.0.1:%d\r\n" % self.port)
        self.assertTrue(r.startswith(b"HTTP/1.1 200 OK"), r)
        # A foreign Host name (DNS rebinding) is refused on a loopback server.
        self.assertEqual(get(self.port, "/a.txt", host="evil.example"), FORBIDDEN)
        self.assertTrue(get(self.port, "/a.txt", host="localhost:%d" % self.port).startswith(b"HTTP/1.1 200"))

    def test_odd_requests_get_clear_answers(self):
        self.assertTrue(exchange(self.port, b"HEAD /a.txt HTTP/1.1\r\n\r\n").startswith(b"HTTP/1.1 405 "))
        self.assertTrue(exchange(self.port, b"GET /a.txt\r\n\r\n").startswith(b"HTTP/1.1 400 "))
        with socket.create_connection(("127.0.0.1", self.port)):
            pass
        self.assertTrue(get(self.port, "/a.txt").startswith(b"HTTP/1.1 200"))

    def test_load_and_stalled_clients(self):
        # Eight stalled clients, as many as there are workers: a normal
        # request gets through while they still wait for their time-out.
        stalled = [socket.create_connection(("127.0.0.1", self.port)) for _ in range(8)]
        for s in stalled:
            s.sendall(b"GET /a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        self.assertTrue(get(self.port, "/a.txt").startswith(b"HTTP/1.1 200"))
        self.assertTrue(unanswered(stalled))
        for s in stalled:
            s.close()
        # Eight clients, two hundred requests each, every answer right.
        errors = []

        def client(i):
            try:
                for j in range(200):
                    if j % 2:
                        r = post(self.port, "/forward.cgi", b"html=%d-%d\r\n" % (i, j))
                        ok = r.endswith(b"\n\n%d-%d" % (i, j))
                    else:
                        ok = get(self.port, "/a.txt").endswith(b"\n\nhello\n")
                    if not ok:
                        errors.append((i, j))
            except Exception as e:  # noqa: BLE001 - any failure is a finding
                errors.append((i, repr(e)))

        at_once(client, 8)
        self.assertEqual(errors, [])

    def test_requests_that_arrive_in_parts_among_whole_ones(self):
        # A request whose body comes after a pause is read on by the intake
        # and handed to the workers; requests that arrive whole go beside
        # it. Eight clients mixing both: every answer right, none lost.
        errors = []

        def client(i):
            try:
                for j in range(30):
                    body = b"tab\n80\nno\n%d + %d\n" % (i, j)
                    head = (b"POST /web/calc.cgi HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: %d\r\n\r\n"
                            % (self.port, len(body)))
                    with socket.create_connection(("127.0.0.1", self.port), timeout=20 * SLOW) as s:
                        if j % 2:
                            s.sendall(head)
                            threading.Event().wait(0.005)
                            s.sendall(body)
                        else:
                            s.sendall(head + body)
                        answer = b""
                        while chunk := s.recv(65536):
                            answer += chunk
                    if not answer.endswith(b"\n\n%d" % (i + j)):
                        errors.append((i, j, answer[-40:]))
            except Exception as e:  # noqa: BLE001 - any failure is a finding
                errors.append((i, repr(e)))

        at_once(client, 8)
        self.assertEqual(errors, [])


class Workdir(unittest.TestCase):
    """workdir.txt is read in the -d directory for every request and holds
    for that request alone: the process's directory never moves."""

    RUN_HEAD = (b"HTTP/1.1 200 OK\naccess-control-allow-headers: Accept, Content-Type\n"
                b"access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n"
                b"Content-Type: text/plain; charset=utf-8\n\n")

    def setUp(self):
        def tree(d):
            os.makedirs(os.path.join(d, "sub", "sub"))
            for rel, text in [("a.txt", b"top\n"), ("sub/a.txt", b"sub\n"), ("sub/sub/a.txt", b"deeper\n"),
                              ("workdir.txt", b"sub\n"), ("sub/workdir.txt", b"sub\n")]:
                with open(os.path.join(d, rel), "wb") as f:
                    f.write(text)

        self.srv = Server(prepare=tree)
        self.port = self.srv.port

    def tearDown(self):
        self.srv.stop()

    def where(self):
        """What a run, a file open and a static request each read as a.txt."""
        run = post(self.port, "/web/calc.cgi", "tab\n80\nno\na.txt\n")
        self.assertTrue(run.startswith(self.RUN_HEAD), run)
        opened = post(self.port, "/web/file.cgi", "open\na.txt\ntrue\n").rsplit(b"\n\n", 1)[1]
        static = get(self.port, "/a.txt").rsplit(b"\n\n", 1)[1]
        return run[len(self.RUN_HEAD):].strip().decode(), opened.strip().decode(), static.strip().decode()

    def test_resolved_against_the_d_directory_for_each_request(self):
        for _ in range(3):
            self.assertEqual(self.where(), ("sub", "sub", "sub"))
        self.assertEqual(os.readlink("/proc/%d/cwd" % self.srv.proc.pid), os.path.realpath(self.srv.dir))
        # A save goes there too; the listing shows that directory.
        r = post(self.port, "/web/file.cgi", "save\nnew.tab\nx")
        self.assertTrue(r.endswith(b'wrote the file "new.tab"'), r)
        self.assertTrue(os.path.exists(self.srv.path("sub/new.tab")))
        self.assertTrue(post(self.port, "/web/file.cgi", "dir\ntab\n").endswith(b'["new.tab"];'))
        # Without workdir.txt the next request is in the -d directory again.
        os.remove(self.srv.path("workdir.txt"))
        self.assertEqual(self.where(), ("top", "top", "top"))
        # An absolute name.
        with open(self.srv.path("workdir.txt"), "w") as f:
            f.write(self.srv.path("sub/sub") + "\n")
        self.assertEqual(self.where(), ("deeper", "deeper", "deeper"))

    def test_concurrent_requests_each_in_their_own_directory(self):
        # Requests while workdir.txt changes: every answer is one of the two
        # directories, whole, and the process's directory stays.
        errors = []
        stop = [False]

        def flip():
            i = 0
            while not stop[0]:
                with open(self.srv.path("workdir.txt.new"), "w") as f:
                    f.write("sub\n" if i % 2 else ".\n")
                os.replace(self.srv.path("workdir.txt.new"), self.srv.path("workdir.txt"))
                i += 1

        def client():
            for _ in range(40):
                got = self.where()
                if got[0] not in ("top", "sub") or got[2] not in ("top", "sub"):
                    errors.append(got)

        flipper = threading.Thread(target=flip)
        flipper.start()
        at_once(lambda _: client(), 4)
        stop[0] = True
        flipper.join()
        self.assertEqual(errors, [])
        self.assertEqual(os.readlink("/proc/%d/cwd" % self.srv.proc.pid), os.path.realpath(self.srv.dir))


class SchemeTreeStatements(unittest.TestCase):
    """The selection and forget statements through the run request, on a
    table file of the working directory."""

    HEAD = (b"HTTP/1.1 200 OK\naccess-control-allow-headers: Accept, Content-Type\n"
            b"access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n"
            b"Content-Type: text/plain; charset=utf-8\n\n")

    @classmethod
    def setUpClass(cls):
        cls.srv = Server()
        with open(cls.srv.path("laender.tab"), "w", encoding="utf-8") as f:
            rows = [("AT", "Wien", 1982097), ("DE", "Berlin", 3664088), ("DE", "Bonn", 330579),
                    ("FR", "Lyon", 522250)]
            f.write("<META!\nTABMENT ! LAND,STADT,EINW m\nLAND ! WORT\nSTADT ! WORT\nEINW ! ZAHL\n!META>\n"
                    "LAND  ,STADT   ,EINW m\n\n" + "".join("%-7s%-9s%d\n" % r for r in rows))

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()

    def run_program(self, program):
        return post(self.srv.port, "/web/calc.cgi", "tab\n100\nno\n" + program)

    def test_selection_and_forget(self):
        self.assertEqual(self.run_program("laender.tab\ngib LAND, (STADT, EINW m) m\nsel EINW > 1000000\n"),
                         self.HEAD + b"\n\nAT     Wien   1982097\nDE     Berlin 3664088")
        self.assertEqual(self.run_program("laender.tab\nsel- LAND = \"DE\"\n"),
                         self.HEAD + b"\n\nAT    Wien   1982097\nFR    Lyon    522250")
        self.assertEqual(self.run_program("laender.tab\nproj- STADT EINW\n"), self.HEAD + b"\n\nAT\nDE\nFR")
        self.assertEqual(self.run_program("laender.tab\nsel XYZ > 1\n"),
                         self.HEAD + b"* [Fehler: XYZ kommt nicht in dem aktuellen Tabment vor] in program Zeile: 2\n")


class RamTables(unittest.TestCase):
    """Named in-memory tables through run requests: each request sees what
    the requests before it registered and changed."""

    HEAD = SchemeTreeStatements.HEAD
    KUNDEN = ("<META!\nTABMENT ! NR,NAME,ORT m\nNR ! ZAHL\nNAME ! WORT\nORT ! WORT\n!META>\n"
              "NR,NAME  ,ORT    m\n\n1  Ahrens Basel\n2  Bauer  Zuerich\n3  Curie  Genf\n")

    @classmethod
    def setUpClass(cls):
        cls.srv = Server()
        with open(cls.srv.path("kunden.tab"), "w", encoding="utf-8") as f:
            f.write(cls.KUNDEN)
        with open(cls.srv.path("zahlen.tab"), "w", encoding="utf-8") as f:
            f.write("<META!\nTABMENT ! NR,WERT m\nNR ! ZAHL\nWERT ! ZAHL\n!META>\nNR     ,WERT    m\n\n0       0\n")

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()

    def run_program(self, program):
        return post(self.srv.port, "/web/calc.cgi", "tab\n100\nno\n" + program)

    @staticmethod
    def table(header, rows):
        return "<TAB!\n" + header + "".join(r + "\n" for r in rows) + "!TAB>\n"

    def test_worked_examples_change_the_registry(self):
        kunden = "<META!\nTABMENT ! NR,NAME,ORT m\nNR ! ZAHL\nNAME ! WORT\nORT ! WORT\n!META>\nNR,NAME  ,ORT    m\n\n"
        self.assertEqual(self.run_program("kunden.tab\nload kunden.ram\n"), self.HEAD + b"\n\nKUNDEN.RAM  geladen")
        self.assertEqual(self.run_program(self.table(kunden, ["4  Dora   Bern"]) + "insert kunden.ram\n"),
                         self.HEAD + "\n\nDie Daten wurden in die RAM-Struktur eingefügt".encode())
        self.assertEqual(self.run_program("kunden.ram\n"),
                         self.HEAD + b"\n\n1   Ahrens Basel\n2   Bauer  Zuerich\n3   Curie  Genf\n4   Dora   Bern")
        change = "<META!\nTABMENT ! NR,ORT m\nNR ! ZAHL\nORT ! WORT\n!META>\nNR,ORT   m\n\n"
        self.assertEqual(self.run_program(self.table(change, ["2  Bern"]) + "update Kunden.RAM\n"),
                         self.HEAD + b"\n\n2   Bern")
        keys = "<META!\nTABMENT ! NR m\nNR ! ZAHL\n!META>\nNR m\n\n"
        self.assertEqual(self.run_program(self.table(keys, ["3"]) + "delete kunden.ram\n"), self.HEAD + b"\n\n3")
        self.assertEqual(self.run_program("kunden.ram\n"),
                         self.HEAD + b"\n\n1   Ahrens Basel\n2   Bauer  Bern\n4   Dora   Bern")
        # A table that is a list loses rows by position.
        with open(self.srv.path("liste.tab"), "w", encoding="utf-8") as f:
            f.write("<META!\nTABMENT ! NR,NAME l\nNR ! ZAHL\nNAME ! WORT\n!META>\nNR,NAME  l\n\n"
                    "1  a\n2  b\n3  c\n4  d\n5  e\n")
        self.assertEqual(self.run_program("liste.tab\nload liste.ram\n"), self.HEAD + b"\n\nLISTE.RAM  geladen")
        self.assertEqual(self.run_program("{2 1}\ndelete liste.ram\n"), self.HEAD + b"\n\n1\n2")
        self.assertEqual(self.run_program("liste.ram\n"), self.HEAD + b"\n\n2   b\n4   d\n5   e")
        # A name without a loaded table is refused and registers nothing.
        self.assertEqual(self.run_program(self.table(keys, ["3"]) + "delete leer.ram\n"),
                         self.HEAD + b"* [Fehler: leer.ram ist keine geladene ram-Struktur] in program Zeile: 10\n")
        self.assertEqual(self.run_program("leer.ram\n"), self.HEAD + b"\n\n")
        # Kunden.ment is written as kunden.ment, and not while saving is locked.
        self.assertEqual(self.run_program("kunden.ram\nsave Kunden.ment\n"), self.HEAD + b"empty_s \n\nempty_t")
        with open(self.srv.path("kunden.ment"), encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("<META!\nTABMENT ! TABM\nTABM ! NR,NAME,ORT m\n"))
        with open(self.srv.path("save_lock.txt"), "wb"):
            pass
        try:
            self.assertEqual(self.run_program("kunden.ram\nsave gesperrt.tab\n"),
                             self.HEAD + b"* [Fehler: saving files is disabled on this server] in program Zeile: 2\n")
            self.assertFalse(os.path.exists(self.srv.path("gesperrt.tab")))
        finally:
            os.remove(self.srv.path("save_lock.txt"))

    def test_concurrent_inserts_and_reads(self):
        self.assertTrue(self.run_program("zahlen.tab\nload zahlen.ram\n").endswith(b"ZAHLEN.RAM  geladen"))
        header = "<META!\nTABMENT ! NR,WERT m\nNR ! ZAHL\nWERT ! ZAHL\n!META>\nNR     ,WERT    m\n\n"
        clients, rounds = 8, 25
        errors = []

        def rows_of(answer):
            body = answer[len(self.HEAD):]
            if not body.startswith(b"\n\n"):
                raise AssertionError(body)
            return [tuple(int(x) for x in line.split()) for line in body[2:].decode().split("\n") if line]

        def client(i):
            try:
                for j in range(rounds):
                    nr = 1000 * (i + 1) + j
                    r = self.run_program(self.table(header, ["%-8d%d" % (nr, nr * 2)]) + "insert zahlen.ram\n")
                    if not r.endswith("Die Daten wurden in die RAM-Struktur eingefügt".encode()):
                        errors.append((i, j, r))
                    rows = rows_of(self.run_program("zahlen.ram\n"))
                    # Every row whole, in order, and this client's rows so far all there.
                    if any(len(row) != 2 or row[1] != 2 * row[0] for row in rows) or rows != sorted(rows):
                        errors.append((i, j, "torn", rows))
                    mine = [row[0] for row in rows if row[0] // 1000 == i + 1]
                    if mine != list(range(1000 * (i + 1), nr + 1)):
                        errors.append((i, j, "lost", mine))
            except Exception as e:  # noqa: BLE001 - any failure is a finding
                errors.append((i, repr(e)))

        at_once(client, clients)
        self.assertEqual(errors, [])
        rows = rows_of(self.run_program("zahlen.ram\n"))
        self.assertEqual(len(rows), 1 + clients * rounds)



GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden", "run")
# Programs whose answers depend on what other runs do meanwhile: random
# draws, the clock, the named tables and saved files.
ORDER_BOUND = re.compile(r"\.\.x|\.ram|\bsave\b|\btime\b|wiki|\bload\b|\binsert\b|\bupdate\b|\bdelete\b",
                         re.IGNORECASE)


def golden_cases():
    """The golden programs that can share one working directory: each with
    its form, width and meta mode (from its first expected answer), chosen so
    that no two need different files of the same name."""
    files, cases = {}, []
    for name in sorted(os.listdir(GOLDEN)):
        case = os.path.join(GOLDEN, name)
        with open(os.path.join(case, "program.velk"), encoding="utf-8", errors="replace") as f:
            program = f.read()
        expects = sorted(e for e in os.listdir(case) if e.startswith("expect-"))
        if ORDER_BOUND.search(program) or not expects:
            continue
        data, mine = os.path.join(case, "data"), {}
        for root, _, names in os.walk(data):
            for n in names:
                path = os.path.join(root, n)
                with open(path, "rb") as f:
                    mine[os.path.relpath(path, data)] = f.read()
        if any(files.get(k, v) != v for k, v in mine.items()):
            continue
        files.update(mine)
        form, width, meta = expects[0][len("expect-"):-len(".txt")].split("-")
        cases.append((name, "%s\n%s\n%s\n%s" % (form, width, meta, program)))
    return files, cases


class ParallelRuns(unittest.TestCase):
    """Runs of different requests execute side by side: the golden programs,
    sent by eight clients at once in different orders, get the answers they
    get one at a time."""

    def test_answers_as_one_at_a_time(self):
        files, cases = golden_cases()
        self.assertGreater(len(cases), 100)

        def prepare(d):
            for rel, data in files.items():
                os.makedirs(os.path.dirname(os.path.join(d, rel)), exist_ok=True)
                with open(os.path.join(d, rel), "wb") as f:
                    f.write(data)

        srv = Server(prepare=prepare)
        try:
            alone = {name: post(srv.port, "/web/calc.cgi", body, timeout=120) for name, body in cases}
            self.assertTrue(all(a.startswith(b"HTTP/1.1 200 OK\n") for a in alone.values()))
            errors = []

            def client(i):
                order = list(cases)
                random.Random(i).shuffle(order)
                try:
                    for name, body in order:
                        got = post(srv.port, "/web/calc.cgi", body, timeout=120)
                        if got != alone[name]:
                            errors.append((i, name, got[-200:], alone[name][-200:]))
                except Exception as e:  # noqa: BLE001 - any failure is a finding
                    errors.append((i, repr(e)))

            at_once(client, 8)
            self.assertEqual(errors, [])
            self.assertIsNone(srv.proc.poll())
        finally:
            srv.stop()


if __name__ == "__main__":
    VELK = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
