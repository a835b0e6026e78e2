#pragma once

#include <exception>
#include <optional>
#include <stop_token>

#include "AurenCore/Concurrency/ClosableQueue.hpp"
#include "AurenSpeech/Engine/SpeechResult.hpp"

namespace auren {

// The result sequence of one analysis: the analyzer appends results and ends
// the sequence (normally or with an error); one reader takes them in order.
// Unbounded: results are small and the reader only hands them on.
class SpeechResultQueue {
public:
    // Appends a result; ignored once the sequence has ended.
    void push(SpeechResult result);
    // Ends the sequence after the results already appended; the first ending counts.
    void finish();
    // Ends the sequence with an error, which the reader gets after the results
    // already appended; the first ending counts.
    void fail(std::exception_ptr error);
    // Ends the sequence at once: results not yet taken are dropped.
    void cancel();

    // The next result, or nothing at the end of the sequence; rethrows the
    // error it ended with. Blocks until one of those, or throws
    // CancellationError when `token` is stopped first.
    std::optional<SpeechResult> next(std::stop_token token);

private:
    ClosableQueue<SpeechResult> results_;
};

}  // namespace auren
