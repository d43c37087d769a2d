#!/usr/bin/env bash
# Makes DVD program streams (2,048-byte packs, as on a DVD-Video disc) for the media-graph
# tests and the player's tests.
#
#   make-dvd-streams.sh OUTDIR
#
# For each stream NAME (pal: 720x576, 25 Hz, 16:9, with B pictures; ntsc: 720x480,
# 29.97 Hz, 4:3), ffmpeg's DVD target writes OUTDIR/NAME.vob from lavfi test patterns
# with an AC-3 tone, then:
#   NAME.m2v        the video elementary stream as ffmpeg's demuxer reads it from NAME.vob
#   NAME.video-pts  ffprobe's PTS of each video packet, in stream order, one per line
# OUTDIR/streams.txt lists one stream a line: name width height aspect-x aspect-y frame-period
set -euo pipefail

out=${1:?usage: make-dvd-streams.sh OUTDIR}
for tool in ffmpeg ffprobe; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see deps/debian.txt)" >&2; exit 1; }
done
mkdir -p "$out"
cd "$out"
rm -f -- *.vob *.m2v *.video-pts streams.txt

ff() { ffmpeg -hide_banner -nostdin -loglevel error -y "$@"; }

# dvd_stream NAME TARGET SIZE RATE SECONDS ASPECT FRAME-PERIOD ENCODER-OPTIONS...
dvd_stream() {
    local name=$1 target=$2 size=$3 rate=$4 seconds=$5 aspect=$6 period=$7
    shift 7
    ff -f lavfi -i "testsrc2=size=$size:rate=$rate" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
        -t "$seconds" -target "$target" -aspect "$aspect" -threads 1 "$@" "$name.vob"
    ff -i "$name.vob" -map 0:v -c copy -f mpeg2video "$name.m2v"
    ffprobe -v error -select_streams v -show_packets -show_entries packet=pts -of csv=p=0 "$name.vob" \
        > "$name.video-pts"
    echo "$name ${size/x/ } ${aspect/:/ } $period" >> streams.txt
}

dvd_stream pal pal-dvd 720x576 25 3 16:9 400000 -bf 2 &
pal=$!
dvd_stream ntsc ntsc-dvd 720x480 30000/1001 2 4:3 333667 &
ntsc=$!
wait "$pal"
wait "$ntsc"
sort -o streams.txt streams.txt
echo "made $(wc -l < streams.txt) DVD streams in $out"
