#!/usr/bin/env bash
# The release as a person downloads it and as apt reads its repository, one
# case a run: release_test.sh CASE FIXTURE DEBS [NEXT]
# FIXTURE is what make_test_release.sh left (release/, tree/, keyring.gpg,
# gnupg/), DEBS the packages the debs fixture built (amd64/, arm64/), NEXT
# what build_next_version_debs.sh left (amd64/, the later version). apt runs
# with a configuration of the test's own (its sources, keyrings, lists,
# cache and package status), so nothing of the machine's apt is read or
# changed, and as any user; the upgrade installs the package only in a
# throwaway system (scripts/helpers/throwaway-root.sh).
# A release holds, for each Debian release (12 bookworm, 13 trixie), the
# packages of the version that names it (1.0.0-1~deb12u1) in the suite named
# by its codename.
#   holds_every_artifact   every file, and nothing else, and the sums name them; each
#                          package is the commit's, of its Debian release's version
#   signatures_verify      SHA256SUMS, .dsc, .buildinfo, .changes verify; one changed byte
#                          in any file fails the check
#   no_secret_key          no secret key in the release or the tree
#   same_bytes             the same commit gives the same files again
#   refuses_uncommitted    make-release.sh refuses a tree with changes
#   refuses_version_N      ... a tree whose Nth place holding the version differs
#   refuses_unsigned       ... no key without --unsigned
#   refuses_no_address     ... no address without --placeholder-address
#   apt_resolves           apt takes each suite, for amd64 and arm64, each giving its
#                          Debian release's build, the debug symbols left out; deb-src
#                          added gives the source
#   apt_refuses_changed_release, apt_refuses_other_key,
#   apt_refuses_changed_package   ... and refuses it so planted, installing nothing
#   apt_upgrade            in a throwaway system of this machine's Debian release, its
#                          build from the repository, apt-get upgrade to the later
#                          version, remove and purge: nothing left
#                          (tests/packaging/in_root/apt_upgrade.sh)
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/../.." && pwd)
case_name=$1 next=${4:-}
fixture=$(cd "$2" && pwd)
debs=$(cd "$3" && pwd)
release=$fixture/release
scratch=$(mktemp -d "${TMPDIR:-/tmp}/datecolor-release-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

version=$("$fixture/tree/scripts/release/tree-version.sh" "$fixture/tree")
tree_package_version=$(dpkg-parsechangelog -l "$fixture/tree/debian/changelog" -SVersion)
# The Debian releases, and the version of the packages built for each.
releases=(bookworm trixie)
declare -A package_version=(
  [bookworm]=$tree_package_version~deb12u1
  [trixie]=$tree_package_version~deb13u1
)
host_release=$(. /etc/os-release && echo "$VERSION_CODENAME")

# The top-level files a release must hold, in name order.
expected_files() {
  local arch r v
  {
    echo COMMIT SHA256SUMS SHA256SUMS.asc "datecolor_$version.orig.tar.gz"
    for r in "${releases[@]}"; do
      v=${package_version[$r]}
      echo "datecolor_$v.dsc datecolor_$v.debian.tar.xz"
      for arch in amd64 arm64; do
        echo "datecolor_${v}_$arch.deb datecolor-dbgsym_${v}_$arch.deb"
        echo "datecolor_${v}_$arch.buildinfo datecolor_${v}_$arch.changes"
      done
    done
    echo "datecolor-$version-win64.zip datecolor-$version-win64-setup.exe"
  } | tr ' ' '\n' | sort
}
expected_files >"$scratch/expected"

# Checks a release folder as a person would: the signature on SHA256SUMS
# against the keyring, then every file against SHA256SUMS.
# Prints "verified" or "refused".
verify_download() {
  if gpgv --keyring "$fixture/keyring.gpg" "$1/SHA256SUMS.asc" "$1/SHA256SUMS" >/dev/null 2>&1 &&
    (cd "$1" && sha256sum --quiet --strict -c SHA256SUMS >/dev/null 2>&1); then
    echo verified
  else
    echo refused
  fi
}

# The files of the package $1, unpacked into the folder $2, but its Debian
# changelog, which names the release it was built for.
package_files() {
  rm -rf "$2"
  mkdir -p "$2"
  dpkg-deb -x "$1" "$2"
  rm "$2/usr/share/doc/datecolor/changelog.Debian.gz"
}

# Sets up apt's own configuration in $scratch/apt for the suite $3 of the
# repository at $1, trusting the keyring $2, with an empty package status
# of its own: it downloads, and never installs.
private_apt() {
  local repo=$1 keyring=$2 suite=$3 a=$scratch/apt
  rm -rf "$a"
  mkdir -p "$a/sources.d" "$a/trusted.d" "$a/preferences.d" "$a/lists/partial" \
    "$a/cache/archives/partial" "$a/downloads"
  : >"$a/sources.list"
  : >"$a/status"
  # The release's own .sources file, its address and keyring put where
  # the test has them.
  sed -e "s|^URIs: .*|URIs: file:$repo|" -e "s|^Signed-By: .*|Signed-By: $keyring|" \
    "$release/apt/datecolor-$suite.sources" >"$a/sources.d/datecolor.sources"
  cat >"$a/apt.conf" <<END
Dir::Etc::SourceList "$a/sources.list";
Dir::Etc::SourceParts "$a/sources.d";
Dir::Etc::Trusted "$a/trusted.gpg";
Dir::Etc::TrustedParts "$a/trusted.d";
Dir::Etc::Preferences "$a/preferences";
Dir::Etc::PreferencesParts "$a/preferences.d";
Dir::State::Lists "$a/lists";
Dir::Cache "$a/cache";
APT::Architecture "amd64";
APT::Architectures { "amd64"; "arm64"; };
Dir::State::status "$a/status";
APT::Sandbox::User "root";
END
  export APT_CONFIG=$a/apt.conf
}

# A copy of the release's repository to plant a fault in.
repository_copy() {
  cp -a "$release/apt" "$scratch/repo"
  echo "$scratch/repo"
}

# apt refuses the first suite of the repository at $1 with a message
# matching $2, in its update or its download of the package, which fails:
# nothing is fetched.
expect_apt_refusal() {
  local repo=$1 message=$2 output status=0
  private_apt "$repo" "$fixture/keyring.gpg" "${releases[0]}"
  output=$(apt-get update 2>&1 || true)
  output+=$'\n'$(cd "$scratch/apt/downloads" && apt-get download datecolor:amd64 2>&1) || status=$?
  echo "$output"
  ((status != 0)) || fail "apt fetched the package from the planted repository"
  grep -qE "$message" <<<"$output" || fail "apt refused, but not with /$message/"
  fetched=$(ls -A "$scratch/apt/downloads")
  [[ -z $fetched ]] || fail "apt fetched $fetched"
}

case $case_name in
holds_every_artifact)
  find "$release" -maxdepth 1 -type f -printf '%P\n' | sort >"$scratch/found"
  diff "$scratch/expected" "$scratch/found" ||
    fail "the release's files differ from those expected (< expected, > found)"
  grep -vx 'SHA256SUMS\|SHA256SUMS.asc' "$scratch/expected" >"$scratch/summed"
  awk '{ print $2 }' "$release/SHA256SUMS" >"$scratch/named"
  diff "$scratch/summed" "$scratch/named" ||
    fail "SHA256SUMS does not name each file but itself and its signature"
  [[ -s $release/apt/datecolor-archive-keyring.gpg ]] ||
    fail "the repository has no datecolor-archive-keyring.gpg beside dists/"
  for r in "${releases[@]}"; do
    for file in InRelease Release Release.gpg; do
      [[ -s $release/apt/dists/$r/$file ]] || fail "the repository has no dists/$r/$file"
    done
    # Binary packages of the release's architectures only, from the address
    # it was made for, signed by the key installed where the docs put it.
    cat >"$scratch/sources" <<END
