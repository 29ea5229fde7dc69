# shellcheck shell=bash
# Runs one step of a script so that any failed command inside it fails the
# step. Sourced, not run, by the scripts that run steps: the by-hand Debian
# checks, and the library builds through scripts/lib/vendor-libs.sh.
#
# Bash switches set -e off inside anything run as the condition of if,
# while, until, !, || or &&: in every function called there, every subshell
# and every background job started there. A step run that way carries on
# past a failed command and passes if its last command does. run_step runs
# the step as a background job of a shell where set -e holds, and refuses to
# run where it does not; call it as a command of its own and read the
# step's exit status from step_rc:
#   run_step COMMAND...    (redirect it to send the step's output to a log)
# When a command fails inside the step, the step's standard error ends with
# the failed command, where it is and its exit status.

# Says, on standard error, which command failed where, when set -e is about
# to end the step for it; an ERR trap of the step's shell. The step's own
# command failing, or returning a failure, needs no such line: the caller
# reports the step's status.
run_step_failed() {
  local status=$1
  # Command substitutions run with set -e off: a failure there ends nothing.
  [[ $- == *e* && ${FUNCNAME[1]:-} != run_step ]] || return 0
  printf '%s: status %d from %s (%s line %d, in %s)\n' "$(basename "$0" .sh)" "$status" \
    "$BASH_COMMAND" "${BASH_SOURCE[1]#"${here:-}/"}" "${BASH_LINENO[0]}" "${FUNCNAME[1]:-main}" >&2
}

# Runs COMMAND... where set -e holds in everything it calls, and sets
# step_rc to its exit status (0 when every command in it passed). First it
# checks that set -e holds where it is called: there, a background job ends
# at its first failed command before it can say otherwise.
# shellcheck disable=SC2034 # step_rc is read by the scripts that source this
run_step() {
  local errexit_off
  errexit_off=$(
    trap - ERR
    set -e
    { false; echo yes; } &
    wait $! || true
  )
  if [[ -n $errexit_off ]]; then
    echo "$(basename "$0" .sh): run_step $1 was called where set -e is off (in the condition" \
      "of if, while, until, !, || or &&); call it as a command of its own" >&2
    exit 2
  fi
  step_rc=0
  (
    set -eE
    trap 'run_step_failed $?' ERR
    "$@"
  ) &
  wait $! || step_rc=$?
}
