#include <gtest/gtest.h>

#include <atomic>
#include <boost/log/core.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/utility/setup/console.hpp>
#include <map>
#include <memory>
#include <thread>

#include "core/arith_uint256.h"
#include "core/utilstrencodings.h"
#include "fake_solver.h"
#include "libstratum/MinerThreadState.h"
#include "libstratum/ZcashStratum.h"
#include "libstratum/speed.h"
#include "mainnet_headers.h"
#include "tests/stratum/eventually.h"
#include "tests/stratum/log_capture.h"

using namespace std::chrono_literals;
using boost::log::trivial::debug;
using boost::log::trivial::info;

namespace {

const std::chrono::milliseconds kPoll = 5ms;

struct Share {
    std::string jobId;
    std::vector<unsigned char> nonce;
    std::string time;
    size_t extranonceLength;
    std::vector<unsigned char> solution;
};

// Collects the shares that reach the miner's solution callback.
class ShareSink {
  public:
    void attach(ZcashMiner& miner) {
        miner.onSolutionFound([this](const EquihashSolution& s, const std::string& jobId) {
            std::lock_guard<std::mutex> lock(mutex_);
            shares_.push_back({jobId, std::vector<unsigned char>(s.nonce.begin(), s.nonce.end()),
                               s.time, s.extranonceLength, s.solution});
            return true;
        });
    }
    std::vector<Share> shares() {
        std::lock_guard<std::mutex> lock(mutex_);
        return shares_;
    }

  private:
    std::mutex mutex_;
    std::vector<Share> shares_;
};

std::unique_ptr<ZcashJob> make_job(ZcashMiner& miner, const NotifyHeader& h, const std::string& id,
                                   const std::string& target) {
    std::unique_ptr<ZcashJob> job(miner.parseJob(h.notifyParams(id)));
    job->setTarget(target);
    return job;
}

const std::string kEveryHash(64, 'f');

// Two CPU workers mining job "j" of the genesis header with the given
// extranonce; each solver lets `solves` solves through.
struct TwoWorkers {
    TwoWorkers(const std::string& extranonce, int solves) {
        for (FakeSolver* s : {&a, &b}) {
            s->endOnStopOf([this] { return miner.isMining(); });
            s->allow(solves);
        }
        miner.start();
        miner.setServerNonce(extranonce);
        job = make_job(miner, h, "j", kEveryHash);
        miner.setJob(job.get());
    }
    const NotifyHeader h = LoadNotifyHeaders().at(0);
    FakeSolver a{SolverKind::CPU, "a"}, b{SolverKind::CPU, "b"};
    ZcashMiner miner{{&a, &b}, kPoll};
    std::unique_ptr<ZcashJob> job;
};

}  // namespace

TEST(MinerWorkers, NonceRangesStartAtExtranonceOrWorkerIndex) {
    LogCapture log;
    TwoWorkers w("a1b2c3d4", 1);
    FakeSolver &a = w.a, &b = w.b;
    ASSERT_TRUE(a.waitForCalls(2));
    ASSERT_TRUE(b.waitForCalls(2));
    w.miner.stop();

    std::vector<unsigned char> n(32, 0);
    n[0] = 0xa1, n[1] = 0xb2, n[2] = 0xc3, n[3] = 0xd4;
    EXPECT_EQ(a.calls()[0].nonce, n);
    n[4] = 0x01;  // the step is 2^32: the first digit after the extranonce
    EXPECT_EQ(a.calls()[1].nonce, n);
    n[4] = 0x00, n[19] = 0x01;  // worker 1 owns bit 152 upwards
    EXPECT_EQ(b.calls()[0].nonce, n);
    n[4] = 0x01;
    EXPECT_EQ(b.calls()[1].nonce, n);

    // Every solve gets the job's 108-byte header prefix.
    EXPECT_EQ(a.calls()[0].header, w.h.prefix());
    EXPECT_TRUE(log.has(debug, "miner#0 | Running Equihash solver with nNonce = " +
                                   std::string(56, '0') + "d4c3b2a1"));
    EXPECT_TRUE(log.has(debug, "miner#1 | Loading new job #j"));
}

