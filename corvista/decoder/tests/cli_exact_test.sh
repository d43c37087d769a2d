#!/usr/bin/env bash
# cli_exact_test.sh STREAM_DIR DECODER: the command-line decoder's raw output for every
# exact-tier stream must be byte-identical to ffmpeg's (frames, order, cropping, plane layout).
set -euo pipefail
dir=$1 decoder=$2
count=0
while read -r name tier _; do
    [[ $tier == exact ]] || continue
    "$decoder" "$dir/$name.m2v" - | cmp - "$dir/$name.ffmpeg.yuv"
    count=$((count + 1))
done < "$dir/streams.txt"
[[ $count -gt 0 ]] || { echo "no exact-tier streams in $dir/streams.txt" >&2; exit 1; }
echo "$count streams identical"
