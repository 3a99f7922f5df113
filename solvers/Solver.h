#ifndef MORAINE_SOLVERS_SOLVER_H
#define MORAINE_SOLVERS_SOLVER_H

#include <memory>
#include <utility>

#include "solvers/ISolver.h"

// Adapts a back-end class T to ISolver. T provides:
//   static void start(T&);  static void stop(T&);
//   static void solve(const char* header, unsigned int header_len, const char* nonce,
//                     unsigned int nonce_len, CancelRequested, SolutionFound, HashDone, T&);
//   std::string getname() const;  std::string getdevinfo() const;
// A stub back-end implements all of these as no-ops that call no callback.
template <typename T>
class Solver : public ISolver {
  public:
    Solver(T* backend, SolverKind kind) : kind_(kind), backend_(backend) {}
    ~Solver() override { delete backend_; }
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    void start() override { T::start(*backend_); }
    void stop() override { T::stop(*backend_); }
    void solve(const char* header, unsigned int header_len, const char* nonce,
               unsigned int nonce_len, CancelRequested cancel_requested,
               SolutionFound solution_found, HashDone hash_done) override {
        T::solve(header, header_len, nonce, nonce_len, cancel_requested, solution_found, hash_done,
                 *backend_);
    }
    std::string getdevinfo() override { return backend_->getdevinfo(); }
    std::string getname() override { return backend_->getname(); }
    SolverKind GetType() const override { return kind_; }

    T& backend() { return *backend_; }

  private:
    SolverKind kind_;
    T* backend_;  // owned
};

// Wraps a new back-end in its solver class, made from the back-end's address
// followed by args; the back-end is freed if that fails.
template <typename SolverClass, typename Backend, typename... Args>
ISolver* adopt_backend(std::unique_ptr<Backend> backend, Args&&... args) {
    ISolver* solver = new SolverClass(backend.get(), std::forward<Args>(args)...);
    backend.release();
    return solver;
}

#endif
