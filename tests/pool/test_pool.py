#!/usr/bin/env python3
"""The local pool's share check, tried on real mainnet proofs and on broken copies of them.

A real block header from tests/data stands in for a job; its nonce is split into the
pool's extranonce and the miner's part, as a miner would submit it.
"""
import os
import json
import socket
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pool as poolmod  # noqa: E402

DATA = os.path.join(HERE, "..", "data", "zcash-mainnet-headers.txt")


def mainnet_headers():
    with open(DATA) as f:
        for line in poolmod.equihash.data_lines(f):
            yield bytes.fromhex(line.split()[0])


class FakePool:
    """Just what ShareCheck reads from the pool."""

    def __init__(self, job, target):
        import threading
        self.lock = threading.Lock()
        self.seen = set()
        self.target = target
        self.job = job
        self.valid_solutions = self.invalid_solutions = 0
        self.events = []

    def job_by_id(self, job_id):
        return self.job if job_id == self.job.job_id else None

    def current_job(self):
        return self.job

    def event(self, text):
        self.events.append(text)


def job_from_header(raw):
    job = poolmod.Job("b1", 0)
    h = raw[:108].hex()
    job.version, job.prevhash, job.merkleroot = h[0:8], h[8:72], h[72:136]
    job.reserved, job.time, job.bits = h[136:200], h[200:208], h[208:216]
    return job


class ShareCheckTest(unittest.TestCase):
    EXTRANONCE_DIGITS = 8

    def submission(self, raw, job_id="b1", time_hex=None, sol=None):
        nonce = raw[108:140].hex()
        job = job_from_header(raw)
        return ["user", job_id, time_hex or job.time, nonce[self.EXTRANONCE_DIGITS:],
                (sol or raw[140:]).hex()]

    def checker(self, raw, target="ff" * 32):
        pool = FakePool(job_from_header(raw), target)
        extranonce = raw[108:140].hex()[:self.EXTRANONCE_DIGITS]
        return pool, poolmod.ShareCheck(pool, extranonce)

    def test_real_proofs_are_accepted_and_counted(self):
        for raw in mainnet_headers():
            pool, check = self.checker(raw)
            self.assertEqual(check.check(self.submission(raw)), (None, None))
            self.assertEqual(pool.valid_solutions, 1)

    def test_faulty_shares_get_their_codes(self):
        raw = next(mainnet_headers())
        broken = bytearray(raw[140:])
        broken[10] ^= 0x01
        block_hash = int.from_bytes(poolmod._sha256d(raw), "little")
        cases = [
            ("stale job", self.submission(raw, job_id="zz"), 21),
            ("wrong time", self.submission(raw, time_hex="00000000"), 20),
            ("broken solution", self.submission(raw, sol=bytes(broken)), 20),
            ("too few params", ["user", "b1"], 20),
            ("number instead of text", ["user", "b1", 5, "00", "00"], 20),
            ("short nonce", ["user", "b1", job_from_header(raw).time, "00", raw[140:].hex()], 20),
        ]
        for name, params, code in cases:
            with self.subTest(name):
                _, check = self.checker(raw)
                self.assertEqual(check.check(params)[0], code)
        with self.subTest("hash one above the target"):
            _, check = self.checker(raw, target="%064x" % (block_hash - 1))
            self.assertEqual(check.check(self.submission(raw))[0], 23)
        with self.subTest("hash equal to the target"):
            _, check = self.checker(raw, target="%064x" % block_hash)
            self.assertEqual(check.check(self.submission(raw))[0], None)

    def test_second_copy_is_a_duplicate(self):
        raw = next(mainnet_headers())
        _, check = self.checker(raw)
        self.assertEqual(check.check(self.submission(raw))[0], None)
        self.assertEqual(check.check(self.submission(raw))[0], 22)


