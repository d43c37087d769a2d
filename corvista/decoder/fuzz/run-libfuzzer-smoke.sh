#!/usr/bin/env bash
# run-libfuzzer-smoke.sh FUZZER SYNTAX_WRITER WORKDIR: a short libFuzzer run seeded with the
# syntax writer's streams; any crash, sanitizer report or input slower than 10 s fails it.
set -euo pipefail
fuzzer=$1 writer=$2 work=$3
rm -rf "$work"
mkdir -p "$work/corpus" "$work/seeds"
"$writer" --small "$work/seeds" > /dev/null
cd "$work"
exec "$fuzzer" -runs=3000 -timeout=10 -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 corpus seeds
