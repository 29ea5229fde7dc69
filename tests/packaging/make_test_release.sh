#!/usr/bin/env bash
# Makes the release the release tests check, with scripts/release/make-release.sh
# from a git clone of its own of the source tree (scripts/helpers/source-files.sh's
# files, committed), signed with a throwaway key. Its Debian packages are
# built on this machine (--host-builds), with their build-time tests, for
# each Debian release: sbuild's clean roots are the by-hand release check's
# (scripts/checks/check-release.sh). The clone's ignored
# dist/ holds a stale Windows zip and installer, as a release maker's
# often do, which the release must not take. Leaves in OUT: release/,
# tree/ (the clone), stale/ (what was planted), keyring.gpg (the key's
# public part, exported from the key itself, which the tests trust) and
# gnupg/ (the throwaway key, which signs the later version's repository in
# the upgrade test; it is never in tree/ or release/).
#   make_test_release.sh SOURCE_DIR OUT
set -euo pipefail
source_dir=$1 out=$2
rm -rf "$out"
mkdir -p "$out/tree"
out=$(cd "$out" && pwd)

export GNUPGHOME=$out/gnupg
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill gpg-agent' EXIT
gpg --batch --quiet --passphrase '' --quick-gen-key 'datecolor release test <release-test@invalid>' \
  ed25519 sign never
gpg --batch --export release-test@invalid >"$out/keyring.gpg"

"$source_dir/scripts/helpers/copy-tree.sh" --commit "The tree the release tests release" \
  "$source_dir" "$out/tree"

# Files of the names the builds make, in the folders they make them in.
version=$("$out/tree/scripts/release/tree-version.sh" "$out/tree")
mkdir -p "$out/stale" "$out/tree/dist"
for name in "datecolor-$version-win64.zip" "datecolor-$version-win64-setup.exe"; do
  echo "a stale $name" >"$out/stale/$name"
  cp "$out/stale/$name" "$out/tree/dist/$name"
done

DATECOLOR_SIGNING_KEY=release-test@invalid DATECOLOR_APT_URL=https://release-test.invalid/datecolor/apt \
  "$out/tree/scripts/release/make-release.sh" --host-builds "$out/release"
