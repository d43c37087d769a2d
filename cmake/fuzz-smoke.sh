#!/usr/bin/env bash
# fuzz-smoke.sh <program> <work folder> <seconds> <seed writer or -> <corpus folder>
#
# Runs a fuzz target over its corpus (and the seeds its writer makes in <work folder>/seeds), then,
# for a libFuzzer program (<seconds> above 0), on mutated inputs for <seconds>. New inputs go to a
# scratch folder emptied first, so the committed corpus is never written to; an input that fails is
# saved in the work folder (crash-*, leak-*, timeout-*, oom-*) and named in the output. With
# <seconds> 0 the program is a replay program that takes each input once.
set -euo pipefail
program=$1 work=$2 seconds=$3 writer=$4 corpus=$5
rm -rf "$work/new" "$work/seeds"
mkdir -p "$work/new"
inputs=("$corpus")
if [[ "$writer" != - ]]; then
    mkdir -p "$work/seeds"
    "$writer" "$work/seeds" > /dev/null
    inputs+=("$work/seeds")
fi
if [[ "$seconds" -eq 0 ]]; then
    exec "$program" "${inputs[@]}"
fi
exec "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/new" "${inputs[@]}"
