#!/usr/bin/env bash
# The package tests install datecolor only into throwaway systems, never on
# the machine that runs them. "save" records dpkg's status and version of
# datecolor here before those tests; "compare" fails, naming both, if they
# are not the same after them.
#   host_package_state.sh save|compare FILE
set -euo pipefail
# dpkg's record of datecolor on this machine; "unknown" when it has none.
state() {
  # shellcheck disable=SC2016 # dpkg-query's own field names
  dpkg-query -W -f='${db:Status-Abbrev} ${Version}' datecolor 2>/dev/null || echo unknown
}
case $1 in
save)
  state >"$2"
  echo "datecolor on this machine before the package tests: $(<"$2")"
  ;;
compare)
  before=$(<"$2")
  after=$(state)
  if [[ $after != "$before" ]]; then
    echo "FAIL: the package tests changed datecolor on this machine: '$before' before, '$after' after" >&2
    exit 1
  fi
  echo "datecolor on this machine is as before the package tests: $after"
  ;;
*)
  echo "usage: $0 save|compare FILE" >&2
  exit 2
  ;;
esac
