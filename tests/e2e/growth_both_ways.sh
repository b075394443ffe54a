# Sourced by the growth scripts: both_ways LABEL PROGRAM runs the program
# (its text fed to $velk_run over the files of $dir, the form tab) with the
# fast ways on and then off, each within $limit seconds, and sets failed=1
# where a run fails or ends late, or the two answers differ or are empty.
both_ways() {
  local label=$1 program=$2 off start answer status took
  local answers=()
  for off in "" all; do
    start=$(date +%s.%N)
    answer=$(printf '%s' "$program" | VELK_FAST_OFF=$off timeout "$limit" "$velk_run" tab 100 no "$dir")
    status=$?
    took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
    if [[ $status -ne 0 ]]; then
      echo "FAIL $label (VELK_FAST_OFF=$off): status $status after $took s (limit $limit s)"
      failed=1
    fi
    answers+=("$(echo $answer)")
  done
  if [[ "${answers[0]}" != "${answers[1]}" || -z "${answers[0]}" ]]; then
    echo "FAIL $label: '${answers[0]}' with the ways on, '${answers[1]}' with them off"
    failed=1
  fi
}
