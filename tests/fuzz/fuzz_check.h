#pragma once

#include <cstdio>
#include <cstdlib>

// A property a fuzz target holds for every input. A failure aborts, which the fuzzer reports
// as a finding and saves the input that caused it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
