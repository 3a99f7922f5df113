#ifndef MORAINE_SOLVERS_ISOLVER_H
#define MORAINE_SOLVERS_ISOLVER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class SolverKind : int { CPU = 0, CUDA = 1, OPENCL = 2 };

// Polled during a solve; true stops it at once (no hash_done then).
using CancelRequested = std::function<bool()>;
// One solution, in one of two forms: (512 indices, 20, nullptr) or ({}, 1344, minimal bytes).
using SolutionFound = std::function<void(const std::vector<uint32_t>& indices, size_t size,
                                         const unsigned char* compressed)>;
// Called once after a solve that was not cancelled.
using HashDone = std::function<void()>;

// Every Equihash(200,9) solver is used through this interface. The order of the
// operations is the order of the virtual table.
class ISolver {
  public:
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void solve(const char* header, unsigned int header_len, const char* nonce,
                       unsigned int nonce_len, CancelRequested cancel_requested,
                       SolutionFound solution_found, HashDone hash_done) = 0;
    virtual std::string getdevinfo() = 0;
    virtual std::string getname() = 0;
    virtual SolverKind GetType() const = 0;
    virtual ~ISolver() = default;
};

#endif
