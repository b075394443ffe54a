#!/usr/bin/env python3
"""Does a large run give its memory back? Starts the server, runs one large
program (a table file of ROWS rows read and restructured) on every worker at
once, then small programs, and prints the server's resident memory at each
step and the time the large runs took. The server's heap is the one it is
linked with (its third start line names it); another allocator can be
tried by preloading it, at the cost of the server's give-back, which is
made for its own:

    bench/server/server_memory.py [VELK [ROWS]]
    LD_PRELOAD=/usr/lib/x86_64-linux-gnu/libmimalloc.so.2 bench/server/server_memory.py [VELK [ROWS]]
"""
import os
import random
import shutil
import sys
import tempfile
import threading
import time

import velk_server

HERE = os.path.dirname(os.path.abspath(__file__))


def run(port, program):
    return velk_server.post(port, "/web/calc.cgi", b"tab\n80\nno\n" + program)


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) // 1024
    return 0


def cpu_s(pid):
    """Processor time the server used so far (user and system)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    velk = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build", "velk"))
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    work = tempfile.mkdtemp(prefix="velk-mem-")
    rnd = random.Random(1)
    with open(os.path.join(work, "big.tab"), "w") as f:
        f.write("<META!\nTABMENT ! STADT,LAND,EINW m\nSTADT ! WORT\nLAND ! WORT\nEINW ! ZAHL\n!META>\n")
        f.write("STADT   ,LAND ,EINW    m\n\n")
        for i in range(rows):
            f.write("%-8s %-5s %8d\n" % ("S%d" % i, "L%d" % rnd.randrange(500), rnd.randrange(10 ** 6)))
    proc, port = velk_server.start(velk, work)
    try:
        print("server %s%s, %d rows" % (velk, "  LD_PRELOAD=" + os.environ["LD_PRELOAD"]
                                        if os.environ.get("LD_PRELOAD") else "", rows))
        print("at start                 %5d MB" % rss_mb(proc.pid))
        answers = []
        peak = [0]
        done = [False]

        def sample():
            while not done[0]:
                peak[0] = max(peak[0], rss_mb(proc.pid))
                time.sleep(0.02)

        threading.Thread(target=sample, daemon=True).start()
        big = b"big.tab\ngib (LAND, EINW) m EINW := EINW ! ++\n"
        t0 = time.time()
        c0 = cpu_s(proc.pid)
        threads = [threading.Thread(target=lambda: answers.append(run(port, big))) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        took = time.time() - t0
        done[0] = True
        same = len(set(answers)) == 1 and answers[0].count(b"\n") > 500
        print("8 large runs at once     %5.1f s (%.1f s processor), peak %d MB, answers %s" % (
            took, cpu_s(proc.pid) - c0, peak[0], "equal" if same else "DIFFER"))
        time.sleep(0.5)
        print("after them               %5d MB" % rss_mb(proc.pid))
        for _ in range(16):
            run(port, b"1 + 2\n")
        time.sleep(0.5)
        print("after 16 small runs      %5d MB" % rss_mb(proc.pid))
        t0 = time.time()
        c0 = cpu_s(proc.pid)
        for _ in range(3):
            run(port, big)
        took = time.time() - t0
        # A run's tables are freed after its answer is sent.
        time.sleep(0.5)
        print("3 large runs one by one  %5.1f s (%.1f s processor), then %d MB" % (
            took, cpu_s(proc.pid) - c0, rss_mb(proc.pid)))
    finally:
        proc.kill()
        proc.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
