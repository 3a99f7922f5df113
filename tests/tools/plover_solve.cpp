// Solves Equihash(200,9) with the portable solver and prints every delivered
// proof in the line form of tests/tools/equihash.py, so that an independent
// checker can judge them.
//
//   plover_solve [--threads T] <header hex> <first nonce> <count>
//
// The header is the 108-byte prefix (any length is hashed as given). Nonce i is
// the 32-byte little-endian number first + i. Per nonce it prints
// "# nonce <n> count <c>" and then one line "<input hex> <indices>" per proof,
// each index as 8 hex digits. With T > 1 the solves run on T solvers in
// parallel; the output keeps nonce order.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "core/utilstrencodings.h"
#include "cpu_plover/cpu_plover.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: plover_solve [--threads T] <header hex> <first nonce> <count>\n");
    return 2;
}

struct Result {
    std::string input;
    std::vector<std::vector<uint32_t>> proofs;
};

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    unsigned threads = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--threads") == 0) {
        threads = static_cast<unsigned>(std::strtoul(argv[arg + 1], nullptr, 10));
        arg += 2;
    }
    if (argc - arg != 3 || threads == 0) return usage();
    const std::string header_hex = argv[arg];
    if (!header_hex.empty() && !IsHex(header_hex)) return usage();  // an empty header is hashed too
    const std::vector<unsigned char> header_bytes = ParseHex(header_hex);
    const std::string header(header_bytes.begin(), header_bytes.end());
    const unsigned long long first = std::strtoull(argv[arg + 1], nullptr, 10);
    const unsigned long count = std::strtoul(argv[arg + 2], nullptr, 10);

    std::vector<Result> results(count);
    std::vector<std::exception_ptr> errors(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; t++) {
        pool.emplace_back([&, t] {
            try {
                cpu_plover backend;
                cpu_plover::start(backend);
                for (unsigned long i = t; i < count; i += threads) {
                    std::string nonce(32, '\0');
                    const unsigned long long n = first + i;
                    for (int b = 0; b < 8; b++) nonce[b] = static_cast<char>(n >> (8 * b));
                    Result& r = results[i];
                    r.input = header + nonce;
                    cpu_plover::solve(
                        header.data(), header.size(), nonce.data(), nonce.size(),
                        [] { return false; },
                        [&r](const std::vector<uint32_t>& indices, size_t, const unsigned char*) {
                            r.proofs.push_back(indices);
                        },
                        [] {}, backend);
                }
                cpu_plover::stop(backend);
            } catch (...) {
                errors[t] = std::current_exception();
            }
        });
    }
    for (auto& th : pool) th.join();
    for (auto& e : errors) {
        if (!e) continue;
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "plover_solve: %s\n", ex.what());
        }
        return 1;
    }
    for (unsigned long i = 0; i < count; i++) {
        std::printf("# nonce %llu count %zu\n", first + i, results[i].proofs.size());
        const std::string input = HexStr(results[i].input);
        for (const auto& proof : results[i].proofs) {
            std::printf("%s ", input.c_str());
            for (uint32_t index : proof) std::printf("%08x", index);
            std::printf("\n");
        }
    }
    return 0;
}
