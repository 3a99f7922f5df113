#include "driver/cpu_features.h"

#include <cpuid.h>

#include "driver/globals.h"

namespace {
constexpr uint32_t kOsxsaveBit = 1u << 27;  // leaf 1 ECX
constexpr uint32_t kAvxBit = 1u << 28;      // leaf 1 ECX
constexpr uint32_t kAvx2Bit = 1u << 5;      // leaf 7 EBX
constexpr uint64_t kYmmStateBits = 0x6;     // XCR0: SSE and AVX state saved by the OS
}  // namespace

CpuProbe native_cpu_probe() {
    CpuProbe probe;
    probe.cpuid = [](uint32_t leaf, uint32_t subleaf) {
        CpuidRegs r;
        __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    };
    probe.xgetbv0 = [] {
        uint32_t lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        return (static_cast<uint64_t>(hi) << 32) | lo;
    };
    return probe;
}

AvxSupport detect_avx_support(const CpuProbe& probe, AvxSupport previous) {
    AvxSupport result = previous;
    const int32_t highest = static_cast<int32_t>(probe.cpuid(0, 0).eax);
    if (highest < 1) return result;

    const CpuidRegs leaf1 = probe.cpuid(1, 0);
    const bool os_saves_ymm =
        (leaf1.ecx & kOsxsaveBit) && (probe.xgetbv0() & kYmmStateBits) == kYmmStateBits;
    result.avx = (leaf1.ecx & kAvxBit) && os_saves_ymm ? 1 : 0;
    if (highest >= 7) result.avx2 = (probe.cpuid(7, 0).ebx & kAvx2Bit) && os_saves_ymm ? 1 : 0;
    return result;
}

void detect_AVX_and_AVX2() {
    const AvxSupport found = detect_avx_support(native_cpu_probe(), {use_avx, use_avx2});
    use_avx = found.avx;
    use_avx2 = found.avx2;
}
