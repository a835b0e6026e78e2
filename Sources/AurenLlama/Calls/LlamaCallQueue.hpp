#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenLlama/Calls/LlamaStopFlag.hpp"

namespace auren {

// The serial queue that every use of one model's context runs on: calls run
// one at a time in the order they were made, each with a flag of its own
// that a stop of the caller's token sets. A call returns (or throws) only once
// its job has ended, so a stopped call still holds the queue until its job
// notices the flag.
class LlamaCallQueue {
public:
    using Job = std::function<std::string(const LlamaStopFlag& stop)>;

    // "ca.tavaro.auren.llama": the thread is named "auren.llama".
    static constexpr const char* label = "ca.tavaro.auren.llama";

    LlamaCallQueue() : queue_(label) {}

    // Runs `job` on the queue and passes on its text or its exception. When
    // `token` is already stopped the flag is set before the job starts.
    std::string call(const Job& job, std::stop_token token);

private:
    SerialQueue queue_;
};

}  // namespace auren
