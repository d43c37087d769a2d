#!/usr/bin/env bash
# Makes DVD program streams (2,048-byte packs, as on a DVD-Video disc) and the elementary
# streams of the video decoder filter's tests.
#
#   make-dvd-streams.sh OUTDIR
#
# For each stream NAME (pal: 720x576, 25 Hz, 16:9, with B pictures; ntsc: 720x480,
# 29.97 Hz, 4:3), ffmpeg's DVD target writes OUTDIR/NAME.vob from lavfi test patterns
# with an AC-3 tone, then:
#   NAME.m2v        the video elementary stream as ffmpeg's demuxer reads it from NAME.vob
#   NAME.video-pts  ffprobe's PTS of each video packet, in stream order, one per line
# OUTDIR/streams.txt lists one stream a line: name width height aspect-x aspect-y frame-period
#
# Elementary streams (ffmpeg's mpeg2video unless said otherwise; the decoder filter decodes as
# the input arrives once more than 229,376 bytes are buffered, so the longer ones go beyond):
#   pal.ffmpeg.yuv  ffmpeg's decoding of pal.vob's video (raw yuv420p, display order)
#   small.m2v       352x288, 25 Hz, 100 frames in GOPs of 12 with B pictures
#   large.m2v       720x576, 25 Hz, 12 frames with B pictures (a size change after small.m2v)
#   yuv422.m2v      352x288 in 4:2:2 (refused by the decoder)
#   pulldown.m2v    mjpegtools' mpeg2enc -p: 96 frames of 352x480 film at 29.97 Hz with
#                   repeat_first_field
#   captions.m2v    small.m2v with DVD line-21 captions after every GOP header
#                   (insert_dvd_captions.py, checked with ffmpeg's caption decoder)
#
# DVD sub-pictures over 2 s of a black 720x576 PAL picture (subtitle.png from
# make_subtitle_png.py, at x 260-459, y 480-519, shown from 0.5 s to 1.52 s):
#   subtitle-spumux.vob  the subtitle muxed by dvdauthor's spumux (sub-picture stream 0x20)
#   subtitle-ffmpeg.vob  the same subtitle decoded and encoded again by ffmpeg's dvdsub encoder
#   subtitle-mask.gray   ffmpeg's rendering of the spumux subtitle with an all-white palette over
#                        black: one 720x576 grey picture, 255 where the subtitle draws, else 0
#
# Every output is bit-exact for given tool versions, so it is made again only when this
# script, the caption writer or a tool changes (OUTDIR/made-by records what made it).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make-dvd-streams.sh OUTDIR}
for tool in ffmpeg ffprobe mpeg2enc python3 spumux; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see deps/debian.txt)" >&2; exit 1; }
done
mkdir -p "$out"
cd "$out"

made_by=$( {
    sha256sum "$here/make-dvd-streams.sh" "$here/insert_dvd_captions.py" "$here/make_subtitle_png.py" | cut -d' ' -f1
    dpkg-query -W -f '${Version}\n' dvdauthor 2>/dev/null || true
    ffmpeg -hide_banner -version | head -n1
    dpkg-query -W -f '${Version}\n' mjpegtools 2>/dev/null || true
} )
if [[ -f made-by && "$(cat made-by)" == "$made_by" ]]; then
    echo "DVD streams in $out are up to date"
    exit 0
fi
rm -f -- made-by *.vob *.m2v *.video-pts *.yuv *.y4m *.gray *.png *.xml *.log streams.txt

ff() { ffmpeg -hide_banner -nostdin -loglevel error -y -fflags +bitexact "$@"; }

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

# elementary NAME SIZE FRAMES ENCODER-OPTIONS...
elementary() {
    local name=$1 size=$2 frames=$3
    shift 3
    ff -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" -c:v mpeg2video -threads 1 \
        -flags +bitexact "$@" -f mpeg2video "$name.m2v"
}

pulldown() {
    ff -f lavfi -i "testsrc2=size=352x480:rate=24000/1001" -frames:v 96 -pix_fmt yuv420p \
        -f yuv4mpegpipe pulldown.y4m
    mpeg2enc -v 0 -f 3 -b 4000 -p -n n -a 2 -o pulldown.m2v < pulldown.y4m 2>/dev/null
    rm -f pulldown.y4m
}

captions() {
    elementary small 352x288 100 -g 12 -bf 2 -q:v 3
    python3 "$here/insert_dvd_captions.py" small.m2v captions.m2v
}

subtitles() {
    python3 "$here/make_subtitle_png.py" subtitle.png
    cat > subtitle.xml <<'XML'
<subpictures>
  <stream>
    <spu start="00:00:00.50" end="00:00:01.52" image="subtitle.png" xoffset="260" yoffset="480"/>
  </stream>
</subpictures>
XML
    ff -f lavfi -i "color=black:size=720x576:rate=25" -t 2 -target pal-dvd -aspect 4:3 -threads 1 subtitle-video.vob
    # spumux talks on stderr even when all is well: its words are shown only when it fails.
    VIDEO_FORMAT=PAL spumux -s 0 subtitle.xml < subtitle-video.vob > subtitle-spumux.vob 2> spumux.log ||
        { cat spumux.log >&2; exit 1; }
    ff -canvas_size 720x576 -i subtitle-spumux.vob -map 0:v -map 0:s -c:v copy -c:s dvdsub -f dvd \
        subtitle-ffmpeg.vob
    local white
    white=$(printf 'ffffff,%.0s' {1..16})
    ff -palette "${white%,}" -i subtitle-spumux.vob -filter_complex \
        "color=black:size=720x576:rate=25:duration=2[bg];[bg][0:s:0]overlay,format=gray,select=eq(n\\,10)" \
        -frames:v 1 -f rawvideo subtitle-mask.gray
    rm -f subtitle-video.vob subtitle.png subtitle.xml spumux.log
}

jobs_started=()
background() { "$@" & jobs_started+=($!); }
background dvd_stream pal pal-dvd 720x576 25 3 16:9 400000 -bf 2
background dvd_stream ntsc ntsc-dvd 720x480 30000/1001 2 4:3 333667
background elementary large 720x576 12 -bf 2
background elementary yuv422 352x288 12 -pix_fmt yuv422p
background pulldown
background captions
background subtitles
for job in "${jobs_started[@]}"; do
    wait "$job"
done
ff -i pal.vob -map 0:v -pix_fmt yuv420p -f rawvideo pal.ffmpeg.yuv
sort -o streams.txt streams.txt
echo "$made_by" > made-by
echo "made $(wc -l < streams.txt) DVD streams and the elementary streams in $out"
