#!/usr/bin/env bash
# The programs given start with the C library and its maths library alone:
# every other library is linked in, or (libxml2) loaded when it is first
# needed, since each shared library a process maps at start costs every
# run its mapping, relocations and symbol lookups.
#   start_libraries.sh PROGRAM...
set -euo pipefail
status=0
for program in "$@"; do
  while read -r lib; do
    case "$lib" in
      libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2) ;;
      *)
        echo "$program: needs $lib at start" >&2
        status=1
        ;;
    esac
  done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done
exit $status
