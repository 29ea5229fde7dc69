#!/usr/bin/env bash
# Runs a font_fuzzer for the tests, in the folder WORK:
#   replay FUZZER MADE_FONTS REFERENCE WORK [REGRESSIONS]
#     runs every made font, DejaVu Sans and every regression file once;
#   fuzz FUZZER MADE_FONTS REFERENCE WORK SECONDS DICT [REGRESSIONS]
#     fuzzes for SECONDS from DejaVu Sans, the made seed fonts and the
#     regression files, with the dictionary of table tags, from a fixed
#     random seed, so that a failure can be run again; the campaigns
#     (scripts/fuzz-campaign.sh) explore.
# Either fails on a crash, a sanitizer report, a leak, an input that takes
# over 5 s, or an input whose font path holds more memory than the bound;
# the input is left in WORK as crash-*, leak-*, timeout-* or oom-*.
set -euo pipefail
mode=$1 fuzzer=$2 made=$3 reference=$4 work=$5
shift 5
export DATECOLOR_REFERENCE_FONT=$reference
unset DISPLAY
rm -rf "$work" && mkdir -p "$work/seeds" "$work/corpus"
cp "$reference" "$made"/seed-* "$work/seeds/"
limits=(-timeout=5 -rss_limit_mb=2048 -artifact_prefix="$work/")

case $mode in
replay)
  exec "$fuzzer" "${limits[@]}" -runs=0 "$work/seeds" "$made" "$@"
  ;;
fuzz)
  seconds=$1 dict=$2
  shift 2
  exec "$fuzzer" "${limits[@]}" -seed=1 -max_total_time="$seconds" -dict="$dict" -print_final_stats=1 \
    "$work/corpus" "$work/seeds" "$@"
  ;;
*)
  echo "run_font_fuzzer: unknown mode $mode" >&2
  exit 2
  ;;
esac
