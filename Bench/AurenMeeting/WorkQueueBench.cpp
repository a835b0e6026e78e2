// Hand-off between two threads: one producer pushes, one consumer takes.
// Our figure is WorkQueue (a cost per item, refusal past the capacity, a
// coalescing wake-up); the bound is a plain deque behind a mutex with a
// condition variable, measured in the same run. Items per second counts
// push/next pairs.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "AurenMeeting/Live/Concurrency/WorkQueue.hpp"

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

// Runs `itemsPerRun` pairs per iteration: a producer thread hands every item
// to `push` (which may refuse it: the producer then yields and tries again),
// the benchmark's thread takes them with `next`.
template <class Queue, class Push, class Next>
void runPairs(benchmark::State& state, const std::function<std::unique_ptr<Queue>()>& make, Push push, Next next) {
    for (auto _ : state) {
        const auto queue = make();
        std::thread producer([&] {
            for (std::int64_t i = 0; i < itemsPerRun; ++i) {
                while (!push(*queue, i)) std::this_thread::yield();
            }
        });
        std::int64_t sum = 0;
        for (std::int64_t i = 0; i < itemsPerRun; ++i) sum += next(*queue);
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * itemsPerRun);
}

using Queue = auren::WorkQueue<std::int64_t>;

bool pushTo(Queue& queue, std::int64_t item) {
    return queue.push(item);
}

std::int64_t nextOf(Queue& queue) {
    return *queue.next();
}

void WorkQueuePushNextPairs(benchmark::State& state) {
    // Audio frames of 0.01 s against the live tracks' 30 s: the producer is
    // refused whenever the consumer falls 3000 items behind.
    runPairs<Queue>(
        state, [] { return std::make_unique<Queue>(30, [](const std::int64_t&) { return 0.01; }); }, pushTo, nextOf);
}

void WorkQueueUnboundedPushNextPairs(benchmark::State& state) {
    runPairs<Queue>(
        state,
        [] {
            return std::make_unique<Queue>(std::numeric_limits<double>::infinity(),
                                           [](const std::int64_t&) { return 0.0; });
        },
        pushTo, nextOf);
}

void BoundMutexDequePushNextPairs(benchmark::State& state) {
    runPairs<PlainQueue>(
        state, [] { return std::make_unique<PlainQueue>(); },
        [](PlainQueue& queue, std::int64_t item) {
            queue.push(item);
            return true;
        },
        [](PlainQueue& queue) { return queue.next(); });
}

}  // namespace

BENCHMARK(WorkQueuePushNextPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WorkQueueUnboundedPushNextPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BoundMutexDequePushNextPairs)->Unit(benchmark::kMillisecond)->UseRealTime();
