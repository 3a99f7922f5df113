#!/usr/bin/env python3
"""A small Zcash Stratum pool for loopback testing (Python 3 standard library only).

It hands out jobs, a share target and an extranonce, and checks every share on its
own: it rebuilds the header from the job, the extranonce and the submitted nonce
part, checks the Equihash(200,9) solution with the independent checker in
tests/tools/equihash.py, and compares the double SHA-256 of the header with the
target. Replies use the usual error codes: 21 stale job, 22 duplicate share,
23 low difficulty, 20 anything else.

Faults can be scripted for tests (see FAULTS). Use it as a module (class Pool) or
from the command line:

    pool.py [--port N] [--target HEX] [--extranonce HEX] [--fault NAME ...]

It prints "listening on 127.0.0.1:PORT" once it listens, then one line per event.
"""
import argparse
import hashlib
import json
import os
import select
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import equihash  # noqa: E402

# Accepts about one hash in two, so shares come quickly.
EASY_TARGET = "7f" + "ff" * 31
DEFAULT_EXTRANONCE = "a1b2c3d4"

FAULTS = {
    "refuse-auth": "answer the authorisation with false",
    "reject-shares": "answer every share with error 23 without checking it",
    "disconnect-mid-line": "on the first connection, send half a job line, then close",
    "malformed": "on the first connection, send lines that are not one JSON object before the job",
    "wrong-type": "on the first connection, send mining.set_target with a number as target",
    "reconnect": "after the first authorisation, send client.reconnect to the second listener",
    "silent": "read everything, never answer",
    "silent-subscribe": "on the first connection, read everything, never answer",
    "silent-authorize": "on the first connection, answer the subscription, then read everything "
                        "and never answer",
    "no-share-replies": "on the first connection, read every share and never answer it",
    "no-job": "never send a job",
    "stall": "on the first connection, stop reading for good once the job is sent, keeping the "
             "connection open (small socket buffers: the miner's writes block within about 20 shares)",
    "flood": "on the first connection, once the first share is answered, send subscription replies "
             "as fast as possible until the connection breaks, never reading again (small socket buffers)",
    "redirect-dead": "after the first authorisation, send client.reconnect to 127.0.0.1 port 1",
    "redirect-port-0": "after the first authorisation, send client.reconnect to port 0 (a number), "
                       "after the second to port \"0\" (a string)",
}
# Listeners that are no pool, for redirects to point at.
DECOYS = {
    "silent": "accepts, reads everything, never sends",
    "close": "accepts and closes at once",
    "junk": "accepts, sends an SSH banner line, then reads everything and never sends more",
    "blackhole": "never completes a connect: its listen queue is full and nothing accepts",
}
FAULTS.update({"redirect-" + kind: "after the first authorisation, send client.reconnect to a "
                                   "listener that " + what for kind, what in DECOYS.items()})
# The n-th connection of these faults is sent client.reconnect to the n-th target after its
# authorisation. A target is a [host, port] as sent, or the name of a decoy the pool opens.
REDIRECTS = {
    "redirect-dead": [["127.0.0.1", 1]],
    "redirect-port-0": [["127.0.0.1", 0], ["127.0.0.1", "0"]],
}
REDIRECTS.update({"redirect-" + kind: [kind] for kind in DECOYS})
JUNK_BANNER = b"SSH-2.0-OpenSSH_9.6\r\n"
# Faults that never read again: their listener gets the smallest socket buffers and
# segments, so that what the miner writes fills them within tens of kilobytes.
SMALL_BUFFER_FAULTS = {"stall", "flood"}
SMALL_RCVBUF = 1024   # the kernel rounds it up to its minimum
SMALL_SEGMENT = 88    # the smallest TCP maximum segment size Linux allows


