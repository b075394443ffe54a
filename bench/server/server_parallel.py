#!/usr/bin/env python3
"""Runs that use the machine's cores: the figures of the server's parallel
runs, in one run on this machine.

1. Eight gib group-sums over a table of ROWS rows (1,000 keys, the rows of
   bench/gen/rows.awk), sent to the server at once, against eight velk-run
   processes doing the same work at once (the machine's own limit: they
   share the memory bandwidth). Paired: each round runs both, in turns, and
   the ratio of the medians is printed beside its target (at most 1.25).
   One run alone, through the server and as a process, is printed as well.
   Every answer is checked against velk-run's.
2. Small runs: bench/server/server_load.py with the mix of golden programs (every
   answer checked), one client against eight; the ratio of the requests per
   second beside its target (at least 3).

    bench/server/server_parallel.py [BUILD_DIR [ROWS [ROUNDS]]]   (build, 1000000, 5)

The load of the machine is printed at the start and the end: others who
build on it make every figure worse.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import velk_server

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
RUNS = 8
GIB = "big.tab\ngib (KEY, VAL) m VAL := VAL ! ++\n"


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def post(port, body):
    return velk_server.post(port, "/web/calc.cgi", body.encode())


def at_once(n, fn):
    """Calls fn(i) for i below n on threads started together; the wall time
    from the start to the last end, and the results."""
    results = [None] * n
    go = threading.Event()

    def one(i):
        go.wait()
        results[i] = fn(i)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(n)]
    for t in threads:
        t.start()
    t0 = time.time()
    go.set()
    for t in threads:
        t.join()
    return time.time() - t0, results


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    velk, velk_run = os.path.join(build, "velk"), os.path.join(build, "velk-run")
    for exe in (velk, velk_run):
        if not os.access(exe, os.X_OK):
            sys.exit("no %s: build first (cmake --build %s)" % (exe, build))
    print("machine         %d cores, load %s at the start" % (os.cpu_count(), load()))
    work = tempfile.mkdtemp(prefix="velk-parallel-")
    proc = None
    try:
        subprocess.run(["awk", "-v", "n=%d" % rows, "-v", "keys=1000", "-v", "tab=" + os.path.join(work, "big.tab"),
                        "-v", "csv=" + os.path.join(work, "big.csv"), "-f", os.path.join(ROOT, "bench", "gen", "rows.awk")],
                       check=True)
        os.remove(os.path.join(work, "big.csv"))

        def process(_):
            r = subprocess.run([velk_run, "tab", "100", "no", work], input=GIB.encode(), capture_output=True)
            return r.stdout

        expected = process(0)
        port = velk_server.free_port()
        proc = subprocess.Popen([velk, "-p", str(port), "-d", work], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        heap = [proc.stdout.readline().decode().strip() for _ in range(3)][2]
        threading.Thread(target=proc.stdout.read, daemon=True).start()

        def server(_):
            return post(port, "tab\n100\nno\n" + GIB).split(b"\n\n", 1)[1]

        wrong = 0
        one_server, one_process, eight_server, eight_process = [], [], [], []
        for r in range(rounds):
            # In turns, so that neither side always runs first.
            order = [("server", server), ("process", process)]
            if r % 2:
                order.reverse()
            for kind, fn in order:
                t1, a1 = at_once(1, fn)
                t8, a8 = at_once(RUNS, fn)
                wrong += sum(1 for a in a1 + a8 if a.strip() != expected.strip())
                (one_server if kind == "server" else one_process).append(t1)
                (eight_server if kind == "server" else eight_process).append(t8)
        med = statistics.median
        ratio = med(eight_server) / med(eight_process)
        print("server          %s (%s)" % (velk, heap))
        print("gib, %d rows    medians of %d paired rounds, %d answers checked against velk-run's"
              % (rows, rounds, 2 * rounds * (RUNS + 1)))
        print("  1 run         server %.2f s, process %.2f s" % (med(one_server), med(one_process)))
        print("  8 at once     server %.2f s, processes %.2f s (%.1fx one process)"
              % (med(eight_server), med(eight_process), med(eight_process) / med(one_process)))
        print("  ratio         8 through the server / 8 processes: %.2f (target at most 1.25)" % ratio)
        print("  wrong answers %d" % wrong)
    finally:
        if proc is not None:
            proc.kill()
            proc.wait()
        shutil.rmtree(work, ignore_errors=True)

    rates = {}
    for clients, requests in ((1, 3000), (RUNS, 1500)):
        out = subprocess.run([sys.executable, os.path.join(HERE, "server_load.py"), velk, str(clients),
                              str(requests), "runs"], capture_output=True, text=True)
        lines = out.stdout.splitlines()
        rate = next(l for l in lines if l.startswith("time")).split(",")[1].split()[0]
        bad = next(l for l in lines if l.startswith("wrong answers")).split()[-1]
        rates[clients] = float(rate)
        wrong += int(bad)
        print("small runs      %d client%s: %s requests/s, %s wrong" % (clients, "s" if clients > 1 else "", rate, bad))
    print("  ratio         %d clients / 1 client: %.2f (target at least 3)" % (RUNS, rates[RUNS] / rates[1]))
    print("machine         load %s at the end" % load())
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
