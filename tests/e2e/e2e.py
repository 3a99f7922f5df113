#!/usr/bin/env python3
"""End-to-end runs of the miner executable against the local pool, over loopback.

    e2e.py MINER SCENARIO

Each scenario starts the pool (in this process) and the miner (as a child
process), watches the miner's log and the pool's records, and fails with a
message on the first broken expectation. Every wait is bounded.
"""
import os
import signal
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "pool"))
import pool as poolmod  # noqa: E402

USER = "t1TestWorkerAddressPlaceholder"
GREEN, RED, RESET = "\x1b[32m", "\x1b[31m", "\x1b[0m"


class Failure(Exception):
    pass


STARTED = []  # every miner of this run, so a failure can show their logs


class Miner:
    """The miner as a child process; its log lines are collected as they come."""

    def __init__(self, binary, args):
        STARTED.append(self)
        self.proc = subprocess.Popen([binary] + args, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stderr:
            with self.lock:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))

    def log(self):
        with self.lock:
            return list(self.lines)

    def count(self, text):
        return sum(text in line for line in self.log())

    def wait_line(self, text, timeout, count=1):
        if not wait_until(lambda: self.count(text) >= count, timeout):
            raise Failure("no %d line(s) with %r within %ss" % (count, text, timeout))

    def interrupt(self):
        self.proc.send_signal(signal.SIGINT)

    def wait_exit(self, timeout):
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the miner did not end within %ss" % timeout)
        # The process is gone, but its last lines may still sit in the pipe:
        # read to the end before anyone counts them.
        self.reader.join(5)
        return status

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(5)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.kill()


def wait_until(predicate, timeout):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)
    return True


def expect(condition, message):
    if not condition:
        raise Failure(message)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def miner_args(port, threads=0, user=USER, extra=(), ext=0):
    args = ["-l", "127.0.0.1:%d" % port, "-u", user, "-p", "x", "-d", "0", "-e", str(ext)]
    if threads:
        args += ["-t", str(threads)]
    return args + list(extra)


def interrupt_and_expect_status_0(miner, within):
    miner.interrupt()
    status = miner.wait_exit(within)
    expect(status == 0, "status %s after an interrupt" % status)


# --- scenarios -------------------------------------------------------------

def cpu_has_avx2():
    try:
        with open("/proc/cpuinfo") as info:
            return any(line.startswith("flags") and " avx2" in line for line in info)
    except OSError:
        return False


def scenario_mine(binary, pool, ext=0):
    """Real shares of the portable solver (or of the AVX2 one), every one checked by the pool."""
    with Miner(binary, miner_args(pool.port, threads=2, ext=ext)) as miner:
        miner.wait_line("stratum | Authorized worker " + USER, 20)
        miner.wait_line(GREEN + "Accepted share #", 120)
        expect(pool.accepted >= 1, "the pool accepted nothing")
        expect(pool.invalid_solutions == 0, "the pool found invalid solutions: %s" % pool.events)
        expect(pool.valid_solutions >= pool.accepted, "accepted shares without a valid solution")
        ids = [mid for _, mid in pool.share_ids]
        expect(ids[0] == 4, "share ids start at %r, not 4" % ids[0])
        expect(len(set(ids)) == len(ids), "repeated share ids %r" % ids)
        interrupt_and_expect_status_0(miner, 30)


def scenario_mine_avx2(binary, pool):
    if not cpu_has_avx2():
        print("SKIP: the processor has no AVX2")
        sys.exit(77)
    scenario_mine(binary, pool, ext=2)


def scenario_reject(binary, pool):
    """A rejected share is logged in red with the pool's reason."""
    with Miner(binary, miner_args(pool.port, threads=2)) as miner:
        miner.wait_line(RED + "Rejected share #4" + RESET + " (Low difficulty share)", 120)
        interrupt_and_expect_status_0(miner, 30)


def scenario_refused(binary, pool):
    with Miner(binary, miner_args(pool.port)) as miner:
        status = miner.wait_exit(20)
        expect(status == 1, "status %s after a refused authorisation" % status)
        log = miner.log()
        texts = ["stratum | Worker not authorized: " + USER, "stratum | Disconnecting",
                 "stratum | Stopping miner"]
        positions = []
        for text in texts:
            found = [i for i, line in enumerate(log) if line.endswith(text)]
            expect(found, "missing line %r" % text)
            positions.append(found[0])
        expect(positions == sorted(positions), "refusal lines out of order")
        expect(not any("Reconnecting" in line for line in log), "reconnected after a refusal")


def scenario_malformed(binary, pool):
    """Lines that are not one JSON object are dropped; a wrong type reconnects."""
    with Miner(binary, miner_args(pool.port)) as miner:
        miner.wait_line("stratum | Authorized worker", 30, count=2)
        warnings = [l for l in miner.log() if "stratum | value is type" in l]
        expect(len(warnings) == 1, "expected one type warning, got %r" % warnings)
        expect(warnings[0].endswith("stratum | value is type int, expected str"),
               "warning text %r" % warnings[0])
        expect(miner.count("Reconnecting in 3 seconds...") == 1, "expected one reconnection")
        expect(miner.count("Target set to 00") == 0, "a CR-terminated line was handled")
        second = pool.lines_of(2)
        expect(second and b'"mining.subscribe"' in second[0], "no new subscription: %r" % second)
        interrupt_and_expect_status_0(miner, 10)


