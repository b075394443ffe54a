#!/usr/bin/env bash
# Load on the HTTP server with wrk: a static file of the working directory
# and a trivial program posted to the run request, 8 connections for 10 s
# each. Prints requests per second and the latency percentiles.
#
#   bench/server/server_wrk.sh [BUILD_DIR [SECONDS]]     (default build, 10)
set -euo pipefail

. "$(dirname "$0")/../lib.sh"
build=$(bench_build "${1:-}")
secs=${2:-10}
velk=$build/velk

need_tool wrk curl python3
need_built "$velk"

work=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
printf 'hello\n' >"$work/a.txt"
"$velk" -p "$port" -d "$work" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/a.txt" && break
  sleep 0.05
done

cat >"$work/post.lua" <<'LUA'
wrk.method = "POST"
wrk.body   = "tab\n80\nno\n1 + 2\n"
wrk.headers["Content-Type"] = "text/plain"
LUA

echo "== static file (GET /a.txt)"
wrk -t 2 -c 8 -d "${secs}s" --latency "http://127.0.0.1:$port/a.txt" | grep -E "Requests/sec|  50%|  99%"
echo "== trivial program (POST /web/calc.cgi: 1 + 2)"
wrk -t 2 -c 8 -d "${secs}s" --latency -s "$work/post.lua" "http://127.0.0.1:$port/web/calc.cgi" |
  grep -E "Requests/sec|  50%|  99%"
