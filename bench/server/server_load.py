#!/usr/bin/env python3
"""Load test of the HTTP server: 8 clients x 300 mixed requests against the
real binary on a loopback port, every answer checked. Each client is a
process of its own, so that the clients never wait for each other.

The mix: program runs whose answers are known (the reviewed golden cases of
tests/e2e/golden/run that need no data files, posted exactly as the client
posts them), a table read and restructured from a file, file saves and
opens of each client's own file, static files of the working directory and
embedded client files. Every fourth request shuts down its sending side
after the request (as some tools do) and must get its whole answer too.
Prints the time, requests per second, latency percentiles, the server's
processor time per request (user and system: what the requests cost it,
independent of how busy the machine is), the load, the server's resident
memory and the number of wrong answers (which must be 0; the exit status
is 1 otherwise). With the mix "runs" every
request is one of the golden programs: small runs only.

    bench/server/server_load.py [VELK [CLIENTS [REQUESTS [MIX]]]]   (build/velk, 8, 300, mixed)

Set LD_PRELOAD in the environment to try another allocator.
"""
import multiprocessing
import os
import random
import shutil
import sys
import tempfile
import threading
import time

import velk_server

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
GOLDEN = os.path.join(ROOT, "tests", "e2e", "golden", "run")
RUN_HEAD = (b"HTTP/1.1 200 OK\naccess-control-allow-headers: Accept, Content-Type\n"
            b"access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n"
            b"Content-Type: text/plain; charset=utf-8\n\n")


HALF_CLOSE = threading.local()


def exchange(port, data):
    return velk_server.exchange(port, data, 120, getattr(HALF_CLOSE, "on", False))


def post(port, path, body):
    return velk_server.post(port, path, body, 120, getattr(HALF_CLOSE, "on", False))