Types: deb
URIs: https://release-test.invalid/datecolor/apt
Suites: $r
Components: main
Architectures: amd64 arm64
Signed-By: /etc/apt/keyrings/datecolor-archive-keyring.gpg
END
    diff "$scratch/sources" "$release/apt/datecolor-$r.sources" ||
      fail "datecolor-$r.sources differs from the above (< expected, > found)"
  done
  suites=$(ls "$release/apt/dists")
  [[ $suites == "$(printf '%s\n' "${releases[@]}")" ]] || fail "the repository's suites are $suites"
  debug=$(find "$release/apt" -name '*dbgsym*')
  [[ -z $debug ]] || fail "the users' repository holds debug symbols: $debug"
  recorded=$(cat "$release/COMMIT")
  head=$(git -C "$fixture/tree" rev-parse HEAD)
  [[ $recorded == "$head" ]] ||
    fail "COMMIT does not name the commit the release was made from"
  # Built from the commit, each package holds the files that the tree's
  # own build does, but for its changelog, whose newest entry names its
  # Debian release; and the Windows files are not the stale ones in the
  # work tree.
  for r in "${releases[@]}"; do
    v=${package_version[$r]}
    for arch in amd64 arm64; do
      deb=$release/datecolor_${v}_$arch.deb
      got=$(dpkg-deb -f "$deb" Version)
      [[ $got == "$v" ]] || fail "${deb##*/} has version $got"
      package_files "$debs/$arch/datecolor_${tree_package_version}_$arch.deb" "$scratch/tree-files"
      package_files "$deb" "$scratch/release-files"
      diff -r --no-dereference "$scratch/tree-files" "$scratch/release-files" ||
        fail "the release's $r $arch package does not hold the files the tree builds"
      entry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/datecolor/changelog.Debian.gz |
        gzip -dc | head -n 1)
      [[ $entry == "datecolor ($v) $r; urgency="* ]] ||
        fail "${deb##*/}'s changelog begins with $entry"
    done
  done
  for file in "datecolor-$version-win64.zip" "datecolor-$version-win64-setup.exe"; do
    ! cmp -s "$fixture/stale/$file" "$release/$file" || fail "the release took the work tree's stale $file"
  done
  # The whole listing first: grep -q reading from unzip would close the pipe
  # early, and unzip's SIGPIPE fail the pipeline under pipefail.
  listing=$(unzip -Z1 "$release/datecolor-$version-win64.zip")
  grep -qx "datecolor-$version-win64/datecolor.exe" <<<"$listing" ||
    fail "the release's zip holds no datecolor.exe"
  ;;