def scenario_reconnect(binary, pool):
    """client.reconnect with the port as a JSON number moves to the second listener."""
    with Miner(binary, miner_args(pool.port)) as miner:
        miner.wait_line("stratum | Reconnection requested", 20)
        miner.wait_line("stratum | Connecting to stratum server 127.0.0.1:%d" % pool.second_port, 10)
        miner.wait_line("stratum | Authorized worker", 10, count=2)
        listeners = [index for index, _ in pool.connections]
        expect(listeners[:2] == [0, 1], "connections went to listeners %r" % listeners)
        sub = pool.lines_of(2)[0].decode()
        expect(sub.endswith('"127.0.0.1","%d"]}' % pool.second_port), "subscription %r" % sub)
        interrupt_and_expect_status_0(miner, 10)


def scenario_midline(binary, pool):
    """A pool that closes mid-line: read error, reconnect, and a clean start on the next line."""
    with Miner(binary, miner_args(pool.port)) as miner:
        miner.wait_line("stratum | read_until: End of file", 20)
        expect(any(l.endswith("stratum | read_until: End of file") for l in miner.log()),
               "the read error is not the operation and its message alone")
        miner.wait_line("stratum | Authorized worker", 10, count=2)
        miner.wait_line("Received new job #", 10)
        interrupt_and_expect_status_0(miner, 10)


def scenario_refused_port(binary, _pool):
    port = free_port()
    with Miner(binary, miner_args(port)) as miner:
        miner.wait_line("stratum | Connecting to stratum server 127.0.0.1:%d" % port, 10, count=2)
        log = miner.log()
        expect(any(l.endswith("stratum | Could not connect to stratum server 127.0.0.1:%d, "
                              "Connection refused" % port) for l in log), "no refusal line")
        expect(not any("read_until" in l for l in log), "a read error after a refused connect")
        # An interrupt during the 3-second wait ends the process promptly.
        time.sleep(0.5)
        started = time.monotonic()
        interrupt_and_expect_status_0(miner, 10)
        expect(time.monotonic() - started < 2.5, "the wait was not cut short")


def scenario_silent(binary, pool):
    """An interrupt while the client waits in a read for a pool that never answers."""
    with Miner(binary, miner_args(pool.port)) as miner:
        expect(wait_until(lambda: pool.lines_of(1), 10), "the miner never subscribed")
        # A read that is not cut short never ends: the bounded wait catches it.
        interrupt_and_expect_status_0(miner, 10)
        expect(miner.count("Reconnecting") == 0, "reconnected while shutting down")
        expect(miner.count("stratum | read_until") == 0, "read warning while shutting down")


def scenario_double_interrupt(binary, pool):
    """A second interrupt ends the process at once, by the signal, without waiting for solves."""
    with Miner(binary, miner_args(pool.port, threads=2)) as miner:
        miner.wait_line("Running Equihash solver", 30)
        miner.interrupt()
        miner.interrupt()
        status = miner.wait_exit(10)
        expect(status in (0, -signal.SIGINT), "status %s after two interrupts" % status)


def scenario_status_server(binary, pool):
    """The status server answers while mining; a port already taken only loses the server."""
    port = free_port()
    with Miner(binary, miner_args(pool.port, extra=["-a", str(port)])) as miner, \
            socket.socket() as taken:
        miner.wait_line("stratum | Authorized worker", 20)
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(b"status\n")
            reply = s.makefile("rb").readline()
        expect(reply.startswith(b"{") and reply.endswith(b"}\n"), "status reply %r" % reply)
        interrupt_and_expect_status_0(miner, 10)

        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        busy = taken.getsockname()[1]
        with Miner(binary, miner_args(pool.port, extra=["-a", str(busy)])) as second:
            second.wait_line("stratum | Authorized worker", 20)
            interrupt_and_expect_status_0(second, 10)


def scenario_empty_user(binary, pool):
    with Miner(binary, miner_args(pool.port, user="")) as miner:
        status = miner.wait_exit(10)
        expect(status == 1, "status %s for an empty user" % status)
        expect(miner.count("Invalid address. Use -u to specify your address.") == 1,
               "missing the invalid-address line")


SCENARIOS = {
    "mine": (scenario_mine, {}),
    "mine-avx2": (scenario_mine_avx2, {}),
    "reject": (scenario_reject, {"faults": ["reject-shares"]}),
    "refused": (scenario_refused, {"faults": ["refuse-auth"]}),
    "malformed": (scenario_malformed, {"faults": ["malformed", "wrong-type"]}),
    "reconnect": (scenario_reconnect, {"faults": ["reconnect"], "second_listener": True}),
    "midline": (scenario_midline, {"faults": ["disconnect-mid-line"]}),
    "refused-port": (scenario_refused_port, {}),
    "silent": (scenario_silent, {"faults": ["silent"]}),
    "empty-user": (scenario_empty_user, {}),
    "double-interrupt": (scenario_double_interrupt, {}),
    "status-server": (scenario_status_server, {}),
}


def main(argv):
    if len(argv) != 3 or argv[2] not in SCENARIOS:
        print("usage: e2e.py MINER {%s}" % ",".join(SCENARIOS), file=sys.stderr)
        return 2
    binary, name = argv[1], argv[2]
    run, pool_args = SCENARIOS[name]
    pool = poolmod.Pool(**pool_args).start()
    try:
        run(binary, pool)
    except Failure as e:
        print("FAILED %s: %s" % (name, e), file=sys.stderr)
        for miner in STARTED:
            print("--- miner log (last 40 lines):", file=sys.stderr)
            print("\n".join(miner.log()[-40:]), file=sys.stderr)
        print("--- pool events: %r" % pool.events[-20:], file=sys.stderr)
        return 1
    finally:
        pool.stop()
    print("ok %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
