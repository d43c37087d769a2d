#!/usr/bin/env bash
# Installs what is missing, builds, and starts a program (default: ntg).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"
program=${1:-ntg}
[[ $# -gt 0 ]] && shift
known=(ntg ntg11 postkeep corvista farbeacon)
built=()
for p in "${known[@]}"; do
    [[ -x "$build/bin/$p" ]] && built+=("$p")
done
# The collector's POP3 server listens on port 110 by default; on Linux a normal user's program may
# bind it only with this capability (lost at every link, so given at every start).
if [[ "$program" == postkeep && -x "$build/bin/postkeep" ]]; then
    setcap cap_net_bind_service=+ep "$build/bin/postkeep" 2>/dev/null ||
        echo "run.sh: this file system keeps no capabilities; postkeep may not bind port 110 (Edit > Options > Port)" >&2
fi
if [[ -x "$build/bin/$program" ]]; then
    # Every program of the suite has windows.
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
        echo "run.sh: '$program' needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set)."
        exit 1
    fi
    exec "$build/bin/$program" "$@"
fi
echo "run.sh: the program '$program' is not built yet."
if [[ ${#built[@]} -eq 0 ]]; then
    echo "No program exists yet; the libraries and their tests are built (./test.sh runs them)."
    exit 0
fi
echo "Programs that exist: ${built[*]}"
exit 1