signatures_verify)
  result=$(verify_download "$release")
  [[ $result == verified ]] || fail "the release does not verify against the key"
  for r in "${releases[@]}"; do
    v=${package_version[$r]}
    for file in "datecolor_$v.dsc" datecolor_"${v}"_{amd64,arm64}.{buildinfo,changes}; do
      gpgv --keyring "$fixture/keyring.gpg" "$release/$file" 2>/dev/null ||
        fail "$file carries no good signature by the key"
    done
  done
  # Any one file with one byte changed, its middle one, fails the check.
  while read -r file; do
    rm -rf "$scratch/copy"
    cp -a "$release" "$scratch/copy"
    size=$(stat -c %s "$release/$file")
    byte=$(od -An -tu1 -j $((size / 2)) -N1 "$release/$file")
    # shellcheck disable=SC2059 # the format is the one byte, as an octal escape
    printf "\\$(printf %03o $(((byte + 1) % 256)))" |
      dd of="$scratch/copy/$file" bs=1 seek=$((size / 2)) conv=notrunc status=none
    ! cmp -s "$release/$file" "$scratch/copy/$file" || fail "no byte of $file was changed"
    result=$(verify_download "$scratch/copy")
    [[ $result == refused ]] || fail "a changed byte in $file still verifies"
  done <"$scratch/expected"
  ;;
no_secret_key)
  if grep -rlE 'BEGIN [A-Z ]*PRIVATE[ ]KEY' "$release" "$fixture/tree" --exclude-dir=.git; then
    fail "the files above hold a private key"
  fi
  find "$release" "$fixture/tree" -path '*/.git' -prune -o -type f -print0 >"$scratch/files"
  while IFS= read -r -d '' file; do
    # What gpg reads of any file, whether or not all of it is OpenPGP data.
    packets=$(gpg --list-packets "$file" 2>/dev/null) || true
    if [[ $packets == *secret* ]]; then
      fail "$file holds a secret key packet"
    fi
  done <"$scratch/files"
  ;;
