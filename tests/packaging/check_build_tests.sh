#!/usr/bin/env bash
# Checks from a Debian package build's log that the build ran its tests:
# ctest's summary line is there once, no test failed, and no fewer tests ran
# than the display-free label holds (EXPECTED, what ctest -N -L unit counts
# in the plain build). A build that ran none of them, or fewer, would
# otherwise pass as well as one that ran them all. Prints how many ran.
#   check_build_tests.sh LOG EXPECTED
set -euo pipefail
log=$1 expected=$2
fail() {
  echo "check_build_tests: $log: $*" >&2
  exit 1
}
[[ $expected =~ ^[1-9][0-9]*$ ]] || fail "expected a count of tests, not '$expected'"
[[ -f $log ]] || fail "no such log"
summary_line='^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+$'
summaries=$(grep -E "$summary_line" "$log") || (($? == 1))
count=$(grep -cE "$summary_line" "$log") || (($? == 1))
((count > 0)) || fail "no ctest summary: the build ran no tests"
((count == 1)) || fail "$count ctest summaries, where the build runs ctest once:"$'\n'"$summaries"
read -r _ _ _ failed _ _ _ _ ran <<<"$summaries"
((failed == 0)) || fail "$failed of the $ran tests failed"
((ran >= expected)) || fail "$ran tests ran, fewer than the $expected of the display-free label"
echo "check_build_tests: $ran tests ran during the build, all passed"
