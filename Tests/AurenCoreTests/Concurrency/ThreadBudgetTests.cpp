#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "AurenCore/Concurrency/ThreadBudget.hpp"

namespace auren {
namespace ThreadBudgetTests {

// A reading of `cores` cores 0..n-1 after `seconds` of which each core was
// busy the given share (0..1), the process having used `own` CPU seconds.
CoreSample reading(const std::vector<double>& busy, double seconds, double own, std::size_t physical = 0) {
    CoreSample sample;
    for (std::size_t core = 0; core < busy.size(); ++core) {
        sample.allowed.push_back(core);
        sample.cores[core] = {seconds * (1.0 - busy[core]), seconds};
    }
    sample.physicalCores = physical;
    sample.processSeconds = own;
    sample.at = seconds;
    return sample;
}

CoreSample idleStart(std::size_t cores) { return reading(std::vector<double>(cores, 0.0), 0.0, 0.0); }

struct FreeCase {
    const char* name;
    std::vector<double> busy;  // each core's busy share over one second
    double own;                // this process's CPU seconds over it
    int free;
};

TEST(ThreadBudget, TheFreeCoresAreTheAllowedOnesOthersDoNotKeepBusy) {
    const std::vector<FreeCase> cases = {
        {"an idle machine: every core", {0, 0, 0, 0}, 0, 4},
        {"three of four cores held by busy loops: one", {1, 1, 1, 0}, 0, 1},
        {"every core held: still one", {1, 1, 1, 1}, 0, 1},
        {"our own decodes on every core are no neighbour", {1, 1, 1, 1}, 4.0, 4},
        {"our two threads beside two busy loops: two", {1, 1, 1, 1}, 2.0, 2},
        {"loops sharing their cores with our threads still count", {1, 1, 1, 1}, 1.5, 1},
        {"a little background work leaves the core free", {0.2, 0.1, 0, 0}, 0, 4},
        {"half a held core rounds to a whole one", {1, 0, 0}, 0.5, 2},
        {"half a core busy with idle time left is no neighbour", {0.5, 0, 0}, 0, 3},
        {"more of our own time than busy time (clock skew): all", {0.1, 0, 0, 0}, 3.0, 4},
    };
    for (const FreeCase& c : cases)
        EXPECT_EQ(ThreadBudget::freeCores(idleStart(c.busy.size()), reading(c.busy, 1.0, c.own)), c.free) << c.name;
}

// Two cores, as a process kept to two free cores of a shared machine reads
// them: other programs' short tasks and the kernel land on idle cores
// while it waits, and make room once its threads run.
TEST(ThreadBudget, OnlyACoreSomeoneKeepsBusyIsTakenAway) {
    const std::vector<FreeCase> cases = {
        {"idle cores with noise (0.77 of a core in all): both", {0.35, 0.42}, 0, 2},
        {"noise on every one of four cores: all four", {0.3, 0.45, 0.2, 0.4}, 0, 4},
        {"noise that nearly fills one core: both", {0.85, 0.1}, 0, 2},
        {"a neighbour busy on one of two cores: one", {1, 0.02}, 0, 1},
        {"a neighbour on one, noise on the other: one", {0.97, 0.3}, 0, 1},
        {"two neighbours on two of three cores, noise on the third: one", {1, 0.95, 0.4}, 0, 1},
        {"our own reader and decode on idle cores are no neighbour", {0.7, 0.6}, 1.2, 2},
        {"our two threads with noise taking turns: two", {1, 1}, 1.6, 2},
        {"our one thread beside a neighbour on the other core: one", {1, 1}, 1.0, 1},
        {"our two threads taking turns with a neighbour on one core: one", {1, 1}, 1.5, 1},
    };
    for (const FreeCase& c : cases)
        EXPECT_EQ(ThreadBudget::freeCores(idleStart(c.busy.size()), reading(c.busy, 1.0, c.own)), c.free) << c.name;
}

TEST(ThreadBudget, WhatCannotBeReadLeavesTheAllowedCores) {
    // No core times at all (no /proc/stat): every allowed core.
    CoreSample before = idleStart(3);
    CoreSample after = reading({1, 1, 1}, 1.0, 0.0);
    before.cores.clear();
    after.cores.clear();
    EXPECT_EQ(ThreadBudget::freeCores(before, after), 3);
    // A core that did not tick, or times that are not numbers, say nothing.
    after = reading({1, 1, 1}, 1.0, 0.0);
    after.cores[0] = idleStart(3).cores[0];
    after.cores[1].total = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ThreadBudget::freeCores(idleStart(3), after), 2) << "the one core read is busy";
    // Only the allowed cores count: a busy core the process may not use is
    // no concern of its.
    after = reading({1, 0}, 1.0, 0.0);
    after.allowed = {1};
    EXPECT_EQ(ThreadBudget::freeCores(idleStart(2), after), 1);
    after.allowed.clear();
    EXPECT_EQ(ThreadBudget::freeCores(idleStart(2), after), 1) << "no allowed core known: one";
}

struct ShareCase {
    const char* name;
    int free, othersHold, otherLeases, most, capacity;
    int threads;
};

TEST(ThreadBudget, LeasesShareTheFreeCores) {
    const std::vector<ShareCase> cases = {
        {"alone: every free core", 6, 0, 0, 0, 8, 6},
        {"the engine's own bound", 6, 0, 0, 4, 8, 4},
        {"the physical cores bound it", 6, 0, 0, 0, 3, 3},
        {"what another lease holds is not free", 6, 2, 1, 0, 8, 3},
        {"no more than an even share while another holds all", 4, 4, 1, 0, 8, 1},
        {"the other has its share: the rest", 4, 2, 1, 0, 8, 2},
        {"three leases of nine cores", 9, 3, 2, 0, 16, 3},
        {"nothing free: still one", 1, 3, 2, 0, 8, 1},
        {"a bound below one is none", 2, 0, 0, -3, 8, 2},
        {"a capacity below one: one", 4, 0, 0, 0, 0, 1},
    };
    for (const ShareCase& c : cases)
        EXPECT_EQ(ThreadBudget::share(c.free, c.othersHold, c.otherLeases, c.most, c.capacity), c.threads) << c.name;
}

// A machine of four cores whose busy loops a test turns on and off, and
// whose clock moves only when told (or when the budget pauses).
struct FakeMachine {
    std::vector<double> busy = {0, 0, 0, 0};
    CoreSample now = idleStart(4);
    double ownShare = 0;  // cores' worth of CPU this process uses meanwhile
    int pauses = 0;
    int samples = 0;

