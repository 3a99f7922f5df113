#!/usr/bin/env python3
"""The local pool's share check, tried on real mainnet proofs and on broken copies of them.

A real block header from tests/data stands in for a job; its nonce is split into the
pool's extranonce and the miner's part, as a miner would submit it.
"""
import os
import socket
import json
import sys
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

    def talk(self, faults=()):
        pool = poolmod.Pool(faults=faults).start()
        self.addCleanup(pool.stop)
        sock = socket.create_connection(("127.0.0.1", pool.port), timeout=5)
        self.addCleanup(sock.close)
        f = sock.makefile("rb")
        sock.sendall(b'{"id":1,"method":"mining.subscribe","params":["t", null,"h","p"]}\n')
        sub = json.loads(f.readline())
        sock.sendall(b'{"id":2,"method":"mining.authorize","params":["u","x"]}\n')
        auth = json.loads(f.readline())
        return pool, f, sub, auth

    def test_subscribe_authorise_then_target_and_clean_job(self):
        pool, f, sub, auth = self.talk()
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
        _, _, _, auth = self.talk(faults=["refuse-auth"])
        self.assertIs(auth["result"], False)


if __name__ == "__main__":
    unittest.main()
