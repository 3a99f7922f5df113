#!/usr/bin/env python3
"""Runs a built moraine executable and checks what a user sees: exact -h bytes,
log line format, the benchmark summary, the start-up refusals and the exit statuses."""
import os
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


def run(exe, *args, timeout=300):
    """Exit status (None when still running at `timeout`), stdout and stderr."""
    try:
        p = subprocess.run([exe, *args], capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        return None, (e.stdout or b"").decode(), (e.stderr or b"").decode()
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def messages(stderr, what):
    out = []
    for line in stderr.splitlines():
        m = LINE.fullmatch(line)
        check(m is not None, f"{what}: malformed log line {line!r}")
        if m:
            out.append(m.group(1))
    return out


NOTHING = "Nothing to mine with: give -t N (CPU threads) or -cd ID (CUDA devices)."
NO_USER = "Invalid address. Use -u to specify your address."
NO_HOST = 'Invalid pool host. Use -l host:port with a host before the ":".'
BAD_PORT = "Invalid pool port. Use -l host:port with a port from 1 to 65535."
TOO_MANY = "Invalid number of CPU threads. Use -t with at most 4096 threads."
NO_CUDA = "moraine-cpu has no CUDA solver: use moraine for -cd"
NO_PLOVER_CUDA = "The plover CUDA solver (-cv 1) is not part of this release: use -cv 0"
NO_PORTABLE = ("moraine has no portable CPU solver (asked for by -e 0, or chosen because this "
               "processor lacks AVX): use moraine-cpu")
MACHINE_BYTES = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
GIB = 1 << 30
# -t 4096 with the work area of each CPU back-end, as the README gives them.
MARTEN_4096, PLOVER_4096 = 4096 * 170 / 1024, 4096 * 144 / 1024


def memory(needs_gib):
    """The refusal of -t 4096: its figure within 2% of `needs_gib`, the machine's exact."""
    return (r"-t 4096 needs (\d+\.\d) GiB of memory for its solvers; this machine has "
            + re.escape("%.1f" % (MACHINE_BYTES / GIB)) + " GiB", needs_gib)


def check_refusals(exe, flavour):
    """Start-up mistakes end with one error line and status 1, before any
    connection or solver: (arguments, expected message or memory() pattern)."""
    cases = [
        ([], NOTHING),  # would otherwise mine at the built-in pool with no solver
        (["-b", "100"], NOTHING),
        (["-t", "0"], NOTHING),
        (["-t", "abc"], NOTHING),
        (["-T", "4"], NOTHING),  # no such option: skipped with its number
        (["-u", "", "-t", "1"], NO_USER),
        (["-b", "1", "-u", ""], NOTHING),  # a benchmark has no user
        (["-t", "1", "-l", "127.0.0.1:88678"], BAD_PORT),  # not 88678 mod 65536
        (["-t", "1", "-l", "127.0.0.1:65536"], BAD_PORT),
        (["-t", "1", "-l", "pool.example:"], BAD_PORT),
        (["-t", "1", "-l", ":3333"], NO_HOST),
        (["-t", "5000"], TOO_MANY),
    ]
    if flavour == "cpu":
        cases += [
            (["-cd", "0"], NO_CUDA),
            (["-b", "1000", "-cd", "0"], NO_CUDA),
            (["-cv", "1", "-cd", "0"], NO_CUDA),
        ]
    else:
        cases += [
            (["-cv", "1", "-cd", "0"], NO_PLOVER_CUDA),
            (["-b", "10", "-cv", "1", "-cd", "0"], NO_PLOVER_CUDA),
            (["-e", "0", "-t", "2"], NO_PORTABLE),
            (["-b", "10", "-e", "0", "-t", "2"], NO_PORTABLE),
            (["-e", "0", "-t", "4096"], NO_PORTABLE),  # a stub needs no memory, but is no solver
        ]
    if MACHINE_BYTES < PLOVER_4096 * GIB:
        cases += [
            (["-t", "4096", "-e", "1"], memory(MARTEN_4096)),
            (["-b", "1", "-t", "4096", "-e", "1"], memory(MARTEN_4096)),
        ]
        if flavour == "cpu":
            cases.append((["-t", "4096", "-e", "0"], memory(PLOVER_4096)))
    for args, want in cases:
        rc, out, err = run(exe, *args, timeout=60)
        lines = messages(err, f"refusal {args}")
        check(rc == 1, f"refusal {args}: exit status {rc}")
        check(out == BANNER + "Setting log level to 2\n", f"refusal {args}: stdout {out!r}")
        # After the three "Using" lines, the refusal alone.
        check(len(lines) == 4 and lines[0] == "Using SSE2: YES", f"refusal {args}: log {lines}")
        got = lines[-1] if lines else ""
        if isinstance(want, str):
            check(got == want, f"refusal {args}: {got!r}, expected {want!r}")
            continue
        pattern, needs_gib = want
        m = re.fullmatch(pattern, got)
        check(m is not None, f"refusal {args}: {got!r}, expected {pattern!r}")
        if m:
            figure = float(m.group(1))
            check(abs(figure - needs_gib) < 0.02 * needs_gib,
                  f"refusal {args}: needs {figure} GiB, about {needs_gib:.1f} expected")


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

    # Without -t either: the user is checked first.
    rc, out, err = run(exe, "-u", "", "-e", "2")
    check(rc == 1, f"empty user: exit status {rc}")
    check(out == BANNER + "Setting log level to 2\n", f"empty user: stdout {out!r}")
    check(messages(err, "empty user") == ["Using SSE2: YES", "Using AVX: YES", "Using AVX2: YES",
                                           "Invalid address. Use -u to specify your address."],
          f"empty user: log {err!r}")

    rc, out, err = run(exe, "-d", "9", "-b", "1", "-t", "1")
    check(rc == 0 and err == "", f"-d 9: status {rc}, stderr {err!r}")

    # A real solver in each executable: the portable one in moraine-cpu, AVX in moraine.
    ext, name = ("0", "CPU-PLOVER-SSE2") if flavour == "cpu" else ("1", "CPU-MARTEN-AVX")
    rc, out, err = run(exe, "-b", "2", "-t", "2", "-e", ext)
    check(rc == 0, f"benchmark exit status {rc}: {err}")
    lines = messages(err, "benchmark")
    check(lines.count(f"Benchmarking CPU worker ({name}) ") == 2, f"benchmark: worker lines {lines}")
    summary = lines[-6:]
    patterns = [r"Benchmark done!", r"Total time : (\d+) ms", r"Total iterations: (\d+)",
                r"Total solutions found: (\d+)", r"Speed: (\S+) I/s", r"Speed: (\S+) Sols/s"]
    found = [re.fullmatch(p, l) for p, l in zip(patterns, summary)]
    check(len(summary) == 6 and all(found), f"benchmark summary {summary}")
    if len(summary) == 6 and all(found):
        ms, iterations, solutions = (int(found[i].group(1)) for i in (1, 2, 3))
        check(iterations == 2, f"iterations {iterations}")
        # The C++ stream's default format of a double is printf's %g.
        rate = lambda n: "%g" % (n * 1000.0 / ms if ms else 0.0)
        check(found[4].group(1) == rate(iterations), f"I/s {found[4].group(1)} vs {rate(iterations)}")
        check(found[5].group(1) == rate(solutions), f"Sols/s {found[5].group(1)} vs {rate(solutions)}")
    starting = "Benchmark starting... this may take several minutes, please wait..."
    check(starting in lines and lines.index(starting) < len(lines) - 6, "benchmark: start line")

    check_refusals(exe, flavour)

    if cuda_listing_failed:  # no driver: the back-end refuses the device
        rc, out, err = run(exe, "-b", "1", "-cd", "0")
        lines = messages(err, "-cd 0")
        check(rc == 1, f"-cd 0 without a driver: exit status {rc}: {err}")
        check(lines and lines[-1].startswith("CUDA error "), f"-cd 0 without a driver: {lines}")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
