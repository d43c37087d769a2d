# The part the MPEG-2 bench scripts share (sourced, not run): a Release build of our decoder in
# its own build folder, the bench stream in memory, and timing helpers.
#
# The stream: 720x576 interlaced from ffmpeg (GOP 12, 2 B pictures, about 8.5 Mbit/s, 1,000
# pictures), in /dev/shm when it can be.
# Environment: RUNS (5), BENCH_CORE (the last core), BUILD_DIR (build-mpeg2-bench), JOBS (4),
# SOURCE (the lavfi source of the stream, before interlacing).
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${RUNS:-5}
core=${BENCH_CORE:-$(($(nproc) - 1))}
build=${BUILD_DIR:-$root/build-mpeg2-bench}
source=${SOURCE:-testsrc2=size=720x576:rate=50}
pictures=1000

# require_tools TOOL...: every tool is on PATH.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool (see deps/debian.txt)" >&2; exit 1; }
    done
}

# prepare_bench: builds the decoder ($ours) and makes the stream ($stream, $bytes); the stream's
# folder goes when the script ends.
prepare_bench() {
    require_tools cmake ninja ffmpeg taskset
    echo "building the Release decoder in $build"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF \
        -DWARNINGS_AS_ERRORS=OFF >/dev/null
    cmake --build "$build" --target corvista_mpeg2dec --parallel "${JOBS:-4}" >/dev/null
    ours=$build/bin/corvista-mpeg2dec

    local memory=/dev/shm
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
    local shown
    shown=$("$ours" --stats --null "$stream" 2>&1 | sed -n 's/.*frames shown \([0-9]*\).*/\1/p')
    if [[ $shown != "$pictures" ]]; then
        echo "our decoder showed ${shown:-no} pictures of $pictures" >&2
        exit 1
    fi
}

# user_seconds COMMAND...: user CPU seconds of one run on the bench core.
user_seconds() {
    local TIMEFORMAT=%3U
    { time taskset -c "$core" "$@" >/dev/null 2>&1; } 2>&1
}

median() { tr ' ' '\n' <<< "$1" | grep . | sort -n | sed -n "$(((runs + 1) / 2))p"; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

# print_stream_line: what was decoded, and on which core.
print_stream_line() {
    printf '\nstream: 720x576 interlaced, GOP 12, 2 B pictures, %d pictures, %.2f Mbit/s\n' \
        "$pictures" "$(calc "$bytes * 8 / ($pictures / 25) / 1000000")"
    printf 'median of %d runs on core %s\n\n' "$runs" "$core"
}
