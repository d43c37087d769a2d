#!/usr/bin/env bash
# The collector's POP3 server under load, beside Dovecot with the same mail, in one run.
#
#   bench/postkeep_pop3_bench.sh        (as root: it runs itself inside tests/peers/netns-run)
#
# Builds postkeep-headless in BUILD_DIR (default build, Release when it configures it), fills
# USERS users (200) with MESSAGES messages (20) of 10 KB each, for postkeep-headless on
# 127.0.0.1:110 and for Dovecot on 127.0.0.2:110, then drives one concurrent session per user
# against each (bench/pop3_load.py: STAT, LIST, UIDL, RETR and DELE of every message, QUIT).
# Then it times one 50 MB RETR (curl) from each. Reports errors, wall time, the 99th percentile
# of the session times, the server's peak RSS, how soon its threads and open files are back to
# their idle count, and the RSS growth of the big RETR. Last line:
#   pop3 load: 200 sessions, errors E, wall W s, p99 P s, rss R MB, dovecot wall D s, 50MB retr T s
set -euo pipefail
export LC_ALL=C

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-build}
[[ $build = /* ]] || build=$root/$build
users=${USERS:-200}
messages=${MESSAGES:-20}

if [[ "${SUITE_IN_NETNS:-}" != 1 ]]; then
    for tool in cmake ninja curl dovecot /usr/bin/python3; do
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
work=$(mktemp -d "${TMPDIR:-/tmp}/pop3-bench.XXXXXX")
chmod 0711 "$work" # Dovecot's mail processes pass through it to their mail
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    "$root/tests/peers/peer-stop" "$work/dovecot" >/dev/null 2>&1 || true
    [[ -n ${KEEP_WORK:-} ]] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

echo "filling $users users x $messages messages of 10 KB, and one 50 MB message"
mkdir -p "$work/home" "$work/dir" "$work/dovecot"
for ((i = 1; i <= users; i++)); do echo "user$i:pass$i"; done > "$work/load-users"
{ cat "$work/load-users"; echo "big:bigpass"; } > "$work/dovecot/users"
"$headless" --home "$work/home" --dir "$work/dir" --users-from "$work/dovecot/users"
/usr/bin/python3 - "$work" "$users" "$messages" <<'PY'
import os, sys
work, users, messages = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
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
def put(name, number, text):
    ours = os.path.join(work, "home", "MailDB", name, "qm%010d.msg" % number)
    with open(ours, "wb") as out:
        out.write(text)
    new = os.path.join(work, "dovecot", "mail", name, "Maildir", "new")
    os.makedirs(new, exist_ok=True)
    with open(os.path.join(new, "%d.M%dP1.bench" % (number, number)), "wb") as out:
        out.write(text)
for user in range(1, users + 1):
    for number in range(1, messages + 1):
        put("user%d" % user, number, message("message %d of user %d" % (number, user), 10240))
put("big", 1, message("big", 50 * 1024 * 1024))
PY

"$headless" --home "$work/home" --dir "$work/dir" --serve 127.0.0.1:110 > "$work/headless.out" 2> "$work/headless.err" &
server_pid=$!
for ((i = 0; i < 200; i++)); do
    grep -q "^serving on" "$work/headless.out" 2>/dev/null && break
    sleep 0.05
done
grep -q "^serving on" "$work/headless.out" || { cat "$work/headless.err" >&2; exit 1; }
"$root/tests/peers/dovecot-peer" "$work/dovecot" --address 127.0.0.2 --pop3-port 110 --imap-port 0 \
    --config-line "default_process_limit = 1000" --config-line "default_client_limit = 4000" >/dev/null

threads() { ls "/proc/$server_pid/task" | wc -l; }
files() { ls "/proc/$server_pid/fd" | wc -l; }
kb() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$server_pid/status"; }
cpu() { # user and system CPU seconds of the server so far
    awk -v tick="$(getconf CLK_TCK)" '{ printf "%.2f %.2f", $14 / tick, $15 / tick }' "/proc/$server_pid/stat"
}
idle_threads=$(threads)
idle_files=$(files)
cpu_before=$(cpu)

echo "postkeep-headless: $users concurrent sessions"
ours=$(/usr/bin/python3 "$root/bench/pop3_load.py" 127.0.0.1 110 "$work/load-users" "$messages")
echo "  $ours"
back_after=
for ((i = 0; i <= 100; i++)); do
    if [[ $(threads) == "$idle_threads" && $(files) == "$idle_files" ]]; then
        back_after=$(awk -v n="$i" 'BEGIN { printf "%.2f", n * 0.01 }')
        break
    fi
    sleep 0.01
done
rss_mb=$(awk -v kb="$(kb VmHWM)" 'BEGIN { printf "%.1f", kb / 1024 }')
read -r user_before system_before <<< "$cpu_before"
read -r user_after system_after <<< "$(cpu)"
echo "  server cpu: user $(awk -v a="$user_after" -v b="$user_before" 'BEGIN { printf "%.2f", a - b }') s," \
    "system $(awk -v a="$system_after" -v b="$system_before" 'BEGIN { printf "%.2f", a - b }') s"
echo "  peak rss ${rss_mb} MB; threads $idle_threads and open files $idle_files again after ${back_after:-more than 1} s"

echo "dovecot: $users concurrent sessions"
theirs=$(/usr/bin/python3 "$root/bench/pop3_load.py" 127.0.0.2 110 "$work/load-users" "$messages")
echo "  $theirs"

retr_time() { # HOST: seconds of one RETR of the 50 MB message into /dev/null
    local start end
    start=$(date +%s.%N)
    curl -sS --max-time 120 -u big:bigpass -o /dev/null "pop3://$1/1"
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
echo 5 > "/proc/$server_pid/clear_refs" # the peak RSS starts again from now
rss_before=$(kb VmRSS)
ours_retr=$(retr_time 127.0.0.1)
growth_mb=$(awk -v a="$(kb VmHWM)" -v b="$rss_before" 'BEGIN { printf "%.1f", (a - b) / 1024 }')
theirs_retr=$(retr_time 127.0.0.2)
echo "50 MB RETR: postkeep-headless ${ours_retr} s (rss growth ${growth_mb} MB), dovecot ${theirs_retr} s"

read -r _ _ _ errors _ wall _ p99 _ <<< "$ours"
read -r _ _ _ _ _ dovecot_wall _ _ <<< "$theirs"
echo "targets: 0 errors, p99 <= 1 s, wall <= 3 s, rss <= 64 MB, idle again within 1 s, 50 MB RETR <= 1 s with rss growth <= 16 MB"
echo "pop3 load: $users sessions, errors $errors, wall $wall s, p99 $p99 s, rss $rss_mb MB, dovecot wall $dovecot_wall s, 50MB retr $ours_retr s"
