# shellcheck shell=bash
# The steps of the by-hand checks (scripts/checks/check-debian-archive.sh,
# scripts/checks/check-release.sh): each step's output goes to its log, and
# the check prints one line a step. Sourced, not run. The caller sets here
# (the tree's top), me (the check's name), log (the logs' folder) and work
# (a scratch folder), and runs with set -euo pipefail, said again here for
# the sake of shellcheck, which reads this file alone. The check ends with
# the status in status: 1 if any step failed or was not run.
set -euo pipefail

# shellcheck disable=SC2034 # read by the checks
status=0
passed=0
failed=0
# shellcheck disable=SC2154 # the caller sets here
# shellcheck source=scripts/lib/run-step.sh
. "$here/scripts/lib/run-step.sh"
# Runs a step, its output to its log, and prints one line with how long
# it took, whether it passed, and what the step noted with note; step_rc is
# its exit status. A command that fails anywhere in the step fails it
# (scripts/lib/run-step.sh).
#   step NAME COMMAND...
# shellcheck disable=SC2154 # the caller sets me, log and work
step() {
  local name=$1 start=$SECONDS rc noted=
  shift
  rm -f "$work/note"
  run_step "$@" >"$log/$name.log" 2>&1
  rc=$step_rc
  [[ ! -f $work/note ]] || noted=" ($(<"$work/note"))"
  printf '%s: %-24s %5d s  %s%s\n' "$me" "$name" $((SECONDS - start)) \
    "$(if ((rc == 0)); then echo passed; else echo "FAILED ($rc), log: $log/$name.log"; fi)" "$noted"
  if [[ $rc -ne 0 ]]; then
    tail -n 30 "$log/$name.log" | sed 's/^/  | /'
    status=1
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
  step_rc=$rc
}
# Notes a few words for the step's line: note WORDS
# shellcheck disable=SC2317 # called only by the steps
note() { echo "$*" >"$work/note"; }
# A step that cannot run because one it needs failed.
skip() {
  printf '%s: %-24s %5s    %s\n' "$me" "$1" - "not run: $2 failed"
  status=1
  failed=$((failed + 1))
}

