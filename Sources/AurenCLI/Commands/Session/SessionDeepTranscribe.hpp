#pragma once

#include <string>

#include "AurenCLI/Commands/Session/SessionPassCommand.hpp"
#include "AurenCLI/Commands/Session/SessionProgressPrinter.hpp"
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
class SessionDeepTranscribe final : public SessionPassCommand {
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
        // `write` defaults to Console::err.
        explicit ProgressPrinter(SessionProgressPrinter::Write write = {});
        void report(const PostProcessingProgress& progress);

    private:
        SessionProgressPrinter lines_;
    };

    static std::string discussion();

    void configure(CLI::App& app) override;
    void run() override;

private:
    bool anyLanguage_ = false;
};

}  // namespace auren