same_bytes)
  # Made again from the commit, unsigned, in another folder at another
  # time: the same bytes in every file that signing leaves alone, among
  # them the repository's packages and their indexes (its .dsc is signed,
  # and so its Sources and Release differ).
  TMPDIR=$scratch "$fixture/tree/scripts/release/make-release.sh" --host-builds --unsigned \
    --placeholder-address "$scratch/again" >/dev/null || fail "make-release.sh failed"
  while read -r file; do
    case $file in
    *.dsc | *.buildinfo | *.changes | SHA256SUMS*) ;;
    *) cmp "$release/$file" "$scratch/again/$file" || fail "$file differs between the two runs" ;;
    esac
  done <"$scratch/expected"
  diff -r --exclude='*.dsc' "$release/apt/pool" "$scratch/again/apt/pool" ||
    fail "the repositories' pools differ"
  for r in "${releases[@]}"; do
    for arch in amd64 arm64; do
      index=dists/$r/main/binary-$arch/Packages
      cmp "$release/apt/$index" "$scratch/again/apt/$index" || fail "the repositories' $index differ"
    done
  done
  ;;
refuses_*)
  git clone -q "$fixture/tree" "$scratch/tree"
  # What the release is asked for: signed, for an address, unless the case
  # leaves one out.
  key=(DATECOLOR_SIGNING_KEY=release-test@invalid GNUPGHOME="$fixture/gnupg")
  address=(DATECOLOR_APT_URL=https://release-test.invalid/datecolor/apt)
  # The places that hold the version, and how each is changed to hold
  # another.
  places=(
    CMakeLists.txt                                     's/^\(project(datecolor VERSION \)[^ )]*/\19.9.9/'
    debian/changelog                                   '1s/^datecolor ([^)]*)/datecolor (9.9.9-1)/'
    packaging/changelog                                '1s/^datecolor ([^)]*)/datecolor (9.9.9)/'
    packaging/invalid.datecolor.datecolor.metainfo.xml '0,/<release version="[^"]*"/s//<release version="9.9.9"/'
  )
  case $case_name in
  refuses_uncommitted)
    echo "a change" >>"$scratch/tree/README.md"
    expected="make-release: the tree has uncommitted changes (1 files, README.md first): commit or stash them"
    ;;
  refuses_unsigned)
    key=()
    expected="make-release: no DATECOLOR_SIGNING_KEY: name the release key, or pass --unsigned for a release apt refuses"
    ;;
  refuses_no_address)
    address=()
    expected="make-release: no DATECOLOR_APT_URL: name where apt/ is published, or pass --placeholder-address"
    ;;
  *)
    n=${case_name#refuses_version_}
    file=${places[2 * n]}
    sed -i "${places[2 * n + 1]}" "$scratch/tree/$file"
    git -C "$scratch/tree" -c user.name=test -c user.email=release-test@invalid commit -q -am "$file says 9.9.9"
    expected="tree-version: the places that hold the version disagree: .*$file says 9\.9\.9.*"
    ;;
  esac
  status=0
  env -u DATECOLOR_SIGNING_KEY -u DATECOLOR_APT_URL "${key[@]}" "${address[@]}" \
    "$scratch/tree/scripts/release/make-release.sh" "$scratch/out" \
    >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
  cat "$scratch/stdout" "$scratch/stderr"
  ((status != 0)) || fail "make-release.sh made a release"
  lines=$(wc -l <"$scratch/stderr")
  ((lines == 1)) || fail "the refusal is not one line"
  grep -qx "$expected" "$scratch/stderr" || fail "the refusal is not /$expected/"
  [[ ! -e $scratch/out ]] || fail "make-release.sh left $scratch/out"
  ;;
apt_resolves)
  mkdir -p "$scratch/downloads"
  for r in "${releases[@]}"; do
    v=${package_version[$r]}
    private_apt "$release/apt" "$fixture/keyring.gpg" "$r"
    # The source, as the docs say to ask for it.
    sed -i 's/^Types: deb$/Types: deb deb-src/' "$scratch/apt/sources.d/datecolor.sources"
    apt-get update || fail "apt-get update refused the repository's $r suite"
    if apt-cache show datecolor-dbgsym >/dev/null 2>&1; then
      fail "apt offers datecolor-dbgsym to users"
    fi
    rm -rf "$scratch/downloads/$r"
    mkdir "$scratch/downloads/$r"
    cd "$scratch/downloads/$r"
    for arch in amd64 arm64; do
      policy=$(apt-cache policy "datecolor:$arch")
      grep -q "Candidate: $v\$" <<<"$policy" || fail "apt resolves no datecolor $v for $arch from $r"
      apt-get download "datecolor:$arch" || fail "apt-get download datecolor:$arch failed"
      cmp "$release/datecolor_${v}_$arch.deb" "datecolor_${v}_$arch.deb" ||
        fail "the $arch package apt fetched from $r is not the release's"
    done
    apt-get source --download-only datecolor || fail "apt-get source failed"
    cmp "$release/datecolor_$v.dsc" "datecolor_$v.dsc" ||
      fail "the source package apt fetched from $r is not the release's"
    cd "$scratch"
  done
  ;;
