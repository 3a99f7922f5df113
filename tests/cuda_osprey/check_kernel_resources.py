#!/usr/bin/env python3
"""Builds the kernel set for each architecture with `nvcc --resource-usage` and
checks every kernel against what its fixed launch geometry needs: registers
for the whole block on one multiprocessor, static shared memory within the 48
KiB a block may use, no stack frame and no spills; and that the module holds
exactly the twenty kernels with their template arguments and parameters.

usage: check_kernel_resources.py NVCC SOURCE INCLUDE_DIR ARCH...
"""
import os
import re
import subprocess
import sys
import tempfile

REGISTERS_PER_SM = 65536
STATIC_SHARED_LIMIT = 48 * 1024
MAX_REGISTERS = 255

# Threads per block as the host launches them, per kernel and kernel set.
BLOCK = {
    "cantor": {"digit_first": 128, "digit_1": 512, "digit_2": 640, "digit_3": 640, "digit_4": 640,
               "digit_5": 640, "digit_6": 512, "digit_7": 512, "digit_8": 512, "digit_last_wdc": 128},
    "default": {"digit_first": 128, "digit_1": 512, "digit_2": 512, "digit_3": 512, "digit_4": 512,
                "digit_5": 512, "digit_6": 256, "digit_7": 256, "digit_8": 256, "digit_last_wdc": 128},
}


# Template arguments of each kernel (u: unsigned 32-bit, else a signed int),
# and its parameters after the state pointer.
SIGNATURE = {
    "cantor": {"digit_first": ("9u 1248u packer_cantor", "j"),
               "digit_1": ("9u 1248u 12 packer_cantor 2048u 512u", ""),
               **{"digit_%d" % r: ("9u 1248u 12 packer_cantor 2048u 640u", "") for r in range(2, 6)},
               **{"digit_%d" % r: ("9u 1248u 11 packer_cantor 1536u", "") for r in range(6, 9)},
               "digit_last_wdc": ("9u 1248u 9 2u packer_cantor 64u 8u 4u", "")},
    "default": {"digit_first": ("8u 640u packer_default", "j"),
                **{"digit_%d" % r: ("8u 640u 12 packer_default 1024u 512u", "") for r in range(1, 6)},
                **{"digit_%d" % r: ("8u 640u 11 packer_default 768u", "") for r in range(6, 9)},
                "digit_last_wdc": ("8u 640u 9 2u packer_default 64u 8u 4u", "")},
}
STATE_POINTER = "EvPN6osprey4equiIXT_EXT0_EEE"


def signature_of(mangled):
    """(template arguments, parameters after the state pointer) of a kernel's
    mangled name, in the notation of SIGNATURE; None if it is not of that form."""
    m = re.match(r"_Z\d+\w+?I((?:Lj\d+E|Li\d+E|\d+packer_\w+?(?=L|E))+)" + re.escape(STATE_POINTER) + r"(\w*)$",
                 mangled)
    if not m:
        return None
    args = []
    for t in re.findall(r"Lj(\d+)E|Li(\d+)E|\d+(packer_[a-z]+)", m.group(1)):
        args.append(t[0] + "u" if t[0] else t[1] or t[2])
    return " ".join(args), m.group(2)


def kernel_of(mangled):
    m = re.match(r"_Z(\d+)", mangled)
    name = mangled[m.end():m.end() + int(m.group(1))]
    kind = "cantor" if "packer_cantor" in mangled else "default"
    return name, kind


def registers_fit(regs, block):
    per_warp = -(-regs * 32 // 256) * 256  # allocated per warp in units of 256
    return regs <= MAX_REGISTERS and (block // 32) * per_warp <= REGISTERS_PER_SM


def check_arch(nvcc, source, include, arch):
    with tempfile.TemporaryDirectory() as tmp:
        out = subprocess.run(
            [nvcc, "-std=c++17", "-I" + include, "-arch=" + arch, "-cubin", "--resource-usage",
             "-o", os.path.join(tmp, "k.cubin"), source],
            capture_output=True, text=True)
    if out.returncode != 0:
        return ["%s: nvcc failed:\n%s" % (arch, out.stderr)]
    return check_report(out.stdout + out.stderr, arch)


def check_report(text, arch):
    """Failures found in one architecture's ptxas report; every kernel must
    show both its stack/spill line and its register/shared-memory line."""
    failures, seen, spills_seen = [], set(), set()
    current = None
    for line in text.splitlines():
        m = re.search(r"Function properties for (\S+)", line)
        if m:
            current = kernel_of(m.group(1))
            expected = SIGNATURE[current[1]].get(current[0])
            found = signature_of(m.group(1))
            if expected and found != expected:
                failures.append("%s %s/%s: template arguments and parameters %s, expected %s"
                                % (arch, current[0], current[1], found, expected))
            continue
        m = re.search(r"(\d+) bytes stack frame, (\d+) bytes spill stores, (\d+) bytes spill loads", line)
        if m and current:
            spills_seen.add(current)
            stack, stores, loads = map(int, m.groups())
            if stack or stores or loads:
                failures.append("%s %s/%s: stack %d, spill stores %d, spill loads %d"
                                % (arch, current[0], current[1], stack, stores, loads))
            continue
        m = re.search(r"Used (\d+) registers.*?(\d+) bytes smem", line)
        if m and current:
            regs, smem = int(m.group(1)), int(m.group(2))
            name, kind = current
            block = BLOCK[kind].get(name)
            if block is None:
                failures.append("%s: unexpected kernel %s" % (arch, name))
            else:
                seen.add(current)
                if not registers_fit(regs, block):
                    failures.append("%s %s/%s: %d registers do not fit %d threads"
                                    % (arch, name, kind, regs, block))
                if smem > STATIC_SHARED_LIMIT:
                    failures.append("%s %s/%s: %d bytes shared memory" % (arch, name, kind, smem))
            print("%s %-15s %-8s regs %3d  smem %6d  block %4d" % (arch, name, kind, regs, smem, block or 0))
            current = None
    for kind, table in BLOCK.items():
        for name in table:
            if (name, kind) not in seen:
                failures.append("%s: kernel %s/%s missing" % (arch, name, kind))
            elif (name, kind) not in spills_seen:
                failures.append("%s: no stack and spill figures for %s/%s" % (arch, name, kind))
    return failures


def main(argv):
    if len(argv) < 5:
        print(__doc__)
        return 2
    nvcc, source, include = argv[1:4]
    failures = []
    for arch in argv[4:]:
        failures += check_arch(nvcc, source, include, arch)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
