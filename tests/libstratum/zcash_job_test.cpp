#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/arith_uint256.h"
#include "core/utilstrencodings.h"
#include "libstratum/ZcashStratum.h"
#include "mainnet_headers.h"
#include "tests/stratum/log_capture.h"

using json_spirit::Array;
using json_spirit::Value;

namespace {

const char kVersionError[] = "ZcashMiner::parseJob(): Invalid or unsupported block header version";
const char kHeaderError[] = "ZcashMiner::parseJob(): Invalid block header parameters";
const char kParamsError[] = "Invalid job params";

// What parseJob throws for params, or "" when it succeeds.
std::string parse_error(ZcashMiner& miner, const Array& params) {
    try {
        std::unique_ptr<ZcashJob> job(miner.parseJob(params));
    } catch (const std::logic_error& e) {
        return std::string("logic: ") + e.what();
    } catch (const std::runtime_error& e) {
        return std::string("runtime: ") + e.what();
    }
    return "";
}

Array genesis_params() {
    return LoadNotifyHeaders().at(0).notifyParams("j1");
}

}  // namespace

TEST(ParseJob, ChecksInOrderWithTheirTexts) {
    struct Case {
        const char* name;
        std::function<void(Array&)> mutate;
        std::string error;
    };
    const std::string logic = "logic: ";
    const std::string type = "runtime: value is type ";
    const Case cases[] = {
        {"complete", [](Array&) {}, ""},
        {"no params", [](Array& p) { p.clear(); }, logic + kParamsError},
        {"only a non-string id", [](Array& p) { p = {Value(5)}; }, logic + kParamsError},
        {"two, good version", [](Array& p) { p.resize(2); }, logic + kParamsError},
        {"seven, good version", [](Array& p) { p.resize(7); }, logic + kParamsError},
        {"two, other version",
         [](Array& p) {
             p = {p[0], Value("05000000")};
         },
         logic + kVersionError},
        {"version 00000004", [](Array& p) { p[1] = "00000004"; }, logic + kVersionError},
        {"version 05000000", [](Array& p) { p[1] = "05000000"; }, logic + kVersionError},
        {"version without hex", [](Array& p) { p[1] = "xyz"; }, logic + kVersionError},
        {"version 104000000 does not wrap", [](Array& p) { p[1] = "104000000"; },
         logic + kVersionError},
        {"version as int", [](Array& p) { p[1] = 4; }, type + "int, expected str"},
        {"job id as int", [](Array& p) { p[0] = 7; }, type + "int, expected str"},
        {"job id as null", [](Array& p) { p[0] = Value(); }, type + "null, expected str"},
        {"62-digit prevhash", [](Array& p) { p[2] = p[2].get_str().substr(2); },
         logic + kHeaderError},
        {"non-hex in merkle root", [](Array& p) { p[3] = "g" + p[3].get_str().substr(1); },
         logic + kHeaderError},
        {"non-hex in bits", [](Array& p) { p[6] = "1f07ffz"; }, logic + kHeaderError},
        {"reserved as array", [](Array& p) { p[4] = Array(); }, type + "array, expected str"},
        {"time as real", [](Array& p) { p[5] = 1.5; }, type + "real, expected str"},
        {"clean as string", [](Array& p) { p[7] = "true"; }, type + "str, expected bool"},
        {"extra params ignored", [](Array& p) { p.push_back(Value(42)); }, ""},
        {"blank between fields", [](Array& p) { p[6] = " " + p[6].get_str(); }, ""},
    };
    ZcashMiner miner({});
    for (const Case& c : cases) {
        Array params = genesis_params();
        c.mutate(params);
        EXPECT_EQ(parse_error(miner, params), c.error) << c.name;
    }
}

TEST(ParseJob, BuildsTheHeaderOfRealBlocks) {
    ZcashMiner miner({});
    for (const NotifyHeader& h : LoadNotifyHeaders()) {
        std::unique_ptr<ZcashJob> job(miner.parseJob(h.notifyParams("abc", false)));
        EXPECT_EQ(job->jobId, "abc");
        EXPECT_EQ(job->time, h.time());
        EXPECT_FALSE(job->clean);
        EXPECT_EQ(job->header.nVersion, 4);
        EXPECT_TRUE(job->header.nNonce.IsNull());
        EXPECT_TRUE(job->header.nSolution.empty());
        EXPECT_TRUE(job->target == 0);
        // With the block's own nonce and solution the header hashes to the block hash,
        // so every field landed in its place and byte order.
        job->header.nNonce = uint256(ParseHex(h.nonce()));
        job->header.nSolution = ParseHex(h.solution());
        EXPECT_EQ(job->header.GetHash().GetHex(), h.blockHash);
    }
}

