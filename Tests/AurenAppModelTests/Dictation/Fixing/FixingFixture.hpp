#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAppModel/Dictation/Fixing/DictationFixPipeline.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::apptests {

// A chunk step that holds each chunk until the test lets it go (or the
// pipeline's token stops it), then answers with `answer` of the chunk: by
// default the chunk with "wurld" fixed to "world", its outcome "fixed" when
// that changed it. Safe from the worker pool's threads.
class BlockingFix {
public:
    std::function<DictationTextPipeline::ChunkResult(const std::string& chunk, bool isFinal)> answer =
        [](const std::string& chunk, bool) {
            std::string fixed = chunk;
            for (std::size_t at = fixed.find("wurld"); at != std::string::npos; at = fixed.find("wurld"))
                fixed.replace(at, 5, "world");
            return DictationTextPipeline::ChunkResult{
                .text = fixed,
                .coded = chunk,
                .codeSpans = 0,
                .codeOutcome = std::nullopt,
                .fixOutcome = fixed == chunk ? TranscriptFixer::Outcome::unchanged : TranscriptFixer::Outcome::fixed};
        };

    DictationChunkStep step() {
        return [this](const std::string& chunk, bool isFinal, const std::optional<SpokenCodeFormatter>&,
                      const std::optional<TranscriptFixer>&, std::stop_token token) {
            std::unique_lock lock(mutex_);
            asked_.push_back(chunk);
            const std::size_t mine = asked_.size();
            changed_.notify_all();
            changed_.wait(lock, token, [&] { return released_ >= mine; });
            if (token.stop_requested()) ++stoppedEarly_;
            return answer(chunk, isFinal);
        };
    }
    // Lets the oldest held chunk go.
    void release() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        released_ = 1'000'000;
        changed_.notify_all();
    }
    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    std::size_t stoppedEarly() const {
        std::lock_guard lock(mutex_);
        return stoppedEarly_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<std::string> asked_;
    std::size_t released_ = 0;
    std::size_t stoppedEarly_ = 0;
};

// Pumps `main` until `condition` holds (or the wait's guard passes).
inline bool pumpUntil(ManualExecutor& main, const std::function<bool()>& condition) {
    return testsupport::waitUntil([&] {
        main.runUntilIdle();
        return condition();
    });
}

}  // namespace auren::apptests
