#!/usr/bin/env python3
"""Time-stamping relay between the engine host and one engine, for the host-timing runs
(bench/host_timing_runs.sh). It starts ENGINE with pipes, passes every byte both ways
unchanged, and appends to LOGDIR/relay-PID.log one line per event, stamped with the
monotonic clock (CLOCK_MONOTONIC, shared by every process on the machine) when the
relay read it:

    NS > TEXT    a line from the host: ucinewgame, position, go, stop, ponderhit, quit
    NS < TEXT    a line from the engine: bestmove
    NS = TEXT    the relay's own notes: "start ENGINE...", "eof host", "eof engine"

The engine's time for a move, seen at its end of the pipe, is the time from the relay
reading "go" to the relay reading the engine's "bestmove"; the host's time between
moves is from one relay reading "bestmove" to the other game side's relay reading "go".
bench/host_timing.py reads the logs. Each event is one write(2), so a relay killed with
its process group loses nothing it logged.

    python3 bench/time_relay.py LOGDIR ENGINE [ARGUMENTS...]
"""
import os
import select
import sys
import time

HOST_WORDS = (b"ucinewgame", b"position", b"go", b"stop", b"ponderhit", b"quit")


def main():
    if len(sys.argv) < 3:
        sys.stderr.write("usage: time_relay.py LOGDIR ENGINE [ARGUMENTS...]\n")
        return 2
    log_dir, command = sys.argv[1], sys.argv[2:]
    log = os.open(os.path.join(log_dir, "relay-%d.log" % os.getpid()),
                  os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)

    def note(stamp, direction, text):
        os.write(log, b"%d %s %s\n" % (stamp, direction, text))

    to_engine_r, to_engine_w = os.pipe()
    from_engine_r, from_engine_w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.dup2(to_engine_r, 0)
        os.dup2(from_engine_w, 1)
        for fd in (to_engine_r, to_engine_w, from_engine_r, from_engine_w, log):
            os.close(fd)
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    os.close(to_engine_r)
    os.close(from_engine_w)
    note(time.monotonic_ns(), b"=", b"start " + " ".join(command).encode())

    host_in, host_out = 0, 1
    partial = {host_in: b"", from_engine_r: b""}
    open_fds = [host_in, from_engine_r]
    while open_fds:
        ready, _, _ = select.select(open_fds, [], [])
        for fd in ready:
            data = os.read(fd, 65536)
            stamp = time.monotonic_ns()
            if not data:
                open_fds.remove(fd)
                if fd == host_in:
                    note(stamp, b"=", b"eof host")
                    os.close(to_engine_w)
                else:
                    note(stamp, b"=", b"eof engine")
                    os.close(host_out)
                    open_fds = []
                continue
            # Pass the bytes on first; look at whole lines after.
            target = to_engine_w if fd == host_in else host_out
            view = memoryview(data)
            try:
                while view:
                    view = view[os.write(target, view):]
            except OSError:
                open_fds = []
                break
            lines = (partial[fd] + data).split(b"\n")
            partial[fd] = lines.pop()
            for line in lines:
                line = line.rstrip(b"\r")
                if fd == host_in:
                    if line.split(b" ", 1)[0] in HOST_WORDS:
                        note(stamp, b">", line)
                elif line.startswith(b"bestmove"):
                    note(stamp, b"<", line)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) & 0xFF


if __name__ == "__main__":
    sys.exit(main())
