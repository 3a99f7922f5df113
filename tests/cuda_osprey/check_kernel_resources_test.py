#!/usr/bin/env python3
"""The kernel resource check must fail on what would break a launch or slow
it: spills, a stack frame, registers or shared memory beyond what the fixed
block size allows, a kernel the report does not describe, and a kernel whose
template arguments or parameters are not the module's. Fed with
ptxas reports written here, so it runs without nvcc."""
import contextlib
import io
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_kernel_resources as ckr  # noqa: E402


def mangled(name, kind, args=None, params=None):
    """The symbol nvcc gives the kernel, by default with its expected signature."""
    expected_args, expected_params = ckr.SIGNATURE[kind][name]
    parts = []
    for a in (args or expected_args).split():
        if a.startswith("packer_"):
            parts.append("%d%s" % (len(a), a))
        else:
            parts.append("L%s%sE" % ("j" if a.endswith("u") else "i", a.rstrip("u")))
    return "_Z%d%sI%s%s%s" % (len(name), name, "".join(parts), ckr.STATE_POINTER,
                              expected_params if params is None else params)


def report(overrides=None, drop=(), drop_spill_line=(), symbols=None):
    """A ptxas report for every kernel: 32 registers, 1024 bytes shared, no
    spills; overrides maps (name, kind) to changed figures."""
    overrides = overrides or {}
    lines = []
    for kind, table in ckr.BLOCK.items():
        for name in table:
            if (name, kind) in drop:
                continue
            f = dict(regs=32, smem=1024, stack=0, stores=0, loads=0)
            f.update(overrides.get((name, kind), {}))
            sym = (symbols or {}).get((name, kind)) or mangled(name, kind)
            lines.append("ptxas info    : Compiling entry function '%s' for 'sm_75'" % sym)
            lines.append("ptxas info    : Function properties for %s" % sym)
            if (name, kind) not in drop_spill_line:
                lines.append("    %(stack)d bytes stack frame, %(stores)d bytes spill stores, "
                             "%(loads)d bytes spill loads" % f)
            lines.append("ptxas info    : Used %(regs)d registers, used 1 barriers, %(smem)d bytes smem, "
                         "360 bytes cmem[0]" % f)
    return "\n".join(lines)


class CheckReport(unittest.TestCase):
    def check(self, text):
        with contextlib.redirect_stdout(io.StringIO()):
            return ckr.check_report(text, "sm_75")

    def test_cases(self):
        d2 = ("digit_2", "cantor")  # launched with 640 threads
        cases = [
            ("clean report", report(), None),
            ("spill stores", report({d2: dict(stores=8)}), "spill stores 8"),
            ("spill loads", report({d2: dict(loads=4)}), "spill loads 4"),
            ("stack frame", report({d2: dict(stack=16)}), "stack 16"),
            ("96 registers fit 640 threads", report({d2: dict(regs=96)}), None),
            ("97 registers do not", report({d2: dict(regs=97)}), "97 registers do not fit 640 threads"),
            ("255 registers fit 128 threads", report({("digit_first", "default"): dict(regs=255)}), None),
            ("48 KiB shared", report({d2: dict(smem=49152)}), None),
            ("above 48 KiB shared", report({d2: dict(smem=49153)}), "49153 bytes shared memory"),
            ("kernel missing", report(drop=[d2]), "kernel digit_2/cantor missing"),
            ("spill line missing", report(drop_spill_line=[d2]), "no stack and spill figures for digit_2/cantor"),
            ("a template argument changed",
             report(symbols={d2: mangled("digit_2", "cantor", args="9u 1248u 12 packer_cantor 2048u 512u")}),
             "template arguments and parameters ('9u 1248u 12 packer_cantor 2048u 512u', '')"),
            ("a signed argument made unsigned",
             report(symbols={d2: mangled("digit_2", "cantor", args="9u 1248u 12u packer_cantor 2048u 640u")}),
             "digit_2/cantor: template arguments"),
            ("digit_first without its word",
             report(symbols={("digit_first", "default"): mangled("digit_first", "default", params="")}),
             "digit_first/default: template arguments"),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                failures = self.check(text)
                if expected is None:
                    self.assertEqual(failures, [])
                else:
                    self.assertEqual(len(failures), 1, failures)
                    self.assertIn(expected, failures[0])


if __name__ == "__main__":
    unittest.main()
