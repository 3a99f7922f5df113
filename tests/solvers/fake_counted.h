#ifndef MORAINE_TESTS_SOLVERS_FAKE_COUNTED_H
#define MORAINE_TESTS_SOLVERS_FAKE_COUNTED_H

#include <string>

#include "solvers/stub_backend.h"
#include "tests/solvers/fake_backends.h"

// A do-nothing back-end that counts its live objects.
struct fake_counted_backend : stub_backend {
    fake_counted_backend() { ++fake_backends_alive; }
    ~fake_counted_backend() { --fake_backends_alive; }
    fake_counted_backend(const fake_counted_backend&) = delete;
    fake_counted_backend& operator=(const fake_counted_backend&) = delete;
};

#endif