TEST(MinerWorkers, WorkerWaitsQuietlyAtTheEndOfItsRange) {
    LogCapture log;
    // 36 digits leave one byte below the worker bits: 256 nonces per worker.
    TwoWorkers w(std::string(36, '0'), 1000);
    FakeSolver &a = w.a, &b = w.b;
    ASSERT_TRUE(a.waitForCalls(256));
    ASSERT_TRUE(b.waitForCalls(256));
    std::this_thread::sleep_for(20 * kPoll);
    const auto callsA = a.calls(), callsB = b.calls();
    EXPECT_EQ(callsA.size(), 256u);
    EXPECT_EQ(callsB.size(), 256u);
    for (size_t i = 0; i < callsA.size(); ++i) {
        EXPECT_EQ(callsA[i].nonce[18], i);
        EXPECT_EQ(callsA[i].nonce[19], 0);
        EXPECT_EQ(callsB[i].nonce[18], i);
        EXPECT_EQ(callsB[i].nonce[19], 1);
    }
    EXPECT_EQ(log.count_containing("dropping current work"), 0);
    EXPECT_EQ(log.count_containing("Mining paused"), 0);

    // The next job starts the range again.
    w.miner.setJob(w.job.get());
    EXPECT_TRUE(a.waitForCalls(257));
    w.miner.stop();
}

TEST(MinerWorkers, ShareIsAHashNotAboveTheTargetAsANumber) {
    const NotifyHeader genesis = LoadNotifyHeaders().at(0);
    const std::vector<unsigned char> solution = ParseHex(genesis.solution());
    const arith_uint256 hash = UintToArith256(uint256S(genesis.blockHash));
    // Numerically above the hash, yet its low byte is below the hash's: a
    // byte-wise comparison from byte 0 would get it wrong.
    arith_uint256 byteOrderTrap = hash + (arith_uint256(1) << 248);
    byteOrderTrap -= 1;
    struct Case {
        const char* name;
        arith_uint256 target;
        bool asIndices;
        bool share;
    };
    const Case cases[] = {
        {"target equals hash", hash, false, true},
        {"target one below hash", hash - 1, false, false},
        {"byte order", byteOrderTrap, false, true},
        {"indices form", hash, true, true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        FakeSolver solver(SolverKind::CPU, "fake");
        ZcashMiner miner({&solver}, kPoll);
        ShareSink sink;
        sink.attach(miner);
        solver.endOnStopOf([&] { return miner.isMining(); });
        solver.allow(1);
        solver.setHook([&](int call, const SolutionFound& found) {
            if (call != 0) return;
            if (c.asIndices)
                found(IndicesFromMinimal(solution), 20, nullptr);
            else
                found({}, solution.size(), solution.data());
        });
        miner.start();
        // The genesis nonce is 5712 followed by zeros: worker 0's first nonce.
        miner.setServerNonce("5712");
        auto job = make_job(miner, genesis, "g", ArithToUint256(c.target).GetHex());
        miner.setJob(job.get());
        ASSERT_TRUE(solver.waitForReturned(1)) << c.name;
        miner.stop();
        // Every solution counts in the rates; only a share in the share rate.
        EXPECT_GT(speed.GetSolutionSpeed(), 0) << c.name;
        EXPECT_EQ(speed.GetShareSpeed() > 0, c.share) << c.name;

        const auto shares = sink.shares();
        if (c.share) {
            ASSERT_EQ(shares.size(), 1u) << c.name;
            EXPECT_EQ(shares[0].jobId, "g");
            EXPECT_EQ(shares[0].nonce, ParseHex(genesis.nonce()));
            EXPECT_EQ(shares[0].time, genesis.time());
            EXPECT_EQ(shares[0].extranonceLength, 4u);
            EXPECT_EQ(shares[0].solution, solution);
            EXPECT_TRUE(
                log.has(debug, "miner#0 | Found solution with header hash: " + genesis.blockHash))
                << c.name;
        } else {
            EXPECT_TRUE(shares.empty()) << c.name;
            EXPECT_TRUE(log.has(debug, "miner#0 | Too large: " + genesis.blockHash)) << c.name;
        }
    }
}

TEST(MinerWorkers, NewJobIsTakenAfterTheRunningSolve) {
    LogCapture log;
    const auto headers = LoadNotifyHeaders();
    const std::vector<unsigned char> solution = ParseHex(headers[0].solution());
    FakeSolver solver(SolverKind::CPU, "fake");
    ZcashMiner miner({&solver}, kPoll);
    ShareSink sink;
    sink.attach(miner);
    solver.endOnStopOf([&] { return miner.isMining(); });
    solver.setHook([&](int call, const SolutionFound& found) {
        if (call == 0) found({}, solution.size(), solution.data());
    });
    miner.start();
    auto jobA = make_job(miner, headers[0], "A", kEveryHash);
    auto jobB = make_job(miner, headers[1], "B", kEveryHash);
    miner.setJob(jobA.get());
    ASSERT_TRUE(solver.waitForCalls(1));
    miner.setJob(jobB.get());
    // The running solve is not cancelled.
    std::this_thread::sleep_for(20 * kPoll);
    EXPECT_EQ(solver.returned(), 0);
    solver.allow(1);
    ASSERT_TRUE(solver.waitForCalls(2));
    miner.stop();

    const auto calls = solver.calls();
    EXPECT_EQ(calls[0].header, headers[0].prefix());
    EXPECT_EQ(calls[1].header, headers[1].prefix());
    const auto shares = sink.shares();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0].jobId, "A");
    EXPECT_EQ(shares[0].time, headers[0].time());
    EXPECT_TRUE(log.has(debug, "miner#0 | New work received, dropping current work"));
}

