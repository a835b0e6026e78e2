#pragma once

#include <sys/types.h>

#include <functional>
#include <thread>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/ThreadBudget.hpp"
#include "AurenCore/Concurrency/ThreadStart.hpp"
#include "AurenCore/Env/FileSteps.hpp"

namespace auren {

class WorkerPool;

// What code reads of the host and does to it besides its own work: the file
// steps, the wall clock (dates in files), the boot clock (time limits that
// keep counting through sleep), how a thread is started, the worker pool
// that blocking work handed no pool runs on, the user it writes as and the
// thread budget of the engines. Code
// takes one by reference (through its services record where it has one). A
// record made with no changes is the host's own; a test makes one and
// replaces the members it watches or fakes.
struct SystemEnv {
    FileSteps files{};
    // The wall clock: what a file stores as "now".
    std::function<Date()> wallNow = systemWallNow;
    // The boot clock (CLOCK_BOOTTIME).
    std::function<BootClock::time_point()> bootNow = BootClock::now;
    // Starts a thread; throws as std::thread does when none can be had.
    StartThread startThread = systemStartThread;
    // The worker pool of blocking work that was handed none.
    std::function<WorkerPool&()> workers = systemWorkers;
    // The user the process writes as (geteuid): a session folder another
    // user owns is left alone.
    std::function<uid_t()> effectiveUser = systemEffectiveUser;
    // The thread budget the engines of the process share (over the host's
    // cores: SystemCores). A test that fakes the cores makes a ThreadBudget
    // over its own sampler and returns it here.
    std::function<ThreadBudget&()> threadBudget = systemThreadBudget;

    // The host's: its system calls and clocks, std::thread and
    // WorkerPool::current().
    static SystemEnv system() { return SystemEnv{}; }

    // One host record kept for the process, for code that no record reaches
    // yet. Never changed: a test that needs another environment passes its
    // own.
    static const SystemEnv& host();

    static Date systemWallNow();
    static std::thread systemStartThread(std::function<void()> body);
    static WorkerPool& systemWorkers();
    static uid_t systemEffectiveUser();
    static ThreadBudget& systemThreadBudget();
};

}  // namespace auren
