"""Start and stop of the test peers, shared by the scripts of tests/peers.

A peer lives in a folder of its own (its "state folder"): configuration, data, log and the file
"pid" that names the peer's main process. The main process leads a session of its own, so its
process group holds the peer's every process and stopping the group stops the whole peer.
"""

import argparse
import ipaddress
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

START_TIMEOUT = float(os.environ.get("PEERS_START_TIMEOUT", "15"))
STOP_TIMEOUT = 5.0
LOG_TAIL_LINES = 40


class PeerFailure(Exception):
    pass


def main(run):
    """Runs run(), turning a PeerFailure into a message on stderr and exit status 1."""
    try:
        run()
    except PeerFailure as failure:
        print(f"{Path(sys.argv[0]).name}: {failure}", file=sys.stderr)
        sys.exit(1)


def state_dir(text):
    """argparse type of the STATE_DIR argument: an existing folder, made absolute."""
    path = Path(text).resolve()
    if not path.is_dir():
        raise argparse.ArgumentTypeError(f"{text} is not a folder")
    return path


def read_logins(path):
    """Reads "name:password" lines (the file the test wrote) into a list of pairs."""
    logins = []
    if not path.exists():
        return logins
    for line in path.read_text().splitlines():
        if line:
            name, _, password = line.partition(":")
            logins.append((name, password))
    return logins


def log_tail(log):
    try:
        lines = log.read_text(errors="replace").splitlines()
    except OSError:
        return "(no log)"
    return "\n".join(lines[-LOG_TAIL_LINES:]) or "(empty log)"


def _proc_net_address(hex_address):
    """Decodes an address of /proc/net/tcp{,6}: 32-bit words in host byte order."""
    raw = bytes.fromhex(hex_address)
    words = [raw[i:i + 4][::-1] for i in range(0, len(raw), 4)]
    return ipaddress.ip_address(b"".join(words) if sys.byteorder == "little" else raw)


def is_listening(proto, address, port):
    """True when a socket of this network namespace listens on address:port.

    Reads /proc/net instead of connecting, so that checking a peer leaves no trace in it
    (no session in its log, no connection it counts).
    """
    wanted = ipaddress.ip_address(address)
    state = "0A" if proto == "tcp" else "07"  # TCP_LISTEN, or an unconnected UDP socket
    suffix = "6" if wanted.version == 6 else ""
    try:
        lines = Path(f"/proc/net/{proto}{suffix}").read_text().splitlines()[1:]
    except OSError:
        return False
    for line in lines:
        fields = line.split()
        local, st = fields[1], fields[3]
        hex_address, hex_port = local.split(":")
        if st != state or int(hex_port, 16) != port:
            continue
        bound = _proc_net_address(hex_address)
        if bound == wanted or bound.is_unspecified:
            return True
    return False


def launch(state_dir, name, argv, sockets):
    """Starts argv as the peer of state_dir and returns once it listens on every socket.

    sockets: (proto, address, port) triples. The peer's output goes to <state_dir>/<name>.log,
    its pid to <state_dir>/pid. Raises PeerFailure, with the log's tail, if it cannot start.
    """
    if (state_dir / "pid").exists():
        raise PeerFailure(f"a peer runs in {state_dir} already (peer-stop it first)")
    for proto, address, port in sockets:
        if is_listening(proto, address, port):
            raise PeerFailure(f"{proto} {address} port {port} is already in use")
    log = state_dir / f"{name}.log"
    with open(log, "ab") as out:
        process = subprocess.Popen(argv, cwd=state_dir, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT, start_new_session=True)
    deadline = time.monotonic() + START_TIMEOUT
    while not all(is_listening(*socket) for socket in sockets):
        status = process.poll()
        if status is not None:
            raise PeerFailure(f"{name} exited with status {status} before it listened; "
                              f"{log}:\n{log_tail(log)}")
        if time.monotonic() > deadline:
            _stop_group(process.pid)
            raise PeerFailure(f"{name} did not listen on {sockets} within {START_TIMEOUT:g} s; "
                              f"{log}:\n{log_tail(log)}")
        time.sleep(0.01)
    (state_dir / "pid").write_text(f"{process.pid}\n")
    print(process.pid)


def _group_members(pgid):
    """Pids of the live (not zombie) processes of process group pgid."""
    members = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # The command name may hold blanks and parentheses: the fields follow the last ')'.
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] != "Z" and int(fields[2]) == pgid:
            members.append(int(entry.name))
    return members


def _signal_group(pgid, signum):
    try:
        os.killpg(pgid, signum)
    except ProcessLookupError:
        pass


def _wait_group_gone(pgid, timeout):
    deadline = time.monotonic() + timeout
    while _group_members(pgid):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def _stop_group(pgid):
    """Stops every process of the group, stopped (SIGSTOP) ones included; True when all are gone.

    The whole group gets SIGTERM at once: a daemon that shuts its workers down in order can take
    a second or more (Dovecot's master waits for its log process), and tests stop many peers.
    """
    _signal_group(pgid, signal.SIGTERM)
    _signal_group(pgid, signal.SIGCONT)
    if _wait_group_gone(pgid, STOP_TIMEOUT):
        return True
    _signal_group(pgid, signal.SIGKILL)
    return _wait_group_gone(pgid, STOP_TIMEOUT)


def stop(state_dir):
    """Stops the peer of state_dir; a peer that is not running is not an error."""
    pid_file = state_dir / "pid"
    try:
        pgid = int(pid_file.read_text())
    except FileNotFoundError:
        return
    except ValueError as error:
        raise PeerFailure(f"{pid_file}: {error}")
    if not _stop_group(pgid):
        raise PeerFailure(f"processes {_group_members(pgid)} of the peer in {state_dir} "
                          "survived SIGKILL")
    pid_file.unlink()