TEST(MinerWorkers, NullJobPausesUntilTheNextJob) {
    LogCapture log;
    const NotifyHeader h = LoadNotifyHeaders().at(0);
    FakeSolver solver(SolverKind::CPU, "fake");
    ZcashMiner miner({&solver}, kPoll);
    solver.endOnStopOf([&] { return miner.isMining(); });
    miner.start();
    auto job = make_job(miner, h, "A", kEveryHash);
    miner.setJob(job.get());
    ASSERT_TRUE(solver.waitForCalls(1));
    miner.setJob(nullptr);  // the waiting solve sees its cancel request
    ASSERT_TRUE(solver.waitForReturned(1));
    std::this_thread::sleep_for(20 * kPoll);
    EXPECT_EQ(solver.calls().size(), 1u);
    EXPECT_TRUE(
        eventually([&] { return log.count_containing("miner#0 | Mining paused") == 1; }, 10s));
    miner.setJob(nullptr);  // while idle: nothing more
    std::this_thread::sleep_for(5 * kPoll);
    EXPECT_EQ(log.count_containing("Mining paused"), 1);

    miner.setJob(job.get());
    solver.allow(1);
    ASSERT_TRUE(solver.waitForCalls(2));
    miner.stop();
}

// The job slot and the worker's take, step by step: a pause is never lost,
// whichever comes first.
TEST(MinerThreadState, PauseIsNeverLostAroundTheTake) {
    ZcashJob job;
    job.jobId = "A";
    job.connection = 7;
    WorkerJob taken;
    {
        SCOPED_TRACE("job, then pause, then the worker's poll");
        MinerThreadState state;
        state.onNewJob(&job);
        state.onNewJob(nullptr);
        EXPECT_FALSE(state.takeJob(taken));
        EXPECT_TRUE(state.cancel);
    }
    {
        SCOPED_TRACE("job, the worker's take, then pause");
        MinerThreadState state;
        state.onNewJob(&job);
        state.cancel = true;  // left over from an earlier pause
        ASSERT_TRUE(state.takeJob(taken));
        EXPECT_FALSE(state.cancel);
        EXPECT_EQ(taken.jobId, "A");
        EXPECT_EQ(taken.connection, 7u);
        state.onNewJob(nullptr);
        EXPECT_TRUE(state.cancel);  // the solve just begun stops
        EXPECT_FALSE(state.takeJob(taken));
    }
    {
        SCOPED_TRACE("pause, then a new job");
        MinerThreadState state;
        state.onNewJob(nullptr);
        state.onNewJob(&job);
        EXPECT_TRUE(state.takeJob(taken));
        EXPECT_FALSE(state.takeJob(taken));  // taken once
    }
}

