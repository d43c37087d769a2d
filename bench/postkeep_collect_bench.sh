#!/usr/bin/env bash
# The collector's runs against Dovecot, beside mpop fetching the same mailbox, in one run.
#
#   bench/postkeep_collect_bench.sh     (as root: it runs itself inside tests/peers/netns-run)
#
# Builds postkeep-headless in BUILD_DIR (default build, Release when it configures it). Dovecot on
# 127.0.0.1:110 holds a mailbox of 1,000 messages of 5 KB and one of a single 50 MB message. mpop
# first fetches the 1,000 into a maildir (keeping them on the server), then `postkeep-headless
# --collect-once` collects each mailbox in a run of its own (every message stored with fsync, then
# deleted on the server). The RSS growth is the peak RSS of the 50 MB run less that of a run over an
# empty mailbox. Last line:
#   collect: 1000 msgs T1 s, 50MB T2 s, rss growth R MB, mpop M s
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
[[ $build = /* ]] || build=$root/$build

if [[ "${SUITE_IN_NETNS:-}" != 1 ]]; then
    for tool in cmake ninja dovecot mpop /usr/bin/python3; do
        command -v "$tool" >/dev/null || { echo "missing $tool (see deps/debian.txt)" >&2; exit 1; }
    done
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
    fi
    cmake --build "$build" --target postkeep_headless --parallel "${JOBS:-3}" >/dev/null
    exec "$root/tests/peers/netns-run" "$0" "$@"
fi

headless=$build/bin/postkeep-headless
work=$(mktemp -d "${TMPDIR:-/tmp}/collect-bench.XXXXXX")
chmod 0711 "$work" # Dovecot's mail processes pass through it to their mail
cleanup() {
    "$root/tests/peers/peer-stop" "$work/dovecot" >/dev/null 2>&1 || true
    [[ -n ${KEEP_WORK:-} ]] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

echo "filling Dovecot: 1000 messages of 5 KB, one of 50 MB"
mkdir -p "$work/dovecot"
printf '%s\n' many:pw-many big:pw-big empty:pw-empty > "$work/dovecot/users"
/usr/bin/python3 - "$work/dovecot/mail" <<'PY'
import os, sys
mail = sys.argv[1]
def message(subject, size):
    lines = ["From: sender@example.org", "To: someone@example.org", "Subject: " + subject, ""]
    body = size - sum(len(line) + 2 for line in lines)
    row = 0
    while body > 0:
        line = ("line %d " % row + "abcdefghijklmnopqrstuvwxyz" * 3)[:74]
        line = line[:max(1, min(74, body - 2))]
        lines.append(line)
        body -= len(line) + 2
        row += 1
    return ("\r\n".join(lines) + "\r\n").encode()
def put(user, number, text):
    new = os.path.join(mail, user, "Maildir", "new")
    os.makedirs(new, exist_ok=True)
    with open(os.path.join(new, "%d.M%dP1.bench" % (1000000000 + number, number)), "wb") as out:
        out.write(text)
for number in range(1, 1001):
    put("many", number, message("message %d" % number, 5 * 1024))
put("big", 1, message("big", 50 * 1024 * 1024))
os.makedirs(os.path.join(mail, "empty", "Maildir", "new"), exist_ok=True)
PY
"$root/tests/peers/dovecot-peer" "$work/dovecot" --address 127.0.0.1 --pop3-port 110 --imap-port 0 >/dev/null

seconds() { awk -v s="$1" -v e="$2" 'BEGIN { printf "%.2f", e - s }'; }

# mpop: the same 1000 messages into a maildir, left on the server for the collector.
mkdir -p "$work/maildir/new" "$work/maildir/cur" "$work/maildir/tmp"
cat > "$work/mpoprc" <<EOF
account default
host 127.0.0.1
port 110
tls off
auth user
user many
password pw-many
keep on
received_header off
uidls_file $work/mpop-uidls
delivery maildir $work/maildir
EOF
chmod 0600 "$work/mpoprc"
start=$(date +%s.%N)
mpop -C "$work/mpoprc" -q
mpop_time=$(seconds "$start" "$(date +%s.%N)")
echo "mpop: $(ls "$work/maildir/new" | wc -l) messages in $mpop_time s"

# One collection run for one account; prints its seconds and its peak RSS in KB.
collect() { # NAME ACCOUNT
    local dir=$work/run-$1
    mkdir -p "$dir/home"
    echo "$1:local-$1 pop3://$2@127.0.0.1:110" > "$dir/users"
    "$headless" --home "$dir/home" --dir "$dir" --users-from "$dir/users"
    local start end hwm=0 pid
    start=$(date +%s.%N)
    "$headless" --home "$dir/home" --dir "$dir" --collect-once 2> "$dir/errors" &
    pid=$!
    while kill -0 "$pid" 2>/dev/null; do
        local now
        now=$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
        [[ -n $now && $now -gt $hwm ]] && hwm=$now
        sleep 0.01
    done
    wait "$pid" || { cat "$dir/errors" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "$(seconds "$start" "$end") $hwm"
}
stored() { ls "$work/run-$1/home/MailDB/$1" | grep -c '\.msg$' || true; }

read -r _ empty_hwm <<< "$(collect empty empty:pw-empty)"
read -r many_time _ <<< "$(collect many many:pw-many)"
echo "postkeep-headless: $(stored many) of 1000 messages in $many_time s"
read -r big_time big_hwm <<< "$(collect big big:pw-big)"
echo "postkeep-headless: $(stored big) message of 50 MB in $big_time s (peak rss $((big_hwm / 1024)) MB," \
    "$((empty_hwm / 1024)) MB for an empty mailbox)"
growth=$(awk -v a="$big_hwm" -v b="$empty_hwm" 'BEGIN { printf "%.1f", (a - b) / 1024 }')
left=$(find "$work/dovecot/mail/many/Maildir" "$work/dovecot/mail/big/Maildir" -type f -path '*/new/*' -o \
    -type f -path '*/cur/*' | wc -l)
echo "left on the server: $left"

echo "targets: 1000 msgs <= 15 s, 50MB <= 3 s with fsync, rss growth <= 16 MB"
echo "collect: 1000 msgs $many_time s, 50MB $big_time s, rss growth $growth MB, mpop $mpop_time s"
