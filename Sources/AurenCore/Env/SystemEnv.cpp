/*
 * Supplies the host defaults that a SystemEnv's members start with, each a thin call to the
 * system, the standard library or an object the process shares.
 */
#include "AurenCore/Env/SystemEnv.hpp"

#include <unistd.h>

#include <chrono>
#include <utility>

#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemCores.hpp"

namespace auren {

const SystemEnv& SystemEnv::host() {
    static const SystemEnv env{};
    return env;
}

Date SystemEnv::systemWallNow() {
    return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
}

std::thread SystemEnv::systemStartThread(std::function<void()> body) { return std::thread(std::move(body)); }

WorkerPool& SystemEnv::systemWorkers() { return WorkerPool::current(); }

uid_t SystemEnv::systemEffectiveUser() { return ::geteuid(); }

ThreadBudget& SystemEnv::systemThreadBudget() {
    // Made on the first call, once even if threads race, and returned to every later caller.
    static ThreadBudget budget(SystemCores::sampler());
    return budget;
}

}  // namespace auren