def wait_until(predicate, timeout):
    """For the tests that drive the pool: polls until `predicate` holds; False after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)
    return True


def _sha256d(data):
    return hashlib.sha256(hashlib.sha256(data).digest()).digest()


def _hex_le_u32(value):
    return struct.pack("<I", value).hex()


class Job:
    def __init__(self, job_id, ntime):
        self.job_id = job_id
        self.version = "04000000"
        self.prevhash = os.urandom(32).hex()
        self.merkleroot = os.urandom(32).hex()
        self.reserved = "00" * 32
        self.time = _hex_le_u32(ntime)
        self.bits = _hex_le_u32(0x1F07FFFF)

    def notify_params(self, clean=True):
        return [self.job_id, self.version, self.prevhash, self.merkleroot,
                self.reserved, self.time, self.bits, clean]

    def prefix(self):
        """The 108 header bytes before the nonce."""
        return bytes.fromhex(self.version + self.prevhash + self.merkleroot +
                             self.reserved + self.time + self.bits)


class ShareCheck:
    """Checks one mining.submit against the pool's state; returns (code, message)."""

    def __init__(self, pool, extranonce):
        self.pool = pool
        self.extranonce = extranonce

    def check(self, params):
        if not isinstance(params, list) or len(params) < 5 or \
                not all(isinstance(p, str) for p in params[:5]):
            return 20, "Malformed share"
        _user, job_id, ntime, nonce_part, sol_hex = params[:5]
        job = self.pool.job_by_id(job_id)
        if job is None or job is not self.pool.current_job():
            return 21, "Job not found"
        if ntime != job.time:
            return 20, "Wrong time"
        if len(nonce_part) != 64 - len(self.extranonce):
            return 20, "Wrong nonce length"
        try:
            nonce = bytes.fromhex(self.extranonce + nonce_part)
            sol = bytes.fromhex(sol_hex)
        except ValueError:
            return 20, "Not hex"
        if sol[:3] != b"\xfd\x40\x05" or len(sol) != 3 + equihash.MINIMAL_BYTES:
            return 20, "Wrong solution length"
        key = (job_id, nonce, sol)
        with self.pool.lock:
            if key in self.pool.seen:
                return 22, "Duplicate share"
            self.pool.seen.add(key)
        equihash_input = job.prefix() + nonce
        reason = equihash.check_minimal(equihash_input, sol[3:])
        if reason is not None:
            self.pool.event("invalid solution: " + reason)
            with self.pool.lock:
                self.pool.invalid_solutions += 1
            return 20, "Invalid solution"
        with self.pool.lock:
            self.pool.valid_solutions += 1
        digest = _sha256d(equihash_input + sol)
        if int.from_bytes(digest, "little") > int(self.pool.target, 16):
            return 23, "Low difficulty share"
        return None, None