def get(port, path):
    return exchange(port, b"GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (path.encode(), port))


def without_mark(answer):
    """The answer without the line that marks a table text answer as not
    readable back as a file (its reason depends on the table, not the run)."""
    head, sep, rest = answer.partition(b"\n\n")
    lines = [l for l in head.split(b"\n") if not l.lower().startswith(b"x-velk-not-saveable:")]
    return b"\n".join(lines) + sep + rest


def golden_cases():
    """(body, expected answer) of every golden case without data files whose
    answer does not depend on what the process ran before."""
    cases = []
    for name in sorted(os.listdir(GOLDEN)):
        d = os.path.join(GOLDEN, name)
        if os.path.isdir(os.path.join(d, "data")):
            continue
        # Its answer holds only for the first run of a process.
        if name.endswith("fresh_process"):
            continue
        with open(os.path.join(d, "program.velk"), "rb") as f:
            program = f.read()
        for e in sorted(os.listdir(d)):
            if not e.startswith("expect-"):
                continue
            form, width, meta = e[len("expect-"):-len(".txt")].split("-")
            with open(os.path.join(d, e), "rb") as f:
                expected = f.read()
            cases.append((name, b"%s\n%s\n%s\n" % (form.encode(), width.encode(), meta.encode()) + program,
                          RUN_HEAD + expected))
    return cases


def table_case(work):
    """A table file and the sum per country, worked out here."""
    rnd = random.Random(7)
    rows = [("S%d" % i, "L%d" % rnd.randrange(20), rnd.randrange(10 ** 6)) for i in range(3000)]
    with open(os.path.join(work, "laender.tab"), "w") as f:
        f.write("<META!\nTABMENT ! STADT,LAND,EINW m\nSTADT ! WORT\nLAND ! WORT\nEINW ! ZAHL\n!META>\n")
        f.write("STADT   ,LAND ,EINW    m\n\n")
        for r in rows:
            f.write("%-8s %-5s %8d\n" % r)
    sums = {}
    for _, land, einw in rows:
        sums[land] = sums.get(land, 0) + einw
    body = b"tab\n80\nno\nlaender.tab\ngib (LAND, EINW) m EINW := EINW ! ++\n"
    lines = sorted("%s %d" % (land, s) for land, s in sums.items())
    return body, lines


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    """User and system processor time of a process so far, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    tick = os.sysconf("SC_CLK_TCK")
    return int(fields[11]) / tick, int(fields[12]) / tick


def main():
    velk = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "velk"))
    clients = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    requests = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    mix = sys.argv[4] if len(sys.argv) > 4 else "mixed"
    work = tempfile.mkdtemp(prefix="velk-load-")
    with open(os.path.join(work, "a.txt"), "wb") as f:
        f.write(b"hello\n")
    goldens = golden_cases()
    table_body, table_lines = table_case(work)
    proc, port = velk_server.start(velk, work)
    try:
        def one(i, j, rnd, check):
            pick = rnd.random() if mix == "mixed" else 0.0
            if pick < 0.6:
                name, body, expected = rnd.choice(goldens)
                check("run " + name, without_mark(post(port, "/web/calc.cgi", body)) == expected, name)
            elif pick < 0.7:
                r = post(port, "/web/calc.cgi", table_body)
                got = sorted(" ".join(l.split()) for l in r[len(RUN_HEAD):].decode().split("\n") if l.strip())
                check("table", r.startswith(RUN_HEAD) and got == table_lines, r)
            elif pick < 0.85:
                name = "c%d.tab" % i
                data = b"client %d request %d\n" % (i, j)
                r1 = post(port, "/web/file.cgi", b"save\n%s\n" % name.encode() + data)
                r2 = post(port, "/web/file.cgi", b"open\n%s\ntrue\n" % name.encode())
                check("save/open", r1.endswith(b'wrote the file "%s"' % name.encode()) and r2.endswith(b"\n\n" + data),
                      r1 + r2)
            elif pick < 0.95:
                r = get(port, "/a.txt")
                check("static", r.endswith(b"Content-Length: 6\n\nhello\n"), r)
            else:
                r = get(port, "/web/index.html")
                check("embedded", r.startswith(b"HTTP/1.1 200 OK") and b"<html" in r.lower(), r)

        def client(i, out):
            rnd = random.Random(i)
            wrong, latencies = [], []

            def check(kind, ok, detail):
                if not ok:
                    wrong.append((kind, detail[:200]))

            start.wait()
            for j in range(requests):
                t0 = time.time()
                HALF_CLOSE.on = j % 4 == 3
                try:
                    one(i, j, rnd, check)
                except Exception as e:  # noqa: BLE001 - any failure counts as wrong
                    check("exception", False, repr(e))
                latencies.append(time.time() - t0)
            out.put((wrong, latencies))

        peak = [0]
        def sample():
            while proc.poll() is None and not done[0]:
                peak[0] = max(peak[0], rss_kb(proc.pid))
                time.sleep(0.05)

        done = [False]
        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        rss_start = rss_kb(proc.pid)
        ctx = multiprocessing.get_context("fork")
        start, out = ctx.Event(), ctx.Queue()
        procs = [ctx.Process(target=client, args=(i, out)) for i in range(clients)]
        for p in procs:
            p.start()
        cpu_start = cpu_seconds(proc.pid)
        t0 = time.time()
        start.set()
        wrong, latencies = [], []
        for _ in procs:
            w, l = out.get()
            wrong += w
            latencies += l
        elapsed = time.time() - t0
        for p in procs:
            p.join()
        cpu_end = cpu_seconds(proc.pid)
        done[0] = True
        time.sleep(0.3)
        latencies.sort()
        n = len(latencies)
        print("server          %s%s" % (velk, "  LD_PRELOAD=" + os.environ["LD_PRELOAD"]
                                          if os.environ.get("LD_PRELOAD") else ""))
        print("requests        %d (%d clients x %d), %s mix, %d golden programs in it" % (
            n, clients, requests, mix, len(goldens)))
        print("time            %.2f s, %.0f requests/s" % (elapsed, n / elapsed))
        print("latency         p50 %.1f ms, p90 %.1f ms, p99 %.1f ms, max %.1f ms" % (
            1000 * latencies[n // 2], 1000 * latencies[n * 9 // 10], 1000 * latencies[min(n - 1, n * 99 // 100)],
            1000 * latencies[-1]))
        user, system = cpu_end[0] - cpu_start[0], cpu_end[1] - cpu_start[1]
        print("server cpu      %.3f ms per request (user %.3f, system %.3f)" % (
            1000 * (user + system) / n, 1000 * user / n, 1000 * system / n))
        print("load            %s" % open("/proc/loadavg").read().strip())
        print("server memory   %d MB at start, %d MB peak, %d MB after" % (rss_start // 1024, peak[0] // 1024,
                                                                       rss_kb(proc.pid) // 1024))
        print("wrong answers   %d" % len(wrong))
        for w in wrong[:10]:
            print("  ", w)
        return 1 if wrong else 0
    finally:
        proc.kill()
        proc.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
