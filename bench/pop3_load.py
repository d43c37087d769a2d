#!/usr/bin/python3
"""Usage: pop3_load.py HOST PORT USERS_FILE MESSAGES

Drives one POP3 session per user of USERS_FILE ("name:password" lines), all at once: STAT, LIST,
UIDL, RETR of every message, DELE of every message, QUIT. The sessions are spread over one process
per core (threads within each), start together at a barrier, and each is timed from connecting
to the answer to QUIT. Prints one line: "sessions N errors E wall W p99 P client-cpu C" (seconds;
C is the CPU time of the client processes, to tell a busy client from a slow server).
"""
import multiprocessing
import os
import poplib
import sys
import threading
import time


def session(host, port, name, password, messages):
    started = time.monotonic()
    pop = poplib.POP3(host, port, timeout=60)
    pop.user(name)
    pop.pass_(password)
    count, _ = pop.stat()
    if count != messages:
        raise RuntimeError("%s has %d messages, not %d" % (name, count, messages))
    if len(pop.list()[1]) != messages or len(pop.uidl()[1]) != messages:
        raise RuntimeError("short listing for %s" % name)
    for number in range(1, messages + 1):
        if not pop.retr(number)[0].startswith(b"+OK"):
            raise RuntimeError("RETR %d of %s" % (number, name))
    for number in range(1, messages + 1):
        pop.dele(number)
    pop.quit()
    return time.monotonic() - started


def worker(host, port, logins, messages, barrier, results):
    times, errors = [], []

    def run(name, password):
        try:
            times.append(session(host, port, name, password, messages))
        except Exception as error:  # every failure counts as one error of the run
            errors.append("%s: %s" % (name, error))

    threads = [threading.Thread(target=run, args=login) for login in logins]
    barrier.wait()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    results.put((times, errors))


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[0])
    host, port, users_file, messages = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    with open(users_file) as users:
        logins = [tuple(line.strip().split(":", 1)) for line in users if ":" in line]
    workers = min(os.cpu_count() or 1, len(logins))
    barrier = multiprocessing.Barrier(workers + 1)
    results = multiprocessing.Queue()
    processes = [multiprocessing.Process(target=worker, args=(host, port, logins[i::workers], messages, barrier,
                                                              results)) for i in range(workers)]
    for process in processes:
        process.start()
    barrier.wait()
    started = time.monotonic()
    times, errors = [], []
    for _ in processes:
        more_times, more_errors = results.get()
        times += more_times
        errors += more_errors
    wall = time.monotonic() - started
    for process in processes:
        process.join()
    for error in errors[:5]:
        print(error, file=sys.stderr)
    times.sort()
    p99 = times[max(0, int(len(times) * 0.99 + 0.5) - 1)] if times else float("nan")
    usage = os.times()
    print("sessions %d errors %d wall %.3f p99 %.3f client-cpu %.2f" % (
        len(logins), len(logins) - len(times), wall, p99, usage.children_user + usage.children_system))


if __name__ == "__main__":
    main()
