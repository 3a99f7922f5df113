#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "core/arith_uint256.h"
#include "core/hash.h"
#include "cpu_plover/verify.h"
#include "libstratum/ZcashStratum.h"
#include "mainnet_headers.h"
#include "solvers/SolverMakers.h"

using namespace std::chrono_literals;

namespace {

// Double SHA-256 of the serialized header, as the number a target is compared with.
arith_uint256 header_hash(const std::string& prefix108, const EquihashSolution& s) {
    std::vector<unsigned char> bytes(prefix108.begin(), prefix108.end());
    bytes.insert(bytes.end(), s.nonce.begin(), s.nonce.end());
    const unsigned char compact[] = {0xfd, 0x40, 0x05};  // 1344
    bytes.insert(bytes.end(), compact, compact + 3);
    bytes.insert(bytes.end(), s.solution.begin(), s.solution.end());
    return UintToArith256(Hash(bytes.begin(), bytes.end()));
}

}  // namespace

// The miner, driven in place of a pool, hands the portable solver's shares on,
// and each is a valid Equihash solution whose header hash meets the target.
TEST(MinerWithPortableSolver, HandsOnRealSharesThatMeetTheTarget) {
    const NotifyHeader h = LoadNotifyHeaders().at(1);
    const std::string prefix = h.prefix();
    // Half of all hashes are below this: shares come quickly and the check matters.
    const arith_uint256 target = (arith_uint256(1) << 255) - 1;

    std::unique_ptr<ISolver> s0(NewCPUSolverPlover(0)), s1(NewCPUSolverPlover(0));
    ZcashMiner miner({s0.get(), s1.get()}, 10ms);
    std::mutex mutex;
    std::vector<std::pair<std::string, EquihashSolution>> shares;
    miner.onSolutionFound([&](const EquihashSolution& s, const std::string& jobId) {
        std::lock_guard<std::mutex> lock(mutex);
        shares.emplace_back(jobId, s);
        return true;
    });
    miner.start();
    miner.setServerNonce("a1b2c3d4");
    std::unique_ptr<ZcashJob> job(miner.parseJob(h.notifyParams("job-1")));
    job->setTarget(ArithToUint256(target).GetHex());
    miner.setJob(job.get());

    const auto deadline = std::chrono::steady_clock::now() + 240s;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!shares.empty()) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline)
            << "no shares from the portable solver";
        std::this_thread::sleep_for(20ms);
    }
    miner.stop();

    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& share : shares) {
        const EquihashSolution& s = share.second;
        EXPECT_EQ(share.first, "job-1");
        EXPECT_EQ(s.time, h.time());
        EXPECT_EQ(s.extranonceLength, 8u);
        EXPECT_EQ(s.nonce.begin()[0], 0xa1);
        EXPECT_EQ(s.nonce.begin()[3], 0xd4);
        ASSERT_EQ(s.solution.size(), 1344u);
        EXPECT_LE(header_hash(prefix, s).CompareTo(target), 0);
        const std::vector<uint32_t> indices = IndicesFromMinimal(s.solution);
        EXPECT_EQ(plover::verify(indices.data(), prefix.data(), prefix.size(),
                                 reinterpret_cast<const char*>(s.nonce.begin()), 32),
                  0);
    }
}
