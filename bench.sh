#!/usr/bin/env bash
# Builds datecolor in Release and measures, on its own Xvfb, the cost of a
# frame, the heap allocations per frame, start-up time, peak memory and the
# latency from a release to the frame showing it under 60 Hz flips, each
# next to a baseline measured in the same run. Prints one table of medians
# and exits 1 if a target is missed. BENCH_ROUNDS sets the rounds (default 9).
set -euo pipefail
cd "$(dirname "$0")"
cores=$(nproc)
scripts/install-deps.sh packages-run.txt packages-test.txt
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DDATECOLOR_BENCH=ON >/dev/null
cmake --build build-release -j"$cores" >/dev/null

# An X server of our own, on whichever display number is free, with room
# for the window at scale 2.
# shellcheck disable=SC2312 # the empty substitution only lends its pipe
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
read -r -t 20 -u "$fd" number
export DISPLAY=":$number"

# Odd fonts made from DejaVu Sans and from nothing, for the start with the
# slowest font that the program accepts.
/usr/bin/python3 tests/lab/make-test-fonts.py build-release/made-fonts >/dev/null

cd build-release # where the font is staged
# Each benchmark's KEY=VALUE lines, taken one by one so that a benchmark
# that fails ends the run.
measures=$(./bench/frame_bench)
measures+=$'\n'$(./bench/frame_bench 2 | sed 's/^/x2_/')
measures+=$'\n'$(./bench/startup_bench ./bench/datecolor_probe ./bench/minimal_start made-fonts/*.ttf \
  made-fonts/*.otf)
measures+=$'\n'$(./bench/latency_bench ./bench/datecolor_probe)
declare -A m
while IFS='=' read -r key value; do [[ -z $key ]] || m[$key]=$value; done <<<"$measures"

missed=0
# check VALUE OP LIMIT: sets result to ok or MISSED and counts misses.
check() {
  if awk -v v="$1" -v l="$3" "BEGIN { exit !(v $2 l) }"; then result=ok; else
    result=MISSED
    missed=$((missed + 1))
  fi
}

row() { printf '| %-46s | %10s | %10s | %6s | %-8s | %-6s |\n' "$@"; }
# ratio A B: A / B to three places.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
renderer=$(glxinfo 2>/dev/null | sed -n 's/^OpenGL renderer string: //p' || true)
cpu_ratio=$(ratio "${m[real_cpu_us]}" "${m[replay_cpu_us]}")
font_peak_ratio=$(ratio "${m[slowest_font_peak_kib]}" "${m[datecolor_peak_kib]}")
latency_ratio=$(ratio "${m[latency_moved_ms]}" "${m[latency_still_ms]}")
echo "datecolor benchmarks: medians of ${BENCH_ROUNDS:-9} rounds on $cores cores, Xvfb with Mesa $renderer"
row "measure" "datecolor" "baseline" "ratio" "target" "result"
row "----------------------------------------------" "----------" "----------" "------" "--------" "------"
check "${m[real_vs_replay]}" '>=' 0.95
row "frames/s vs the same Allegro calls replayed" "${m[real_fps]}" "${m[replay_fps]}" \
  "${m[real_vs_replay]}" ">= 0.95" "$result"
row "frames/s vs a clear-and-flip floor" "${m[real_fps]}" "${m[floor_fps]}" \
  "${m[real_vs_floor]}" "-" "-"
check "${m[x2_real_vs_replay]}" '>=' 0.95
row "frames/s at scale 2 vs the same calls replayed" "${m[x2_real_fps]}" "${m[x2_replay_fps]}" \
  "${m[x2_real_vs_replay]}" ">= 0.95" "$result"
row "CPU us/frame apart from the flip (vs replay)" "${m[real_cpu_us]}" "${m[replay_cpu_us]}" \
  "$cpu_ratio" "-" "-"
check "${m[real_allocs_own]}" '==' 0
row "heap allocations/frame, own code" "${m[real_allocs_own]}" "-" "-" "0" "$result"
row "heap allocations/frame, all code (vs replay)" "${m[real_allocs_all]}" "${m[replay_allocs_all]}" \
  "-" "-" "-"
check "${m[drawn_startup_ratio]}" '<=' 1.10
row "start-up ms (vs minimal + one text, one rect)" "${m[datecolor_startup_ms]}" \
  "${m[minimal_drawn_startup_ms]}" "${m[drawn_startup_ratio]}" "<= 1.10" "$result"
check "${m[drawn_peak_ratio]}" '<=' 1.03
row "peak KiB (vs minimal + one text, one rect)" "${m[datecolor_steady_peak_kib]}" \
  "${m[minimal_drawn_peak_kib]}" "${m[drawn_peak_ratio]}" "<= 1.03" "$result"
# Against the minimal program that draws nothing, without a target: llvmpipe
# compiling the shaders for the first textured and untextured draws makes
# the difference, and any program that draws text and shapes pays it.
row "start-up ms (vs bare minimal)" "${m[datecolor_startup_ms]}" "${m[minimal_startup_ms]}" \
  "${m[startup_ratio]}" "-" "-"
row "peak KiB (vs bare minimal)" "${m[datecolor_steady_peak_kib]}" "${m[minimal_peak_kib]}" \
  "${m[peak_ratio]}" "-" "-"
# Any font the program accepts starts it within twice DejaVu Sans's time
# plus one second.
font_limit=$(awk -v d="${m[datecolor_startup_ms]}" 'BEGIN { printf "%.1f", 2 * d + 1000 }')
check "${m[slowest_font_startup_ms]}" '<=' "$font_limit"
row "start-up ms, slowest odd font (vs DejaVu Sans)" "${m[slowest_font_startup_ms]}" \
  "${m[datecolor_startup_ms]}" "${m[slowest_font_ratio]}" "<= 2x+1s" "$result"
row "  that font: ${m[slowest_font]}" "" "" "" "" ""
row "  its peak KiB at its first frame (vs DejaVu)" "${m[slowest_font_peak_kib]}" \
  "${m[datecolor_peak_kib]}" \
  "$font_peak_ratio" "-" "-"
check "${m[latency_still_frames]}" '<=' 2
row "release to frame, 60 Hz flips, no motion: ms" "${m[latency_still_ms]}" "-" "-" "-" "-"
row "  the same in frames" "${m[latency_still_frames]}" "-" "-" "<= 2" "$result"
check "${m[latency_moved_frames]}" '<=' 2
row "release to frame after 2 s of motion: ms" "${m[latency_moved_ms]}" "${m[latency_still_ms]}" \
  "$latency_ratio" "-" "-"
row "  the same in frames" "${m[latency_moved_frames]}" "${m[latency_still_frames]}" "-" "<= 2" "$result"
((missed == 0)) || { echo "$missed target(s) missed"; exit 1; }
