/*
 * Runs a job through the queue's sync with a flag that a stop request sets.
 */
#include "AurenLlama/Calls/LlamaCallQueue.hpp"

namespace auren {

std::string LlamaCallQueue::call(const Job& job, std::stop_token token) {
    LlamaStopFlag stop;
    const std::stop_callback onStop(token, [&stop] { stop.set(); });
    return queue_.sync([&job, &stop] { return job(stop); });
}

}  // namespace auren
