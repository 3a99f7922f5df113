#include "solvers/proof_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

namespace {

TEST(ProofHelpers, Compu32ComparesUnsigned) {
    struct Row {
        uint32_t a, b;
        int want;
    };
    for (const Row& r : {Row{5, 7, -1}, Row{7, 5, 1}, Row{7, 7, 0}, Row{0xffffffffu, 0, 1},
                         Row{0, 0xffffffffu, -1}, Row{0x80000000u, 0x7fffffffu, 1}}) {
        EXPECT_EQ(compu32(&r.a, &r.b), r.want) << r.a << " vs " << r.b;
    }
    std::vector<uint32_t> v = {0xffffffffu, 3, 0, 0x80000000u};
    std::qsort(v.data(), v.size(), sizeof v[0], compu32);
    EXPECT_EQ(v, (std::vector<uint32_t>{0, 3, 0x80000000u, 0xffffffffu}));
}

TEST(ProofHelpers, DupedFindsAnyRepeatAndLeavesInputAlone) {
    std::vector<uint32_t> distinct(512);
    std::iota(distinct.begin(), distinct.end(), 0u);
    std::shuffle(distinct.begin(), distinct.end(), std::mt19937(42));
    const std::vector<uint32_t> before = distinct;
    EXPECT_FALSE(duped(distinct.data()));
    EXPECT_EQ(distinct, before);

    std::vector<uint32_t> last_is_first = distinct;
    last_is_first[511] = last_is_first[0];
    EXPECT_TRUE(duped(last_is_first.data()));

    EXPECT_TRUE(duped(std::vector<uint32_t>(512, 0xabcdefu).data()));

    // Extremes of the unsigned range must not fold onto each other.
    std::vector<uint32_t> extremes = distinct;
    extremes[0] = 0xffffffffu;
    extremes[1] = 0x7fffffffu;
    EXPECT_FALSE(duped(extremes.data()));
}

TEST(ProofHelpers, SolutionBytesGivesTheSameMinimalFormForBothHandOvers) {
    std::vector<uint32_t> indices(512);
    std::iota(indices.begin(), indices.end(), 0x1f0000u);
    const std::vector<unsigned char> packed = solution_bytes(indices, 20, nullptr);
    ASSERT_EQ(packed.size(), 1344u);
    EXPECT_EQ(solution_bytes({}, packed.size(), packed.data()), packed);

    // Byte hand-overs are zero-padded or cut to 1344 bytes.
    std::vector<unsigned char> long_form = packed;
    long_form.resize(1400, 0xee);
    EXPECT_EQ(solution_bytes({}, long_form.size(), long_form.data()), packed);
    std::vector<unsigned char> head(packed.begin(), packed.begin() + 100);
    head.resize(1344, 0);
    EXPECT_EQ(solution_bytes({}, 100, packed.data()), head);
}

}  // namespace
