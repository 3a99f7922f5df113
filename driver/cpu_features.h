#ifndef MORAINE_DRIVER_CPU_FEATURES_H
#define MORAINE_DRIVER_CPU_FEATURES_H

#include <cstdint>
#include <functional>

struct CpuidRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// The processor as detection sees it; tests put a fake here.
struct CpuProbe {
    std::function<CpuidRegs(uint32_t leaf, uint32_t subleaf)> cpuid;
    // XCR0, read only after CPUID has reported OSXSAVE.
    std::function<uint64_t()> xgetbv0;
};

struct AvxSupport {
    int avx = 0;
    int avx2 = 0;
};

// The executing processor.
CpuProbe native_cpu_probe();

// AVX and AVX2 count only when the processor has them and the operating
// system saves the YMM registers (OSXSAVE set, XCR0 bits 1 and 2 set);
// otherwise the first vector instruction would fault. `previous` supplies
// avx2 when the processor has no leaf 7.
AvxSupport detect_avx_support(const CpuProbe& probe, AvxSupport previous = {});

// Sets use_avx and use_avx2 from the executing processor.
void detect_AVX_and_AVX2();

#endif
