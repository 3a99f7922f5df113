#!/usr/bin/env python3
"""Runs a built moraine executable and checks what a user sees: exact -h bytes,
log line format, the benchmark summary and the exit statuses."""
import pathlib
import re
import subprocess
import sys

DATA = pathlib.Path(__file__).resolve().parent / "data"
BANNER = (DATA / "banner.txt").read_bytes().decode()
HELP = (DATA / "help.txt").read_bytes().decode()
LINE = re.compile(r"\[\d\d:\d\d:\d\d\]\[0x[0-9a-f]+\] (.*)")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(exe, *args):
    p = subprocess.run([exe, *args], capture_output=True, timeout=300)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def messages(stderr, what):
    out = []
    for line in stderr.splitlines():
        m = LINE.fullmatch(line)
        check(m is not None, f"{what}: malformed log line {line!r}")
        if m:
            out.append(m.group(1))
    return out


def main():
    exe, flavour = sys.argv[1], sys.argv[2]  # flavour: "cpu" or "cuda"

    rc, out, err = run(exe, "-h")
    check(rc == 0, f"-h exit status {rc}")
    check(out == BANNER + HELP, f"-h output differs: {out!r}")
    check(err == "", f"-h wrote to stderr: {err!r}")

    rc, out, err = run(exe, "-ci")
    check(out.startswith(BANNER), "-ci: banner missing")
    if flavour == "cpu":
        check(rc == 0 and out == BANNER and err == "", f"-ci in moraine-cpu: {rc} {out!r} {err!r}")
    else:  # without a GPU driver the listing fails with one line and status 1
        check(rc in (0, 1), f"-ci exit status {rc}")
        check((rc == 0) == (err == ""), f"-ci: status {rc} with stderr {err!r}")
    cuda_listing_failed = flavour == "cuda" and rc == 1

    rc, out, err = run(exe, "-u", "", "-e", "2")
    check(rc == 1, f"empty user: exit status {rc}")
    check(out == BANNER + "Setting log level to 2\n", f"empty user: stdout {out!r}")
    check(messages(err, "empty user") == ["Using SSE2: YES", "Using AVX: YES", "Using AVX2: YES",
                                           "Invalid address. Use -u to specify your address."],
          f"empty user: log {err!r}")

    rc, out, err = run(exe, "-d", "9", "-b", "1")
    check(rc == 0 and err == "", f"-d 9: status {rc}, stderr {err!r}")

    rc, out, err = run(exe, "-b", "2", "-t", "2", "-e", "0")
    check(rc == 0, f"benchmark exit status {rc}: {err}")
    lines = messages(err, "benchmark")
    name = "CPU-PLOVER-SSE2" if flavour == "cpu" else "cpu_plover_STUB"
    check(lines.count(f"Benchmarking CPU worker ({name}) ") == 2, f"benchmark: worker lines {lines}")
    summary = lines[-6:]
    patterns = [r"Benchmark done!", r"Total time : (\d+) ms", r"Total iterations: (\d+)",
                r"Total solutions found: (\d+)", r"Speed: (\S+) I/s", r"Speed: (\S+) Sols/s"]
    found = [re.fullmatch(p, l) for p, l in zip(patterns, summary)]
    check(len(summary) == 6 and all(found), f"benchmark summary {summary}")
    if len(summary) == 6 and all(found):
        ms, iterations, solutions = (int(found[i].group(1)) for i in (1, 2, 3))
        check(iterations == 2, f"iterations {iterations}")
        if flavour == "cuda":
            check(solutions == 0, f"stub solvers found {solutions} solutions")
        # The C++ stream's default format of a double is printf's %g.
        rate = lambda n: "%g" % (n * 1000.0 / ms if ms else 0.0)
        check(found[4].group(1) == rate(iterations), f"I/s {found[4].group(1)} vs {rate(iterations)}")
        check(found[5].group(1) == rate(solutions), f"Sols/s {found[5].group(1)} vs {rate(solutions)}")
    starting = "Benchmark starting... this may take several minutes, please wait..."
    check(starting in lines and lines.index(starting) < len(lines) - 6, "benchmark: start line")

    # The CUDA options reach the factory: (arguments, exit status, worker lines).
    cuda_name = "cuda_osprey_STUB" if flavour == "cpu" else "CUDA-OSPREY"
    cases = [
        (["-cv", "1", "-cd", "0", "3"], 0, ["Benchmarking CUDA worker (cuda_plover_STUB) "] * 2),
    ]
    if flavour == "cpu":
        cases.append((["-cd", "0"], 0, [f"Benchmarking CUDA worker ({cuda_name}) "]))
    elif cuda_listing_failed:  # no driver: the back-end refuses the device
        cases.append((["-cd", "0"], 1, []))
    for args, status, workers in cases:
        rc, out, err = run(exe, "-b", "1", *args)
        lines = messages(err, f"benchmark {args}")
        check(rc == status, f"benchmark {args}: exit status {rc}: {err}")
        got = [l for l in lines if l.startswith("Benchmarking ")]
        check(got == workers, f"benchmark {args}: worker lines {got}")
        check(("Benchmark done!" in lines) == (status == 0), f"benchmark {args}: summary {lines}")
        if status != 0:
            check(lines[-1].startswith("CUDA error "), f"benchmark {args}: error line {lines}")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
