#!/usr/bin/env python3
"""Equihash(200,9) proof checker written from the definition, independent of the C++ code.

Module use:
    import equihash
    equihash.check(input140, indices)        -> None or a reason text
    equihash.check_minimal(input140, sol)    -> None or a reason text (sol: 1344 bytes)
    equihash.indices_from_minimal(sol)       -> list of 512 ints
    equihash.minimal_from_indices(indices)   -> 1344 bytes
    equihash.leaf_hash(input140, i)          -> 25 bytes
    equihash.data_lines(stream)              -> the lines that are not blank or "#" comments

Command line: each line of standard input (or of the files given) is
    <input hex> <solution hex>
where the input is the 140-byte Equihash input (108-byte header prefix + 32-byte nonce)
and the solution is either 1344 bytes of minimal encoding or 512 space/comma-free
8-hex-digit indices. Prints "ok" or the reason per line; exit 1 if any line fails.
With --header-file, each line is a serialized header with solution (as in
tests/data/zcash-mainnet-headers.txt) followed by anything.
"""
import hashlib
import struct
import sys

N, K = 200, 9
COLLISION_BITS = N // (K + 1)          # 20
INDEX_BITS = COLLISION_BITS + 1        # 21
PROOF_SIZE = 1 << K                    # 512
HASH_BYTES = N // 8                    # 25
INDICES_PER_HASH = 512 // N            # 2
DIGEST_BYTES = INDICES_PER_HASH * HASH_BYTES  # 50
MINIMAL_BYTES = PROOF_SIZE * INDEX_BITS // 8  # 1344
PERSON = b"ZcashPoW" + struct.pack("<II", N, K)


def leaf_hash(input140, i):
    h = hashlib.blake2b(digest_size=DIGEST_BYTES, person=PERSON)
    h.update(input140)
    h.update(struct.pack("<I", i // INDICES_PER_HASH))
    d = h.digest()
    j = i % INDICES_PER_HASH
    return d[j * HASH_BYTES:(j + 1) * HASH_BYTES]


def indices_from_minimal(sol):
    if len(sol) != MINIMAL_BYTES:
        raise ValueError("minimal solution must be %d bytes" % MINIMAL_BYTES)
    value = int.from_bytes(sol, "big")
    total = PROOF_SIZE * INDEX_BITS
    mask = (1 << INDEX_BITS) - 1
    return [(value >> (total - INDEX_BITS * (k + 1))) & mask for k in range(PROOF_SIZE)]


def minimal_from_indices(indices):
    value = 0
    for i in indices:
        if not 0 <= i < (1 << INDEX_BITS):
            raise ValueError("index out of range")
        value = (value << INDEX_BITS) | i
    return value.to_bytes(MINIMAL_BYTES, "big")


def check(input140, indices):
    """Returns None when the proof is valid, else a short reason."""
    if len(input140) != 140:
        return "input must be 140 bytes"
    if len(indices) != PROOF_SIZE:
        return "proof must have 512 indices"
    if any(not 0 <= i < (1 << INDEX_BITS) for i in indices):
        return "index out of range"
    if len(set(indices)) != PROOF_SIZE:
        return "repeated index"
    # Each node: (first index, xor of hashes as an int of N bits).
    nodes = [(i, int.from_bytes(leaf_hash(input140, i), "big")) for i in indices]
    for r in range(1, K + 1):
        zero_bits = COLLISION_BITS * r
        nxt = []
        for a, b in zip(nodes[0::2], nodes[1::2]):
            if a[0] >= b[0]:
                return "order at level %d" % r
            x = a[1] ^ b[1]
            if x >> (N - zero_bits) != 0:
                return "collision at level %d" % r
            nxt.append((a[0], x))
        nodes = nxt
    if nodes[0][1] != 0:
        return "nonzero final xor"
    return None


def check_minimal(input140, sol):
    if len(sol) != MINIMAL_BYTES:
        return "minimal solution must be %d bytes" % MINIMAL_BYTES
    return check(input140, indices_from_minimal(sol))


def _parse_solution(text):
    raw = bytes.fromhex(text)
    if len(raw) == MINIMAL_BYTES:
        return indices_from_minimal(raw)
    if len(raw) == PROOF_SIZE * 4:
        return [int(text[8 * k:8 * k + 8], 16) for k in range(PROOF_SIZE)]
    raise ValueError("solution must be 1344 bytes or 512 indices of 8 hex digits")


def data_lines(stream):
    """The lines of a data file, stripped, without blank lines and "#" comments."""
    for line in stream:
        line = line.strip()
        if line and not line.startswith("#"):
            yield line


def main(argv):
    header_file = "--header-file" in argv
    paths = [a for a in argv[1:] if a != "--header-file"]
    streams = [open(p) for p in paths] if paths else [sys.stdin]
    failed = False
    for stream in streams:
        for line in data_lines(stream):
            if header_file:
                raw = bytes.fromhex(line.split()[0])
                # 140 bytes, CompactSize fd 40 05, 1344 bytes.
                if raw[140:143] != b"\xfd\x40\x05":
                    reason = "bad solution length prefix"
                else:
                    reason = check_minimal(raw[:140], raw[143:143 + MINIMAL_BYTES])
            else:
                inp, sol = line.split()[:2]
                reason = check(bytes.fromhex(inp), _parse_solution(sol))
            print("ok" if reason is None else reason)
            failed = failed or reason is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
