#!/usr/bin/env bash
# A by-hand campaign of the font fuzzer: fuzzes with one of ./test.sh's
# fuzzer builds for SECONDS (default 3600) from DejaVu Sans, the made seed
# fonts, the regression files and the corpus that earlier campaigns left in
# fuzz-campaign/BUILD_NAME/corpus, then prints libFuzzer's figures and the
# edges covered in each of the program's files and Allegro's TTF addon.
# It runs in libFuzzer's fork mode, which keeps fuzzing after a finding;
# findings are written there as crash-*, leak-*, timeout-* or oom-*.
#   scripts/checks/fuzz-campaign.sh build-fuzz-vendor 3600
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: fuzz-campaign.sh FUZZ_BUILD [SECONDS]}" && pwd)
seconds=${2:-3600}
fuzzer=$build/font_fuzzer
made=$here/build/tests/lab/made-fonts
reference=$here/build/DejaVuSans.ttf
work=$here/fuzz-campaign/$(basename "$build")
for need in "$fuzzer" "$made/made.stamp" "$reference"; do
  [[ -e $need ]] || { echo "fuzz-campaign: $need is missing; run ./test.sh first" >&2; exit 1; }
done

started=$(date -u +%FT%TZ)
"$here/tests/fuzz/run_font_fuzzer.sh" campaign "$fuzzer" "$made" "$reference" "$work" \
  "$here/tests/fuzz/regressions" "$seconds" || true
name=$(basename "$build")
cores=$(nproc)
echo "campaign: $name, started $started, $seconds s on $cores cores (one used)"
# The fork mode's last progress line: executions, coverage, corpus, rate.
grep -E '^#[0-9]+: cov:' "$work/log" | tail -n 1
findings=$(find "$work" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' -o -maxdepth 1 -name 'timeout-*' -o -maxdepth 1 -name 'oom-*' | wc -l)
echo "findings: $findings"

# Coverage of the corpus, per source file: edges covered of the edges in
# functions libFuzzer saw, and in all instrumented functions of the file.
export DATECOLOR_REFERENCE_FONT=$reference
unset DISPLAY
"$fuzzer" -runs=0 -print_coverage=1 "$work/corpus" "$work/seeds" 2>"$work/coverage.log" >/dev/null || true
awk '
  /^(COVERED|UNCOVERED)_FUNC:/ {
    split($5, e, "/"); file = $NF; sub(/:[0-9]+$/, "", file)
    n = split(file, parts, "/"); short = parts[n - 1] "/" parts[n]
    covered[short] += e[1]; total[short] += e[2]
  }
  END {
    for (f in total)
      if (f ~ /(src\/(font_file|screen|date_fields)\.cpp|ttf\/ttf\.c|fuzz\/font_fuzzer\.cpp)$/)
        printf "coverage: %-24s %5d of %5d edges (%.0f%%)\n", f, covered[f], total[f], 100 * covered[f] / total[f]
  }' "$work/coverage.log" | sort
