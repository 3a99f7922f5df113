#include "driver/start_refusals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "solvers/MinerFactory.h"
#include "solvers/Solver.h"
#include "solvers/stub_backend.h"
#include "tests/solvers/fake_backends.h"

namespace {

const std::string kNoUser = "Invalid address. Use -u to specify your address.";
const std::string kNothing =
    "Nothing to mine with: give -t N (CPU threads) or -cd ID (CUDA devices).";
const std::string kNoHost = "Invalid pool host. Use -l host:port with a host before the \":\".";
const std::string kBadPort = "Invalid pool port. Use -l host:port with a port from 1 to 65535.";

// Exactly 100 fake AVX solvers' work areas: 15.625 GiB.
constexpr std::uint64_t kMachine = 100 * kFakeMartenWorkArea;

Settings parse(std::vector<const char*> args) {
    args.insert(args.begin(), "moraine");
    return read_options(static_cast<int>(args.size()), args.data());
}

struct Start {
    std::vector<const char*> args;
    std::string refusal;
    bool cpu_marten = true;             // the factory's CPU flag
    unsigned int hardware_threads = 8;  // for -t -1
    std::uint64_t machine = kMachine;   // 0: the system cannot tell
};

TEST(RefusedStart, Table) {
    const Start rows[] = {
        {{"-t", "1"}, ""},
        {{"-cd", "0"}, ""},  // a GPU alone
        {{"-u", ""}, kNoUser},
        {{"-u", "", "-t", "1"}, kNoUser},
        {{"-u", "", "-l", ":"}, kNoUser},  // the user comes first
        {{}, kNothing},
        {{"-t", "0", "-l", ":"}, kNothing},  // before the location
        {{"-t", "abc"}, kNothing},
        {{"-b"}, kNothing},
        {{"-b", "-u", ""}, kNothing},         // a benchmark sends no user
        {{"-b", "-t", "1", "-l", ":0"}, ""},  // nor goes to a pool
        {{"-t", "-1"}, ""},
        {{"-t", "-1"}, "", true, 0},              // one solver when the platform cannot tell
        {{"-t", "-1", "-cd", "0"}, "", true, 1},  // one thread, left to the GPU
        // Locations: host before port, the redirect's port rule.
        {{"-t", "1", "-l", "pool.example"}, ""},  // default port
        {{"-t", "1", "-l", "pool.example:3333"}, ""},
        {{"-t", "1", "-l", "pool.example:1"}, ""},
        {{"-t", "1", "-l", "pool.example:65535"}, ""},
        {{"-t", "1", "-l", "pool.example:03333"}, ""},
        {{"-t", "1", "-l", "pool.example:"}, kBadPort},
        {{"-t", "1", "-l", "pool.example:0"}, kBadPort},
        {{"-t", "1", "-l", "pool.example:65536"}, kBadPort},
        {{"-t", "1", "-l", "pool.example:88678"}, kBadPort},  // must not wrap to 23142
        {{"-t", "1", "-l", "pool.example:-1"}, kBadPort},
        {{"-t", "1", "-l", "pool.example:+80"}, kBadPort},
        {{"-t", "1", "-l", "pool.example: 80"}, kBadPort},
        {{"-t", "1", "-l", "pool.example:80 "}, kBadPort},
        {{"-t", "1", "-l", "pool.example:stratum"}, kBadPort},
        {{"-t", "1", "-l", "pool.example:0x50"}, kBadPort},
        {{"-t", "1", "-l", "pool.example:033333"}, kBadPort},
        {{"-t", "1", "-l", "a:b:c"}, kBadPort},  // only the first ":" splits
        {{"-t", "1", "-l", ":3333"}, kNoHost},
        {{"-t", "1", "-l", ":"}, kNoHost},
        {{"-t", "1", "-l", ""}, kNoHost},
        // Memory: the count times the chosen back-end's work area.
        {{"-t", "100"}, ""},  // exactly the machine
        {{"-t", "101"},
         "-t 101 needs 15.8 GiB of memory for its solvers; this machine has 15.6 GiB"},
        {{"-b", "-t", "101"},
         "-t 101 needs 15.8 GiB of memory for its solvers; this machine has 15.6 GiB"},
        {{"-t", "101", "-l", ":"}, kNoHost},  // the location first
        {{"-t", "4096"}, "", true, 8, 0},     // memory unknown: not checked
        {{"-t", "-1"},
         "-t -1 (101 solvers) needs 15.8 GiB of memory for its solvers; this machine has 15.6 GiB",
         true,
         101},
        {{"-t", "-1", "-cd", "0"}, "", true, 101},  // 100 solvers beside the GPU
        {{"-t", "122"}, "", false},                 // the portable solver's smaller work area
        {{"-t", "200"},
         "-t 200 needs 25.0 GiB of memory for its solvers; this machine has 15.6 GiB",
         false},
    };
    for (const Start& row : rows) {
        const MinerFactory factory(row.cpu_marten, true, true, 0,
                                   [&row] { return row.hardware_threads; });
        std::string args;
        for (const char* a : row.args) args += std::string("'") + a + "' ";
        EXPECT_EQ(refused_start(parse(row.args), factory, row.machine), row.refusal) << args;
    }
}

// A back-end that reports a given name, as the stubs do.
struct named_backend : stub_backend {
    std::string name;
    std::string getname() const { return name; }
};

struct Listed {
    std::string name;
    SolverKind kind;
};

TEST(RefusedSolvers, NamesTheFirstStubAndItsRemedy) {
    const std::string no_cuda = "moraine-cpu has no CUDA solver: use moraine for -cd";
    const std::string no_plover_cuda =
        "The plover CUDA solver (-cv 1) is not part of this release: use -cv 0";
    const std::string no_portable =
        "moraine has no portable CPU solver (asked for by -e 0, or chosen because this processor "
        "lacks AVX): use moraine-cpu";
    const struct {
        std::vector<Listed> solvers;
        bool cuda_built;
        std::string refusal;
    } rows[] = {
        {{}, true, ""},
        {{{"CUDA-OSPREY", SolverKind::CUDA}, {"CPU-MARTEN-AVX2", SolverKind::CPU}}, true, ""},
        {{{"CPU-PLOVER-SSE2", SolverKind::CPU}}, false, ""},
        {{{"STUB", SolverKind::CPU}, {"cpu_STUB_plover", SolverKind::CPU}}, true, ""},
        {{{"cuda_osprey_STUB", SolverKind::CUDA}}, false, no_cuda},
        {{{"cuda_plover_STUB", SolverKind::CUDA}}, false, no_cuda},  // -cv 0 would not help
        {{{"cuda_plover_STUB", SolverKind::CUDA}}, true, no_plover_cuda},
        {{{"cpu_plover_STUB", SolverKind::CPU}}, true, no_portable},
        {{{"CUDA-OSPREY", SolverKind::CUDA}, {"cpu_plover_STUB", SolverKind::CPU}},
         true,
         no_portable},
        {{{"cuda_plover_STUB", SolverKind::CUDA}, {"cpu_plover_STUB", SolverKind::CPU}},
         true,
         no_plover_cuda},
        {{{"ocl_wren_STUB", SolverKind::OPENCL}},
         true,
         "ocl_wren_STUB is not part of this release"},
    };
    for (const auto& row : rows) {
        std::vector<std::unique_ptr<ISolver>> owned;
        std::vector<ISolver*> solvers;
        std::string names;
        for (const Listed& l : row.solvers) {
            auto backend = std::make_unique<named_backend>();
            backend->name = l.name;
            owned.emplace_back(new Solver<named_backend>(backend.release(), l.kind));
            solvers.push_back(owned.back().get());
            names += l.name + " ";
        }
        EXPECT_EQ(refused_solvers(solvers, row.cuda_built), row.refusal) << names;
    }
}

}  // namespace
