#!/usr/bin/env python3
"""Runs plover_solve and judges its proofs with the independent checker.

  check_proofs.py --solver BIN --checker equihash.py --golden FILE [--threads T]
      solves the golden file's header for its nonces; every proof must pass the
      checker, and counts and proof digests must match the file line by line.
  check_proofs.py --solver BIN --checker equihash.py --write-golden FIRST COUNT
      prints a golden file for the benchmark header (after checking every proof).
  check_proofs.py --solver BIN --checker equihash.py --mean COUNT [--threads T]
      the mean number of solutions per nonce must lie near 1.88.
"""
import argparse
import hashlib
import os
import struct
import subprocess
import sys

BENCH_HEADER = "04" + "00" * 107


def solve(solver, header, first, count, threads):
    out = subprocess.run([solver, "--threads", str(threads), header, str(first), str(count)],
                         check=True, capture_output=True, text=True).stdout
    results = []  # (nonce, [(input bytes, indices)])
    for line in out.splitlines():
        if line.startswith("# nonce "):
            words = line.split()
            results.append((int(words[2]), [], int(words[4])))
        else:
            inp, sol = line.split()
            indices = [int(sol[8 * k:8 * k + 8], 16) for k in range(len(sol) // 8)]
            results[-1][1].append((bytes.fromhex(inp), indices))
    return results


def digest(proofs):
    h = hashlib.sha256()
    for _, indices in proofs:
        h.update(struct.pack("<%dI" % len(indices), *indices))
    return h.hexdigest()


def check_all(equihash, results):
    failures = 0
    for nonce, proofs, count in results:
        if count != len(proofs):
            print("nonce %d: announced %d proofs, printed %d" % (nonce, count, len(proofs)))
            failures += 1
        if len(proofs) > 8:
            print("nonce %d: more than 8 proofs" % nonce)
            failures += 1
        for k, (inp, indices) in enumerate(proofs):
            reason = equihash.check(inp, indices)
            if reason is not None:
                print("nonce %d proof %d: %s" % (nonce, k, reason))
                failures += 1
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--solver", required=True)
    ap.add_argument("--checker", required=True)
    ap.add_argument("--threads", type=int, default=3)
    ap.add_argument("--golden")
    ap.add_argument("--write-golden", nargs=2, type=int, metavar=("FIRST", "COUNT"))
    ap.add_argument("--mean", type=int, metavar="COUNT")
    args = ap.parse_args()
    sys.path.insert(0, os.path.dirname(os.path.abspath(args.checker)))
    import equihash

    if args.write_golden:
        first, count = args.write_golden
        results = solve(args.solver, BENCH_HEADER, first, count, args.threads)
        if check_all(equihash, results):
            return 1
        print("# Portable solver on the benchmark header (version 4, all else zero), nonce n as a")
        print("# 32-byte little-endian number. Per line: nonce, proofs delivered, SHA-256 of their")
        print("# indices (little-endian 32-bit words, proofs in delivery order).")
        print("header " + BENCH_HEADER)
        for nonce, proofs, _ in results:
            print("%d %d %s" % (nonce, len(proofs), digest(proofs)))
        return 0

    if args.golden:
        header, expected = None, []
        for line in open(args.golden):
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "header":
                header = words[1]
            else:
                expected.append((int(words[0]), int(words[1]), words[2]))
        nonces = [e[0] for e in expected]
        first, count = min(nonces), max(nonces) - min(nonces) + 1
        results = {r[0]: r for r in solve(args.solver, header, first, count, args.threads)}
        failures = check_all(equihash, results.values())
        for nonce, n, h in expected:
            _, proofs, _ = results[nonce]
            if len(proofs) != n or digest(proofs) != h:
                print("nonce %d: %d proofs %s, golden %d %s" % (nonce, len(proofs), digest(proofs), n, h))
                failures += 1
        print("%d nonces, %d proofs, %d failures" % (len(expected), sum(e[1] for e in expected), failures))
        return 1 if failures else 0

    if args.mean:
        results = solve(args.solver, BENCH_HEADER, 1000, args.mean, args.threads)
        failures = check_all(equihash, results)
        total = sum(len(r[1]) for r in results)
        mean = total / len(results)
        print("%d nonces, %d solutions, mean %.3f per nonce" % (len(results), total, mean))
        # About 1.88 expected; the spread of a 300-nonce mean is below 0.1.
        if not 1.65 <= mean <= 2.10:
            failures += 1
        return 1 if failures else 0

    ap.error("one of --golden, --write-golden or --mean is needed")


if __name__ == "__main__":
    sys.exit(main())