TEST(ServerNonce, FillsTheLowBytesAndSetsTheStep) {
    LogCapture log;
    ZcashMiner miner({});
    {
        // Before any extranonce the whole nonce is the worker's: step 1.
        std::unique_ptr<ZcashJob> job(miner.parseJob(genesis_params()));
        EXPECT_EQ(job->extranonceLength, 0u);
        EXPECT_TRUE(job->nonceIncrement == 1);
    }
    miner.setServerNonce("a1b2c3d4");
    EXPECT_TRUE(log.has(boost::log::trivial::info, "miner | Extranonce is a1b2c3d4"));
    std::unique_ptr<ZcashJob> job(miner.parseJob(genesis_params()));
    std::vector<unsigned char> expected(32, 0);
    expected[0] = 0xa1, expected[1] = 0xb2, expected[2] = 0xc3, expected[3] = 0xd4;
    EXPECT_EQ(std::vector<unsigned char>(job->header.nNonce.begin(), job->header.nNonce.end()),
              expected);
    EXPECT_EQ(job->extranonceLength, 8u);
    EXPECT_TRUE(job->nonceIncrement == (arith_uint256(1) << 32));

    miner.setServerNonce("");
    std::unique_ptr<ZcashJob> empty(miner.parseJob(genesis_params()));
    EXPECT_TRUE(empty->header.nNonce.IsNull());
    EXPECT_EQ(empty->extranonceLength, 0u);
    EXPECT_TRUE(empty->nonceIncrement == 1);
    // A job parsed earlier keeps the values of its time.
    EXPECT_EQ(job->extranonceLength, 8u);
}

TEST(ServerNonce, RefusesExtranoncesThatBreakTheNonceLayout) {
    LogCapture log;
    ZcashMiner miner({});
    miner.setServerNonce("0a1b");
    const std::string refused[] = {
        "abc",                 // odd: half a byte
        std::string(40, 'a'),  // reaches the worker bits at 152
        std::string(64, '0'),  // would leave a step of 0
        "0a1g",                // not hex
        "0a\x1b[2J",           // a terminal escape from the pool
    };
    for (const std::string& e : refused)
        EXPECT_THROW(miner.setServerNonce(e), std::logic_error) << e;
    // The pool's text is logged as received, but never with its control characters.
    EXPECT_TRUE(log.has(boost::log::trivial::info, "miner | Extranonce is 0a?[2J"));
    // Nothing changed: jobs still get the last good extranonce.
    std::unique_ptr<ZcashJob> job(miner.parseJob(genesis_params()));
    EXPECT_EQ(job->extranonceLength, 4u);
    EXPECT_EQ(job->header.nNonce.begin()[0], 0x0a);
    EXPECT_EQ(job->header.nNonce.begin()[1], 0x1b);

    miner.setServerNonce(std::string(38, 'f'));  // the longest that fits
    std::unique_ptr<ZcashJob> longest(miner.parseJob(genesis_params()));
    EXPECT_TRUE(longest->nonceIncrement == (arith_uint256(1) << 152));
}

TEST(JobTarget, ReadsReversedHexAndDefaultsToTheEasyTarget) {
    LogCapture log;
    ZcashJob job;
    job.setTarget("");
    EXPECT_TRUE(log.has(boost::log::trivial::debug,
                        "miner | New job but no server target, assuming powLimit"));
    for (unsigned char b : ArithToUint256(job.target)) EXPECT_EQ(b, 0x0f);

    job.setTarget("00000000ffff0000000000000000000000000000000000000000000000000001");
    arith_uint256 expected = arith_uint256(0xffff) << 208;
    expected += 1;
    EXPECT_TRUE(job.target == expected);
}

TEST(JobSubmission, QuotesIdTimeWorkerNonceAndSolution) {
    ZcashJob job;
    job.jobId = "77";
    job.time = "5b1d2a3c";
    job.extranonceLength = 8;
    std::vector<unsigned char> nonceBytes(32, 0);
    nonceBytes[0] = 0xa1, nonceBytes[4] = 0x05, nonceBytes[31] = 0xee;
    const std::vector<unsigned char> solution(1344, 0x5a);
    EquihashSolution share(uint256(nonceBytes), job.time, 8, solution);

    const std::string nonceHex = HexStr(nonceBytes);
    const std::string expected =
        "\"77\",\"5b1d2a3c\",\"" + nonceHex.substr(8) + "\",\"fd4005" + HexStr(solution) + "\"";
    EXPECT_EQ(job.getSubmission(&share), expected);

    std::unique_ptr<ZcashJob> copy(job.clone());
    EXPECT_EQ(copy->getSubmission(&share), expected);
}
