#!/usr/bin/env bash
# fuzz-smoke.sh <libFuzzer program> <work folder> <seconds> <corpus folder>
#
# Runs a libFuzzer program over its corpus and then on mutated inputs for <seconds>. New inputs go
# to a scratch folder emptied first, so the committed corpus is never written to; an input that
# fails is saved in the work folder (crash-*, leak-*, timeout-*, oom-*) and named in the output.
set -euo pipefail
program=$1 work=$2 seconds=$3 corpus=$4
rm -rf "$work/new"
mkdir -p "$work/new"
exec "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/new" "$corpus"
