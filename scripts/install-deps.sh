#!/usr/bin/env bash
# Installs the build and test dependencies that are missing; a second run is fast.
set -euo pipefail

pkgs=(build-essential cmake ninja-build ccache pkg-config
      libgmp-dev libxml2-dev libcsv-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-14-dev)

missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  echo "installing: ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
