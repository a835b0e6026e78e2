// Functions of a library opened at their first call: the call gets its
// arguments as the caller gave them, whatever the threads that make the first
// calls, and a library or function that cannot be had ends the program with
// a sentence naming it.

#include "AurenCore/Libraries/LazyLibrary.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// The first-call jump is x86-64 only (LazyLibrary.hpp).
#if defined(__x86_64__)

extern "C" {
// C linkage keeps these names unmangled, so they match the symbols in the fixture library. The
// linker does not compare C signatures: parameter types here have to be kept equal to the
// fixture's by hand, or the arguments would be read wrongly.
int auren_lazy_fixture_set_ups();
double auren_lazy_fixture_mix(long a1, long a2, long a3, long a4, long a5, long a6, long a7, double d1, double d2,
                              double d3, double d4, double d5, double d6, double d7, double d8, double d9, float f);
double auren_lazy_fixture_sum(int count, ...);
long auren_lazy_fixture_twice(long value);
void auren_lazy_missing_library_call();
// The fixture defines no such function; it is declared only so that the death test can call it.
void auren_lazy_fixture_absent();
}

namespace {

const char* lazyFixturePath() {
    // The string is static because the caller gets a bare pointer into it, which must stay valid
    // after the return.
    static const std::string path = std::string(AUREN_TEST_HELPERS_DIR) + "/libauren_lazy_fixture.so";
    return path.c_str();
}

}  // namespace

// The two failures are kept apart by their library: auren_lazy_fixture_absent belongs to one that
// opens but lacks the function, auren_lazy_missing_library_call to one that cannot be opened.
AUREN_LAZY_LIBRARY(lazyFixture, lazyFixturePath())
AUREN_LAZY_FUNCTION(lazyFixture, auren_lazy_fixture_set_ups)
AUREN_LAZY_FUNCTION(lazyFixture, auren_lazy_fixture_mix)
AUREN_LAZY_FUNCTION(lazyFixture, auren_lazy_fixture_sum)
AUREN_LAZY_FUNCTION(lazyFixture, auren_lazy_fixture_twice)
AUREN_LAZY_FUNCTION(lazyFixture, auren_lazy_fixture_absent)
AUREN_LAZY_LIBRARY(lazyMissing, "libauren-no-such-library.so.0")
AUREN_LAZY_FUNCTION(lazyMissing, auren_lazy_missing_library_call)

namespace auren {
namespace {

double expectedMix(long base, double step, float last) {
    double whole = 0;
    for (long place = 1; place <= 7; ++place) whole += static_cast<double>(place * (base + place));
    double fraction = 0;
    for (int place = 1; place <= 9; ++place) fraction += place * (step * place);
    return whole + fraction / 1000 + static_cast<double>(last) / 1000000;
}

double mixOf(long base, double step, float last) {
    // The whole numbers all differ, and so do the doubles for a step other than zero. With the
    // weights by place, two neighbours swapped on the way would change the result.
    return auren_lazy_fixture_mix(base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7, step, 2 * step,
                                  3 * step, 4 * step, 5 * step, 6 * step, 7 * step, 8 * step, 9 * step, last);
}

TEST(LazyLibrary, CallsGetTheirArgumentsInRegistersOnTheStackAndVariadic) {
    // The first call goes through the lookup, the second straight to the
    // function: both get every argument.
    for (int round = 0; round < 2; ++round) {
        // The values change with the round, so arguments left over from the first call could not
        // pass in the second.
        EXPECT_DOUBLE_EQ(mixOf(10 * round, 0.5 + round, 0.25f), expectedMix(10 * round, 0.5 + round, 0.25f));
        // Ten doubles are two more than the eight vector registers the x86-64 System V convention
        // uses for arguments, so the last two travel on the stack. A variadic call also passes a
        // vector register count in al, which has to survive the lookup.
        EXPECT_DOUBLE_EQ(auren_lazy_fixture_sum(10, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.5 + round),
                         1 + 4 + 9 + 16 + 25 + 36 + 49 + 64 + 81 + 10 * (10.5 + round));
    }
    EXPECT_EQ(auren_lazy_fixture_set_ups(), 1);
}

TEST(LazyLibrary, FirstCallsOnManyThreadsAtOnceOpenTheLibraryOnce) {
    constexpr int threadCount = 8;
    std::atomic<int> ready{0};
    // Sized before the threads start, so no element moves while they run. Each thread writes only
    // its own element and needs no lock.
    std::vector<long> results(threadCount, 0);
    {
        // The inner scope ends the life of the jthreads, and their destructors join them. The
        // results are read only after that.
        std::vector<std::jthread> threads;
        for (int index = 0; index < threadCount; ++index) {
            // index is captured by value because the loop goes on changing it while the threads
            // run.
            threads.emplace_back([&, index] {
                // Each thread reports in and then waits for the other seven, so that the calls
                // fall as close together as possible. No other test here calls
                // auren_lazy_fixture_twice, so its first call is still to come even if the library
                // is already open.
                ready.fetch_add(1);
                while (ready.load() < threadCount) std::this_thread::yield();
                results[static_cast<std::size_t>(index)] = auren_lazy_fixture_twice(index + 100);
            });
        }
    }
    for (int index = 0; index < threadCount; ++index) EXPECT_EQ(results[static_cast<std::size_t>(index)], 2 * (index + 100));
    EXPECT_EQ(auren_lazy_fixture_set_ups(), 1);
}

TEST(LazyLibraryDeathTest, WhatCannotBeHadEndsTheProgramNamingIt) {
    // The threadsafe style runs the test binary anew for each death test, so the child does not
    // inherit the state of a process that has had threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(auren_lazy_missing_library_call(), testing::ExitedWithCode(127),
                "cannot load the shared library libauren-no-such-library\\.so\\.0: ");
    // The text is a regular expression matched against the child's stderr, hence the escaped dots.
    // The ".*" takes in the directory, which depends on the build.
    EXPECT_EXIT(auren_lazy_fixture_absent(), testing::ExitedWithCode(127),
                "the shared library .*libauren_lazy_fixture\\.so has no function auren_lazy_fixture_absent: ");
}

}  // namespace
}  // namespace auren

#endif
