#!/usr/bin/env bash
# Runs every golden program through velk-run and compares the answers.
#
#   run_golden.sh VELK_RUN GOLDEN_DIR
#
# Each case is a directory of GOLDEN_DIR holding the program (program.velk),
# optionally a folder data/ whose files the run finds in its working
# directory, and one expected answer per run, named
# expect-FORM-WIDTH-META.txt (for example expect-tab-100-both.txt). Answers
# are compared byte for byte. With UPDATE=1 the expected files are written
# from the current answers instead (review them before committing).
set -u

velk_run=$1
golden=$2
failed=0
runs=0

for case_dir in "$golden"/*/; do
  case_dir=${case_dir%/}
  name=$(basename "$case_dir")
  program="$case_dir/program.velk"
  if [[ ! -f $program ]]; then
    echo "FAIL $name: no program.velk"
    failed=1
    continue
  fi
  data=()
  [[ -d $case_dir/data ]] && data=("$case_dir/data")
  for expected in "$case_dir"/expect-*.txt; do
    [[ -e $expected ]] || { echo "FAIL $name: no expected answer"; failed=1; continue; }
    spec=$(basename "$expected" .txt)
    spec=${spec#expect-}
    IFS=- read -r form width meta <<<"$spec"
    runs=$((runs + 1))
    actual=$(mktemp)
    "$velk_run" "$form" "$width" "$meta" "${data[@]}" <"$program" >"$actual"
    status=$?
    if [[ ${UPDATE:-0} == 1 ]]; then
      cp "$actual" "$expected"
    elif [[ $status -ne 0 ]] || ! cmp -s "$expected" "$actual"; then
      echo "FAIL $name ($form $width $meta), exit status $status:"
      diff -u "$expected" "$actual"
      failed=1
    fi
    rm -f "$actual"
  done
done

echo "$runs golden runs checked"
exit $failed
