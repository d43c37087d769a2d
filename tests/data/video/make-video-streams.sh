#!/usr/bin/env bash
# Makes the MPEG-2 video conformance streams and their reference decodings.
#
#   make-video-streams.sh OUTDIR SYNTAX_WRITER
#
# Streams come from Debian's encoders (ffmpeg's mpeg2video, mjpegtools' mpeg2enc) and from
# our syntax writer (SYNTAX_WRITER OUTDIR writes <name>.m2v for syntax no encoder makes).
# Every stream is decoded by both references: ffmpeg (<name>.ffmpeg.yuv, raw yuv420p) and
# libmpeg2's mpeg2dec (<name>.mpeg2dec.pgm). OUTDIR/streams.txt lists one stream a line:
#   name tier width height features
# tier: exact (identical to both references), intra (I pictures only), inter, or cut (an
# inter stream that starts at an open GOP: libmpeg2 also shows the leading B pictures that
# lack their forward reference, ffmpeg and we drop them);
# features: comma-separated syntax counters the stream must exercise (see SyntaxCounts).
# Encoders and reference decoders run in parallel; the whole run takes 10 to 20 seconds.
set -euo pipefail
export LC_ALL=C  # byte-wise grep for start codes

out=${1:?usage: make-video-streams.sh OUTDIR SYNTAX_WRITER}
writer=${2:?usage: make-video-streams.sh OUTDIR SYNTAX_WRITER}
for tool in ffmpeg mpeg2enc mpeg2dec; do
    command -v "$tool" >/dev/null || { echo "missing $tool (see deps/debian.txt)" >&2; exit 1; }
done
mkdir -p "$out"
cd "$out"
rm -f -- *.m2v *.yuv *.pgm streams.txt

ff() { ffmpeg -hide_banner -nostdin -loglevel error -y "$@"; }

# Sources: lavfi test patterns with motion; interlaced ones weave two moments per frame.
progressive="testsrc2=size=352x288:rate=25"
interlaced_tff="testsrc2=size=352x288:rate=50,tinterlace=mode=interleave_top,setfield=tff"
interlaced_bff="testsrc2=size=352x288:rate=50,tinterlace=mode=interleave_bottom,setfield=bff"
# A window sliding fast over a larger pattern: long motion vectors, large f_codes.
fast_pan="testsrc2=size=1024x576:rate=25,crop=352:288:'min(t*600,600)':'min(t*250,280)'"

list() { echo "$*" >> streams.txt; }
jobs_started=()
background() { "$@" & jobs_started+=($!); }

# ffmpeg_stream NAME TIER FEATURES FRAMES SOURCE ENCODER-OPTIONS...
ffmpeg_stream() {
    local name=$1 tier=$2 features=$3 frames=$4 source=$5
    shift 5
    background ff -f lavfi -i "$source" -frames:v "$frames" -c:v mpeg2video -threads 1 "$@" \
        -f mpeg2video "$name.m2v"
    list "$name $tier 352 288 $features"
}

# mpeg2enc_stream NAME TIER FEATURES FRAMES SOURCE WIDTH HEIGHT FIELD-ORDER MPEG2ENC-OPTIONS...
mpeg2enc_stream() {
    local name=$1 tier=$2 features=$3 frames=$4 source=$5 width=$6 height=$7 order=$8
    shift 8
    encode() {
        ff -f lavfi -i "$source" -frames:v "$frames" -field_order "$order" -pix_fmt yuv420p \
            -f yuv4mpegpipe "$name.y4m"
        mpeg2enc -v 0 -f 3 "$@" -o "$name.m2v" < "$name.y4m" 2>/dev/null
        rm -f "$name.y4m"
    }
    background encode "$@"
    list "$name $tier $width $height $features"
}

matrix_intra="8,16,19,22,26,27,29,34,16,16,22,24,27,29,34,37,19,22,26,27,29,34,34,38,22,22,26,27,29,34,37,40,22,26,27,29,32,35,40,48,26,27,29,32,35,40,48,58,26,27,29,34,38,46,56,69,27,29,35,38,46,56,69,83"
matrix_flat="12,14,16,18,20,22,24,26,14,16,18,20,22,24,26,28,16,18,20,22,24,26,28,30,18,20,22,24,26,28,30,32,20,22,24,26,28,30,32,34,22,24,26,28,30,32,34,36,24,26,28,30,32,34,36,38,26,28,30,32,34,36,38,40"
matrix_steep="8,10,14,20,28,38,50,64,10,14,20,28,38,50,64,80,14,20,28,38,50,64,80,98,20,28,38,50,64,80,98,118,28,38,50,64,80,98,118,140,38,50,64,80,98,118,140,164,50,64,80,98,118,140,164,190,64,80,98,118,140,164,190,218"

# --- Intra tier: I pictures only ---------------------------------------------------------
ffmpeg_stream intra-progressive intra - 8 "$progressive" -g 1 -q:v 4
ffmpeg_stream intra-vlc-alternate-scan intra intra_vlc_pictures,alternate_scan_pictures,field_dct 8 \
    "$interlaced_tff" -g 1 -q:v 3 -intra_vlc 1 -alternate_scan 1 -flags +ildct -top 1
