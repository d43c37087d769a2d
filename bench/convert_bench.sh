#!/usr/bin/env bash
# Decoding to YUY2 against ffmpeg's decoding plus swscale, in one run on the stream of
# mpeg2_bench.sh (720x576 interlaced, 1,000 pictures, in memory).
#
#   bench/convert_bench.sh
#
# Runs corvista-mpeg2dec --yuy2 blend --null, corvista-mpeg2dec --yuy2 progressive --null and
# ffmpeg -threads 1 -vf format=yuyv422 -f null, each pinned to one core, RUNS times in turn.
# Prints the median user CPU time of each, pictures per second, and the ratio of our blending
# run to ffmpeg's (target <= 0.75).
#
# Environment: as mpeg2_bench.sh (RUNS, BENCH_CORE, BUILD_DIR, JOBS, SOURCE).
source "$(dirname "$0")/mpeg2_bench_common.sh"

prepare_bench

declare -A times
names=(blend progressive ffmpeg)
for ((run = 1; run <= runs; run++)); do
    times[blend]+="$(user_seconds "$ours" --yuy2 blend --null "$stream") "
    times[progressive]+="$(user_seconds "$ours" --yuy2 progressive --null "$stream") "
    times[ffmpeg]+="$(user_seconds ffmpeg -nostdin -loglevel error -threads 1 -i "$stream" \
        -vf format=yuyv422 -f null -) "
done

print_stream_line
printf '%-24s %8s %12s   %s\n' "decoding to YUY2" "user s" "pictures/s" "all runs"
declare -A medians
for name in "${names[@]}"; do
    medians[$name]=$(median "${times[$name]}")
    case $name in
        ffmpeg) label="ffmpeg + swscale" ;;
        *) label="corvista $name" ;;
    esac
    printf '%-24s %8s %12.0f   %s\n' "$label" "${medians[$name]}" \
        "$(calc "$pictures / ${medians[$name]}")" "${times[$name]}"
done
ratio=$(calc "${medians[blend]} / ${medians[ffmpeg]}")
verdict=$(awk "BEGIN { print ($ratio <= 0.75) ? \"met\" : \"NOT met\" }")
printf '\nratio corvista/ffmpeg: %.3f (target <= 0.75: %s)\n' "$ratio" "$verdict"
