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
#
# A background job ignores SIGINT where job control is off, and so does all
# it starts: Ctrl-C would end the script and leave the step running. So the
# step runs in a process group of its own, its standard input /dev/null as
# a background job's is, and SIGINT, SIGHUP or SIGTERM to the script during
# the step ends the step's whole group and waits for it; the script then
# exits with 128 and the signal's number, and its EXIT trap runs (where
# run_step was called, its redirections included) after the step is gone.
# A script that holds a lock closes the lock's descriptor for the step
# (run_step COMMAND... 9>&-), so that nothing the step leaves keeps it.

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

# Ends the step's process group, whose leader is the step's shell PID: SIGTERM
# first, which a background job's commands do not ignore as they do SIGINT,
# then SIGKILL for whatever is left after ten seconds; and waits for the step.
run_step_stop() {
  local pid=$1 tries
  kill -s TERM -- "-$pid" 2>/dev/null || return 0
  for ((tries = 0; tries < 100; tries++)); do
    kill -s 0 -- "-$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -s KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Ends the step, if it has started, and then the script with STATUS, which
# runs its EXIT trap; run_step's trap for the signals that end a script. A
# second signal meanwhile is ignored: the EXIT trap waits for the step.
# shellcheck disable=SC2317 # run by run_step's traps
run_step_interrupted() {
  local status=$1 pid=${run_step_pid:-}
  # The signal can come between starting the step and noting its pid.
  [[ -n $pid || ${!:-} == "${run_step_last_job:-}" ]] || pid=$!
  trap '' INT HUP TERM
  [[ -z $pid ]] || run_step_stop "$pid"
  exit "$status"
}

# Runs COMMAND... where set -e holds in everything it calls, and sets
# step_rc to its exit status (0 when every command in it passed). First it
# checks that set -e holds where it is called: there, a background job ends
# at its first failed command before it can say otherwise. The step runs in
# a process group of its own (set -m while it starts), which a signal to the
# script ends as a whole.
# shellcheck disable=SC2034 # step_rc is read by the scripts that source this
run_step() {
  local errexit_off traps monitor=$-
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
  traps=$(trap -p INT HUP TERM)
  run_step_pid=
  run_step_last_job=${!:-}
  trap 'run_step_interrupted 130' INT
  trap 'run_step_interrupted 129' HUP
  trap 'run_step_interrupted 143' TERM
  set -m
  (
    set -eE
    trap 'run_step_failed $?' ERR
    "$@"
  ) </dev/null &
  run_step_pid=$!
  [[ $monitor == *m* ]] || set +m
  wait "$run_step_pid" || step_rc=$?
  run_step_pid=
  trap - INT HUP TERM
  eval "$traps"
}
