#!/usr/bin/env python3
"""End-to-end runs of the miner executable against the local pool, over loopback.

    e2e.py MINER SCENARIO

Each scenario starts the pool (in this process) and the miner (as a child
process), watches the miner's log and the pool's records, and fails with a
message on the first broken expectation. Every wait is bounded.
"""
import functools
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "pool"))
import pool as poolmod  # noqa: E402
from pool import wait_until  # noqa: E402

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
        self.entries = []  # (arrival time by time.monotonic, line)
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stderr:
            with self.lock:
                self.entries.append((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\n")))

    def log(self):
        with self.lock:
            return [line for _, line in self.entries]

    def timed_log(self):
        with self.lock:
            return list(self.entries)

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


def expect(condition, message):
    if not condition:
        raise Failure(message)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


# The miner refuses to start without a solver: the protocol runs take one.
def miner_args(port, threads=1, user=USER, extra=(), ext=0, password="x", location=None):
    location = location or "127.0.0.1:%d" % port
    args = ["-l", location, "-u", user, "-p", password, "-d", "0", "-e", str(ext)]
    if threads:
        args += ["-t", str(threads)]
    return args + list(extra)


# An interrupt lets the solve in progress end, which takes up to 40 s in a
# sanitised build.
SOLVE_WAIT = 60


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
        interrupt_and_expect_status_0(miner, SOLVE_WAIT)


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
        interrupt_and_expect_status_0(miner, SOLVE_WAIT)


def scenario_midline(binary, pool):
    """A pool that closes mid-line: read error, reconnect, and a clean start on the next line."""
    with Miner(binary, miner_args(pool.port)) as miner:
        miner.wait_line("stratum | read_until: End of file", 20)
        expect(any(l.endswith("stratum | read_until: End of file") for l in miner.log()),
               "the read error is not the operation and its message alone")
        miner.wait_line("stratum | Authorized worker", 10, count=2)
        miner.wait_line("Received new job #", 10)
        interrupt_and_expect_status_0(miner, SOLVE_WAIT)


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
        interrupt_and_expect_status_0(miner, SOLVE_WAIT)

        taken.bind(("127.0.0.1", 0))
        taken.listen(1)
        busy = taken.getsockname()[1]
        with Miner(binary, miner_args(pool.port, extra=["-a", str(busy)])) as second:
            second.wait_line("stratum | Authorized worker", 20)
            interrupt_and_expect_status_0(second, SOLVE_WAIT)


def scenario_empty_user(binary, pool):
    with Miner(binary, miner_args(pool.port, user="")) as miner:
        status = miner.wait_exit(10)
        expect(status == 1, "status %s for an empty user" % status)
        expect(miner.count("Invalid address. Use -u to specify your address.") == 1,
               "missing the invalid-address line")


def scenario_refused_start(binary, pool):
    """Start-up mistakes end the miner with one error line and status 1, and the
    pool, listening at the address it was given, sees no connection at all."""
    port = pool.port
    machine = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    cases = [
        (miner_args(port, threads=0), "Nothing to mine with: give -t N (CPU threads)"),
        # 65536 more than the pool's port once reached the pool itself.
        (miner_args(port, location="127.0.0.1:%d" % (port + 65536)), "Invalid pool port."),
        (miner_args(port, location=":%d" % port), "Invalid pool host."),
        (miner_args(port, threads=0, extra=["-cd", "0"]), "moraine-cpu has no CUDA solver"),
    ]
    if machine < 4096 * (144 << 20):  # every CPU solver takes more than 144 MiB
        cases.append((miner_args(port, threads=4096), "-t 4096 needs "))
    for args, message in cases:
        with Miner(binary, args) as miner:
            status = miner.wait_exit(20)
            log = miner.log()
            expect(status == 1, "status %s for %r" % (status, args))
            expect(log and message in log[-1] and sum(message in l for l in log) == 1,
                   "%r does not end with one line %r" % (args, message))
            expect(not any("miner#" in l or "stratum | " in l for l in log),
                   "%r started a worker or the client" % (args,))
    # A connection made before the miner ended would be accepted by now.
    expect(not wait_until(lambda: pool.connections, 1), "the pool saw %r" % pool.connections)


# --- a pool that is stuck ------------------------------------------------------

SENDING = "stratum | Sending: "
SUBMITTING = "stratum | Submitting share #"
CHECKING = "Checking solution against target..."
WRITE_WARNING = "stratum | write: "
RECONNECTING = "stratum | Reconnecting in 3 seconds..."
# The log shows "***" in the authorisation's password's place: a password as
# long keeps every logged request as long as the one sent.
STUCK_PASSWORD = "pwd"
# Every solution is a share, so shares come as fast as solutions.
FULL_TARGET = "ff" * 32
# Bounds for a slow (sanitised) build too, whose solves take 15 to 40 seconds: the
# miner's kernel takes 17 to 56 KB (6 to 20 shares) before a write blocks.
STUCK_WAIT = 180
# Inside the miner's 10-second write time-out, which started when its write blocked.
STUCK_WINDOW = 5


def stuck_args(port):
    # Four workers fill the kernel's buffers twice as fast as two in a slow build.
    return miner_args(port, threads=4, password=STUCK_PASSWORD)


def connection(pool, number, timeout):
    if not wait_until(lambda: len(pool.connections) >= number, timeout):
        raise Failure("no connection #%d at the pool within %ss" % (number, timeout))
    return pool.connections[number - 1][1]


def last_sending(log):
    return max((i for i, line in enumerate(log) if SENDING in line), default=-1)


def logged_request_bytes(log):
    """The bytes of every request the miner logged as sent, each with its LF."""
    return sum(len(line.split(SENDING, 1)[1]) + 1 for line in log if SENDING in line)


def wait_until_stuck(miner, conn):
    """Waits until a write of the miner to the pool cannot complete: the requests it logged
    as sent hold more bytes than its kernel has taken, and nothing moves for half a second."""
    deadline = time.monotonic() + STUCK_WAIT
    before = None
    while time.monotonic() < deadline:
        now = (logged_request_bytes(miner.log()), conn.taken_bytes())
        if now[0] > now[1] and now == before:
            print("stuck: the miner logged %d bytes as sent, its kernel took %d" % now)
            return
        before = now
        time.sleep(0.5)
    raise Failure("no write of the miner blocked within %ss (%r)" % (STUCK_WAIT, before))


def solving_while_stuck(miner):
    """What the workers did after the blocked write (the last request logged as sent):
    None when they submitted shares, else the problem. A build that finds no solution
    within the window is too slow to tell; that is only noted."""
    deadline = time.monotonic() + STUCK_WINDOW
    while True:
        log = miner.log()
        # The stuck time ends with the write warning and its reconnection, after
        # which the old job's solutions are dropped, not submitted.
        ended = next((i for i, line in enumerate(log)
                      if WRITE_WARNING in line or RECONNECTING in line), len(log))
        log = log[:ended]
        after = log[last_sending(log) + 1:]
        found = sum(CHECKING in line for line in after)
        shares = sum(SUBMITTING in line for line in after)
        now = time.monotonic()
        if shares >= 2 or (now >= deadline and (shares or not found)):
            break
        # A solution's share line comes a moment after its check line (longer under a
        # sanitizer): give one found at the end of the window the time to show it.
        if now >= deadline + 3:
            break
        time.sleep(0.1)
    if shares:
        return None
    if found:
        return "%d solution(s) found while the pool was stuck, but no share submitted" % found
    print("note: no solution found in the %ss after the write blocked: "
          "this build solves too slowly to show the workers going on" % STUCK_WINDOW)
    return None


def longest_solve(miner):
    """The longest time between two solves of one worker, as the log shows them."""
    starts, longest = {}, 0.0
    for t, line in miner.timed_log():
        found = re.search(r"(miner#\d+) \| Running Equihash solver", line)
        if found:
            if found.group(1) in starts:
                longest = max(longest, t - starts[found.group(1)])
            starts[found.group(1)] = t
    return longest


def interrupt_once_while_solving(miner):
    # The interrupt lets the running solves finish: allow for one of this build.
    interrupt_and_expect_status_0(miner, round(10 + 1.5 * longest_solve(miner), 1))


def scenario_stuck(binary, pool):
    """The pool stops reading (stall) or floods without reading (flood): the workers go on
    solving and submitting while a write cannot complete, and one interrupt ends the miner."""
    with Miner(binary, stuck_args(pool.port)) as miner:
        wait_until_stuck(miner, connection(pool, 1, 20))
        problem = solving_while_stuck(miner)
        try:
            interrupt_once_while_solving(miner)
        except Failure as e:
            raise Failure("; ".join(filter(None, [str(e), problem])))
        expect(problem is None, problem)


def thread_of(line):
    found = re.match(r"\[[^]]*\]\[(\w+)\]", line)
    return found and found.group(1)


def share_id(line, marker):
    return int(re.search(re.escape(marker) + r"(\d+)", line).group(1))


def scenario_stuck_timeout(binary, pool):
    """A write that cannot complete times out: a warning, the usual reconnection 3 seconds
    later, every share that was waiting (and one whose write timed out) reported as not sent,
    then shares accepted on the next connection."""
    with Miner(binary, stuck_args(pool.port)) as miner:
        wait_until_stuck(miner, connection(pool, 1, 20))
        # The kernel may still take a little now and then (it grows its buffers a few
        # seconds later), and any progress starts the miner's 10 seconds again.
        miner.wait_line(WRITE_WARNING, 60)
        if not wait_until(lambda: pool.accepted_on.get(2, 0) >= 1, 60 + 2 * longest_solve(miner)):
            raise Failure("no share accepted on the next connection (%r)" % pool.accepted_on)
        log = miner.timed_log()
        lines = [line for _, line in log]
        warning = next(i for i, line in enumerate(lines) if WRITE_WARNING in line)
        same_thread = [l for l in lines[warning + 1:] if thread_of(l) == thread_of(lines[warning])]
        expect(same_thread and RECONNECTING in same_thread[0],
               "no reconnection right after the write warning")
        connected = next(t for t, line in log[warning:] if "stratum | Connected!" in line)
        expect(connected - log[warning][0] < 6, "connected again %.1fs after the write warning, "
               "not about 3s" % (connected - log[warning][0]))
        blocked = last_sending(lines[:warning])
        waiting = {share_id(l, SUBMITTING) for l in lines[blocked + 1:warning] if SUBMITTING in l}
        if '"method":"mining.submit"' in lines[blocked]:
            waiting.add(share_id(lines[blocked], SENDING + '{"id":'))
        reported = {share_id(l, "stratum | Share #") for l in lines[blocked:]
                    if re.search(r"stratum \| Share #\d+ (not sent: |dropped)", l)}
        expect(waiting <= reported, "shares %s were neither sent nor reported as not sent"
               % sorted(waiting - reported))
        interrupt_once_while_solving(miner)


# --- redirects the miner cannot follow -------------------------------------

def home_accepts(pool, number, timeout):
    """Shares accepted at the configured pool on its connection `number` within `timeout`."""
    if not wait_until(lambda: pool.accepted_on.get(number, 0) >= 1, timeout):
        raise Failure("no share accepted on connection #%d at the configured pool within %ss "
                      "(accepted: %r)" % (number, timeout, pool.accepted_on))
    listeners = [index for index, _ in pool.connections]
    expect(set(listeners) == {0}, "connections went to listeners %r" % listeners)


def scenario_redirect_dead(binary, pool):
    """A redirect to a port where nothing listens: three failed attempts, then back home."""
    with socket.socket() as probe:
        if probe.connect_ex(("127.0.0.1", 1)) == 0:
            print("SKIP: something listens on 127.0.0.1:1")
            sys.exit(77)
    with Miner(binary, miner_args(pool.port, threads=2)) as miner:
        miner.wait_line("stratum | Reconnection requested", 20)
        home_accepts(pool, 2, 25)
        attempts = [l for l in miner.log() if l.endswith("Connecting to stratum server 127.0.0.1:1")]
        expect(len(attempts) == 3, "%d attempts on the dead port, not 3" % len(attempts))
        interrupt_and_expect_status_0(miner, 30)


def scenario_redirect_port_0(binary, pool):
    """Redirects to port 0, as a number and as a text, are refused: the miner stays at the pool."""
    with Miner(binary, miner_args(pool.port, threads=2)) as miner:
        miner.wait_line("stratum | Authorized worker", 20)
        home_accepts(pool, 3, 20)
        expect(not any(l.endswith("Connecting to stratum server 127.0.0.1:0") for l in miner.log()),
               "the miner tried port 0")
        interrupt_and_expect_status_0(miner, 30)


# --- a pool that is there but silent -------------------------------------------

# The miner's own time-outs, as it has them by default.
CONNECT_TIMEOUT = 10
HANDSHAKE_TIMEOUT = 10
SHARE_TIMEOUT = 60
REDIRECT_ATTEMPTS = 3
# Added to every time-out this run waits for: a loaded machine is slow.
SLACK = 15
ACCEPTED, REJECTED = "Accepted share #", "Rejected share #"
# The request the miner waits on, unanswered on the first connection, and its time-out.
UNANSWERED = {
    "silent-subscribe": ("mining.subscribe", HANDSHAKE_TIMEOUT),
    "silent-authorize": ("mining.authorize", HANDSHAKE_TIMEOUT),
    "no-share-replies": ("mining.submit", SHARE_TIMEOUT),
}


def no_reply_warning(what, seconds):
    return "stratum | no reply to %s in %d s" % (what, seconds)


def stamp(line):
    """The seconds of the day in a line's [HH:MM:SS] stamp: the miner's own clock."""
    h, m, sec = re.match(r"\[(\d\d):(\d\d):(\d\d)\]", line).groups()
    return int(h) * 3600 + int(m) * 60 + int(sec)


def seconds_between(earlier, later):
    return (stamp(later) - stamp(earlier)) % 86400


def first_request(pool, number, method):
    """The first request with this method the pool got on connection `number`, or None."""
    quoted = json.dumps(method).encode()
    line = next((l for l in pool.lines_of(number) if quoted in l), None)
    return line and json.loads(line)


def first_line(log, text):
    found = next((line for line in log if text in line), None)
    expect(found is not None, "no line with %r" % text)
    return found


def no_verdict_on_first_connection(miner, pool):
    """Checks that no share of the first connection was logged as accepted or rejected, and
    that the miner shows no more accepted shares than the pool counted on the others."""
    log = miner.log()
    accepted = pool.accepted  # after the log: the pool counts a share before it answers
    connects = [i for i, line in enumerate(log) if line.endswith("stratum | Connected!")]
    first = log[:connects[1]] if len(connects) > 1 else log
    judged = [line for line in first if ACCEPTED in line or REJECTED in line]
    expect(not judged, "shares of the first connection judged: %r" % judged)
    shown = sum(ACCEPTED in line for line in log)
    expect(shown <= accepted, "the miner shows %d accepted shares, the pool accepted %d"
           % (shown, accepted))
    expect(not any(REJECTED in line for line in log), "a share was logged as rejected")


def scenario_unanswered(binary, pool, fault):
    """A reply that never comes on the first connection: a warning once its time-out has passed
    since the request, a reconnection, and shares accepted on the next connection."""
    method, seconds = UNANSWERED[fault]
    with Miner(binary, miner_args(pool.port, threads=2)) as miner:
        if not wait_until(lambda: first_request(pool, 1, method), 120):
            raise Failure("the pool never got the miner's %s" % method)
        mid = first_request(pool, 1, method)["id"]
        warning = no_reply_warning("share #%d" % mid if method == "mining.submit" else method, seconds)
        miner.wait_line(warning, seconds + SLACK)
        log = miner.log()
        warned = next(i for i, line in enumerate(log) if line.endswith(warning))
        request = SENDING + '{"id":%d,"method":"%s"' % (mid, method)
        waited = seconds_between(first_line(log, request), log[warned])
        # The stamps show whole seconds: allow one less than the time-out.
        expect(waited >= seconds - 1, "warned %d s after the request, before its time-out" % waited)
        expect(any(RECONNECTING in line for line in log[warned:]), "no reconnection after the warning")
        home_accepts(pool, 2, 60)
        no_verdict_on_first_connection(miner, pool)
        interrupt_once_while_solving(miner)


# The decoy a redirect points at, how long the miner may take to give it up (three
# attempts, each of a time-out or a closed connection and the 3-second wait, and
# slack), and the line that ends each attempt.
_SILENT_TARGET = (REDIRECT_ATTEMPTS * (HANDSHAKE_TIMEOUT + 3) + 30,
                  no_reply_warning("mining.subscribe", HANDSHAKE_TIMEOUT))
REDIRECT_DECOYS = {
    "silent": _SILENT_TARGET,
    "junk": _SILENT_TARGET,  # the banner is dropped, and then nothing comes
    "blackhole": (REDIRECT_ATTEMPTS * (CONNECT_TIMEOUT + 3) + 30,
                  "stratum | Could not connect to stratum server 127.0.0.1:{port}, Connection timed out"),
    "close": (REDIRECT_ATTEMPTS * 3 + 20, None),  # a read error, whichever the kernel reports
}


def scenario_redirect_decoy(binary, pool, kind):
    """A redirect to a listener that is no pool: three attempts that never reach an authorisation,
    then back to the configured pool, which accepts shares."""
    bound, attempt_end = REDIRECT_DECOYS[kind]
    decoy = pool.decoys[kind]
    target = "127.0.0.1:%d" % decoy.port
    with Miner(binary, miner_args(pool.port, threads=2)) as miner:
        miner.wait_line("stratum | Reconnection requested", 20)
        miner.wait_line("stratum | Redirect target %s failed %d times in a row, returning to "
                        "127.0.0.1:%d" % (target, REDIRECT_ATTEMPTS, pool.port), bound)
        home_accepts(pool, 2, 60)
        log = miner.log()
        attempts = sum(line.endswith("Connecting to stratum server " + target) for line in log)
        expect(attempts == REDIRECT_ATTEMPTS, "%d attempts on the decoy, not %d"
               % (attempts, REDIRECT_ATTEMPTS))
        if attempt_end:
            line = attempt_end.format(port=decoy.port)
            ends = sum(l.endswith(line) for l in log)
            expect(ends == REDIRECT_ATTEMPTS, "%d lines %r, not %d" % (ends, line, REDIRECT_ATTEMPTS))
        taken = 0 if kind == "blackhole" else REDIRECT_ATTEMPTS
        expect(decoy.accepted == taken, "the decoy took %d connections, not %d" % (decoy.accepted, taken))
        interrupt_once_while_solving(miner)


# Where the miner is stuck when interrupted: the fault that holds it there, and how
# this run sees it got there. A wait for the subscription reply is the silent scenario's.
STUCK_STATES = {
    "interrupt-authorize": ("silent-authorize",
                            lambda pool, miner: first_request(pool, 1, "mining.authorize")),
    "interrupt-share": ("no-share-replies", lambda pool, miner: first_request(pool, 1, "mining.submit")),
    "interrupt-connect": ("redirect-blackhole",
                          lambda pool, miner: miner.count("Connecting to stratum server 127.0.0.1:%d"
                                                          % pool.decoys["blackhole"].port)),
}
GAVE_UP = ("stratum | no reply to", "stratum | Could not connect")


def scenario_interrupt_stuck(binary, pool, state):
    """One interrupt while the miner waits for a reply or a connect ends it with status 0."""
    _, reached = STUCK_STATES[state]
    with Miner(binary, miner_args(pool.port, threads=2)) as miner:
        if not wait_until(lambda: reached(pool, miner), 120):
            raise Failure("the miner never got stuck")
        time.sleep(1)  # well inside the wait
        before = miner.log()
        early = [l for l in before if any(text in l for text in GAVE_UP)]
        expect(not early, "the miner gave up before the interrupt: %r" % early)
        interrupt_once_while_solving(miner)
        after = miner.log()[len(before):]
        expect(not any("Reconnecting" in l for l in after), "reconnected while shutting down")


# --- the status port's numbers -----------------------------------------------

def scenario_status_rates(binary, pool):
    """While mining, the status reply's rates follow the accepted shares and the solutions.

    Within its first 15 seconds a rate is the events since the miner started over the time
    since then; afterwards the events of the last 15 seconds over 15. The bounds take the
    events the miner logged for sure before the request, and all it logged up to just after
    the reply, with a little slack for when the counting started."""
    port = free_port()
    accepted = "stratum | " + GREEN + "Accepted share #"
    with Miner(binary, miner_args(pool.port, threads=2, extra=["-a", str(port)])) as miner:
        miner.wait_line(accepted, 120, count=3)
        # Some seconds of mining, so the slack below is small against the time counted.
        started = next(t for t, l in miner.timed_log() if "stratum | Starting miner" in l)
        time.sleep(max(0, started + 8 - time.monotonic()))
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            sent = time.monotonic()
            s.sendall(b"status\n")
            reply = s.makefile("rb").readline()
            received = time.monotonic()
        time.sleep(0.5)
        log = miner.timed_log()
        interrupt_and_expect_status_0(miner, 30)
    result = json.loads(reply)["result"]
    slack = 0.3

    def bounds(marker):
        # An event is counted a moment before its line is logged (a solution) or
        # after it (an accepted share); the line arrives here a moment later still.
        seconds_lo = min(15, sent - started - slack)
        seconds_hi = min(15, received - started + slack)
        surely = sum(marker in l for t, l in log if received - 15 + slack <= t <= sent - 0.1)
        maybe = sum(marker in l for t, l in log if sent - 15 - slack <= t <= received + slack)
        return surely / seconds_hi, maybe / seconds_lo

    for name, marker, scale in (("accepted_per_minute", accepted, 60), ("speed_sps", CHECKING, 1)):
        lo, hi = bounds(marker)
        value = result[name]
        expect(lo * scale * 0.999 <= value <= hi * scale * 1.001 and value > 0,
               "%s is %r, not within %.4g..%.4g" % (name, value, lo * scale, hi * scale))
    shown = sum(accepted in l for _, l in log)
    expect(pool.accepted >= shown, "the miner shows %d accepted shares, the pool %d"
           % (shown, pool.accepted))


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
    "refused-start": (scenario_refused_start, {}),
    "double-interrupt": (scenario_double_interrupt, {}),
    "status-server": (scenario_status_server, {}),
    "stall": (scenario_stuck, {"faults": ["stall"], "target": FULL_TARGET}),
    "stall-timeout": (scenario_stuck_timeout, {"faults": ["stall"], "target": FULL_TARGET}),
    "flood": (scenario_stuck, {"faults": ["flood"], "target": FULL_TARGET}),
    "flood-timeout": (scenario_stuck_timeout, {"faults": ["flood"], "target": FULL_TARGET}),
    "redirect-dead": (scenario_redirect_dead, {"faults": ["redirect-dead"]}),
    "redirect-port-0": (scenario_redirect_port_0, {"faults": ["redirect-port-0"]}),
    "status-rates": (scenario_status_rates, {}),
}
SCENARIOS.update({fault: (functools.partial(scenario_unanswered, fault=fault), {"faults": [fault]})
                  for fault in UNANSWERED})
SCENARIOS.update({"redirect-" + kind: (functools.partial(scenario_redirect_decoy, kind=kind),
                                       {"faults": ["redirect-" + kind]}) for kind in REDIRECT_DECOYS})
SCENARIOS.update({state: (functools.partial(scenario_interrupt_stuck, state=state), {"faults": [fault]})
                  for state, (fault, _) in STUCK_STATES.items()})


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
