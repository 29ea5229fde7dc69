#!/usr/bin/env bash
# Proves that a package list (packages-run.txt, which ./run.sh installs,
# or packages-test.txt, which ./test.sh adds) can be installed on a 64-bit
# ARM machine: apt resolves it for arm64 alone, from an empty system (so
# every package it would install, dependencies included, is looked up),
# against the arm64 package lists that the arm64 cross build's set-up
# fetched, and every package it would install is an arm64 or an
# architecture-free one.
#   run_list_arm64_test.sh LIST
set -euo pipefail
list=$1
fail() {
  echo "run_list_arm64_test: $*" >&2
  exit 1
}
foreign=$(dpkg --print-foreign-architectures)
grep -qx arm64 <<<"$foreign" ||
  fail "dpkg knows no arm64 packages here: scripts/install-deps.sh packages-arm64.txt adds them"
names=$(grep -v -E '^\s*(#|$)' "$list")
mapfile -t packages <<<"$names"
empty=$(mktemp)
trap 'rm -f "$empty"' EXIT
if ! plan=$(apt-get -s -o APT::Architecture=arm64 -o APT::Architectures::=arm64 \
  -o Dir::State::status="$empty" install "${packages[@]}" 2>&1); then
  reasons=$(grep -E '^(E|W):|^ [^ ]' <<<"$plan" || true)
  fail "apt cannot install $list on arm64:"$'\n'"$reasons"
fi
installs=$(grep -c '^Inst ' <<<"$plan" || true)
((installs >= ${#packages[@]})) || fail "apt planned $installs installs for ${#packages[@]} packages"
others=$(grep '^Inst ' <<<"$plan" | grep -v -E '\[(arm64|all)\]' || true)
[[ -z $others ]] || fail "packages of another architecture in the arm64 plan:"$'\n'"$others"
echo "run_list_arm64_test: apt installs $installs arm64 and architecture-free packages for $list"
