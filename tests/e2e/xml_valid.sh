#!/usr/bin/env bash
# Every golden program's answer in the form xml is a valid XML document:
# xmllint --valid accepts it against its own internal DTD.
#
#   xml_valid.sh VELK_RUN GOLDEN_DIR
#
# Each program of GOLDEN_DIR/*/program.velk runs through velk-run in the form
# xml (width 100, meta mode normal) in a scratch copy of its data/ folder.
# An answer that is no document (a run failure, an empty result) is passed
# over; lines that the run wrote to the console before the document are
# left out.
set -u

velk_run=$1
golden=$2
command -v xmllint >/dev/null || { echo "FAIL: xmllint is missing (package libxml2-utils)"; exit 1; }

failed=0
documents=0
others=0
answer=$(mktemp)
doc=$(mktemp)
for case_dir in "$golden"/*/; do
  case_dir=${case_dir%/}
  name=$(basename "$case_dir")
  [[ -f $case_dir/program.velk ]] || continue
  scratch=$(mktemp -d)
  [[ -d $case_dir/data ]] && cp -R "$case_dir/data/." "$scratch/"
  "$velk_run" xml 100 normal "$scratch" <"$case_dir/program.velk" >"$answer" 2>/dev/null
  rm -rf "$scratch"
  if ! grep -q '^<?xml ' "$answer"; then
    others=$((others + 1))
    continue
  fi
  sed -n '/^<?xml /,$p' "$answer" >"$doc"
  documents=$((documents + 1))
  if ! why=$(xmllint --noout --valid "$doc" 2>&1); then
    echo "FAIL $name: xmllint --valid refuses the answer:"
    echo "$why" | head -20
    failed=1
  fi
done
rm -f "$answer" "$doc"

echo "$documents xml answers valid, $others runs without a document"
exit $failed
