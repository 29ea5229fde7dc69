#!/usr/bin/env bash
# Makes a datecolor installer of another version for the upgrade tests:
# this tree's installer script and package folder, with the version
# replaced and the README's title naming that version, so that its files
# differ from this version's.
#   make_other_installer.sh VERSION INSTALLER_NSI_IN PACKAGE_FOLDER OUTPUT
set -euo pipefail
version=$1 nsi_in=$2 stage=$3 output=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp -r "$stage" "$work/stage"
{
  echo "datecolor $version for Windows"
  tail -n +2 "$stage/README.txt"
} >"$work/stage/README.txt"
sed "s/@PROJECT_VERSION@/$version/g" "$nsi_in" >"$work/installer.nsi"
if grep -q '@[A-Z_]*@' "$work/installer.nsi"; then
  echo "make_other_installer: $nsi_in names a variable besides @PROJECT_VERSION@" >&2
  exit 1
fi
makensis -V2 -DSTAGE="$work/stage" -DOUTFILE="$output" "$work/installer.nsi" >/dev/null