    void advance(double seconds) {
        now.at += seconds;
        for (std::size_t core = 0; core < busy.size(); ++core) {
            now.cores[core].total += seconds;
            now.cores[core].idle += seconds * (1.0 - std::min(1.0, busy[core] + ownShare / 4.0));
        }
        now.processSeconds += ownShare * seconds;
    }
    CoreSampler sampler() {
        return {[this] {
                    ++samples;
                    return now;
                },
                [this](std::chrono::milliseconds pause) {
                    ++pauses;
                    advance(std::chrono::duration<double>(pause).count());
                }};
    }
};

TEST(ThreadBudget, EveryLeaseReadsTheCoresAgain) {
    FakeMachine machine;
    ThreadBudget budget(machine.sampler());
    // The first lease has nothing recent to compare with: it pauses.
    EXPECT_EQ(budget.take(0).threads(), 4);
    EXPECT_EQ(machine.pauses, 1);
    // A neighbour starts on three cores: the next window sees it, without
    // a pause since the last reading is recent.
    machine.busy = {1, 1, 1, 0};
    machine.advance(1.0);
    EXPECT_EQ(budget.take(0).threads(), 1);
    EXPECT_EQ(machine.pauses, 1);
    // It ends: the cores come back.
    machine.busy = {0, 0, 0, 0};
    machine.advance(0.5);
    EXPECT_EQ(budget.take(8).threads(), 4);
    // A reading too old to tell of now is not compared with: a fresh pause.
    machine.busy = {1, 1, 0, 0};
    machine.advance(30.0);
    machine.busy = {0, 0, 0, 0};
    EXPECT_EQ(budget.take(0).threads(), 4) << "the neighbour of half a minute ago has gone";
    EXPECT_EQ(machine.pauses, 2);
}

TEST(ThreadBudget, OurOwnDecodesDoNotShrinkTheNext) {
    FakeMachine machine;
    ThreadBudget budget(machine.sampler());
    EXPECT_EQ(budget.take(0).threads(), 4);
    // Our four threads kept every core busy since: still four.
    machine.ownShare = 4.0;
    machine.advance(1.0);
    EXPECT_EQ(budget.take(0).threads(), 4);
}

TEST(ThreadBudget, TwoLiveTracksShareOneBudget) {
    FakeMachine machine;
    ThreadBudget budget(machine.sampler());
    std::optional<ThreadBudget::Lease> first(budget.take(0));
    EXPECT_EQ(first->threads(), 4);
    // The second track decodes while the first does: it takes what is
    // left, at least one; the first's next window makes room.
    machine.advance(0.2);
    std::optional<ThreadBudget::Lease> second(budget.take(0));
    EXPECT_EQ(second->threads(), 1);
    first.reset();
    machine.advance(0.2);
    first.emplace(budget.take(0));
    EXPECT_EQ(first->threads(), 2);
    second.reset();
    machine.advance(0.2);
    second.emplace(budget.take(0));
    EXPECT_EQ(second->threads(), 2);
    // A lease that ends gives its threads back.
    first.reset();
    second.reset();
    machine.advance(0.2);
    EXPECT_EQ(budget.take(0).threads(), 4);
}

// The decodes of one batch lease one after the other: each takes its part
// of the free cores, so the first does not leave the others one thread.
TEST(ThreadBudget, TheDecodesOfOneBatchLeaseAnEvenPartEach) {
    FakeMachine machine;
    ThreadBudget budget(machine.sampler());
    {
        const ThreadBudget::Lease first = budget.take(0, 2);
        const ThreadBudget::Lease second = budget.take(0, 2);
        EXPECT_EQ(first.threads(), 2);
        EXPECT_EQ(second.threads(), 2);
        EXPECT_EQ(budget.held(), 4);
        EXPECT_EQ(budget.take(0, 3).threads(), 1) << "what the others hold is not free";
    }
    EXPECT_EQ(budget.held(), 0) << "leases that end give their threads back";
    // A neighbour on three cores: one free core, still one thread each.
    machine.busy = {1, 1, 1, 0};
    machine.advance(1.0);
    const ThreadBudget::Lease first = budget.take(0, 2);
    const ThreadBudget::Lease second = budget.take(0, 2);
    EXPECT_EQ(first.threads() + second.threads(), 2);
    machine.advance(1.0);
    EXPECT_EQ(budget.take(1, 1).threads(), 1) << "the engine's own bound";
}

TEST(ThreadBudget, ReadingsCloseTogetherAreUsedAgain) {
    FakeMachine machine;
    ThreadBudget budget(machine.sampler());
    EXPECT_EQ(budget.take(0).threads(), 4);
    // A neighbour that has run for only a few milliseconds is not measured
    // on so short a stretch: the reading before stands.
    machine.busy = {1, 1, 1, 1};
    machine.advance(0.01);
    EXPECT_EQ(budget.take(0).threads(), 4);
    machine.advance(0.5);
    EXPECT_EQ(budget.take(0).threads(), 1);
}

TEST(ThreadBudget, TheCapacityIsThePhysicalCores) {
    FakeMachine machine;
    machine.now.physicalCores = 2;
    ThreadBudget budget(machine.sampler());
    EXPECT_EQ(budget.capacity(), 2);
    EXPECT_EQ(budget.take(0).threads(), 2) << "hyper-threads count once";
    machine.now.physicalCores = 0;
    EXPECT_EQ(budget.capacity(), 4) << "not known: the allowed cores";
}

TEST(ThreadBudget, AGrantIsTheFixedCountTheBudgetsOrOne) {
    FakeMachine machine;
    ThreadBudget budget(machine.sampler());
    {
        const ThreadBudget::Grant fixed = ThreadBudget::grant(3, &budget, 2);
        EXPECT_EQ(fixed.threads, 3) << "a count set by hand is taken as given";
        EXPECT_FALSE(fixed.lease.has_value());
        EXPECT_EQ(machine.samples, 0) << "and reads nothing";
        const ThreadBudget::Grant budgeted = ThreadBudget::grant(0, &budget, 2);
        EXPECT_EQ(budgeted.threads, 2);
        ASSERT_TRUE(budgeted.lease.has_value());
        machine.advance(0.2);
        EXPECT_EQ(ThreadBudget::grant(0, &budget, 0).threads, 2) << "the grant before still holds two";
        EXPECT_EQ(ThreadBudget::grant(0, nullptr, 8).threads, 1);
    }
    machine.advance(0.2);
    EXPECT_EQ(ThreadBudget::grant(0, &budget, 0).threads, 4);
}

}  // namespace ThreadBudgetTests
}  // namespace auren