apt_refuses_changed_release)
  repo=$(repository_copy)
  sed -i 's/^Description: .*/&, changed/' "$repo/dists/${releases[0]}/InRelease" "$repo/dists/${releases[0]}/Release"
  # In gpgv's words (apt 2, Debian 12) or sqv's (apt 3, Debian 13).
  expect_apt_refusal "$repo" "BADSIG|sqv .*Message has been manipulated"
  # Without InRelease apt checks Release against Release.gpg.
  rm "$repo/dists/${releases[0]}/InRelease"
  expect_apt_refusal "$repo" "Release: (The following signatures were invalid: BADSIG|.*sqv .*Message has been manipulated)"
  ;;
apt_refuses_other_key)
  repo=$(repository_copy)
  export GNUPGHOME=$scratch/other-gnupg
  mkdir -m 700 "$GNUPGHOME"
  gpg --batch --quiet --passphrase '' --quick-gen-key 'not datecolor <other@invalid>' ed25519 sign never
  gpg --batch --yes --clearsign --output "$repo/dists/${releases[0]}/InRelease" "$repo/dists/${releases[0]}/Release"
  gpg --batch --yes --armor --detach-sign --output "$repo/dists/${releases[0]}/Release.gpg" "$repo/dists/${releases[0]}/Release"
  gpgconf --kill gpg-agent
  expect_apt_refusal "$repo" "NO_PUBKEY|sqv .*Missing key"
  ;;
apt_refuses_changed_package)
  repo=$(repository_copy)
  deb=$repo/pool/main/d/datecolor/datecolor_${package_version[${releases[0]}]}_amd64.deb
  size=$(stat -c %s "$deb")
  printf 'X' | dd of="$deb" bs=1 seek=$((size - 1)) conv=notrunc status=none
  expect_apt_refusal "$repo" "Hash Sum mismatch"
  ;;
apt_upgrade)
  # In a throwaway system, never on this machine: this version's
  # repository as published, and the later release's, which the publisher
  # puts in its place.
  repos=$scratch/repos
  mkdir "$repos"
  cp -a "$release/apt" "$repos/published"
  later_deb=$(ls "$next"/amd64/datecolor_*_amd64.deb)
  later=$(dpkg-deb -f "$later_deb" Version)
  GNUPGHOME=$fixture/gnupg "$fixture/tree/scripts/release/make-apt-repository.sh" --sign release-test@invalid \
    "$repos/next" "$next"/amd64/datecolor_*.dsc "$next"/amd64/*.deb
  GNUPGHOME=$fixture/gnupg gpgconf --kill gpg-agent
  [[ -n ${package_version[$host_release]:-} ]] ||
    fail "this machine runs $host_release, for which the release has no packages"
  "$here/scripts/helpers/throwaway-root.sh" --depends-of "$later_deb" --copy-in "$repos" \
    "$here/tests/packaging/in_root/apt_upgrade.sh" /srv/repos "$host_release" \
    "${package_version[$host_release]}" "$later" ||
    fail "the install and upgrade from the repository failed (above)"
  ;;
*)
  echo "release_test.sh: no case $case_name" >&2
  exit 2
  ;;
esac
echo "PASS: $case_name"