class Connection(threading.Thread):
    def __init__(self, pool, sock, number, peer):
        super().__init__(daemon=True)
        self.pool = pool
        self.sock = sock
        self.number = number
        self.extranonce = pool.extranonce
        self.checker = ShareCheck(pool, self.extranonce)
        self.ports = (sock.getsockname()[1], peer[1])  # the pool's and the miner's
        self.reading = True     # cleared by the faults that stop reading for good
        # Cleared by the faults that go on reading but answer nothing more.
        self.answering = not (self.faulty("silent") or
                              (self.faulty("silent-subscribe") and self.first()))
        self.after_reading = None
        self.handled_bytes = 0  # the lines handled so far, each with its LF
        self.unhandled = b""    # read past the last handled line when reading stopped

    def send_raw(self, data):
        try:
            self.sock.sendall(data)
        except OSError:
            pass

    def send(self, obj):
        self.send_raw((json.dumps(obj, separators=(",", ":")) + "\n").encode())

    def faulty(self, name):
        return name in self.pool.faults

    def first(self):
        return self.number == 1

    def run(self):
        buf = b""
        try:
            while self.reading:
                data = self.sock.recv(65536)
                if not data:
                    break
                buf += data
                while b"\n" in buf and self.reading:
                    line, buf = buf.split(b"\n", 1)
                    with self.pool.lock:
                        self.pool.received.append((self.number, line))
                        self.handled_bytes += len(line) + 1
                    if self.answering:
                        self.handle(line)
            if not self.reading:
                with self.pool.lock:
                    self.unhandled = buf
                self.pool.event("connection %d stopped reading" % self.number)
                self.after_reading()
        except OSError:
            pass
        finally:
            self.sock.close()
            self.pool.event("connection %d closed" % self.number)

    def stop_reading(self, then):
        """Reads nothing more once the line in hand is handled; `then` runs instead."""
        self.reading = False
        self.after_reading = then

    def flood(self):
        reply = (json.dumps({"id": 1, "result": [None, self.extranonce], "error": None},
                            separators=(",", ":")) + "\n").encode() * 64
        # Ends when the miner closes the connection or the pool stops, which shuts it down.
        while not self.pool.stopped.is_set():
            self.sock.sendall(reply)

    def taken_bytes(self):
        """Bytes the miner has handed to its kernel on this connection: the lines handled, what
        was read past them, what waits in the pool's receive queue and what is still in the
        miner's send queue (both read from /proc/net/tcp, so Linux only)."""
        queued = 0
        with open("/proc/net/tcp") as table:
            next(table)
            for row in table:
                fields = row.split()
                local, remote = int(fields[1].split(":")[1], 16), int(fields[2].split(":")[1], 16)
                tx_queue, rx_queue = (int(v, 16) for v in fields[4].split(":"))
                if (local, remote) == self.ports:
                    queued += rx_queue
                elif (remote, local) == self.ports:
                    queued += tx_queue
        with self.pool.lock:
            return self.handled_bytes + len(self.unhandled) + queued

    def handle(self, line):
        try:
            msg = json.loads(line)
        except ValueError:
            self.pool.event("bad line from miner")
            return
        method = msg.get("method")
        mid = msg.get("id")
        params = msg.get("params")
        if method == "mining.subscribe":
            self.send({"id": mid, "result": [None, self.extranonce], "error": None})
            if self.faulty("silent-authorize") and self.first():
                self.answering = False
        elif method == "mining.authorize":
            ok = not self.faulty("refuse-auth")
            self.send({"id": mid, "result": ok, "error": None if ok else [24, "Unauthorized worker", None]})
            if ok:
                self.pool.event("authorised %s on connection %d" % (params[0] if params else "?", self.number))
                self.after_authorise()
        elif method == "mining.extranonce.subscribe":
            self.send({"id": mid, "result": True, "error": None})
        elif method == "mining.submit":
            self.submit(mid, params)
        else:
            self.send({"id": mid, "result": None, "error": [20, "Unknown method", None]})

    def after_authorise(self):
        for targets in self.pool.redirects.values():
            if self.number <= len(targets):
                self.send({"id": None, "method": "client.reconnect", "params": targets[self.number - 1]})
                return
        if self.faulty("reconnect") and self.first() and self.pool.second_port:
            self.send({"id": None, "method": "client.reconnect",
                       "params": ["127.0.0.1", self.pool.second_port, 0]})
            return
        if self.faulty("disconnect-mid-line") and self.first():
            line = json.dumps({"id": None, "method": "mining.notify",
                               "params": self.pool.current_job().notify_params()})
            self.send_raw(line[: len(line) // 2].encode())
            time.sleep(0.05)
            self.sock.shutdown(socket.SHUT_RDWR)
            return
        if self.faulty("malformed") and self.first():
            for raw in (b"", b"{}", b"not json", b"[1,2]", b'{"id":null}{"id":null}',
                        b'{"id":null,"method":"mining.set_target","params":["00"]}\r',
                        b'{"id":null,"method":"mining.notify","params":"x"}'):
                self.send_raw(raw + b"\n")
        if self.faulty("wrong-type") and self.first():
            self.send({"id": None, "method": "mining.set_target", "params": [12345]})
            return
        self.send({"id": None, "method": "mining.set_target", "params": [self.pool.target]})
        if not self.faulty("no-job"):
            self.send({"id": None, "method": "mining.notify",
                       "params": self.pool.current_job().notify_params()})
        if self.faulty("stall") and self.first():
            self.stop_reading(then=self.pool.stopped.wait)

    def submit(self, mid, params):
        if self.faulty("no-share-replies") and self.first():
            with self.pool.lock:
                self.pool.share_ids.append((self.number, mid))
            self.pool.event("unanswered share #%s on connection %d" % (mid, self.number))
            return
        if self.faulty("reject-shares"):
            code, message = 23, "Low difficulty share"
        else:
            code, message = self.checker.check(params)
        with self.pool.lock:
            self.pool.share_ids.append((self.number, mid))
            if code is None:
                self.pool.accepted_on[self.number] = self.pool.accepted_on.get(self.number, 0) + 1
            else:
                self.pool.rejected += 1
        if code is None:
            self.pool.event("accepted share #%s on connection %d" % (mid, self.number))
            self.send({"id": mid, "result": True, "error": None})
        else:
            self.pool.event("rejected share #%s: %d %s" % (mid, code, message))
            self.send({"id": mid, "result": None, "error": [code, message, None]})
        if self.faulty("flood") and self.first():
            self.stop_reading(then=self.flood)


class Decoy:
    """A loopback listener that is no pool (see DECOYS); it counts the connections it accepts
    and the bytes it reads."""

    def __init__(self, kind):
        self.kind = kind
        self.lock = threading.Lock()
        self.accepted = 0
        self.received = b""
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.socks = []  # accepted connections, and the blackhole's fillers
        if kind == "blackhole":
            self._fill()
        else:
            self.listener.listen(16)

    def _fill(self):
        # A queue of length 0 holds one connection; once it is full, Linux drops SYNs, so a
        # connect neither completes nor fails. Fill it one at a time, until one hangs.
        self.listener.listen(0)
        while len(self.socks) < 8:
            filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            filler.setblocking(False)
            self.socks.append(filler)
            filler.connect_ex(("127.0.0.1", self.port))
            if not select.select([], [filler], [], 0.5)[1]:
                return
        raise RuntimeError("the blackhole's listen queue does not fill")

    def start(self):
        if self.kind != "blackhole":
            threading.Thread(target=self._accept_loop, daemon=True).start()

    def _accept_loop(self):
        while True:
            try:
                sock, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.accepted += 1
                if self.kind != "close":
                    self.socks.append(sock)
            if self.kind == "close":
                sock.close()
                continue
            threading.Thread(target=self._serve, args=(sock,), daemon=True).start()

    def _serve(self, sock):
        try:
            if self.kind == "junk":
                sock.sendall(JUNK_BANNER)
            while True:
                data = sock.recv(65536)
                if not data:
                    break
                with self.lock:
                    self.received += data
        except OSError:
            pass
        finally:
            sock.close()

    def stop(self):
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        with self.lock:
            socks = list(self.socks)
        for sock in socks:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            if self.kind == "blackhole":
                sock.close()


class Pool:
    """The pool; listens on a free loopback port (or the one given) once started."""

    def __init__(self, port=0, target=EASY_TARGET, extranonce=DEFAULT_EXTRANONCE,
                 faults=(), second_listener=False, out=None):
        unknown = set(faults) - set(FAULTS)
        if unknown:
            raise ValueError("unknown fault: " + ", ".join(sorted(unknown)))
        self.target = target
        self.extranonce = extranonce
        self.faults = set(faults)
        self.out = out
        self.lock = threading.Lock()
        self.received = []   # (connection number, raw line)
        self.share_ids = []  # (connection number, id)
        self.events = []
        self.rejected = 0
        self.accepted_on = {}  # connection number: shares accepted on it
        self.valid_solutions = self.invalid_solutions = 0
        self.seen = set()
        self.connections = []
        self._jobs = {}
        self._current = None
        self._next_job = 1
        self.stopped = threading.Event()
        self.new_job()
        small = bool(self.faults & SMALL_BUFFER_FAULTS)
        self.listeners = [self._listen(port, small)]
        if second_listener:
            self.listeners.append(self._listen(0, small))
        self.port = self.listeners[0].getsockname()[1]
        self.second_port = self.listeners[1].getsockname()[1] if second_listener else None
        self.decoys = {}
        # The targets of this pool's redirect faults, with the decoys' ports filled in.
        self.redirects = {fault: [self._redirect_target(t) for t in targets]
                          for fault, targets in REDIRECTS.items() if fault in self.faults}
        self._threads = []

    def _redirect_target(self, target):
        if not isinstance(target, str):
            return target
        if target not in self.decoys:
            self.decoys[target] = Decoy(target)
        return ["127.0.0.1", self.decoys[target].port]

    @staticmethod
    def _listen(port, small_buffers=False):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if small_buffers:
            # Set before listen, so every accepted socket inherits them. The small
            # segment size also keeps the miner's send buffer small: Linux sizes
            # it from the segment size the pool announces.
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SMALL_RCVBUF)
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, SMALL_SEGMENT)
        s.bind(("127.0.0.1", port))
        s.listen(16)
        return s

    def event(self, text):
        with self.lock:
            self.events.append(text)
        if self.out is not None:
            print("pool: " + text, file=self.out, flush=True)

    def new_job(self):
        with self.lock:
            job = Job("%x" % self._next_job, int(time.time()))
            self._next_job += 1
            self._jobs[job.job_id] = job
            self._current = job
        return job

    def current_job(self):
        with self.lock:
            return self._current

    def job_by_id(self, job_id):
        with self.lock:
            return self._jobs.get(job_id)

    def start(self):
        for index, listener in enumerate(self.listeners):
            t = threading.Thread(target=self._accept_loop, args=(listener, index), daemon=True)
            t.start()
            self._threads.append(t)
        for decoy in self.decoys.values():
            decoy.start()
        return self

    def _accept_loop(self, listener, index):
        while True:
            try:
                sock, peer = listener.accept()
            except OSError:
                return
            with self.lock:
                if self.stopped.is_set():
                    sock.close()
                    return
                number = len(self.connections) + 1
                conn = Connection(self, sock, number, peer)
                self.connections.append((index, conn))
            self.event("connection %d on listener %d" % (number, index))
            conn.start()

    @property
    def accepted(self):
        """Shares accepted on every connection."""
        with self.lock:
            return sum(self.accepted_on.values())

    def stop(self):
        # Set before the lock is taken, so the accept loop adds no connection after it.
        self.stopped.set()
        with self.lock:
            conns = list(self.connections)
        for listener in self.listeners:
            try:
                listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            listener.close()
        for decoy in self.decoys.values():
            decoy.stop()
        for _, conn in conns:
            try:
                conn.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def lines_of(self, number):
        with self.lock:
            return [line for n, line in self.received if n == number]


