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
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-5}
core=${BENCH_CORE:-$(($(nproc) - 1))}
build=${BUILD_DIR:-$root/build-mpeg2-bench}
source=${SOURCE:-testsrc2=size=720x576:rate=50}
pictures=1000

for tool in cmake ninja ffmpeg mpeg2dec taskset; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see deps/debian.txt)" >&2; exit 1; }
done

echo "building the Release decoder in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF \
    -DWARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build "$build" --target corvista_mpeg2dec --parallel "${JOBS:-4}" >/dev/null
ours=$build/bin/corvista-mpeg2dec

memory=/dev/shm
[[ -d $memory && -w $memory ]] || memory=${TMPDIR:-/tmp}
work=$(mktemp -d "$memory/mpeg2-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
stream=$work/bench.m2v

echo "making the stream ($pictures pictures of $source, interlaced)"
ffmpeg -hide_banner -nostdin -loglevel error -y \
    -f lavfi -i "$source,tinterlace=mode=interleave_top,setfield=tff" -frames:v "$pictures" \
    -c:v mpeg2video -b:v 8500k -maxrate 9000k -minrate 8000k -bufsize 1835008 \
    -g 12 -bf 2 -sc_threshold 1000000000 -flags +ildct+ilme -top 1 -f mpeg2video "$stream"
# A complete stream ends with sequence_end_code; libmpeg2 holds its last pictures without it.
printf '\x00\x00\x01\xb7' >> "$stream"

bytes=$(stat -c %s "$stream")
shown=$("$ours" --stats --null "$stream" 2>&1 | sed -n 's/.*frames shown \([0-9]*\).*/\1/p')
if [[ $shown != "$pictures" ]]; then
    echo "our decoder showed ${shown:-no} pictures of $pictures" >&2
    exit 1
fi

# user_seconds COMMAND...: user CPU seconds of one run on the bench core.
user_seconds() {
    local TIMEFORMAT=%3U
    { time taskset -c "$core" "$@" >/dev/null 2>&1; } 2>&1
}

declare -A times
names=(corvista libmpeg2 ffmpeg)
for ((run = 1; run <= runs; run++)); do
    times[corvista]+="$(user_seconds "$ours" --null "$stream") "
    times[libmpeg2]+="$(user_seconds mpeg2dec -o null "$stream") "
    times[ffmpeg]+="$(user_seconds ffmpeg -nostdin -loglevel error -threads 1 -i "$stream" -f null -) "
done

median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | sed -n "$(((runs + 1) / 2))p"; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

printf '\nstream: 720x576 interlaced, GOP 12, 2 B pictures, %d pictures, %.2f Mbit/s\n' \
    "$pictures" "$(calc "$bytes * 8 / ($pictures / 25) / 1000000")"
printf 'median of %d runs on core %s\n\n' "$runs" "$core"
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