class DialogueTest(unittest.TestCase):
    """The pool's side of the dialogue, spoken by a scripted client."""

    def started(self, faults=()):
        pool = poolmod.Pool(faults=faults).start()
        self.addCleanup(pool.stop)
        return pool

    def talk(self, pool):
        """Subscribes and authorises on a new connection; returns the socket, its reader and both replies."""
        sock = socket.create_connection(("127.0.0.1", pool.port), timeout=5)
        self.addCleanup(sock.close)
        f = sock.makefile("rb")
        sock.sendall(SUBSCRIBE)
        sub = json.loads(f.readline())
        sock.sendall(AUTHORIZE)
        auth = json.loads(f.readline())
        return sock, f, sub, auth

    def connection(self, pool, number):
        self.assertTrue(wait_until(lambda: len(pool.connections) >= number))
        return pool.connections[number - 1][1]

    def fill(self, sock):
        """Writes until the socket takes no more; returns the bytes it took (bounded)."""
        sock.setblocking(False)
        total = 0
        while total < 8 << 20:
            try:
                total += sock.send(b"x" * 2800)
            except BlockingIOError:
                # Give a slow reader one more chance before calling it blocked.
                time.sleep(0.2)
                try:
                    total += sock.send(b"x" * 2800)
                except BlockingIOError:
                    return total
        self.fail("the pool kept reading")

    def test_subscribe_authorise_then_target_and_clean_job(self):
        pool = self.started()
        _, f, sub, auth = self.talk(pool)
        self.assertEqual(sub["result"][1], poolmod.DEFAULT_EXTRANONCE)
        self.assertIs(auth["result"], True)
        target = json.loads(f.readline())
        self.assertEqual(target["method"], "mining.set_target")
        self.assertEqual(target["params"], [pool.target])
        job = json.loads(f.readline())
        self.assertEqual(job["method"], "mining.notify")
        self.assertEqual(len(job["params"]), 8)
        self.assertIs(job["params"][7], True)

    def test_refused_authorisation(self):
        _, _, _, auth = self.talk(self.started(faults=["refuse-auth"]))
        self.assertIs(auth["result"], False)

    def test_redirects_per_connection_then_a_job(self):
        for fault in poolmod.REDIRECTS:
            with self.subTest(fault):
                pool = self.started(faults=[fault])
                for target in pool.redirects[fault]:
                    _, f, _, _ = self.talk(pool)
                    msg = json.loads(f.readline())
                    self.assertEqual((msg["method"], msg["params"]), ("client.reconnect", target))
                _, f, _, _ = self.talk(pool)
                self.assertEqual(json.loads(f.readline())["method"], "mining.set_target")

    def expect_nothing(self, sock, f):
        sock.settimeout(0.5)
        with self.assertRaises(socket.timeout, msg="the pool answered"):
            f.read1(1)

    def ask(self, sock, f, request):
        """Sends one request and reads up to its reply, past any notification."""
        sock.sendall(request)
        wanted = json.loads(request)["id"]
        while json.loads(f.readline())["id"] != wanted:
            pass
        if request is AUTHORIZE:
            f.readline(), f.readline()  # target and job

    def test_silent_faults_send_nothing_on_the_first_connection_only(self):
        # Each fault: the requests the pool answers, then the one it leaves unanswered.
        cases = [
            ("silent-subscribe", [], SUBSCRIBE),
            ("silent-authorize", [SUBSCRIBE], AUTHORIZE),
            ("no-share-replies", [SUBSCRIBE, AUTHORIZE], SUBMIT),
        ]
        for fault, answered, unanswered in cases:
            with self.subTest(fault):
                pool = self.started(faults=[fault])
                for number in (1, 2):
                    sock = socket.create_connection(("127.0.0.1", pool.port), timeout=5)
                    self.addCleanup(sock.close)
                    f = sock.makefile("rb")
                    for request in answered:
                        self.ask(sock, f, request)
                    if number == 2:
                        self.ask(sock, f, unanswered)
                        continue
                    sock.sendall(unanswered)
                    self.expect_nothing(sock, f)
                    self.assertTrue(wait_until(lambda: len(pool.lines_of(1)) == len(answered) + 1),
                                    "the pool did not read the unanswered request")

    def test_decoys(self):
        for kind in poolmod.DECOYS:
            with self.subTest(kind):
                pool = self.started(faults=["redirect-" + kind])
                port = pool.decoys[kind].port
                if kind == "blackhole":
                    with self.assertRaises(socket.timeout, msg="a connect completed"):
                        socket.create_connection(("127.0.0.1", port), timeout=2).close()
                    continue
                sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                self.addCleanup(sock.close)
                if kind == "close":
                    sock.settimeout(5)
                    self.assertEqual(sock.recv(1), b"")
                    continue
                f = sock.makefile("rb")
                if kind == "junk":
                    self.assertEqual(f.readline(), poolmod.JUNK_BANNER)
                sock.sendall(SUBSCRIBE)
                self.expect_nothing(sock, f)
                decoy = pool.decoys[kind]
                self.assertTrue(wait_until(lambda: decoy.received == SUBSCRIBE))
                self.assertEqual(decoy.accepted, 1)

    def test_stall_takes_a_few_kilobytes_and_counts_them(self):
        pool = self.started(faults=["stall"])
        sock, f, _, _ = self.talk(pool)
        f.readline(), f.readline()  # target and job
        self.assertTrue(wait_until(lambda: "connection 1 stopped reading" in pool.events))
        written = self.fill(sock)
        # Small enough for a few shares of about 2.8 kB to block the miner.
        self.assertLess(written, 64 * 1024)
        conn = self.connection(pool, 1)
        taken = len(SUBSCRIBE) + len(AUTHORIZE) + written
        self.assertTrue(wait_until(lambda: conn.taken_bytes() == taken),
                        "%d bytes counted, %d taken" % (conn.taken_bytes(), taken))
        pool.stop()
        conn.join(5)
        self.assertFalse(conn.is_alive(), "a stalled connection outlived the pool")

    def test_flood_after_the_first_share_never_reads_and_ends_with_the_pool(self):
        pool = self.started(faults=["flood"])
        sock, f, _, _ = self.talk(pool)
        f.readline(), f.readline()  # target and job
        sock.sendall(SUBMIT)
        self.assertEqual(json.loads(f.readline())["id"], 4)
        expected = {"id": 1, "result": [None, poolmod.DEFAULT_EXTRANONCE], "error": None}
        for _ in range(200):
            self.assertEqual(json.loads(f.readline()), expected)
        self.fill(sock)
        # Nothing reads the flood any more, so the pool's thread is blocked in a send.
        time.sleep(0.5)
        conn = self.connection(pool, 1)
        self.assertTrue(conn.is_alive())
        pool.stop()
        conn.join(5)
        self.assertFalse(conn.is_alive(), "the flooding connection outlived the pool")


SUBSCRIBE = b'{"id":1,"method":"mining.subscribe","params":["t", null,"h","p"]}\n'
AUTHORIZE = b'{"id":2,"method":"mining.authorize","params":["u","x"]}\n'
SUBMIT = b'{"id":4,"method":"mining.submit","params":[]}\n'


def wait_until(predicate):
    return poolmod.wait_until(predicate, 5)


if __name__ == "__main__":
    unittest.main()
