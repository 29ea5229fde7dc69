#!/usr/bin/env bash
# Proves packages-run.txt complete: runs ./run.sh from a clean copy of the
# source tree, in a fresh build folder and with no display, then installs the
# build as the README says, all under strace; maps every file under /usr,
# /lib and /bin that was read or run - by the configure, the compilers, the
# icon renderer, the program's start-up (its libraries) and the install -
# to the Debian package that holds it; and fails naming each package that a
# machine given only the run list would lack: one not named there, not pulled
# in by the named ones through Depends or Pre-Depends, and not on every Debian
# system (Essential, or Priority required, as debootstrap's minbase has).
#
# Usage: run_list_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "run_list_test: $*" >&2
  exit 1
}

# ./run.sh would install a missing package; a test installs nothing.
grep -v -E '^\s*(#|$)' "$source_dir/packages-run.txt" >"$work/run-list"
# Installed for the machine's own architecture, whatever others are added.
mapfile -t run_list <"$work/run-list"
missing=$("$source_dir/scripts/helpers/missing-packages.sh" "${run_list[@]}")
[[ -z $missing ]] ||
  fail "${missing//$'\n'/, }, in packages-run.txt, not installed: scripts/install-deps.sh packages-run.txt"

# A clean copy of the tree: no build folders, packages or version control.
mkdir "$work/tree" "$work/trace"
tar -C "$source_dir" --exclude='./build*' --exclude=./dist --exclude=./.git -cf - . |
  tar -C "$work/tree" -xf -

# The build folder starts with the answers the configure reaches on a
# machine without packages-test.txt, where it finds no GoogleTest or XTest
# headers; here they are installed, and the tests would be built too.
# It is made as ./run.sh makes it under today's packages, which it keeps.
"$work/tree/scripts/helpers/fresh-build-folders.sh" "$work/tree/build" >/dev/null
printf '%s\n' BUILD_TESTING:BOOL=OFF DATECOLOR_BENCH:BOOL=OFF >"$work/tree/build/CMakeCache.txt"

# Each process's successful file opens and program starts, one file each.
traced() {
  strace -f -ff --seccomp-bpf -z -qq -s 0 -e trace=execve,open,openat -e signal=none \
    -o "$work/trace/$1" "${@:2}"
}

# Without a display, ./run.sh ends in the program's one-line start-up
# failure, after its libraries are loaded.
status=0
# shellcheck disable=SC2310 # traced is strace alone: no set -e in it to lose
(cd "$work/tree" && unset DISPLAY WAYLAND_DISPLAY && traced run ./run.sh) \
  >"$work/run.log" 2>&1 || status=$?
last=$(tail -n 1 "$work/run.log")
if ((status != 1)) || [[ $last != 'datecolor: cannot '* ]]; then
  cat "$work/run.log" >&2
  fail "./run.sh should have built the program and ended in its start-up failure (status $status)"
fi
# shellcheck disable=SC2310 # traced is strace alone: no set -e in it to lose
(cd "$work/tree" && traced install cmake --install build --prefix "$work/prefix") \
  >"$work/install.log" 2>&1 || {
  cat "$work/install.log" >&2
  fail "installing the build failed"
}

# The absolute paths of regular files under the system's directories.
sed -n 's/^[a-z0-9]*(\(AT_FDCWD, \)\{0,1\}"\(\/[^"]*\)".*/\2/p' "$work"/trace/* |
  grep -E '^/(usr|lib|lib32|lib64|libx32|bin|sbin)/' | sort -u |
  while IFS= read -r path; do
    [[ -f $path ]] || continue
    # The path as opened, as resolved, and both under the other half of the
    # merged /usr, since a package records only the path it ships.
    for p in "$path" "$(readlink -f "$path")"; do
      printf '%s\t%s\n' "$path" "$p"
      case $p in
        /usr/*) printf '%s\t%s\n' "$path" "${p#/usr}" ;;
        *) printf '%s\t%s\n' "$path" "/usr$p" ;;
      esac
    done
  done >"$work/candidates"
[[ -s $work/candidates ]] || fail "the trace holds no system files"

# owners: each used path and the packages holding it. A file no package
# holds, such as a cache a package's trigger writes, goes with the packages
# holding its folder. Packages of another architecture (name:arch.list)
# hold nothing that a machine of this one installs: a file only they hold
# (an arm64 library that the linker, reading every folder that ld.so.conf
# names, opened and passed over as the wrong kind) is left out.
native=$(dpkg --print-architecture)
awk -F'\t' -v native="$native" '
  FNR == 1 && FILENAME ~ /\.list$/ {
    package = FILENAME
    sub(/.*\//, "", package)
    foreign = package ~ /:[^:]*\.list$/ && package !~ (":" native "\\.list$")
    sub(/(:[^:]*)?\.list$/, "", package)
  }
  FILENAME ~ /\.list$/ {
    if (foreign) foreign_owned[$0] = 1
    else owner[$0] = owner[$0] " " package
    next
  }
  $2 in owner { found[$1] = owner[$2]; next }
  $2 in foreign_owned { only_foreign[$1] = 1 }
  !($1 in found) { found[$1] = "" }
  END {
    for (path in found) {
      if (found[path] == "" && path in only_foreign) continue
      if (found[path] == "") {
        folder = path
        sub(/\/[^\/]*$/, "", folder)
        if (folder in owner) found[path] = owner[folder]
      }
      print path "\t" found[path]
    }
  }
' /var/lib/dpkg/info/*.list "$work/candidates" | sort >"$work/owners"

unowned=$(awk -F'\t' '$2 == "" { print "  " $1 }' "$work/owners")
[[ -z $unowned ]] || fail "files that no package holds were used:"$'\n'"$unowned"

# The packages with a plugin in the folder from which ld and ar load every
# plugin there is, whether the build wants link-time optimisation or not:
# gcc's, and LLVM's gold plugin (llvm-N-linker-tools, which clang and llvm
# from packages-test.txt bring, N being the release's LLVM: 14 on Debian 12,
# 19 on Debian 13) with the libLLVM it loads. A machine given only the run
# list has gcc's alone, and its build does not miss the others.
dpkg-query -S /usr/lib/bfd-plugins 2>/dev/null |
  sed -n 's/: \/usr\/lib\/bfd-plugins$//p' | tr ',' '\n' | sed 's/^ *//; s/:.*//' \
  >"$work/linker-plugins" || true

