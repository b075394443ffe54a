#!/usr/bin/env bash
# Installs the build and test dependencies that are missing; a second run is fast.
set -euo pipefail

pkgs=(build-essential cmake ninja-build ccache pkg-config
      libgmp-dev libxml2-dev libcsv-dev libjemalloc-dev distro-info-data
      libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-14-dev python3 chromium pngcheck python3-png
      libjpeg-turbo-progs libxml2-utils
      # what the scripts of bench/ measure against and with
      sqlite3 wrk time curl)

# Node.js with npm, for the chart libraries and the browser tests; a node
# that came from elsewhere with its own npm is used as it is. Debian 12's own
# nodejs is 18, so tests/browser pins a playwright-core that still runs on
# node 18 (1.61.x; later releases need node 20).
command -v npm >/dev/null 2>&1 || pkgs+=(nodejs npm)

missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

# The chart libraries of the web client and the browser-test driver, from
# the npm registry at the versions their lock files pin; skipped while the
# installed tree was made from the same lock file.
root=$(cd "$(dirname "$0")/.." && pwd)
for d in src/server/web/vendor tests/browser; do
  lock=$root/$d/package-lock.json
  stamp=$root/$d/node_modules/.velk-installed-lock
  [ -f "$lock" ] || continue
  if ! cmp -s "$lock" "$stamp"; then
    (cd "$root/$d" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$lock" "$stamp"
  fi
done