def main(argv):
    parser = argparse.ArgumentParser(description="Local Zcash Stratum pool for testing.")
    parser.add_argument("--port", type=int, default=2142)
    parser.add_argument("--target", default=EASY_TARGET,
                        help="share target as 64 hex digits, most significant first")
    parser.add_argument("--extranonce", default=DEFAULT_EXTRANONCE)
    parser.add_argument("--fault", action="append", default=[], choices=sorted(FAULTS))
    parser.add_argument("--duration", type=float, default=0,
                        help="stop after this many seconds (0: run until interrupted)")
    args = parser.parse_args(argv)
    if len(args.target) != 64 or not all(c in "0123456789abcdefABCDEF" for c in args.target):
        parser.error("--target needs 64 hex digits")
    pool = Pool(args.port, args.target.lower(), args.extranonce, args.fault, out=sys.stdout)
    pool.start()
    print("listening on 127.0.0.1:%d" % pool.port, flush=True)
    for kind, decoy in pool.decoys.items():
        print("decoy %s on 127.0.0.1:%d" % (kind, decoy.port), flush=True)
    try:
        if args.duration > 0:
            time.sleep(args.duration)
        else:
            while True:
                time.sleep(3600)
    except KeyboardInterrupt:
        pass
    pool.stop()
    print("pool: %d accepted, %d rejected, %d invalid solutions" %
          (pool.accepted, pool.rejected, pool.invalid_solutions), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
