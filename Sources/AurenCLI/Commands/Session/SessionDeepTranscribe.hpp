#pragma once

#include <functional>
#include <optional>
#include <string>

#include "AurenCLI/Entry/Command.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"

namespace auren {

// murmel session deep-transcribe <path> [--force] [--any-language] [--json]
//
// Makes a finished meeting's final transcript with the local Whisper model
// (SessionDeepTranscribeCommand), holding the machine-wide job lock of the
// support folder. Prints progress on standard error, the summary or the
// post-processing record as JSON, the speaker notes after a run that was
// done or partly done, and ends with the outcome's exit code; Ctrl-C stops
// it with the sentence that says what became of the transcript and
// 128 + the signal.
class SessionDeepTranscribe final : public Command {
public:
    static constexpr const char* name = "deep-transcribe";
    static constexpr const char* abstract =
        "Transcribe a finished session's saved audio again with the local Whisper model.";

    // Prints each new progress message once on standard error; while the
    // deep transcription stage repeats its message with a fraction, the
    // message again with the percentage each time the fraction crosses
    // another tenth. Safe to call from any thread.
    class ProgressPrinter {
    public:
        using Write = std::function<void(const std::string& line)>;
        // `write` defaults to Console::err.
        explicit ProgressPrinter(Write write = {});
        void report(const PostProcessingProgress& progress);

    private:
        Write write_;
        Mutex mutex_;
        std::optional<std::string> message_ AUREN_GUARDED_BY(mutex_);
        int step_ AUREN_GUARDED_BY(mutex_) = -1;
    };

    static std::string discussion();

    void configure(CLI::App& app) override;
    void run() override;

private:
    std::string path_;
    bool force_ = false;
    bool anyLanguage_ = false;
    bool json_ = false;
};

}  // namespace auren