# allowed: the run list's packages with their Depends and Pre-Depends,
# followed through dpkg's record of the installed packages; of alternatives,
# the first one installed, as apt would choose on a fresh system; plus the
# Essential and required packages with theirs, and the linker plugins'
# packages with theirs. Only packages of the machine's own architecture (or
# all) count: another architecture's copy of a package installs nothing
# that this one's build uses.
awk -v native="$native" '
  function name(dep) {
    sub(/^ +/, "", dep)
    sub(/[ (].*/, "", dep)
    sub(/:.*/, "", dep)
    return dep
  }
  function add(p) { if (!(p in allowed)) { allowed[p] = 1; queue[++tail] = p } }
  # Adds the package that satisfies one dependency: the first alternative
  # installed under its own name or provided by an installed package.
  function satisfy(group,    alts, n, i, alt, j, prov) {
    n = split(group, alts, /\|/)
    for (i = 1; i <= n; i++) {
      alt = name(alts[i])
      if (alt in installed) { add(alt); return }
      if (alt in providers) {
        split(providers[alt], prov, " ")
        for (j in prov) if (prov[j] in allowed) return
        add(prov[1])
        return
      }
    }
  }
  FILENAME ~ /(run-list|linker-plugins)$/ { add($1); next }
  {
    n = split($0, lines, "\n")
    package = ""; deps = ""; provides = ""; keep = 0; base = 0; arch = ""
    for (i = 1; i <= n; i++) {
      line = lines[i]
      if (line ~ /^Package: /) package = substr(line, 10)
      else if (line ~ /^Architecture: /) arch = substr(line, 15)
      else if (line ~ /^Status: .* installed$/) keep = 1
      else if (line ~ /^(Essential: yes|Priority: required)$/) base = 1
      else if (line ~ /^(Pre-)?Depends: /) { sub(/^[^:]*: /, "", line); deps = deps ", " line }
      else if (line ~ /^Provides: /) { sub(/^[^:]*: /, "", line); provides = line }
    }
    if (!keep || (arch != native && arch != "all")) next
    installed[package] = 1
    depends[package] = deps
    if (base) add(package)
    m = split(provides, virt, /, */)
    for (i = 1; i <= m; i++) providers[name(virt[i])] = providers[name(virt[i])] " " package
  }
  END {
    for (head = 1; head <= tail; head++) {
      m = split(depends[queue[head]], groups, /, */)
      for (i = 1; i <= m; i++) if (groups[i] != "") satisfy(groups[i])
    }
    for (p in allowed) print p
  }
' "$work/run-list" "$work/linker-plugins" RS= /var/lib/dpkg/status | sort >"$work/allowed"

# Other packages whose files the build reads only because they are
# present, and which a machine without them does not miss: glibc reads the
# locale aliases; CMake's FindX11, finding Xft's headers, looks up
# fontconfig.pc, which names expat.pc.
cat >>"$work/allowed" <<'LIST'
locales
libfontconfig-dev
libexpat1-dev
LIST

missing=$(awk -F'\t' 'NR == FNR { allowed[$1] = 1; next }
  {
    n = split($2, holders, " ")
    for (i = 1; i <= n; i++) if (holders[i] in allowed) next
    by[$2] = by[$2] "\n    " $1
  }
  END { for (p in by) print "  " substr(p, 2) by[p] }' "$work/allowed" "$work/owners")
if [[ -n $missing ]]; then
  fail "packages-run.txt lacks packages that ./run.sh and the install used (with the files):"$'\n'"$missing"
fi
files=$(wc -l <"$work/owners")
packages=$(cut -f2 "$work/owners" | tr ' ' '\n' | sort -u | grep -c .)
echo "run_list_test: $files system files from $packages packages, all installed by packages-run.txt"
