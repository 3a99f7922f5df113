#!/usr/bin/env python3
"""moraine on a machine without an NVIDIA driver: it starts, -ci and -cd report
the runtime's error and fail, and CPU benchmarking works.

usage: driverless_moraine_test.py MORAINE
Exits 77 (skipped) where a CUDA driver is installed.
"""
import ctypes
import subprocess
import sys


def run(moraine, *args, timeout=300):
    return subprocess.run([moraine, *args], capture_output=True, text=True, timeout=timeout)


def main(argv):
    moraine = argv[1]
    try:
        ctypes.CDLL("libcuda.so.1")
        print("a CUDA driver is installed here: skipped")
        return 77
    except OSError:
        pass
    failures = []

    def expect(cond, what, result):
        if not cond:
            failures.append("%s\n  rc=%d\n  stdout=%r\n  stderr=%r"
                            % (what, result.returncode, result.stdout[-400:], result.stderr[-400:]))

    r = run(moraine, "-ci")
    expect(r.returncode == 1, "-ci exits with status 1", r)
    expect("in func 'getcount' line 50" in r.stderr and "CUDA error '" in r.stderr,
           "-ci prints the runtime's error on standard error", r)
    expect("Number of CUDA devices found" not in r.stdout, "-ci lists nothing", r)

    r = run(moraine, "-cd", "0", "-b", "1")
    expect(r.returncode == 1, "-cd 0 fails", r)
    expect("in func 'getinfo' line 61" in r.stderr, "-cd 0 names the failing device query", r)

    r = run(moraine, "-cd", "8", "-b", "1")
    expect("CUDA device #8 cannot be used: device ids are 0 to 7" in r.stderr, "-cd 8 is refused", r)

    r = run(moraine, "-b", "3", "-t", "1")
    expect(r.returncode == 0, "-b 3 -t 1 succeeds", r)
    expect("Benchmark done!" in r.stderr and "Total iterations: 3" in r.stderr, "-b 3 -t 1 solves 3 nonces", r)

    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
