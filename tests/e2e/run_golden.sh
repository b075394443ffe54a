#!/usr/bin/env bash
# Runs every golden program through velk-run and compares the answers.
#
#   run_golden.sh VELK_RUN GOLDEN_DIR
#
# Each case is a directory of GOLDEN_DIR holding the program (program.velk),
# optionally a folder data/ whose files the run finds in its working
# directory, and one expected answer per run, named
# expect-FORM-WIDTH-META.txt (for example expect-tab-100-both.txt). Answers
# are compared byte for byte; a program that fails on purpose compares its
# failure text (velk-run then ends with status 1, which is no failure here).
# A case holding a file named quiet must write nothing on the console
# (standard error) either. With UPDATE=1 the expected files are written
# from the current answers instead (review them before committing).
#
# velk-run works in the folder it is given, so that a program's `save` lands
# there: every run gets a fresh scratch folder holding a copy of data/, and
# the case's own files stay as they are.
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
  for expected in "$case_dir"/expect-*.txt; do
    [[ -e $expected ]] || { echo "FAIL $name: no expected answer"; failed=1; continue; }
    spec=$(basename "$expected" .txt)
    spec=${spec#expect-}
    IFS=- read -r form width meta <<<"$spec"
    runs=$((runs + 1))
    actual=$(mktemp)
    scratch=$(mktemp -d)
    [[ -d $case_dir/data ]] && cp -R "$case_dir/data/." "$scratch/"
    console=/dev/stderr
    [[ -f $case_dir/quiet ]] && console=$(mktemp)
    "$velk_run" "$form" "$width" "$meta" "$scratch" <"$program" >"$actual" 2>"$console"
    status=$?
    rm -rf "$scratch"
    if [[ ${UPDATE:-0} == 1 ]]; then
      cp "$actual" "$expected"
    elif [[ $status -gt 1 ]] || ! cmp -s "$expected" "$actual"; then
      echo "FAIL $name ($form $width $meta), exit status $status:"
      diff -u "$expected" "$actual"
      failed=1
    elif [[ $console != /dev/stderr && -s $console ]]; then
      echo "FAIL $name ($form $width $meta) wrote on the console:"
      cat "$console"
      failed=1
    fi
    [[ $console != /dev/stderr ]] && rm -f "$console"
    rm -f "$actual"
  done
done

# velk-run itself: a save lands in the folder it is given, and a folder that
# cannot be entered ends it with a message and a non-zero status.
scratch=$(mktemp -d)
printf '{1 2}\nsave kopie.tab\n' | "$velk_run" tab 100 no "$scratch" >/dev/null
if [[ ! -s $scratch/kopie.tab ]]; then
  echo "FAIL velk-run: the save did not land in its data folder"
  failed=1
fi
why=$("$velk_run" tab 100 no "$scratch/missing" </dev/null 2>&1 >/dev/null)
status=$?
if [[ $status -ne 2 || $why != *"cannot be entered"* ]]; then
  echo "FAIL velk-run: a missing data folder gave status $status and \"$why\""
  failed=1
fi
# A width that is no whole number is refused, not run with another width.
for width in abc "" 12x; do
  why=$(printf '1\n' | "$velk_run" tab "$width" no "$scratch" 2>&1 >/dev/null)
  status=$?
  if [[ $status -ne 2 || $why != "velk-run: the width must be a whole number, not \"$width\"" ]]; then
    echo "FAIL velk-run: the width \"$width\" gave status $status and \"$why\""
    failed=1
  fi
done
# The exit status tells a result (0) from a failed run (1: a syntax error,
# a run failure, a stop by the run limits), whose answer is the failure text.
while IFS='|' read -r want program limit; do
  answer=$(printf '%s\n' "$program" | VELK_RUN_TIME_MS=$limit "$velk_run" tab 100 no "$scratch" 2>/dev/null)
  status=$?
  if [[ $status -ne $want || ( $want -eq 1 && $answer != '*'* ) ]]; then
    echo "FAIL velk-run: \"$program\" ended with status $status (not $want) and the answer \"$answer\""
    failed=1
  fi
done <<'CASES'
0|1 + 2|60000
1|1 +|60000
1|nosuchfile.tab|60000
1|1 div 0|60000
1|for $ A inside 1 .. 1000000 ! for $ B inside 1 .. 1000000 ! TABMENT|200
CASES
# Standard output holds the answer alone; the console lines of the run (here
# the hsq reader's line on the segment scheme) go to standard error.
printf '<HSQ!\nA l\n1\n!HSQ>\n' | "$velk_run" tab 100 no "$scratch" >"$scratch/out" 2>"$scratch/err"
if [[ $(cat "$scratch/out") != $'\n\n1' ]] || ! grep -q '^ssocaml' "$scratch/err"; then
  echo "FAIL velk-run: the answer is not alone on standard output:"
  cat "$scratch/out"
  echo "standard error:"
  cat "$scratch/err"
  failed=1
fi
rm -rf "$scratch"

echo "$runs golden runs checked"
exit $failed