// Jobs and pauses in quick succession against real worker threads: after the
// last pause no solve may go on waiting, as it would if the pause's cancel
// had been overwritten by the worker taking the job just before.
TEST(MinerWorkers, NoSolveOutlivesAPause) {
    const NotifyHeader h = LoadNotifyHeaders().at(0);
    FakeSolver a(SolverKind::CPU, "a"), b(SolverKind::CPU, "b");
    ZcashMiner miner({&a, &b}, 1ms);
    miner.start();
    auto job = make_job(miner, h, "A", kEveryHash);
    for (int round = 0; round < 300; ++round) {
        miner.setJob(job.get());
        if (round % 3 == 0) std::this_thread::sleep_for(1ms);
        miner.setJob(nullptr);
    }
    for (FakeSolver* s : {&a, &b})
        EXPECT_TRUE(eventually(
            [&] { return s->returned() == static_cast<int>(s->calls().size()); }, 10s))
            << s->getname() << ": a solve runs on while the pool is gone";
    miner.stop();
}

TEST(MinerWorkers, StopWaitsForTheRunningSolveAndStopsTheSolver) {
    LogCapture log;
    const NotifyHeader h = LoadNotifyHeaders().at(0);
    FakeSolver solver(SolverKind::CPU, "fake");  // ignores stop: only allow ends a solve
    ZcashMiner miner({&solver}, kPoll);
    miner.start();
    auto job = make_job(miner, h, "A", kEveryHash);
    miner.setJob(job.get());
    ASSERT_TRUE(solver.waitForCalls(1));

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        miner.stop();
        stopped = true;
    });
    std::this_thread::sleep_for(20 * kPoll);
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(miner.isMining());
    solver.allow(1);
    stopper.join();
    EXPECT_EQ(solver.calls().size(), 1u);
    EXPECT_EQ(solver.stops(), 1);
    EXPECT_TRUE(log.has(info, "miner#0 | Thread #0 ended (fake)"));

    // Again, and before any start: nothing to do.
    miner.stop();
    ZcashMiner fresh({&solver}, kPoll);
    fresh.stop();
    EXPECT_EQ(solver.stops(), 1);
}

TEST(MinerWorkers, StopOfAnIdleWorkerAndRestart) {
    FakeSolver solver(SolverKind::CPU, "fake");
    ZcashMiner miner({&solver}, kPoll);
    miner.start();
    miner.stop();
    EXPECT_EQ(solver.stops(), 1);
    miner.start();
    miner.start();  // stops the running worker first
    EXPECT_EQ(solver.stops(), 2);
    EXPECT_TRUE(miner.isMining());
    miner.stop();
    EXPECT_EQ(solver.stops(), 3);
}

TEST(MinerWorkers, JobSentWhileTheSolverStartsIsTaken) {
    const NotifyHeader h = LoadNotifyHeaders().at(0);
    FakeSolver solver(SolverKind::CPU, "fake");
    solver.blockStart();
    ZcashMiner miner({&solver}, kPoll);
    solver.endOnStopOf([&] { return miner.isMining(); });
    miner.start();
    auto job = make_job(miner, h, "early", kEveryHash);
    miner.setJob(job.get());
    solver.releaseStart();
    EXPECT_TRUE(solver.waitForCalls(1));
    miner.stop();
}

