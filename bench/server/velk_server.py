"""What the server benchmarks share: a free port, a server started on a
working directory and waited for until it takes connections, and one
exchange over HTTP (the whole answer, read until the server closes)."""
import socket
import subprocess
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until_up(port, tries=500):
    for _ in range(tries):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.02)
    raise RuntimeError("the server on port %d did not start" % port)


def start(velk, work, env=None):
    """The server process on a free port of its own, once it takes
    connections, and that port."""
    port = free_port()
    proc = subprocess.Popen([velk, "-p", str(port), "-d", work], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        wait_until_up(port)
    except RuntimeError:
        proc.kill()
        proc.wait()
        raise
    return proc, port


def exchange(port, data, timeout=600, half_close=False):
    """Sends the request and gives back all the server answered."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        if half_close:
            s.shutdown(socket.SHUT_WR)
        chunks = []
        while True:
            b = s.recv(1 << 20)
            if not b:
                return b"".join(chunks)
            chunks.append(b)


def post(port, path, body, timeout=600, half_close=False):
    return exchange(port, b"POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Length: %d\r\n\r\n"
                    % (path.encode(), port, len(body)) + body, timeout, half_close)
