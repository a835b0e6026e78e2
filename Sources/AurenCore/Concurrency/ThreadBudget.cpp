/*
 * Measures how many cores are free from two readings of core times and divides them among the live
 * leases. take() keeps the mutex from the reading to the bookkeeping, so each lease is sized
 * against those already held. A lease's destructor hands its threads back through release().
 */
#include "AurenCore/Concurrency/ThreadBudget.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

// The source loses its budget pointer, so its destructor releases nothing and the threads are
// returned once.
ThreadBudget::Lease::Lease(Lease&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), threads_(other.threads_) {}

ThreadBudget::Lease::~Lease() {
    if (budget_ != nullptr) budget_->release(threads_);
}

ThreadBudget::ThreadBudget(CoreSampler sampler) : sampler_(std::move(sampler)) {}

static int budgetCapacityOf(const CoreSample& sample) {
    const std::size_t cores = sample.physicalCores > 0 ? std::min(sample.physicalCores, sample.allowed.size())
                                                       : sample.allowed.size();
    return static_cast<int>(std::clamp<std::size_t>(cores, 1, 4096));
}

// With 8 allowed cores, two of them fully busy, one 40% busy and an own use of 0.3 cores, others
// come to 2.1, which rounds to 2 held and leaves 6.
int ThreadBudget::freeCores(const CoreSample& before, const CoreSample& after) {
    if (after.allowed.empty()) return 1;
    const auto allowed = static_cast<int>(std::min<std::size_t>(after.allowed.size(), 4096));
    double busy = 0;
    std::size_t known = 0;
    int full = 0;
    for (const std::size_t core : after.allowed) {
        const auto was = before.cores.find(core);
        const auto is = after.cores.find(core);
        if (was == before.cores.end() || is == after.cores.end()) continue;
        const double total = is->second.total - was->second.total;
        const double idle = is->second.idle - was->second.idle;
        // Written as a negation so that a NaN total is skipped as well.
        if (!(total > 0) || !std::isfinite(total) || !std::isfinite(idle)) continue;
        const double share = std::clamp(1.0 - idle / total, 0.0, 1.0);
        busy += share;
        if (share >= fullShare) ++full;
        ++known;
    }
    if (known == 0) return allowed;
    const double span = after.at - before.at;
    const double own = span > 0 ? std::max(0.0, (after.processSeconds - before.processSeconds) / span) : 0.0;
    const double others = std::isfinite(own) ? std::max(0.0, busy - own) : busy;
    const double held = std::min(static_cast<double>(full), std::round(others));
    return static_cast<int>(std::clamp(static_cast<double>(allowed) - held, 1.0, static_cast<double>(allowed)));
}

int ThreadBudget::share(int free, int othersHold, int otherLeases, int most, int capacity) {
    free = std::max(1, free);
    const int left = free - std::max(0, othersHold);
    // Rounds up: 7 free cores and one other lease give 4, though `left` may still lower it.
    const int even = (free + std::max(0, otherLeases)) / (std::max(0, otherLeases) + 1);
    int threads = std::max(1, std::min(left, even));
    if (most > 0) threads = std::min(threads, most);
    return std::max(1, std::min(threads, std::max(1, capacity)));
}

// Leaves last_ filled on return, which take() needs. Reuse does not replace last_, so repeated
// calls cannot stretch a reading past reuseSeconds; a clock that went back leads to a fresh pair.
int ThreadBudget::freeNow() {
    CoreSample now = sampler_.sample();
    if (last_) {
        const double since = now.at - last_->at;
        if (since >= 0 && since < reuseSeconds) return lastFree_;
        if (since >= reuseSeconds && since <= recentSeconds) {
            lastFree_ = freeCores(*last_, now);
            last_ = std::move(now);
            return lastFree_;
        }
    }
    if (sampler_.pause) sampler_.pause(pause);
    CoreSample after = sampler_.sample();
    lastFree_ = freeCores(now, after);
    last_ = std::move(after);
    return lastFree_;
}

ThreadBudget::Lease ThreadBudget::take(int most) { return take(most, 1); }

ThreadBudget::Lease ThreadBudget::take(int most, int parts) {
    MutexLock lock(mutex_);
    const int free = freeNow();
    // With 8 free cores, 2 parts and no other leases, the first lease gets 4 and the second the
    // other 4; uncapped, the first could take all 8 and leave the second 1.
    const int part = std::max(1, free / std::max(1, parts));
    const int threads = share(free, held_, leases_, most > 0 ? std::min(most, part) : part, budgetCapacityOf(*last_));
    held_ += threads;
    ++leases_;
    return Lease(this, threads);
}

ThreadBudget::Grant ThreadBudget::grant(int fixed, ThreadBudget* budget, int most) {
    Grant grant;
    if (fixed > 0) {
        grant.threads = fixed;
    } else if (budget != nullptr) {
        grant.lease.emplace(budget->take(most));
        grant.threads = grant.lease->threads();
    }
    return grant;
}

int ThreadBudget::capacity() {
    const CoreSample now = sampler_.sample();
    return budgetCapacityOf(now);
}

int ThreadBudget::held() {
    MutexLock lock(mutex_);
    return held_;
}

// Must get the count that take() added, or held_ drifts.
void ThreadBudget::release(int threads) noexcept {
    MutexLock lock(mutex_);
    held_ -= threads;
    --leases_;
}

}  // namespace auren
