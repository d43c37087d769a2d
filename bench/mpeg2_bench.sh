#!/usr/bin/env bash
# MPEG-2 decoding speed against libmpeg2 and ffmpeg, in one run on the same stream.
#
#   bench/mpeg2_bench.sh
#
# Builds a Release decoder (no sanitizers) in its own build folder, makes a 720x576
# interlaced stream with ffmpeg (GOP 12, 2 B pictures, about 8.5 Mbit/s, 1,000 pictures) in
# memory (/dev/shm), then decodes it with corvista-mpeg2dec --null, mpeg2dec -o null and
# ffmpeg -threads 1 -f null, each pinned to one core, RUNS times in turn. Prints the median
# user CPU time of each, pictures per second, and the ratio ours / libmpeg2 (target <= 1.25).
#
# Environment: RUNS (5), BENCH_CORE (the last core), BUILD_DIR (build-mpeg2-bench),
# JOBS (4), SOURCE (the lavfi source of the stream, before interlacing).
source "$(dirname "$0")/mpeg2_bench_common.sh"

require_tools mpeg2dec
prepare_bench

declare -A times
names=(corvista libmpeg2 ffmpeg)
for ((run = 1; run <= runs; run++)); do
    times[corvista]+="$(user_seconds "$ours" --null "$stream") "
    times[libmpeg2]+="$(user_seconds mpeg2dec -o null "$stream") "
    times[ffmpeg]+="$(user_seconds ffmpeg -nostdin -loglevel error -threads 1 -i "$stream" -f null -) "
done

print_stream_line
printf '%-10s %8s %12s   %s\n' decoder "user s" "pictures/s" "all runs"
declare -A medians
for name in "${names[@]}"; do
    medians[$name]=$(median "${times[$name]}")
    printf '%-10s %8s %12.0f   %s\n' "$name" "${medians[$name]}" \
        "$(calc "$pictures / ${medians[$name]}")" "${times[$name]}"
done
ratio=$(calc "${medians[corvista]} / ${medians[libmpeg2]}")
verdict=$(awk "BEGIN { print ($ratio <= 1.25) ? \"met\" : \"NOT met\" }")
printf '\nratio corvista/libmpeg2: %.3f (target <= 1.25: %s)\n' "$ratio" "$verdict"