TEST(MinerWorkers, EveryShareReachesTheCallbackExactlyOnce) {
    const NotifyHeader h = LoadNotifyHeaders().at(0);
    const std::vector<unsigned char> solution = ParseHex(h.solution());
    std::vector<std::unique_ptr<FakeSolver>> solvers;
    std::vector<ISolver*> list;
    for (int i = 0; i < 3; ++i) {
        solvers.emplace_back(new FakeSolver(SolverKind::CPU, "f" + std::to_string(i)));
        list.push_back(solvers.back().get());
    }
    ZcashMiner miner(list, kPoll);
    ShareSink sink;
    sink.attach(miner);
    for (auto& s : solvers) {
        s->endOnStopOf([&] { return miner.isMining(); });
        s->allow(4);
        s->setHook([&](int, const SolutionFound& found) {
            found({}, solution.size(), solution.data());
            found(IndicesFromMinimal(solution), 20, nullptr);
        });
    }
    miner.start();
    miner.setServerNonce("00");
    auto job = make_job(miner, h, "J", kEveryHash);
    miner.setJob(job.get());
    for (auto& s : solvers) ASSERT_TRUE(s->waitForReturned(4));
    miner.stop();

    std::map<std::vector<unsigned char>, int> perNonce;
    for (const Share& s : sink.shares()) {
        EXPECT_EQ(s.solution, solution);
        ++perNonce[s.nonce];
    }
    EXPECT_EQ(perNonce.size(), 12u);  // 3 workers x 4 solves, all nonces distinct
    for (const auto& n : perNonce) EXPECT_EQ(n.second, 2);
}

TEST(MinerWorkers, CpuSolversComeFirstAndKeepTheirOrder) {
    LogCapture log;
    const NotifyHeader h = LoadNotifyHeaders().at(0);
    FakeSolver c1(SolverKind::CUDA, "c1"), c2(SolverKind::CUDA, "c2"), cpu(SolverKind::CPU, "cpu");
    ZcashMiner miner({&c1, &c2, &cpu}, kPoll);
    for (FakeSolver* s : {&c1, &c2, &cpu}) s->endOnStopOf([&] { return miner.isMining(); });
    miner.start();
    auto job = make_job(miner, h, "J", kEveryHash);
    miner.setJob(job.get());
    for (FakeSolver* s : {&c1, &c2, &cpu}) ASSERT_TRUE(s->waitForCalls(1));
    miner.stop();
    EXPECT_EQ(cpu.calls()[0].nonce[19], 0);
    EXPECT_EQ(c1.calls()[0].nonce[19], 1);
    EXPECT_EQ(c2.calls()[0].nonce[19], 2);
    EXPECT_TRUE(log.has(info, "miner#0 | Starting thread #0 (cpu) fake device"));
    EXPECT_TRUE(log.has(info, "miner#2 | Thread #2 ended (c2)"));
}

TEST(MinerWorkers, EmptySolverListStillMines) {
    ZcashMiner miner({}, kPoll);
    miner.start();
    EXPECT_TRUE(miner.isMining());
    miner.stop();
    EXPECT_FALSE(miner.isMining());
}

TEST(MinerWorkersDeathTest, RuntimeErrorOfAWorkerEndsTheProcessWithStatus1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Unflushed on purpose: the worker must flush the log before leaving.
            auto backend = boost::make_shared<boost::log::sinks::text_ostream_backend>();
            backend->add_stream(boost::shared_ptr<std::ostream>(&std::cerr, [](std::ostream*) {}));
            backend->auto_flush(false);
            boost::log::core::get()->add_sink(
                boost::make_shared<
                    boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>>(
                    backend));
            FakeSolver solver(SolverKind::CPU, "fake");
            solver.throwOnStart("device on fire");
            ZcashMiner miner({&solver}, kPoll);
            miner.start();
            std::this_thread::sleep_for(10s);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "miner#0 \\| device on fire");
}
