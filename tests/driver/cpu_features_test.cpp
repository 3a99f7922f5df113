#include "driver/cpu_features.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct FakeCpu {
    uint32_t highest_leaf;
    uint32_t leaf1_ecx;
    uint32_t leaf7_ebx;
    uint64_t xcr0;
    bool* xgetbv_called;
};

CpuProbe probe_of(FakeCpu cpu) {
    CpuProbe probe;
    probe.cpuid = [cpu](uint32_t leaf, uint32_t) {
        CpuidRegs r;
        if (leaf == 0) r.eax = cpu.highest_leaf;
        if (leaf == 1) r.ecx = cpu.leaf1_ecx;
        if (leaf == 7) r.ebx = cpu.leaf7_ebx;
        return r;
    };
    probe.xgetbv0 = [cpu] {
        *cpu.xgetbv_called = true;
        return cpu.xcr0;
    };
    return probe;
}

constexpr uint32_t AVX = 1u << 28, OSXSAVE = 1u << 27, AVX2 = 1u << 5;

TEST(DetectAvx, NeedsProcessorAndOperatingSystemSupport) {
    struct Row {
        const char* what;
        uint32_t highest, ecx, ebx;
        uint64_t xcr0;
        AvxSupport previous;
        int avx, avx2;
        bool may_read_xcr0;
    };
    const Row rows[] = {
        {"AVX2 machine", 13, AVX | OSXSAVE, AVX2, 0x7, {}, 1, 1, true},
        {"AVX only", 13, AVX | OSXSAVE, 0, 0x7, {}, 1, 0, true},
        {"OS does not save YMM", 13, AVX | OSXSAVE, AVX2, 0x3, {}, 0, 0, true},
        {"OS saves YMM but not XMM", 13, AVX | OSXSAVE, AVX2, 0x4, {}, 0, 0, true},
        {"no OSXSAVE: XGETBV would fault", 13, AVX, AVX2, 0x7, {}, 0, 0, false},
        {"no AVX bit", 13, OSXSAVE, AVX2, 0x7, {}, 0, 1, true},
        {"no leaf 7 keeps avx2", 6, AVX | OSXSAVE, AVX2, 0x7, {0, 1}, 1, 1, true},
        {"no leaf 1 keeps both", 0, AVX | OSXSAVE, AVX2, 0x7, {1, 1}, 1, 1, false},
        {"negative highest leaf", 0x80000000u, AVX | OSXSAVE, AVX2, 0x7, {}, 0, 0, false},
    };
    for (const Row& r : rows) {
        bool xgetbv_called = false;
        const AvxSupport got = detect_avx_support(
            probe_of({r.highest, r.ecx, r.ebx, r.xcr0, &xgetbv_called}), r.previous);
        EXPECT_EQ(got.avx, r.avx) << r.what;
        EXPECT_EQ(got.avx2, r.avx2) << r.what;
        if (!r.may_read_xcr0) {
            EXPECT_FALSE(xgetbv_called) << r.what;
        }
    }
}

TEST(DetectAvx, NativeProbeAgreesWithTheCompiler) {
    __builtin_cpu_init();
    const AvxSupport got = detect_avx_support(native_cpu_probe());
    EXPECT_EQ(got.avx, __builtin_cpu_supports("avx") ? 1 : 0);
    EXPECT_EQ(got.avx2, __builtin_cpu_supports("avx2") ? 1 : 0);
}

}  // namespace
