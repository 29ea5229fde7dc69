#!/usr/bin/env bash
# Runs a font_fuzzer build in the folder WORK, from DejaVu Sans (REFERENCE),
# the made seed fonts (in MADE) and the regression files (in REGRESSIONS):
#   run_font_fuzzer.sh replay   FUZZER MADE REFERENCE WORK REGRESSIONS
#     runs every made font, DejaVu Sans and every regression file once;
#   run_font_fuzzer.sh fuzz     FUZZER MADE REFERENCE WORK REGRESSIONS SECONDS
#     fuzzes for SECONDS with the dictionary of table tags, from a fixed
#     random seed, so that a failure can be run again;
#   run_font_fuzzer.sh campaign FUZZER MADE REFERENCE WORK REGRESSIONS SECONDS
#     explores for SECONDS in libFuzzer's fork mode, which keeps fuzzing
#     after a finding, from the corpus earlier campaigns left in WORK/corpus
#     (scripts/checks/fuzz-campaign.sh), its log in WORK/log.
# A crash, a sanitizer report, a leak, an input that takes over 5 s, or an
# input whose font path holds more memory than the bound fails replay and
# fuzz; the input is left in WORK as crash-*, leak-*, timeout-* or oom-*.
set -euo pipefail
mode=$1 fuzzer=$2 made=$3 reference=$4 work=$5 regressions=$6
dict=$(dirname "$0")/font.dict
export DATECOLOR_REFERENCE_FONT=$reference
unset DISPLAY

# The campaigns keep their corpus from one to the next; the tests start
# afresh.
[[ $mode == campaign ]] || rm -rf "$work"
rm -rf "$work/seeds"
mkdir -p "$work/seeds" "$work/corpus"
cp "$reference" "$made"/seed-* "$work/seeds/"
limits=(-timeout=5 -rss_limit_mb=2048 -artifact_prefix="$work/")

case $mode in
replay)
  exec "$fuzzer" "${limits[@]}" -runs=0 "$work/seeds" "$made" "$regressions"
  ;;
fuzz)
  exec "$fuzzer" "${limits[@]}" -seed=1 -max_total_time="$7" -dict="$dict" -print_final_stats=1 \
    "$work/corpus" "$work/seeds" "$regressions"
  ;;
campaign)
  exec "$fuzzer" "${limits[@]}" -dict="$dict" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -max_total_time="$7" "$work/corpus" "$work/seeds" "$regressions" 2>"$work/log"
  ;;
*)
  echo "run_font_fuzzer: unknown mode $mode" >&2
  exit 2
  ;;
esac
