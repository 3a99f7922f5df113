#include "driver/run_modes.h"

#include <boost/log/trivial.hpp>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/benchmark.h"
#include "driver/console_text.h"
#include "driver/cpu_features.h"
#include "driver/globals.h"
#include "driver/logging.h"
#include "driver/mining_mode.h"
#include "driver/options.h"
#include "driver/start_refusals.h"
#include "solvers/MinerFactory.h"
#include "solvers/SolverMakers.h"

namespace {

constexpr const char* kDefaultPort = "2142";

void apply_cpu_ext(int cpu_ext) {
    if (cpu_ext < 0) {
        detect_AVX_and_AVX2();
    } else if (cpu_ext == 2) {  // forced: not checked against the processor
        use_avx = 1;
        use_avx2 = 1;
    } else if (cpu_ext == 1) {
        use_avx = 1;
    }
}

// -ci: 0 when the listing completed.
int list_cuda_devices() {
    if (!cuda_solver_built()) return 0;
    try {
        print_cuda_info();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}

std::vector<ISolver*> generate_solvers(const Settings& s) {
    return _MinerFactory->GenerateSolvers(s.cpu_threads, s.cuda_count, cuda_enabled, cuda_blocks,
                                          cuda_tpb, 0, 0, opencl_enabled, opencl_threads);
}

// Logs a refusal; true when there was one.
bool refuse(const std::string& refusal) {
    if (refusal.empty()) return false;
    BOOST_LOG_TRIVIAL(error) << refusal;
    return true;
}

int run_mode(const Settings& s) {
    if (refuse(refused_option(s))) return 1;
    _MinerFactory = new MinerFactory(use_avx == 1, use_old_cuda == 0, use_old_wren == 0, use_avx2);
    if (refuse(refused_start(s, *_MinerFactory, physical_memory()))) return 1;
    const std::vector<ISolver*> solvers = generate_solvers(s);
    if (refuse(refused_solvers(solvers, cuda_solver_built()))) return 1;
    if (s.benchmark) {
        Solvers_doBenchmark(s.iterations, solvers);
        return 0;
    }
    const PoolAddress pool = split_location(s.location);
    return start_mining(s.api_port, pool.host, pool.port, s.user, s.password, solvers);
}

}  // namespace

PoolAddress split_location(const std::string& location) {
    const auto colon = location.find(':');
    if (colon == std::string::npos) return {location, kDefaultPort};
    return {location.substr(0, colon), location.substr(colon + 1)};
}

int run_moraine(int argc, const char* const* argv) {
    print_banner();

    const Settings settings = read_options(argc, argv);
    if (settings.action == Settings::Action::Help) {
        print_help();
        return 0;
    }
    if (settings.action == Settings::Action::CudaInfo) return list_cuda_devices();
    apply_cpu_ext(settings.cpu_ext);
    apply_cuda_settings(settings);

    std::cout << "Setting log level to " << settings.log_level << std::endl;
    init_console_log(settings.log_level);
    BOOST_LOG_TRIVIAL(info) << "Using SSE2: YES";
    BOOST_LOG_TRIVIAL(info) << "Using AVX: " << (use_avx ? "YES" : "NO");
    BOOST_LOG_TRIVIAL(info) << "Using AVX2: " << (use_avx2 ? "YES" : "NO");

    int status;
    try {
        status = run_mode(settings);
    } catch (const std::exception& e) {
        BOOST_LOG_TRIVIAL(error) << e.what();
        status = 1;
    }
    remove_log_sinks();
    return status;
}
