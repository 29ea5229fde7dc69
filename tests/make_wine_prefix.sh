#!/usr/bin/env bash
# Makes the Wine prefix that the Windows tests share, once per build tree
# and Wine version: wineboot takes some ten seconds, too long to pay in every
# test. A prefix left half made by an interrupted run, or made by another
# Wine (which would update it, and say so, when a test starts a program), is
# made again.
#   make_wine_prefix.sh PREFIX
set -euo pipefail
prefix=$1
version=$(wine --version)
[[ -f $prefix/.made && $(cat "$prefix/.made") == "$version" ]] && exit 0
rm -rf "$prefix"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
# wineboot returns before the wineserver has written the registry out.
timeout 300 wineboot --init >/dev/null 2>&1
timeout 120 wineserver -w
[[ -f $prefix/system.reg ]] || { echo "wineboot made no registry in $prefix" >&2; exit 1; }
echo "$version" >"$prefix/.made"
