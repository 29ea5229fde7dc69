#!/usr/bin/env bash
# Keeps each build folder given only if it was made under the packages that
# builds read as they are installed now (scripts/helpers/packages-state.sh): a
# folder made before they changed, or not known to have been made after, is
# removed, so that everything built in it is compiled afresh against
# today's headers and libraries. Each folder is left existing, with the
# state recorded in it.
#   scripts/helpers/fresh-build-folders.sh FOLDER...
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
state=$("$here/scripts/helpers/packages-state.sh")
for folder in "$@"; do
  stamp=$folder/packages-state
  made_under=
  [[ ! -f $stamp ]] || made_under=$(<"$stamp")
  if [[ -d $folder && $made_under != "$state" ]]; then
    echo "fresh-build-folders: $folder was made under other packages; building it afresh"
    rm -rf "$folder"
  fi
  mkdir -p "$folder"
  echo "$state" >"$stamp"
done
