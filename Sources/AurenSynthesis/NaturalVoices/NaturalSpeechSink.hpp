#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalSpeechFileWriter.hpp"

namespace auren {

// The one owner of a writer while a natural-voice render fills its hidden
// temporary: callers reach the writer one at a time through `use`.
class NaturalSpeechSink {
public:
    // Throws AurenError::invalidInput "Speech output already exists: <path>"
    // when anything is at `refusing` (a link included), before making the
    // temporary; the writer's errors pass on.
    static std::unique_ptr<NaturalSpeechSink> open(const std::filesystem::path& url,
                                                   const std::filesystem::path& refusing, double sampleRate,
                                                   const SystemEnv& env);

    // Runs `body` with the writer, alone; what it throws passes on.
    template <class Body>
    auto use(Body&& body) {
        MutexLock lock(mutex_);
        return body(*writer_);
    }

    double sampleRate() const noexcept { return sampleRate_; }

private:
    NaturalSpeechSink(std::unique_ptr<NaturalSpeechFileWriter> writer, double sampleRate)
        : writer_(std::move(writer)), sampleRate_(sampleRate) {}

    Mutex mutex_;
    std::unique_ptr<NaturalSpeechFileWriter> writer_ AUREN_PT_GUARDED_BY(mutex_);
    double sampleRate_;
};

}  // namespace auren
