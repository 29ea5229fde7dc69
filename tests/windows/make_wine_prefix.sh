#!/usr/bin/env bash
# Makes the Wine prefix that the Windows tests share, once per build tree
# and Wine version: wineboot takes some ten seconds, too long to pay in every
# test. A prefix left half made by an interrupted run, or made by another
# Wine (which would update it, and say so, when a test starts a program), is
# made again. A desktop density left set by a test that was cut short before
# it could take it out again is taken out, so that the tests find the
# prefix's own 96 dpi.
#   make_wine_prefix.sh PREFIX
set -euo pipefail
prefix=$1
version=$(wine --version)
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY

# Whether the prefix's user registry sets LogPixels under Control Panel\Desktop.
density_set() {
  awk '/^\[/ { desktop = ($0 ~ /^\[Control Panel\\\\Desktop\]/) }
       desktop && /^"LogPixels"=/ { found = 1 }
       END { exit !found }' "$prefix/user.reg"
}

made=
[[ ! -f $prefix/.made ]] || made=$(<"$prefix/.made")
if [[ $made == "$version" ]]; then
  # shellcheck disable=SC2310 # density_set is awk alone: no set -e in it to lose
  if density_set; then
    timeout 120 wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
    timeout 120 wineserver -w
  fi
  exit 0
fi
rm -rf "$prefix"
# wineboot returns before the wineserver has written the registry out.
timeout 300 wineboot --init >/dev/null 2>&1
timeout 120 wineserver -w
[[ -f $prefix/system.reg ]] || { echo "wineboot made no registry in $prefix" >&2; exit 1; }
echo "$version" >"$prefix/.made"
