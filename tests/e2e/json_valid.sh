#!/usr/bin/env bash
# Every golden program's answer in the form json holds valid JSON: its data
# part is one JSON value that python3's json module reads.
#
#   json_valid.sh VELK_RUN GOLDEN_DIR
#
# Each program of GOLDEN_DIR/*/program.velk runs through velk-run in the form
# json (width 100, meta mode "both") in a scratch copy of its data/ folder.
# The data part follows the META block ("<META!" ... "!META>") after an
# empty line; the other meta modes write the same data part behind the
# empty line alone (or none, in "only"). An answer without that frame (a run
# failure, the answer of an empty result) is passed over. The answers are
# gathered first and then checked by one python3 process.
set -u

velk_run=$1
golden=$2
command -v python3 >/dev/null || { echo "FAIL: python3 is missing"; exit 1; }

answers=$(mktemp -d)
trap 'rm -rf "$answers"' EXIT
for case_dir in "$golden"/*/; do
  case_dir=${case_dir%/}
  name=$(basename "$case_dir")
  [[ -f $case_dir/program.velk ]] || continue
  scratch=$(mktemp -d)
  [[ -d $case_dir/data ]] && cp -R "$case_dir/data/." "$scratch/"
  "$velk_run" json 100 both "$scratch" <"$case_dir/program.velk" >"$answers/$name" 2>/dev/null
  rm -rf "$scratch"
done

python3 - "$answers" <<'EOF'
import json, os, sys

folder = sys.argv[1]
documents = others = 0
failed = False
for name in sorted(os.listdir(folder)):
    text = open(os.path.join(folder, name), encoding="utf-8", errors="surrogateescape").read()
    # The data part: what follows the empty line behind the META block.
    if not text.startswith("<META!\n") or "!META>\n\n" not in text:
        others += 1
        continue
    body = text.split("!META>\n\n", 1)[1]
    documents += 1
    try:
        json.loads(body)
    except ValueError as e:
        print(f"FAIL {name}: the data part is no JSON: {e}")
        print(body[:400])
        failed = True
print(f"{documents} json answers valid, {others} runs without a data part")
sys.exit(1 if failed else 0)
EOF