ffmpeg_stream intra-dc9 intra high_dc_precision_pictures 6 "$progressive" -g 1 -q:v 2 -dc 9
ffmpeg_stream intra-dc10-nonlinear intra high_dc_precision_pictures,non_linear_quantiser_pictures 6 \
    "$progressive" -g 1 -q:v 3 -dc 10 -non_linear_quant 1 -qmax 28
ffmpeg_stream intra-dc11 intra high_dc_precision_pictures 6 "$progressive" -g 1 -q:v 2 -dc 11 \
    -profile:v 1 -level:v 4
ffmpeg_stream intra-matrix intra loaded_matrices 8 "$progressive" -g 1 -q:v 5 \
    -intra_matrix "$matrix_steep"

# --- Inter tier --------------------------------------------------------------------------
ffmpeg_stream inter-closed-gop inter bidirectional,skipped_macroblocks 30 "$progressive" \
    -g 12 -bf 2 -b:v 1500k -flags +cgop -sc_threshold 1000000000
ffmpeg_stream inter-open-gop inter bidirectional 30 "$progressive" -g 9 -bf 2 -b:v 1200k
ffmpeg_stream inter-interlaced-tff inter field_dct,field_prediction,alternate_scan_pictures 24 \
    "$interlaced_tff" -g 12 -bf 2 -b:v 3000k -flags +ildct+ilme -top 1 -alternate_scan 1
ffmpeg_stream inter-interlaced-bff inter field_dct,field_prediction 24 \
    "$interlaced_bff" -g 12 -bf 2 -b:v 3000k -flags +ildct+ilme -top 0
ffmpeg_stream inter-nonlinear-intravlc-dc10 inter non_linear_quantiser_pictures,intra_vlc_pictures,high_dc_precision_pictures 24 \
    "$progressive" -g 12 -bf 2 -q:v 4 -non_linear_quant 1 -qmax 28 -intra_vlc 1 -dc 10
ffmpeg_stream inter-matrices inter loaded_matrices 24 "$progressive" -g 12 -bf 2 -b:v 1500k \
    -intra_matrix "$matrix_intra" -inter_matrix "$matrix_flat"
ffmpeg_stream inter-mid-row-slices inter mid_row_slices,skipped_macroblocks 24 "$progressive" \
    -g 12 -bf 2 -b:v 2000k -ps 700
ffmpeg_stream inter-large-fcode inter large_f_code_pictures 24 "$fast_pan" -g 12 -bf 2 -b:v 4000k \
    -me_range 128
mpeg2enc_stream inter-mpeg2enc-dual-prime inter dual_prime,field_dct 20 "$interlaced_tff" \
    352 288 tt -b 4000 -I 1 --dualprime-mpeg2 -R 0 -g 10 -G 10
mpeg2enc_stream inter-mpeg2enc-pulldown inter repeat_first_field_pictures 24 \
    "testsrc2=size=352x480:rate=24000/1001" 352 480 progressive -b 3000 -p -n n -g 12 -G 12

# --- Exact tier: the syntax writer -------------------------------------------------------
"$writer" . | while read -r name width height; do
    case $name in
        writer-field-pictures) features=field_pictures,prediction_16x8,dual_prime,field_prediction ;;
        writer-frame-pictures) features=field_prediction,dual_prime,field_dct,concealment_vectors ;;
        writer-mixed-matrices) features=quant_matrix_extensions,loaded_matrices,field_pictures ;;
        writer-progressive-wide) features=address_escapes,skipped_macroblocks ;;
        writer-tall) features=- ;;  # 2,816 lines: slice_vertical_position_extension
        *) features=dual_prime ;;
    esac
    list "$name exact $width $height $features"
done

for job in "${jobs_started[@]}"; do wait "$job"; done

# The open-GOP stream from its second sequence header on.
second=$(grep -obUaP '\x00\x00\x01\xb3' inter-open-gop.m2v | sed -n 2p | cut -d: -f1)
tail -c +$((second + 1)) inter-open-gop.m2v > cut-open-gop.m2v
list "cut-open-gop cut 352 288 bidirectional"

# Raw elementary streams from ffmpeg end without sequence_end_code; libmpeg2 needs it to
# show the last pictures, and a complete stream has one.
for f in *.m2v; do
    if [[ $(tail -c 4 "$f" | od -An -tx1 | tr -d ' \n') != 000001b7 ]]; then
        printf '\x00\x00\x01\xb7' >> "$f"
    fi
done

# Reference decodings, in parallel.
reference() {
    local name=${1%.m2v}
    ffmpeg -hide_banner -nostdin -loglevel error -y -threads 1 -i "$1" -f rawvideo -pix_fmt yuv420p \
        -fps_mode passthrough "$name.ffmpeg.yuv"
    mpeg2dec -o pgmpipe "$1" > "$name.mpeg2dec.pgm" 2>/dev/null
}
export -f reference
ls *.m2v | xargs -P "$(nproc)" -I{} bash -c 'reference "$1"' _ {}
sort -o streams.txt streams.txt
echo "made $(wc -l < streams.txt) streams in $out"
