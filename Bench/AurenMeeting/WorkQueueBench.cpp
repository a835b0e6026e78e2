// Hand-off between two threads: one producer pushes, one consumer takes.
// Our figure is WorkQueue (a cost per item, refusal past the capacity, a
// coalescing wake-up); the bound is a plain deque behind a mutex with a
// condition variable, measured in the same run. Items per second counts
// push/next pairs.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "AurenMeeting/Concurrency/WorkQueue.hpp"

namespace {

constexpr std::int64_t itemsPerRun = 200'000;

// The bound: the least a blocking queue between two threads can do.
class PlainQueue {
public:
    void push(std::int64_t item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(item);
        }
        ready_.notify_one();
    }

    std::int64_t next() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !items_.empty(); });
        const std::int64_t item = items_.front();
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::int64_t> items_;
};

void WorkQueuePushNextPairs(benchmark::State& state) {
    for (auto _ : state) {
        // Audio frames of 0.01 s against the live tracks' 30 s: the producer
        // is refused and tries again whenever the consumer falls 3000 items behind.
        auren::WorkQueue<std::int64_t> queue(30, [](const std::int64_t&) { return 0.01; });
        std::thread producer([&] {
            for (std::int64_t i = 0; i < itemsPerRun; ++i) {
                while (!queue.push(i)) std::this_thread::yield();
            }
        });
        std::int64_t sum = 0;
        for (std::int64_t i = 0; i < itemsPerRun; ++i) sum += *queue.next();
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * itemsPerRun);
}

void WorkQueueUnboundedPushNextPairs(benchmark::State& state) {
    for (auto _ : state) {
        auren::WorkQueue<std::int64_t> queue(std::numeric_limits<double>::infinity(),
                                             [](const std::int64_t&) { return 0.0; });
        std::thread producer([&] {
            for (std::int64_t i = 0; i < itemsPerRun; ++i) queue.push(i);
        });
        std::int64_t sum = 0;
        for (std::int64_t i = 0; i < itemsPerRun; ++i) sum += *queue.next();
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * itemsPerRun);
}

void BoundMutexDequePushNextPairs(benchmark::State& state) {
    for (auto _ : state) {
        PlainQueue queue;
        std::thread producer([&] {
            for (std::int64_t i = 0; i < itemsPerRun; ++i) queue.push(i);
        });
        std::int64_t sum = 0;
        for (std::int64_t i = 0; i < itemsPerRun; ++i) sum += queue.next();
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * itemsPerRun);
}

}  // namespace

BENCHMARK(WorkQueuePushNextPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WorkQueueUnboundedPushNextPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BoundMutexDequePushNextPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
