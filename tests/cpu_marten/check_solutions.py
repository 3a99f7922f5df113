#!/usr/bin/env python3
"""Runs marten_solve over a range of nonces of the benchmark header and checks
every solution with the independent Equihash checker (hashlib, written from
the definition). Fails on any invalid solution, on a solver error, or when no
solution at all was found.

    check_solutions.py --solver PATH --checker PATH VARIANT FIRST COUNT
"""
import argparse
import importlib.util
import subprocess
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--solver", required=True)
    ap.add_argument("--checker", required=True)
    ap.add_argument("variant")
    ap.add_argument("first", type=int)
    ap.add_argument("count", type=int)
    args = ap.parse_args()

    spec = importlib.util.spec_from_file_location("equihash", args.checker)
    equihash = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(equihash)

    run = subprocess.run([args.solver, args.variant, str(args.first), str(args.count)],
                         capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        print(run.stderr)
        print("solver failed with status", run.returncode)
        return 1
    checked = failed = 0
    for line in run.stdout.splitlines():
        input_hex, solution_hex = line.split()
        reason = equihash.check_minimal(bytes.fromhex(input_hex), bytes.fromhex(solution_hex))
        checked += 1
        if reason is not None:
            failed += 1
            print("invalid solution for input %s...: %s" % (input_hex[-64:], reason))
    print("%s: %d solutions over %d nonces" % (args.variant, checked, args.count))
    if checked == 0:
        print("no solution found")
        return 1
    print("%d passed, %d failed" % (checked - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
